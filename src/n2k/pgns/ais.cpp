// AIS: position reports, static data and safety messages of other vessels,
// base stations and aids to navigation, as an AIS receiver puts them on the
// bus. The codes are those of the AIS messages themselves (ITU-R M.1371);
// the places of the fields are those gpsd's NMEA 2000 driver reads. What
// neither makes certain stays undecoded: the rate of turn (its resolution),
// the bits after the navigational status, the text of a safety broadcast
// (its form and length), the aids to navigation report after its header, and
// the bits between and after the fields gpsd reads, which come as "undecoded"
// numbers and bytes.
#include "n2k/pgns/lookups.h"
#include "n2k/table.h"

namespace corvane::n2k {
namespace {

// A code whose every value means something: AIS gives the top values of its
// fields meanings of their own, so none of them is "not available" by width.
template <std::size_t N>
constexpr cvn2k_field_info Code(const char* id, const char* name, uint16_t bits,
                                const cvn2k_lookup (&table)[N], const char* table_name) {
  // Lookup supplies the field and the flag below changes only how its state is decided. A code
  // with a name is valid in any case; the flag matters for codes the table leaves out. In the
  // 4-bit position fixing device, 14 and 13 have no name and would decode as out of range and
  // reserved; with the flag they stay valid and are written as numbers.
  cvn2k_field_info f = Lookup(id, name, bits, table, table_name);
  f.flags |= CVN2K_FIELD_NO_SPECIAL;
  return f;
}

// The decoder's search ends at the null name, not at the value 0, so 0 can be a code of its own
// here. Each table needs that last entry; without it the search for an unlisted code would run
// past the array.
constexpr cvn2k_lookup kPositionAccuracy[] = {{0, "Low"}, {1, "High"}, {0, nullptr}};

// Both values of the single bit are named, so this field is written as a name in JSON and in text,
// not as a number.
constexpr cvn2k_lookup kRaim[] = {{0, "Not in use"}, {1, "In use"}, {0, nullptr}};

// The UTC second of the report, or what kept the position system from one.
constexpr cvn2k_lookup kTimeStamp[] = {{60, "Not available"},
                                       {61, "Manual input mode"},
                                       {62, "Dead reckoning mode"},
                                       {63, "Positioning system inoperative"},
                                       {0, nullptr}};

// All 16 values of the 4-bit field are listed, so a decoded status has a name, including 15, the
// highest value the width allows.
constexpr cvn2k_lookup kNavigationalStatus[] = {
    {0, "Under way using engine"},
    {1, "At anchor"},
    {2, "Not under command"},
    {3, "Restricted manoeuverability"},
    {4, "Constrained by her draught"},
    {5, "Moored"},
    {6, "Aground"},
    {7, "Engaged in fishing"},
    {8, "Under way sailing"},
    {9, "Reserved for high speed craft"},
    {10, "Reserved for wing in ground"},
    {11, "Power-driven vessel towing astern"},
    {12, "Power-driven vessel pushing ahead or towing alongside"},
    {13, "Reserved"},
    {14, "AIS-SART, MOB or EPIRB active"},
    {15, "Not defined"},
    {0, nullptr}};

// Electronic position fixing device.
constexpr cvn2k_lookup kEpfd[] = {{0, "Undefined"},
                                  {1, "GPS"},
                                  {2, "GLONASS"},
                                  {3, "Combined GPS/GLONASS"},
                                  {4, "Loran-C"},
                                  {5, "Chayka"},
                                  {6, "Integrated navigation system"},
                                  {7, "Surveyed"},
                                  {8, "Galileo"},
                                  {15, "Internal GNSS"},
                                  {0, nullptr}};

// Here 0 is the affirmative value, the reverse of the yes-or-no tables for class B equipment
// below. A program that tests the raw bit has to take 0 as available.
constexpr cvn2k_lookup kDte[] = {{0, "Available"}, {1, "Not available"}, {0, nullptr}};

// Shared by the class B position report and its extended form, which carry this bit in different
// bytes; a change of wording shows in both.
constexpr cvn2k_lookup kAssignedMode[] = {
    {0, "Autonomous and continuous"}, {1, "Assigned"}, {0, nullptr}};

// The field has 2 bits and the table names all four values, so 3 decodes as "Future edition" and
// not as a missing value.
constexpr cvn2k_lookup kAisVersion[] = {{0, "ITU-R M.1371-1"},
                                        {1, "ITU-R M.1371-3"},
                                        {2, "ITU-R M.1371-5"},
                                        {3, "Future edition"},
                                        {0, nullptr}};

// This table and the four after it describe single bits that lie side by side in one byte of the
// class B position report. Their order in that byte is set by the layout, not by the order of the
// tables.
constexpr cvn2k_lookup kClassBUnit[] = {{0, "SOTDMA"}, {1, "Carrier sense"}, {0, nullptr}};
constexpr cvn2k_lookup kClassBDisplay[] = {
    {0, "No display"}, {1, "Equipped with display"}, {0, nullptr}};
constexpr cvn2k_lookup kClassBDsc[] = {{0, "No DSC"}, {1, "Equipped with DSC"}, {0, nullptr}};
// Neither value means that a band is missing: 0 names the narrower range and 1 the whole one.
constexpr cvn2k_lookup kClassBBand[] = {
    {0, "Upper 525 kHz of the marine band"}, {1, "Whole marine band"}, {0, nullptr}};
constexpr cvn2k_lookup kClassBMessage22[] = {
    {0, "No frequency management"}, {1, "Frequency management by message 22"}, {0, nullptr}};

// Type of ship and cargo: the first digit is the kind of vessel, the second
// for some kinds the category of hazardous cargo.
constexpr cvn2k_lookup kShipType[] = {{0, "Not available"},
                                      {20, "Wing in ground"},
                                      {21, "Wing in ground, hazardous category A"},
                                      {22, "Wing in ground, hazardous category B"},
                                      {23, "Wing in ground, hazardous category C"},
                                      {24, "Wing in ground, hazardous category D"},
                                      {29, "Wing in ground, no additional information"},
                                      {30, "Fishing"},
                                      {31, "Towing"},
                                      {32, "Towing, length over 200 m or breadth over 25 m"},
                                      {33, "Dredging or underwater operations"},
                                      {34, "Diving operations"},
                                      {35, "Military operations"},
                                      {36, "Sailing"},
                                      {37, "Pleasure craft"},
                                      {40, "High speed craft"},
                                      {41, "High speed craft, hazardous category A"},
                                      {42, "High speed craft, hazardous category B"},
                                      {43, "High speed craft, hazardous category C"},
                                      {44, "High speed craft, hazardous category D"},
                                      {49, "High speed craft, no additional information"},
                                      {50, "Pilot vessel"},
                                      {51, "Search and rescue vessel"},
                                      {52, "Tug"},
                                      {53, "Port tender"},
                                      {54, "Anti-pollution equipment"},
                                      {55, "Law enforcement"},
                                      {58, "Medical transport"},
                                      {59, "Noncombatant ship"},
                                      {60, "Passenger"},
                                      {61, "Passenger, hazardous category A"},
                                      {62, "Passenger, hazardous category B"},
                                      {63, "Passenger, hazardous category C"},
                                      {64, "Passenger, hazardous category D"},
                                      {69, "Passenger, no additional information"},
                                      {70, "Cargo"},
                                      {71, "Cargo, hazardous category A"},
                                      {72, "Cargo, hazardous category B"},
                                      {73, "Cargo, hazardous category C"},
                                      {74, "Cargo, hazardous category D"},
                                      {79, "Cargo, no additional information"},
                                      {80, "Tanker"},
                                      {81, "Tanker, hazardous category A"},
                                      {82, "Tanker, hazardous category B"},
                                      {83, "Tanker, hazardous category C"},
                                      {84, "Tanker, hazardous category D"},
                                      {89, "Tanker, no additional information"},
                                      {90, "Other type"},
                                      {91, "Other type, hazardous category A"},
                                      {92, "Other type, hazardous category B"},
                                      {93, "Other type, hazardous category C"},
                                      {94, "Other type, hazardous category D"},
                                      {99, "Other type, no additional information"},
                                      {0, nullptr}};

// Every message starts with the AIS message's id, its repeat indicator and
// the sender's MMSI.
#define CORVANE_AIS_HEADER                                                              \
  Plain("messageId", "Message ID", 6), Plain("repeatIndicator", "Repeat indicator", 2), \
      U("mmsi", "MMSI", 32)

// The position and its quality, from byte 5 to byte 13.
#define CORVANE_AIS_POSITION                                                                \
  S("longitude", "Longitude", 32, 1e-7, "deg"), S("latitude", "Latitude", 32, 1e-7, "deg"), \
      Code("positionAccuracy", "Position accuracy", 1, kPositionAccuracy,                   \
           "AIS_POSITION_ACCURACY"),                                                        \
      Code("raim", "RAIM", 1, kRaim, "AIS_RAIM")

// The 6-bit time stamp completes the byte that the two quality bits of the position began, so
// course and speed start on whole bytes, at 14 and 16. A layout that uses the position without
// this block must fill those 6 bits itself. A raw course of 15708 is 1.5708 rad, shown as 90.0° in
// text; a raw speed of 514 is 5.14 m/s, shown as 9.99 kn.
#define CORVANE_AIS_MOTION                                                       \
  Code("timeStamp", "Time stamp (UTC second)", 6, kTimeStamp, "AIS_TIME_STAMP"), \
      U("cog", "Course over ground", 16, 0.0001, "rad"),                         \
      U("sog", "Speed over ground", 16, 0.01, "m/s")

// The radio's communication state and which channel the message came on
// (gpsd reads 1 and 3 as channel B, the others as channel A).
#define CORVANE_AIS_RADIO                                 \
  Plain("communicationState", "Communication state", 19), \
      Plain("transceiverInformation", "AIS transceiver information", 5)

// The decoder places each field directly after the one before it, so a changed width or an added
// entry moves everything that follows. The header takes bytes 0 to 4, the radio block 18 to 20,
// the heading 21 and 22, the rate of turn 23 and 24. Status and undecoded bits share byte 25, the
// status in the low half. The last entry has width 0, which takes whatever remains from byte 26
// on; it has to stay last, because it moves the walk to the end of the data.
constexpr auto kClassAPosition = Layout({
    CORVANE_AIS_HEADER,
    CORVANE_AIS_POSITION,
    CORVANE_AIS_MOTION,
    CORVANE_AIS_RADIO,
    U("heading", "True heading", 16, 0.0001, "rad"),
    S("rateOfTurn", "Rate of turn (raw)", 16),
    Code("navigationalStatus", "Navigational status", 4, kNavigationalStatus,
         "AIS_NAVIGATIONAL_STATUS"),
    Plain("undecoded", "Undecoded bits", 4),
    Binary("undecodedBytes", "Undecoded bytes", 0),
});

// The same as class A up to the heading; byte 23 is then passed over as a number. Byte 24 holds 2
// regional bits and six single flags, lowest bit first. With 0x74 in it, the regional bits are 0
// and the unit, DSC, band and message 22 bits are 1, while display and assigned mode are 0. The
// remainder starts at byte 25.
constexpr auto kClassBPosition = Layout({
    CORVANE_AIS_HEADER,
    CORVANE_AIS_POSITION,
    CORVANE_AIS_MOTION,
    CORVANE_AIS_RADIO,
    U("heading", "True heading", 16, 0.0001, "rad"),
    Plain("undecoded", "Undecoded bits", 8),
    Plain("regional", "Regional application", 2),
    Code("unitType", "Class B unit", 1, kClassBUnit, "AIS_CLASS_B_UNIT"),
    Code("display", "Class B display", 1, kClassBDisplay, "AIS_CLASS_B_DISPLAY"),
    Code("dsc", "Class B DSC", 1, kClassBDsc, "AIS_CLASS_B_DSC"),
    Code("band", "Class B band", 1, kClassBBand, "AIS_CLASS_B_BAND"),
    Code("message22", "Class B message 22", 1, kClassBMessage22, "AIS_CLASS_B_MESSAGE_22"),
    Code("assignedMode", "Assigned mode", 1, kAssignedMode, "AIS_ASSIGNED_MODE"),
    Binary("undecodedBytes", "Undecoded bytes", 0),
});

// There is no communication state here, so the radio block is not used and the transceiver
// information stands alone near the end. After the name, the entries of 1, 1, 4, 5 and 5 bits make
// 16, and the transceiver information crosses from one byte into the next. The final 5 undecoded
// bits are needed: the trailing bytes are located by whole bytes, so they must begin on a byte
// boundary. The undecoded entries have numbered ids because the ids become keys of one JSON
// object, where a repeated key would be ambiguous.
constexpr auto kClassBExtendedPosition = Layout({
    CORVANE_AIS_HEADER,
    CORVANE_AIS_POSITION,
    CORVANE_AIS_MOTION,
    Plain("regionalReserved", "Regional application (reserved)", 8),
    Plain("regional", "Regional application", 4),
    Plain("undecoded", "Undecoded bits", 4),
    Lookup("shipType", "Type of ship and cargo", 8, kShipType, "AIS_SHIP_TYPE"),
    U("heading", "True heading", 16, 0.0001, "rad"),
    Plain("undecoded2", "Undecoded bits", 4),
    Code("epfd", "Position fixing device", 4, kEpfd, "AIS_EPFD"),
    U("length", "Length", 16, 0.1, "m"),
    U("beam", "Beam", 16, 0.1, "m"),
    U("referenceFromStarboard", "Position reference from starboard", 16, 0.1, "m"),
    U("referenceFromBow", "Position reference from bow", 16, 0.1, "m"),
    Text("name", "Name", 20),
    Code("dte", "DTE", 1, kDte, "AIS_DTE"),
    Code("assignedMode", "Assigned mode", 1, kAssignedMode, "AIS_ASSIGNED_MODE"),
    Plain("undecoded3", "Undecoded bits", 4),
    Plain("transceiverInformation", "AIS transceiver information", 5),
    Plain("undecoded4", "Undecoded bits", 5),
    Binary("undecodedBytes", "Undecoded bytes", 0),
});

// This report has no time stamp after the position, so 6 undecoded bits fill up byte 13 and let
// the time start at byte 14. The 19 and 5 bits of the radio block make three whole bytes, which
// keeps the date aligned too. The position fixing device is the high half of its byte, after 4
// undecoded bits.
constexpr auto kUtcDateReport = Layout({
    CORVANE_AIS_HEADER,
    CORVANE_AIS_POSITION,
    Plain("undecoded", "Undecoded bits", 6),
    Time("time", "Position time (UTC)"),
    CORVANE_AIS_RADIO,
    Date("date", "Position date (UTC)"),
    Plain("undecoded2", "Undecoded bits", 4),
    Code("epfd", "Position fixing device", 4, kEpfd, "AIS_EPFD"),
    Binary("undecodedBytes", "Undecoded bytes", 0),
});

// The static report has no position, so the IMO number follows the header directly at byte 5. The
// texts have fixed sizes and keep their full width in the message even when the name is short; the
// decoder only trims the padding from what it reports. After the destination, 2 + 4 + 1 + 1 bits
// fill one byte and 5 + 3 the next, so the remainder starts on a whole byte.
constexpr auto kClassAStatic = Layout({
    CORVANE_AIS_HEADER,
    U("imo", "IMO number", 32),
    Text("callsign", "Call sign", 7),
    Text("name", "Name", 20),
    Lookup("shipType", "Type of ship and cargo", 8, kShipType, "AIS_SHIP_TYPE"),
    U("length", "Length", 16, 0.1, "m"),
    U("beam", "Beam", 16, 0.1, "m"),
    U("referenceFromStarboard", "Position reference from starboard", 16, 0.1, "m"),
    U("referenceFromBow", "Position reference from bow", 16, 0.1, "m"),
    Date("etaDate", "ETA date"),
    Time("etaTime", "ETA time"),
    U("draught", "Draught", 16, 0.01, "m"),
    Text("destination", "Destination", 20),
    Code("aisVersion", "AIS version", 2, kAisVersion, "AIS_VERSION"),
    Code("epfd", "Position fixing device", 4, kEpfd, "AIS_EPFD"),
    Code("dte", "DTE", 1, kDte, "AIS_DTE"),
    Plain("undecoded", "Undecoded bits", 1),
    Plain("transceiverInformation", "AIS transceiver information", 5),
    Plain("undecoded2", "Undecoded bits", 3),
    Binary("undecodedBytes", "Undecoded bytes", 0),
});

// The altitude takes 8 bytes from byte 21 on and counts millionths of a metre: raw 150000000 is
// 150 m, written as 150 in JSON and as 150.000000 m in text, which keeps all six decimals. The
// regional byte follows, then DTE in the lowest bit of byte 30 with 7 undecoded bits to complete
// it.
constexpr auto kSarAircraftPosition = Layout({
    CORVANE_AIS_HEADER,
    CORVANE_AIS_POSITION,
    CORVANE_AIS_MOTION,
    CORVANE_AIS_RADIO,
    U("altitude", "Altitude", 64, 1e-6, "m"),
    Plain("regional", "Regional application", 8),
    Code("dte", "DTE", 1, kDte, "AIS_DTE"),
    Plain("undecoded", "Undecoded bits", 7),
    Binary("undecodedBytes", "Undecoded bytes", 0),
});

// The text's bytes start at byte 6; whether they carry a length and an
// encoding first, and how long they may be, no source makes certain.
constexpr auto kSafetyBroadcast = Layout({
    Plain("messageId", "Message ID", 6),
    Plain("repeatIndicator", "Repeat indicator", 2),
    U("mmsi", "Source MMSI", 30),
    Plain("undecoded", "Undecoded bits", 2),
    Plain("transceiverInformation", "AIS transceiver information", 5),
    Plain("undecoded2", "Undecoded bits", 3),
    Binary("text", "Safety related text (undecoded)", 0),
});

// Part A carries only the name besides the sender. The transceiver information is the low 5 bits
// of byte 25, and the 3 bits after it bring the walk to byte 26, where the remainder begins.
constexpr auto kClassBStaticA = Layout({
    CORVANE_AIS_HEADER,
    Text("name", "Name", 20),
    Plain("transceiverInformation", "AIS transceiver information", 5),
    Plain("undecoded", "Undecoded bits", 3),
    Binary("undecodedBytes", "Undecoded bytes", 0),
});

// The ship type is made with Lookup and not Code, so this file does not set the flag that turns
// off the special values. The four dimensions count tenths of a metre: raw 123 is 12.3 m. The
// undecoded byte before the transceiver information must stay, or that field would be read one
// byte too early.
constexpr auto kClassBStaticB = Layout({
    CORVANE_AIS_HEADER,
    Lookup("shipType", "Type of ship and cargo", 8, kShipType, "AIS_SHIP_TYPE"),
    Text("vendorId", "Vendor ID", 7),
    Text("callsign", "Call sign", 7),
    U("length", "Length", 16, 0.1, "m"),
    U("beam", "Beam", 16, 0.1, "m"),
    U("referenceFromStarboard", "Position reference from starboard", 16, 0.1, "m"),
    U("referenceFromBow", "Position reference from bow", 16, 0.1, "m"),
    U("mothershipMmsi", "Mothership MMSI", 32),
    Plain("undecoded", "Undecoded bits", 8),
    Plain("transceiverInformation", "AIS transceiver information", 5),
    Plain("undecoded2", "Undecoded bits", 3),
    Binary("undecodedBytes", "Undecoded bytes", 0),
});

// Aids to navigation report: no source makes its layout after the header
// certain.
constexpr auto kAidsToNavigation = Layout({
    CORVANE_AIS_HEADER,
    Binary("undecodedBytes", "Undecoded bytes", 0),
});

#undef CORVANE_AIS_HEADER
#undef CORVANE_AIS_POSITION
#undef CORVANE_AIS_MOTION
#undef CORVANE_AIS_RADIO

// Kept apart from the table below only for its length; it belongs to the class A position report
// and has to change together with that layout.
constexpr const char* kUndecodedRateOfTurn =
    "rate of turn left raw (its resolution is not certain); the bits after the navigational "
    "status undecoded";

// One entry ties a PGN to its names, its layout and a note on what the layout leaves undecoded.
// When a layout learns to decode more, its note has to be brought up to date by hand. All entries
// are marked as fast packets: a single frame carries at most 8 bytes, while the class A position,
// for one, needs 26 before its remainder. The entries stand in ascending order of PGN.
constexpr cvn2k_pgn_info kPgns[] = {
    Pgn(129038, "AIS Class A Position Report", "aisClassAPositionReport", CVN2K_FAST_PACKET,
        kClassAPosition, nullptr, -1, kUndecodedRateOfTurn),
    Pgn(129039, "AIS Class B Position Report", "aisClassBPositionReport", CVN2K_FAST_PACKET,
        kClassBPosition, nullptr, -1, "byte 23 and the bytes after the flags undecoded"),
    Pgn(129040, "AIS Class B Extended Position Report", "aisClassBExtendedPositionReport",
        CVN2K_FAST_PACKET, kClassBExtendedPosition, nullptr, -1,
        "the bits between the fields gpsd reads, and the bytes after the channel, undecoded"),
    Pgn(129041, "AIS Aids to Navigation (AtoN) Report", "aisAidsToNavigationReport",
        CVN2K_FAST_PACKET, kAidsToNavigation, nullptr, -1,
        "only the header decoded: no source makes the rest of the layout certain"),
    Pgn(129793, "AIS UTC and Date Report", "aisUtcAndDateReport", CVN2K_FAST_PACKET, kUtcDateReport,
        nullptr, -1, "the bytes after the position fixing device undecoded"),
    Pgn(129794, "AIS Class A Static and Voyage Related Data", "aisClassAStaticAndVoyageRelatedData",
        CVN2K_FAST_PACKET, kClassAStatic, nullptr, -1, "the bytes after the channel undecoded"),
    Pgn(129798, "AIS SAR Aircraft Position Report", "aisSarAircraftPositionReport",
        CVN2K_FAST_PACKET, kSarAircraftPosition, nullptr, -1, "the bytes after DTE undecoded"),
    Pgn(129802, "AIS Safety Related Broadcast Message", "aisSafetyRelatedBroadcastMessage",
        CVN2K_FAST_PACKET, kSafetyBroadcast, nullptr, -1,
        "the text left as bytes: its form (length and encoding first, or not) is not certain"),
    Pgn(129809, "AIS Class B Static Data Report, Part A", "aisClassBStaticDataReportPartA",
        CVN2K_FAST_PACKET, kClassBStaticA, nullptr, -1, "the bytes after the channel undecoded"),
    Pgn(129810, "AIS Class B Static Data Report, Part B", "aisClassBStaticDataReportPartB",
        CVN2K_FAST_PACKET, kClassBStaticB, nullptr, -1, "the bytes after the channel undecoded"),
};

}  // namespace

// The array is private to this file, and this function hands it out without copying. It has static
// storage, as do the layouts above, so the span stays valid for the whole run of the program.
std::span<const cvn2k_pgn_info> AisPgns() { return kPgns; }

}  // namespace corvane::n2k
