// The engine and power PGNs, each built by hand from its layout.
#include "n2k/pgns/pgn_cases.h"

namespace corvane::n2k::test {
namespace {

// A 26-byte message whose raw numbers show a different scale per field: 4000 becomes 400000, 3631
// becomes 363.1, 35315 becomes 353.15 and 1420 becomes 14.2. The two pressures near the end differ
// as well, 1000 giving 100000 but 300 giving 300000. In the status words each set bit yields one
// name: 0x0005 has bits 0 and 2, hence two names, and 0x0080 has bit 7, hence one. Cut(9) ends
// exactly after the fifth field, 1 + 2 + 2 + 2 + 2 bytes, so the fuel rate is the first one
// missing.
const Message kEngineDynamic = Message()
                                   .Bits(8, 0)
                                   .Bits(16, 4000)
                                   .Bits(16, 3631)
                                   .Bits(16, 35315)
                                   .Bits(16, 1420)
                                   .Bits(16, 125)
                                   .Bits(32, 3600000)
                                   .Bits(16, 1000)
                                   .Bits(16, 300)
                                   .Ones(8)
                                   .Bits(16, 0x0005)
                                   .Bits(16, 0x0080)
                                   .Bits(8, 75)
                                   .Bits(8, -10);

// Signed fields take SignedNa instead of Ones for their not-available form, because all ones in
// two's complement is -1, an ordinary reading next to values such as -5 and -153. Raw fields print
// their bytes in wire order, low byte first: 25 is 0x0019 and gives "1900", 180 is 0x00b4 and
// gives "b400". Time remaining is scaled by 60, so 300 becomes 18000. Battery Status cut to 5
// bytes keeps 1 + 2 + 2, ending after the current.
const PgnCase kCases[] = {
    {"EngineRapid", 127488, Message().Bits(8, 1).Bits(16, 9000).Bits(16, 1500).Bits(8, -5).Ones(16),
     R"({"pgn":127488,"name":"Engine Parameters, Rapid Update","fields":{)"
     R"("instance":"Dual Engine Starboard","speed":2250,"boostPressure":150000,"tiltTrim":-5}})"},
    {"EngineRapidNotAvailable", 127488, Message().Ones(8).Ones(16).Ones(16).SignedNa(8).Ones(16),
     R"({"pgn":127488,"name":"Engine Parameters, Rapid Update","fields":{"instance":null,)"
     R"("speed":null,"boostPressure":null,"tiltTrim":null}})"},
    {"EngineDynamic", 127489, kEngineDynamic,
     R"({"pgn":127489,"name":"Engine Parameters, Dynamic","fields":{)"
     R"("instance":"Single Engine or Dual Engine Port","oilPressure":400000,)"
     R"("oilTemperature":363.1,"temperature":353.15,"alternatorPotential":14.2,)"
     R"("fuelRate":12.5,"totalEngineHours":3600000,"coolantPressure":100000,)"
     R"("fuelPressure":300000,"discreteStatus1":["Check Engine","Low Oil Pressure"],)"
     R"("discreteStatus2":["Engine Shutting Down"],"engineLoad":75,"engineTorque":-10}})"},
    {"EngineDynamicTruncated", 127489, kEngineDynamic.Cut(9),
     R"({"pgn":127489,"name":"Engine Parameters, Dynamic","fields":{)"
     R"("instance":"Single Engine or Dual Engine Port","oilPressure":400000,)"
     R"("oilTemperature":363.1,"temperature":353.15,"alternatorPotential":14.2},)"
     R"("truncated":true})"},
    {"FluidLevel", 127505, Message().Bits(4, 2).Bits(4, 1).Bits(16, 18750).Bits(32, 2000).Ones(8),
     R"({"pgn":127505,"name":"Fluid Level","fields":{"instance":2,"type":"Water",)"
     R"("level":75,"capacity":200}})"},
    {"FluidLevelNotAvailable", 127505, Message().Ones(4).Ones(4).SignedNa(16).Ones(32).Ones(8),
     // The type table names its all-ones code itself.
     R"({"pgn":127505,"name":"Fluid Level","fields":{"instance":null,"type":"Unavailable",)"
     R"("level":null,"capacity":null}})"},
    {"DcDetailedStatus", 127506,
     Message()
         .Bits(8, 7)
         .Bits(8, 0)
         .Bits(8, 0)
         .Bits(8, 87)
         .Bits(8, 95)
         .Bits(16, 300)
         .Bits(16, 25)
         .Bits(16, 180),
     R"({"pgn":127506,"name":"DC Detailed Status","fields":{"sid":7,"instance":0,)"
     R"("dcType":"Battery","stateOfCharge":87,"stateOfHealth":95,"timeRemaining":18000,)"
     // Left raw: their resolution is not settled.
     R"("rippleVoltage":"1900","capacity":"b400"}})"},
    {"BatteryStatus", 127508,
     Message().Bits(8, 0).Bits(16, 1275).Bits(16, -153).Bits(16, 29815).Bits(8, 8),
     R"({"pgn":127508,"name":"Battery Status","fields":{"instance":0,"voltage":12.75,)"
     R"("current":-15.3,"temperature":298.15,"sid":8}})"},
    {"BatteryStatusNotAvailable", 127508,
     Message().Ones(8).SignedNa(16).SignedNa(16).Ones(16).Ones(8),
     R"({"pgn":127508,"name":"Battery Status","fields":{"instance":null,"voltage":null,)"
     R"("current":null,"temperature":null,"sid":null}})"},
    {"BatteryStatusTruncated", 127508,
     Message().Bits(8, 0).Bits(16, 1275).Bits(16, -153).Bits(16, 29815).Bits(8, 8).Cut(5),
     R"({"pgn":127508,"name":"Battery Status","fields":{"instance":0,"voltage":12.75,)"
     R"("current":-15.3},"truncated":true})"},
};

// GoogleTest prints a failing row's parameter through the operator<< of PgnCase, which writes just
// the label and not the message bytes.
TEST_P(PgnCaseTest, DecodesToItsJsonForm) { CheckCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Power, PgnCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvane::n2k::test
