// The navigation PGNs, each built by hand from its layout.
#include "n2k/pgns/pgn_cases.h"

namespace corvane::n2k::test {
namespace {

// Headings, angles and courses in 0.0001 rad; speeds in 0.01 m/s;
// positions in 1e-7 degrees.
const PgnCase kCases[] = {
    {"VesselHeading", 127250,
     Message().Bits(8, 46).Bits(16, 23692).SignedNa(16).Bits(16, -87).Bits(2, 0).Ones(6),
     R"({"pgn":127250,"name":"Vessel Heading","fields":{"sid":46,"heading":2.3692,)"
     R"("deviation":null,"variation":-0.0087,"reference":"True"}})"},
    {"VesselHeadingNotAvailable", 127250,
     Message().Ones(8).Ones(16).SignedNa(16).SignedNa(16).Ones(2).Ones(6),
     R"({"pgn":127250,"name":"Vessel Heading","fields":{"sid":null,"heading":null,)"
     R"("deviation":null,"variation":null,"reference":null}})"},
    {"VesselHeadingTruncated", 127250, Message().Bits(8, 46).Bits(16, 23692).Bits(8, 0),
     R"({"pgn":127250,"name":"Vessel Heading","fields":{"sid":46,"heading":2.3692},)"
     R"("truncated":true})"},

    {"WaterDepth", 128267, Message().Bits(8, 1).Bits(32, 1234).Bits(16, -500).Bits(8, 10),
     R"({"pgn":128267,"name":"Water Depth","fields":{"sid":1,"depth":12.34,"offset":-0.5,)"
     R"("range":100}})"},
    {"WaterDepthNotAvailable", 128267, Message().Ones(8).Ones(32).SignedNa(16).Ones(8),
     R"({"pgn":128267,"name":"Water Depth","fields":{"sid":null,"depth":null,"offset":null,)"
     R"("range":null}})"},
    {"WaterDepthTruncated", 128267, Message().Bits(8, 1).Bits(24, 1234),
     R"({"pgn":128267,"name":"Water Depth","fields":{"sid":1},"truncated":true})"},

    {"PositionRapidUpdate", 129025, Message().Bits(32, -338568000).Bits(32, 1512153000),
     R"({"pgn":129025,"name":"Position, Rapid Update","fields":{"latitude":-33.8568,)"
     R"("longitude":151.2153}})"},
    {"PositionRapidUpdateNotAvailable", 129025, Message().SignedNa(32).SignedNa(32),
     R"({"pgn":129025,"name":"Position, Rapid Update","fields":{"latitude":null,)"
     R"("longitude":null}})"},
    {"PositionRapidUpdateTruncated", 129025, Message().Bits(32, 523676000).Bits(8, 1),
     R"({"pgn":129025,"name":"Position, Rapid Update","fields":{"latitude":52.3676},)"
     R"("truncated":true})"},

    {"CogSogRapidUpdate", 129026,
     Message().Bits(8, 7).Bits(2, 1).Ones(6).Bits(16, 31416).Bits(16, 515).Ones(16),
     R"({"pgn":129026,"name":"COG & SOG, Rapid Update","fields":{"sid":7,)"
     R"("cogReference":"Magnetic","cog":3.1416,"sog":5.15}})"},
    {"CogSogRapidUpdateNotAvailable", 129026,
     Message().Ones(8).Ones(2).Ones(6).Ones(16).Ones(16).Ones(16),
     R"({"pgn":129026,"name":"COG & SOG, Rapid Update","fields":{"sid":null,)"
     R"("cogReference":null,"cog":null,"sog":null}})"},
    {"CogSogRapidUpdateTruncated", 129026, Message().Bits(8, 7).Bits(2, 1).Ones(6).Bits(16, 31416),
     R"({"pgn":129026,"name":"COG & SOG, Rapid Update","fields":{"sid":7,)"
     R"("cogReference":"Magnetic","cog":3.1416},"truncated":true})"},
};

TEST_P(PgnCaseTest, DecodesToItsJsonForm) { CheckCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Navigation, PgnCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvane::n2k::test
