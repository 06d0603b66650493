// The environment PGNs, each built by hand from its layout.
#include "n2k/pgns/pgn_cases.h"

namespace corvane::n2k::test {
namespace {

// Each row gives a label, the PGN, the payload and the exact JSON expected from it. A field sent
// as not available appears as null, while one the payload ends before or inside is left out and
// "truncated":true follows the fields object. Cut(3) leaves one byte of the 16-bit temperature, so
// the field goes. Raw steps differ by PGN: pressure 1013 gives 101300 in 130311, but 1013250 gives
// 101325 in 130314; humidity 16250 at 0.004 gives 65. Source code 0 also reads differently in
// 130312, 130313 and 130314. The x delimiter is needed because the text after "obsolete" contains
// the sequence that closes a plain raw string.
const PgnCase kCases[] = {
    {"WindData", 130306, Message().Bits(8, 3).Bits(16, 1029).Bits(16, 7854).Bits(3, 2).Ones(21),
     R"({"pgn":130306,"name":"Wind Data","fields":{"sid":3,"windSpeed":10.29,)"
     R"("windAngle":0.7854,"reference":"Apparent"}})"},
    {"WindDataNotAvailable", 130306, Message().Ones(8).Ones(16).Ones(16).Ones(3).Ones(21),
     R"({"pgn":130306,"name":"Wind Data","fields":{"sid":null,"windSpeed":null,)"
     R"("windAngle":null,"reference":null}})"},
    {"WindDataTruncated", 130306, Message().Bits(8, 3).Bits(16, 1029),
     R"({"pgn":130306,"name":"Wind Data","fields":{"sid":3,"windSpeed":10.29},)"
     R"("truncated":true})"},
    {"OutsideEnvironmentalParameters", 130310,
     Message().Bits(8, 1).Bits(16, 28815).Bits(16, 29315).Bits(16, 1013).Ones(8),
     R"x({"pgn":130310,"name":"Environmental Parameters (obsolete)","fields":{"sid":1,)x"
     R"("waterTemperature":288.15,"outsideAmbientAirTemperature":293.15,)"
     R"("atmosphericPressure":101300}})"},
    {"EnvironmentalParameters", 130311,
     Message().Bits(8, 2).Bits(6, 1).Bits(2, 1).Bits(16, 29315).Bits(16, 16250).Bits(16, 1013),
     R"({"pgn":130311,"name":"Environmental Parameters","fields":{"sid":2,)"
     R"("temperatureSource":"Outside Temperature","humiditySource":"Outside",)"
     R"("temperature":293.15,"humidity":65,"atmosphericPressure":101300}})"},
    {"EnvironmentalParametersNotAvailable", 130311,
     Message().Ones(8).Ones(6).Ones(2).Ones(16).SignedNa(16).Ones(16),
     R"({"pgn":130311,"name":"Environmental Parameters","fields":{"sid":null,)"
     R"("temperatureSource":null,"humiditySource":null,"temperature":null,"humidity":null,)"
     R"("atmosphericPressure":null}})"},
    {"EnvironmentalParametersTruncated", 130311,
     Message().Bits(8, 2).Bits(6, 1).Bits(2, 1).Bits(16, 29315).Cut(3),
     R"({"pgn":130311,"name":"Environmental Parameters","fields":{"sid":2,)"
     R"("temperatureSource":"Outside Temperature","humiditySource":"Outside"},)"
     R"("truncated":true})"},
    {"Temperature", 130312,
     Message().Bits(8, 3).Bits(8, 0).Bits(8, 0).Bits(16, 28815).Ones(16).Ones(8),
     R"({"pgn":130312,"name":"Temperature","fields":{"sid":3,"instance":0,)"
     R"("source":"Sea Temperature","actualTemperature":288.15,"setTemperature":null}})"},
    {"Humidity", 130313,
     Message().Bits(8, 4).Bits(8, 1).Bits(8, 0).Bits(16, 11250).SignedNa(16).Ones(8),
     R"({"pgn":130313,"name":"Humidity","fields":{"sid":4,"instance":1,"source":"Inside",)"
     R"("actualHumidity":45,"setHumidity":null}})"},
    {"ActualPressure", 130314, Message().Bits(8, 5).Bits(8, 0).Bits(8, 0).Bits(32, 1013250).Ones(8),
     R"({"pgn":130314,"name":"Actual Pressure","fields":{"sid":5,"instance":0,)"
     R"("source":"Atmospheric","pressure":101325}})"},
    {"ActualPressureNotAvailable", 130314, Message().Ones(8).Ones(8).Ones(8).SignedNa(32).Ones(8),
     R"({"pgn":130314,"name":"Actual Pressure","fields":{"sid":null,"instance":null,)"
     R"("source":null,"pressure":null}})"},
    {"TemperatureExtendedRange", 130316,
     Message().Bits(8, 6).Bits(8, 2).Bits(8, 14).Bits(24, 723150).Bits(16, 7232),
     R"({"pgn":130316,"name":"Temperature Extended Range","fields":{"sid":6,"instance":2,)"
     R"("source":"Exhaust Gas Temperature","temperature":723.15,"setTemperature":723.2}})"},
    {"TemperatureExtendedRangeTruncated", 130316,
     Message().Bits(8, 6).Bits(8, 2).Bits(8, 14).Bits(24, 723150).Bits(16, 7232).Cut(5),
     R"({"pgn":130316,"name":"Temperature Extended Range","fields":{"sid":6,"instance":2,)"
     R"("source":"Exhaust Gas Temperature"},"truncated":true})"},
};

// Runs once per row of kCases, with GetParam() returning the current row, so a new case needs only
// a new row. The macro generates a class from the suite and test names, and the unnamed namespace
// keeps that class local to this source file.
TEST_P(PgnCaseTest, DecodesToItsJsonForm) { CheckCase(GetParam()); }
// The lambda turns the row's label into the last part of the test name, as in
// Environment/PgnCaseTest.DecodesToItsJsonForm/WindData, which a filter can select. GoogleTest
// accepts only letters, digits and underscores here and stops on a duplicate, so labels must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Environment, PgnCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvane::n2k::test
