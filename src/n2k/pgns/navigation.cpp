// Navigation: heading, attitude, speed, depth, position and the route.
#include "n2k/pgns/lookups.h"
#include "n2k/table.h"

namespace corvane::n2k {
namespace {

// Holds the messages for steering, heading, motion, depth, position, satellites and the route as
// constant data. Lookup tables name the codes, layouts give the fields of a payload in wire order,
// and kPgns joins each layout to a PGN number and a frame type for NavigationPgns to hand out.
// Messages of eight bytes go in a single frame, longer ones as fast packets. Two layouts end in a
// group of fields that repeats, and for these the layout, the group size and the count index in
// kPgns have to agree.
constexpr cvn2k_lookup kRudderDirectionOrder[] = {
    {0, "No Order"}, {1, "Move to starboard"}, {2, "Move to port"}, {0, nullptr}};
// Codes 9 to 15 fit the 4-bit source field but have no entry, so they are shown by number.
constexpr cvn2k_lookup kMagneticVariationSource[] = {
    {0, "Manual"},          {1, "Automatic Chart"},
    {2, "Automatic Table"}, {3, "Automatic Calculation"},
    {4, "WMM 2000"},        {5, "WMM 2005"},
    {6, "WMM 2010"},        {7, "WMM 2015"},
    {8, "WMM 2020"},        {0, nullptr}};
constexpr cvn2k_lookup kWaterReference[] = {
    {0, "Paddle wheel"},     {1, "Pitot tube"}, {2, "Doppler"}, {3, "Correlation (ultra sound)"},
    {4, "Electro Magnetic"}, {0, nullptr}};
// Nine codes need 4 bits, which is the width kGnssPositionData gives this field. A code above 15
// could not arrive.
constexpr cvn2k_lookup kGnssType[] = {{0, "GPS"},
                                      {1, "GLONASS"},
                                      {2, "GPS+GLONASS"},
                                      {3, "GPS+SBAS/WAAS"},
                                      {4, "GPS+SBAS/WAAS+GLONASS"},
                                      {5, "Chayka"},
                                      {6, "integrated"},
                                      {7, "surveyed"},
                                      {8, "Galileo"},
                                      {0, nullptr}};
constexpr cvn2k_lookup kGnssMethod[] = {
    {0, "no GNSS"},           {1, "GNSS fix"},  {2, "DGNSS fix"},           {3, "Precise GNSS"},
    {4, "RTK Fixed Integer"}, {5, "RTK float"}, {6, "Estimated (DR) mode"}, {7, "Manual Input"},
    {8, "Simulate mode"},     {0, nullptr}};
constexpr cvn2k_lookup kGnssIntegrity[] = {
    {0, "No integrity checking"}, {1, "Safe"}, {2, "Caution"}, {0, nullptr}};
constexpr cvn2k_lookup kXteMode[] = {{0, "Autonomous"}, {1, "Differential enhanced"},
                                     {2, "Estimated"},  {3, "Simulator"},
                                     {4, "Manual"},     {0, nullptr}};
constexpr cvn2k_lookup kCalculationType[] = {{0, "Great Circle"}, {1, "Rhumb Line"}, {0, nullptr}};
// Serves both the desired and the actual mode in kGnssDops. Those fields have 3 bits, so 4 to 7
// are possible and unnamed.
constexpr cvn2k_lookup kGnssMode[] = {{0, "1D"}, {1, "2D"}, {2, "3D"}, {3, "Auto"}, {0, nullptr}};
constexpr cvn2k_lookup kRangeResidualMode[] = {
    {0, "Range residuals were used to calculate data"},
    {1, "Range residuals were calculated after the position"},
    {0, nullptr}};
constexpr cvn2k_lookup kSatelliteStatus[] = {
    {0, "Not tracked"},  {1, "Tracked"},   {2, "Used"}, {3, "Not tracked+Diff"},
    {4, "Tracked+Diff"}, {5, "Used+Diff"}, {0, nullptr}};

// Both angles are signed, so they can show either side of centre. Raw -1745 is -0.1745 rad, about
// -10 degrees.
constexpr auto kRudder = Layout({
    U("instance", "Instance", 8),
    Lookup("directionOrder", "Direction Order", 3, kRudderDirectionOrder, "DIRECTION_RUDDER"),
    Reserved(5),
    S("angleOrder", "Angle Order", 16, 0.0001, "rad"),
    S("position", "Position", 16, 0.0001, "rad"),
    Reserved(16),
});

// Heading is unsigned because a full turn needs about 62832 steps. Deviation and variation are
// signed and reach about 3.2767 rad either way, a little over half a turn.
constexpr auto kVesselHeading = Layout({
    U("sid", "Sequence ID", 8),
    U("heading", "Heading", 16, 0.0001, "rad"),
    S("deviation", "Deviation", 16, 0.0001, "rad"),
    S("variation", "Variation", 16, 0.0001, "rad"),
    Lookup("reference", "Reference", 2, kDirectionReference, "DIRECTION_REFERENCE"),
    Reserved(6),
});

// The step is 3.125e-8 rad/s, so raw 32000000 is 1 rad/s. The 1.0 matters: 1 / 32 in integers
// would be 0 and turn each rate into zero.
constexpr auto kRateOfTurn = Layout({
    U("sid", "Sequence ID", 8),
    S("rate", "Rate", 32, 1.0 / 32 * 1e-6, "rad/s"),
    Reserved(24),
});

// Signed 16-bit angles reach about 3.2767 rad, just enough for half a turn to either side. Yaw is
// therefore not a 0 to 2π value like the heading.
constexpr auto kAttitude = Layout({
    U("sid", "Sequence ID", 8),
    S("yaw", "Yaw", 16, 0.0001, "rad"),
    S("pitch", "Pitch", 16, 0.0001, "rad"),
    S("roll", "Roll", 16, 0.0001, "rad"),
    Reserved(8),
});

// The source fills half a byte, and the 4 reserved bits bring the date back to a byte boundary.
constexpr auto kMagneticVariation = Layout({
    U("sid", "Sequence ID", 8),
    Lookup("source", "Source", 4, kMagneticVariationSource, "MAGNETIC_VARIATION"),
    Reserved(4),
    Date("ageOfService", "Age of service"),
    S("variation", "Variation", 16, 0.0001, "rad"),
    Reserved(16),
});

// Both speeds are unsigned, so neither can carry a sign for going astern. The direction is a
// separate 4-bit number with no lookup table, so it has no names to show.
constexpr auto kSpeed = Layout({
    U("sid", "Sequence ID", 8),
    U("speedWaterReferenced", "Speed Water Referenced", 16, 0.01, "m/s"),
    U("speedGroundReferenced", "Speed Ground Referenced", 16, 0.01, "m/s"),
    Lookup("speedWaterReferencedType", "Speed Water Referenced Type", 8, kWaterReference,
           "WATER_REFERENCE"),
    U("speedDirection", "Speed Direction", 4),
    Reserved(12),
});

// Three scales meet in one frame: raw 1234 is 12.34 m of depth, raw -500 is an offset of -0.5 m,
// and raw 20 is a range of 200 m. The offset is signed and is a field of its own, not part of the
// depth.
constexpr auto kWaterDepth = Layout({
    U("sid", "Sequence ID", 8),
    U("depth", "Depth below transducer", 32, 0.01, "m"),
    S("offset", "Transducer offset", 16, 0.001, "m"),
    U("range", "Maximum range scale", 8, 10, "m"),
});

// Date, time and two 32-bit distances take 14 bytes, which is why kPgns lists this one as a fast
// packet.
constexpr auto kDistanceLog = Layout({
    Date("date", "Date"),
    Time("time", "Time"),
    U("log", "Log", 32, 1, "m"),
    U("tripLog", "Trip Log", 32, 1, "m"),
});

// 180 degrees is raw 1800000000, which still fits a signed 32-bit value. The two fields fill the
// frame, leaving no room for a sequence ID.
constexpr auto kPositionRapidUpdate = Layout({
    S("latitude", "Latitude", 32, 1e-7, "deg"),
    S("longitude", "Longitude", 32, 1e-7, "deg"),
});

// The reference applies to the course that follows it. It has 2 bits, and code 3 has no name in
// kDirectionReference.
constexpr auto kCogSogRapidUpdate = Layout({
    U("sid", "Sequence ID", 8),
    Lookup("cogReference", "COG Reference", 2, kDirectionReference, "DIRECTION_REFERENCE"),
    Reserved(6),
    U("cog", "Course over ground", 16, 0.0001, "rad"),
    U("sog", "Speed over ground", 16, 0.01, "m/s"),
    Reserved(16),
});

// The closing 3 is the number of trailing fields that repeat for each reference station: type, ID
// and age, 32 bits together. A field added to that group must raise it. Latitude and longitude use
// 64 bits at 1e-16 degrees, so 180 degrees is raw 1.8e18, within the signed range but finer than a
// double can hold exactly.
constexpr auto kGnssPositionData = Layout(
    {
        U("sid", "Sequence ID", 8),
        Date("date", "Date"),
        Time("time", "Time"),
        S("latitude", "Latitude", 64, 1e-16, "deg"),
        S("longitude", "Longitude", 64, 1e-16, "deg"),
        S("altitude", "Altitude", 64, 1e-6, "m"),
        Lookup("gnssType", "GNSS type", 4, kGnssType, "GNS"),
        Lookup("method", "Method", 4, kGnssMethod, "GNS_METHOD"),
        Lookup("integrity", "Integrity", 2, kGnssIntegrity, "GNS_INTEGRITY"),
        Reserved(6),
        U("numberOfSvs", "Number of SVs", 8),
        S("hdop", "HDOP", 16, 0.01),
        S("pdop", "PDOP", 16, 0.01),
        S("geoidalSeparation", "Geoidal Separation", 32, 0.01, "m"),
        U("referenceStations", "Reference Stations", 8),
        U("referenceStationType", "Reference Station Type", 4),
        U("referenceStationId", "Reference Station ID", 12),
        U("ageOfDgnssCorrections", "Age of DGNSS Corrections", 16, 0.01, "s"),
    },
    3);

// The offset counts whole minutes but is given in seconds: raw -300 times 60 is -18000 s, or -5
// hours.
constexpr auto kTimeDate = Layout({
    Date("date", "Date"),
    Time("time", "Time"),
    S("localOffset", "Local Offset", 16, 60, "s"),
});

// The 4-bit mode, 2 reserved bits and 2-bit flag make one byte, so the 32-bit distance starts on a
// byte boundary. The flag can also hold 2 or 3, which kYesNo does not name.
constexpr auto kCrossTrackError = Layout({
    U("sid", "Sequence ID", 8),
    Lookup("xteMode", "XTE mode", 4, kXteMode, "XTE_MODE"),
    Reserved(2),
    Lookup("navigationTerminated", "Navigation Terminated", 2, kYesNo, "YES_NO"),
    S("xte", "XTE", 32, 0.01, "m"),
    Reserved(16),
});

// Four 2-bit codes share the byte after the distance, and moving one out would shift what follows.
// The ETA puts time before date, the reverse of kTimeDate and kDistanceLog. The whole message
// takes 34 bytes.
constexpr auto kNavigationData = Layout({
    U("sid", "Sequence ID", 8),
    U("distanceToWaypoint", "Distance to Destination Waypoint", 32, 0.01, "m"),
    Lookup("courseBearingReference", "Course/Bearing reference", 2, kDirectionReference,
           "DIRECTION_REFERENCE"),
    Lookup("perpendicularCrossed", "Perpendicular Crossed", 2, kYesNo, "YES_NO"),
    Lookup("arrivalCircleEntered", "Arrival Circle Entered", 2, kYesNo, "YES_NO"),
    Lookup("calculationType", "Calculation Type", 2, kCalculationType, "BEARING_MODE"),
    Time("etaTime", "ETA Time"),
    Date("etaDate", "ETA Date"),
    U("bearingOriginToDestination", "Bearing, Origin to Destination Waypoint", 16, 0.0001, "rad"),
    U("bearingPositionToDestination", "Bearing, Position to Destination Waypoint", 16, 0.0001,
      "rad"),
    U("originWaypointNumber", "Origin Waypoint Number", 32),
    U("destinationWaypointNumber", "Destination Waypoint Number", 32),
    S("destinationLatitude", "Destination Latitude", 32, 1e-7, "deg"),
    S("destinationLongitude", "Destination Longitude", 32, 1e-7, "deg"),
    S("waypointClosingVelocity", "Waypoint Closing Velocity", 16, 0.01, "m/s"),
});

// The DOP values have no unit: raw 120 is 1.2.
constexpr auto kGnssDops = Layout({
    U("sid", "Sequence ID", 8),
    Lookup("desiredMode", "Desired Mode", 3, kGnssMode, "GNSS_MODE"),
    Lookup("actualMode", "Actual Mode", 3, kGnssMode, "GNSS_MODE"),
    Reserved(2),
    S("hdop", "HDOP", 16, 0.01),
    S("vdop", "VDOP", 16, 0.01),
    S("tdop", "TDOP", 16, 0.01),
});

// The closing 7 covers the fields from prn to the last Reserved, so the reserved bits count as a
// field. One satellite takes 96 bits, or 12 bytes, after a 3-byte head: ten satellites make 123
// bytes.
constexpr auto kGnssSatsInView = Layout(
    {
        U("sid", "Sequence ID", 8),
        Lookup("rangeResidualMode", "Range Residual Mode", 2, kRangeResidualMode,
               "RANGE_RESIDUAL_MODE"),
        Reserved(6),
        U("satsInView", "Sats in View", 8),
        U("prn", "PRN", 8),
        S("elevation", "Elevation", 16, 0.0001, "rad"),
        U("azimuth", "Azimuth", 16, 0.0001, "rad"),
        U("snr", "SNR", 16, 0.01, "dB"),
        S("rangeResiduals", "Range residuals", 32, 0.00001, "m"),
        Lookup("status", "PRN Usage Status", 4, kSatelliteStatus, "SATELLITE_STATUS"),
        Reserved(4),
    },
    7);

// The last number in the two entries with a list is the zero-based position of the count field,
// with Reserved counted too. In kGnssPositionData referenceStations is at 14, and in
// kGnssSatsInView satsInView is at 3. Inserting a field ahead of either one means raising its
// number here.
constexpr cvn2k_pgn_info kPgns[] = {
    Pgn(127245, "Rudder", "rudder", CVN2K_SINGLE_FRAME, kRudder),
    Pgn(127250, "Vessel Heading", "vesselHeading", CVN2K_SINGLE_FRAME, kVesselHeading),
    Pgn(127251, "Rate of Turn", "rateOfTurn", CVN2K_SINGLE_FRAME, kRateOfTurn),
    Pgn(127257, "Attitude", "attitude", CVN2K_SINGLE_FRAME, kAttitude),
    Pgn(127258, "Magnetic Variation", "magneticVariation", CVN2K_SINGLE_FRAME, kMagneticVariation),
    Pgn(128259, "Speed", "speed", CVN2K_SINGLE_FRAME, kSpeed),
    Pgn(128267, "Water Depth", "waterDepth", CVN2K_SINGLE_FRAME, kWaterDepth),
    Pgn(128275, "Distance Log", "distanceLog", CVN2K_FAST_PACKET, kDistanceLog),
    Pgn(129025, "Position, Rapid Update", "positionRapidUpdate", CVN2K_SINGLE_FRAME,
        kPositionRapidUpdate),
    Pgn(129026, "COG & SOG, Rapid Update", "cogSogRapidUpdate", CVN2K_SINGLE_FRAME,
        kCogSogRapidUpdate),
    Pgn(129029, "GNSS Position Data", "gnssPositionData", CVN2K_FAST_PACKET, kGnssPositionData,
        "referenceStationList", 14),
    Pgn(129033, "Time & Date", "timeDate", CVN2K_SINGLE_FRAME, kTimeDate),
    Pgn(129283, "Cross Track Error", "crossTrackError", CVN2K_SINGLE_FRAME, kCrossTrackError),
    Pgn(129284, "Navigation Data", "navigationData", CVN2K_FAST_PACKET, kNavigationData),
    Pgn(129539, "GNSS DOPs", "gnssDops", CVN2K_SINGLE_FRAME, kGnssDops),
    Pgn(129540, "GNSS Sats in View", "gnssSatsInView", CVN2K_FAST_PACKET, kGnssSatsInView,
        "satellites", 3),
};

}  // namespace

// Returns a view of static data, with no copy. The kPgns of the environment group is a separate
// array, since each sits in an unnamed namespace.
std::span<const cvn2k_pgn_info> NavigationPgns() { return kPgns; }

}  // namespace corvane::n2k
