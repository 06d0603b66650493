// The environment PGNs, each built by hand from its layout.
#include "n2k/pgns/pgn_cases.h"

namespace corvane::n2k::test {
namespace {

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
};

TEST_P(PgnCaseTest, DecodesToItsJsonForm) { CheckCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Environment, PgnCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvane::n2k::test
