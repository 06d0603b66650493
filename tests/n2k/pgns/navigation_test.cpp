// The navigation PGNs, each built by hand from its layout.
#include "n2k/gnss_message.h"
#include "n2k/pgns/pgn_cases.h"

namespace corvane::n2k::test {
namespace {

// A full 34-byte payload for PGN 129284, kept apart from the table because two rows use it: one
// whole, one cut short. The order and width of the calls are the wire layout, so moving or
// resizing one shifts every later field. The four 2-bit values share one byte and come out as
// "True", "No", "Yes" and "Rhumb Line". The distance 123456 is in steps of 0.01 and gives 1234.56,
// the time 450155000 in steps of 0.0001 gives 45015.5, and the closing velocity 150 gives 1.5. The
// bearing 10000 becomes 1, printed without decimals.
const Message kNavigation = Message()
                                .Bits(8, 1)
                                .Bits(32, 123456)
                                .Bits(2, 0)
                                .Bits(2, 0)
                                .Bits(2, 1)
                                .Bits(2, 1)
                                .Bits(32, 450155000)
                                .Bits(16, 18628)
                                .Bits(16, 10000)
                                .Bits(16, 15708)
                                .Bits(32, 1)
                                .Bits(32, 2)
                                .Bits(32, 523676000)
                                .Bits(32, 49041000)
                                .Bits(16, 150);

// A payload for PGN 129540 with a repeated group: a 3-byte header, then two satellites of 12 bytes
// each, 27 bytes in all. The third header byte is the count, and it has to agree with the number
// of groups that follow. The two satellites differ on purpose in what they cover: the first has a
// zero residual and status 2, "Used"; the second has a zero azimuth, a fractional signal value
// (3550 gives 35.5), a negative residual (-150 gives -0.0015) and status 1, "Tracked". The Ones
// calls fill the unused bits up to the byte boundary and have no counterpart in the JSON.
const Message kSats = Message()
                          .Bits(8, 1)
                          .Bits(2, 0)
                          .Ones(6)
                          .Bits(8, 2)
                          .Bits(8, 5)
                          .Bits(16, 5236)
                          .Bits(16, 31416)
                          .Bits(16, 4200)
                          .Bits(32, 0)
                          .Bits(4, 2)
                          .Ones(4)
                          .Bits(8, 12)
                          .Bits(16, 1745)
                          .Bits(16, 0)
                          .Bits(16, 3550)
                          .Bits(32, -150)
                          .Bits(4, 1)
                          .Ones(4);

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
    {"Rudder", 127245,
     Message().Bits(8, 0).Bits(3, 1).Ones(5).Bits(16, 1745).Bits(16, -524).Ones(16),
     R"({"pgn":127245,"name":"Rudder","fields":{"instance":0,)"
     R"("directionOrder":"Move to starboard","angleOrder":0.1745,"position":-0.0524}})"},
    {"RudderNotAvailable", 127245,
     Message().Ones(8).Ones(3).Ones(5).SignedNa(16).SignedNa(16).Ones(16),
     R"({"pgn":127245,"name":"Rudder","fields":{"instance":null,"directionOrder":null,)"
     R"("angleOrder":null,"position":null}})"},
    {"RudderTruncated", 127245, Message().Bits(8, 0).Bits(3, 1).Ones(5).Bits(16, 1745),
     R"({"pgn":127245,"name":"Rudder","fields":{"instance":0,)"
     R"("directionOrder":"Move to starboard","angleOrder":0.1745},"truncated":true})"},

    // Rate of turn in 1/32 µrad/s.
    {"RateOfTurn", 127251, Message().Bits(8, 1).Bits(32, -3200).Ones(24),
     R"({"pgn":127251,"name":"Rate of Turn","fields":{"sid":1,"rate":-0.0001}})"},
    {"RateOfTurnNotAvailable", 127251, Message().Ones(8).SignedNa(32).Ones(24),
     R"({"pgn":127251,"name":"Rate of Turn","fields":{"sid":null,"rate":null}})"},
    {"RateOfTurnTruncated", 127251, Message().Bits(8, 1).Bits(16, 0),
     R"({"pgn":127251,"name":"Rate of Turn","fields":{"sid":1},"truncated":true})"},

    {"Attitude", 127257, Message().Bits(8, 2).Bits(16, 100).Bits(16, -50).Bits(16, 1200).Ones(8),
     R"({"pgn":127257,"name":"Attitude","fields":{"sid":2,"yaw":0.01,"pitch":-0.005,)"
     R"("roll":0.12}})"},
    {"AttitudeNotAvailable", 127257,
     Message().Ones(8).SignedNa(16).SignedNa(16).SignedNa(16).Ones(8),
     R"({"pgn":127257,"name":"Attitude","fields":{"sid":null,"yaw":null,"pitch":null,)"
     R"("roll":null}})"},
    {"AttitudeTruncated", 127257, Message().Bits(8, 2).Bits(16, 100).Bits(16, -50),
     R"({"pgn":127257,"name":"Attitude","fields":{"sid":2,"yaw":0.01,"pitch":-0.005},)"
     R"("truncated":true})"},

    {"MagneticVariation", 127258,
     Message().Bits(8, 0).Bits(4, 6).Ones(4).Bits(16, 18628).Bits(16, -1234).Ones(16),
     R"({"pgn":127258,"name":"Magnetic Variation","fields":{"sid":0,"source":"WMM 2010",)"
     R"("ageOfService":18628,"variation":-0.1234}})"},
    {"MagneticVariationNotAvailable", 127258,
     Message().Ones(8).Ones(4).Ones(4).Ones(16).SignedNa(16).Ones(16),
     R"({"pgn":127258,"name":"Magnetic Variation","fields":{"sid":null,"source":null,)"
     R"("ageOfService":null,"variation":null}})"},
    {"MagneticVariationTruncated", 127258, Message().Bits(8, 0).Bits(4, 6).Ones(4).Bits(16, 18628),
     R"({"pgn":127258,"name":"Magnetic Variation","fields":{"sid":0,"source":"WMM 2010",)"
     R"("ageOfService":18628},"truncated":true})"},

    {"Speed", 128259,
     Message().Bits(8, 0).Bits(16, 250).Bits(16, 260).Bits(8, 0).Bits(4, 0).Ones(12),
     R"({"pgn":128259,"name":"Speed","fields":{"sid":0,"speedWaterReferenced":2.5,)"
     R"("speedGroundReferenced":2.6,"speedWaterReferencedType":"Paddle wheel",)"
     R"("speedDirection":0}})"},
    {"SpeedNotAvailable", 128259, Message().Ones(8).Ones(16).Ones(16).Ones(8).Ones(4).Ones(12),
     R"({"pgn":128259,"name":"Speed","fields":{"sid":null,"speedWaterReferenced":null,)"
     R"("speedGroundReferenced":null,"speedWaterReferencedType":null,"speedDirection":null}})"},
    {"SpeedTruncated", 128259, Message().Bits(8, 0).Bits(16, 250),
     R"({"pgn":128259,"name":"Speed","fields":{"sid":0,"speedWaterReferenced":2.5},)"
     R"("truncated":true})"},

    {"DistanceLog", 128275,
     Message().Bits(16, 18628).Bits(32, 450155000).Bits(32, 1852000).Bits(32, 12345),
     R"({"pgn":128275,"name":"Distance Log","fields":{"date":18628,"time":45015.5,)"
     R"("log":1852000,"tripLog":12345}})"},
    {"DistanceLogNotAvailable", 128275, Message().Ones(16).Ones(32).Ones(32).Ones(32),
     R"({"pgn":128275,"name":"Distance Log","fields":{"date":null,"time":null,"log":null,)"
     R"("tripLog":null}})"},
    {"DistanceLogTruncated", 128275,
     Message().Bits(16, 18628).Bits(32, 450155000).Bits(32, 1852000).Bits(16, 0),
     R"({"pgn":128275,"name":"Distance Log","fields":{"date":18628,"time":45015.5,)"
     R"("log":1852000},"truncated":true})"},

    // Positions in 1e-16 degrees, altitude in µm, with one reference station.
    {"GnssPositionData", 129029, kGnss,
     R"({"pgn":129029,"name":"GNSS Position Data","fields":{"sid":1,"date":18628,)"
     R"("time":45015.5,"latitude":52.3676,"longitude":-4.9041,"altitude":12.5,)"
     R"("gnssType":"GPS","method":"DGNSS fix","integrity":"Safe","numberOfSvs":9,)"
     R"("hdop":0.9,"pdop":1.6,"geoidalSeparation":47,"referenceStations":1,)"
     R"("referenceStationList":[{"referenceStationType":0,"referenceStationId":17,)"
     R"("ageOfDgnssCorrections":2.5}]}})"},
    {"GnssPositionDataNotAvailable", 129029,
     Message()
         .Ones(8)
         .Ones(16)
         .Ones(32)
         .SignedNa(64)
         .SignedNa(64)
         .SignedNa(64)
         .Ones(4)
         .Ones(4)
         .Ones(2)
         .Ones(6)
         .Ones(8)
         .SignedNa(16)
         .SignedNa(16)
         .SignedNa(32)
         .Ones(8),
     R"({"pgn":129029,"name":"GNSS Position Data","fields":{"sid":null,"date":null,)"
     R"("time":null,"latitude":null,"longitude":null,"altitude":null,"gnssType":null,)"
     R"("method":null,"integrity":null,"numberOfSvs":null,"hdop":null,"pdop":null,)"
     R"("geoidalSeparation":null,"referenceStations":null,"referenceStationList":[]}})"},
    {"GnssPositionDataTruncated", 129029, kGnss.Cut(20),
     R"({"pgn":129029,"name":"GNSS Position Data","fields":{"sid":1,"date":18628,)"
     R"("time":45015.5,"latitude":52.3676},"truncated":true})"},

    // The local offset is sent in minutes.
    {"TimeDate", 129033, Message().Bits(16, 18628).Bits(32, 450155000).Bits(16, 60),
     R"({"pgn":129033,"name":"Time & Date","fields":{"date":18628,"time":45015.5,)"
     R"("localOffset":3600}})"},
    {"TimeDateNotAvailable", 129033, Message().Ones(16).Ones(32).SignedNa(16),
     R"({"pgn":129033,"name":"Time & Date","fields":{"date":null,"time":null,)"
     R"("localOffset":null}})"},
    {"TimeDateTruncated", 129033, Message().Bits(16, 18628).Bits(24, 0),
     R"({"pgn":129033,"name":"Time & Date","fields":{"date":18628},"truncated":true})"},

    {"CrossTrackError", 129283,
     Message().Bits(8, 5).Bits(4, 0).Ones(2).Bits(2, 0).Bits(32, -1234).Ones(16),
     R"({"pgn":129283,"name":"Cross Track Error","fields":{"sid":5,"xteMode":"Autonomous",)"
     R"("navigationTerminated":"No","xte":-12.34}})"},
    {"CrossTrackErrorNotAvailable", 129283,
     Message().Ones(8).Ones(4).Ones(2).Ones(2).SignedNa(32).Ones(16),
     R"({"pgn":129283,"name":"Cross Track Error","fields":{"sid":null,"xteMode":null,)"
     R"("navigationTerminated":null,"xte":null}})"},
    {"CrossTrackErrorTruncated", 129283,
     Message().Bits(8, 5).Bits(4, 0).Ones(2).Bits(2, 0).Bits(8, 0),
     R"({"pgn":129283,"name":"Cross Track Error","fields":{"sid":5,"xteMode":"Autonomous",)"
     R"("navigationTerminated":"No"},"truncated":true})"},

    {"NavigationData", 129284, kNavigation,
     R"({"pgn":129284,"name":"Navigation Data","fields":{"sid":1,)"
     R"("distanceToWaypoint":1234.56,"courseBearingReference":"True",)"
     R"("perpendicularCrossed":"No","arrivalCircleEntered":"Yes",)"
     R"("calculationType":"Rhumb Line","etaTime":45015.5,"etaDate":18628,)"
     R"("bearingOriginToDestination":1,"bearingPositionToDestination":1.5708,)"
     R"("originWaypointNumber":1,"destinationWaypointNumber":2,)"
     R"("destinationLatitude":52.3676,"destinationLongitude":4.9041,)"
     R"("waypointClosingVelocity":1.5}})"},
    {"NavigationDataNotAvailable", 129284,
     Message()
         .Ones(8)
         .Ones(32)
         .Ones(8)
         .Ones(32)
         .Ones(16)
         .Ones(16)
         .Ones(16)
         .Ones(32)
         .Ones(32)
         .SignedNa(32)
         .SignedNa(32)
         .SignedNa(16),
     R"({"pgn":129284,"name":"Navigation Data","fields":{"sid":null,)"
     R"("distanceToWaypoint":null,"courseBearingReference":null,"perpendicularCrossed":null,)"
     R"("arrivalCircleEntered":null,"calculationType":null,"etaTime":null,"etaDate":null,)"
     R"("bearingOriginToDestination":null,"bearingPositionToDestination":null,)"
     R"("originWaypointNumber":null,"destinationWaypointNumber":null,)"
     R"("destinationLatitude":null,"destinationLongitude":null,)"
     R"("waypointClosingVelocity":null}})"},
    {"NavigationDataTruncated", 129284, kNavigation.Cut(10),
     R"({"pgn":129284,"name":"Navigation Data","fields":{"sid":1,)"
     R"("distanceToWaypoint":1234.56,"courseBearingReference":"True",)"
     R"("perpendicularCrossed":"No","arrivalCircleEntered":"Yes",)"
     R"("calculationType":"Rhumb Line","etaTime":45015.5},"truncated":true})"},

    {"GnssDops", 129539,
     Message().Bits(8, 1).Bits(3, 2).Bits(3, 2).Ones(2).Bits(16, 90).Bits(16, 120).Bits(16, 100),
     R"({"pgn":129539,"name":"GNSS DOPs","fields":{"sid":1,"desiredMode":"3D",)"
     R"("actualMode":"3D","hdop":0.9,"vdop":1.2,"tdop":1}})"},
    {"GnssDopsNotAvailable", 129539,
     Message().Ones(8).Ones(3).Ones(3).Ones(2).SignedNa(16).SignedNa(16).SignedNa(16),
     R"({"pgn":129539,"name":"GNSS DOPs","fields":{"sid":null,"desiredMode":null,)"
     R"("actualMode":null,"hdop":null,"vdop":null,"tdop":null}})"},
    {"GnssDopsTruncated", 129539, Message().Bits(8, 1).Bits(3, 2).Bits(3, 2).Ones(2).Bits(16, 90),
     R"({"pgn":129539,"name":"GNSS DOPs","fields":{"sid":1,"desiredMode":"3D",)"
     R"("actualMode":"3D","hdop":0.9},"truncated":true})"},

    // Two satellites; cut inside the second.
    {"GnssSatsInView", 129540, kSats,
     R"({"pgn":129540,"name":"GNSS Sats in View","fields":{"sid":1,)"
     R"("rangeResidualMode":"Range residuals were used to calculate data","satsInView":2,)"
     R"("satellites":[{"prn":5,"elevation":0.5236,"azimuth":3.1416,"snr":42,)"
     R"("rangeResiduals":0,"status":"Used"},{"prn":12,"elevation":0.1745,"azimuth":0,)"
     R"("snr":35.5,"rangeResiduals":-0.0015,"status":"Tracked"}]}})"},
    {"GnssSatsInViewNotAvailable", 129540, Message().Ones(8).Ones(2).Ones(6).Ones(8),
     R"({"pgn":129540,"name":"GNSS Sats in View","fields":{"sid":null,)"
     R"("rangeResidualMode":null,"satsInView":null,"satellites":[]}})"},
    {"GnssSatsInViewTruncated", 129540, kSats.Cut(20),
     R"({"pgn":129540,"name":"GNSS Sats in View","fields":{"sid":1,)"
     R"("rangeResidualMode":"Range residuals were used to calculate data","satsInView":2,)"
     R"("satellites":[{"prn":5,"elevation":0.5236,"azimuth":3.1416,"snr":42,)"
     R"("rangeResiduals":0,"status":"Used"},{"prn":12,"elevation":0.1745,"azimuth":0}]},)"
     R"("truncated":true})"},
};

// Runs once per row of the table above. Null and absence mean different things there: null is a
// field that arrived marked not available, and a missing key is one the payload did not fully
// carry. Part of a field is never reported, so WaterDepthTruncated, with 24 of the 32 depth bits,
// yields only the sid even though 1234 would fit in them. GnssPositionDataTruncated keeps 20
// bytes; sid, date, time and latitude use 15, so the cut falls inside the longitude and latitude
// is the last value. Zero is ordinary data, as in the rudder instance, and must not turn into
// null.
TEST_P(PgnCaseTest, DecodesToItsJsonForm) { CheckCase(GetParam()); }
// Binds the test to this file's rows under the prefix Navigation, giving names such as
// Navigation/PgnCaseTest.DecodesToItsJsonForm/RudderTruncated, so a failure points straight to its
// row. Without the lambda GoogleTest would number the cases, and inserting a row would rename
// those after it. Since one PGN has several rows, the PGN alone could not serve as the name; the
// label must be unique across the table. Filtering on the ending Truncated or NotAvailable selects
// that kind of case across all the PGNs here, which works only while new labels keep the same
// endings.
INSTANTIATE_TEST_SUITE_P(Navigation, PgnCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvane::n2k::test
