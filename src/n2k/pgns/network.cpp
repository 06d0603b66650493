// Network management: requests, acknowledgements, address claims and the
// products' own descriptions of themselves.
#include "n2k/pgns/lookups.h"
#include "n2k/table.h"

namespace corvane::n2k {
namespace {

// A lookup list ends at the entry whose name is null, not at the value 0, so ACK with its value 0
// is an ordinary entry. Without that last entry cvn2k_lookup_name would run off the array.
constexpr cvn2k_lookup kIsoControl[] = {
    {0, "ACK"}, {1, "NAK"}, {2, "Access Denied"}, {3, "Address Busy"}, {0, nullptr}};
// The field that uses this list is 3 bits wide, so 6 and 7 can arrive and have no name here;
// cvn2k_lookup_name returns null for them.
constexpr cvn2k_lookup kIndustryGroup[] = {{0, "Global"},       {1, "Highway"}, {2, "Agriculture"},
                                           {3, "Construction"}, {4, "Marine"},  {5, "Industrial"},
                                           {0, nullptr}};
constexpr cvn2k_lookup kGroupFunction[] = {
    {0, "Request"},           {1, "Command"},      {2, "Acknowledge"},        {3, "Read Fields"},
    {4, "Read Fields Reply"}, {5, "Write Fields"}, {6, "Write Fields Reply"}, {0, nullptr}};
constexpr cvn2k_lookup kPgnListFunction[] = {
    {0, "Transmit PGN list"}, {1, "Receive PGN list"}, {0, nullptr}};
constexpr cvn2k_lookup kTimeSource[] = {{0, "GPS"},
                                        {1, "GLONASS"},
                                        {2, "Radio Station"},
                                        {3, "Local Cesium clock"},
                                        {4, "Local Rubidium clock"},
                                        {5, "Local Crystal clock"},
                                        {0, nullptr}};
constexpr cvn2k_lookup kControllerState[] = {
    {0, "Error Active"}, {1, "Error Passive"}, {2, "Bus Off"}, {0, nullptr}};
constexpr cvn2k_lookup kEquipmentStatus[] = {{0, "Operational"}, {1, "Fault"}, {0, nullptr}};

// The widths add up to 8 + 8 + 24 + 24 = 64 bits, exactly the limit Pgn() sets for a single frame.
// The reserved bits put the PGN at bit 40.
constexpr auto kIsoAcknowledgement = Layout({
    Lookup("control", "Control", 8, kIsoControl, "ISO_CONTROL"),
    U("groupFunction", "Group Function", 8),
    Reserved(24),
    PgnNumber("pgn", "PGN"),
});

constexpr auto kIsoRequest = Layout({
    PgnNumber("pgn", "PGN"),
});

// The NAME: 64 bits of identity, every value a value.
constexpr auto kIsoAddressClaim = Layout({
    Plain("uniqueNumber", "Unique Number", 21),
    Plain("manufacturerCode", "Manufacturer Code", 11),
    Plain("deviceInstanceLower", "Device Instance Lower", 3),
    Plain("deviceInstanceUpper", "Device Instance Upper", 5),
    Plain("deviceFunction", "Device Function", 8),
    Reserved(1),
    Plain("deviceClass", "Device Class", 7),
    Plain("systemInstance", "System Instance", 4),
    Lookup("industryGroup", "Industry Group", 3, kIndustryGroup, "INDUSTRY_GROUP"),
    Lookup("arbitraryAddressCapable", "Arbitrary Address Capable", 1, kYesNo, "YES_NO"),
});

// A Binary of 0 bytes takes the rest of the message, so it has to stay last: Layout() marks every
// offset after a field of width 0 as variable. The fixed part is 32 bits, 4 bytes.
constexpr auto kGroupFunctionMessage = Layout({
    Lookup("functionCode", "Function Code", 8, kGroupFunction, "GROUP_FUNCTION"),
    PgnNumber("pgn", "PGN"),
    Binary("parameters", "Parameters", 0),
});

// The 1 makes the last field the repeating group. Its offset restarts at 0, and only the function
// code counts as fixed, 1 byte. A message of 7 bytes thus carries two PGNs of 3 bytes each.
constexpr auto kPgnList = Layout(
    {
        Lookup("functionCode", "Function Code", 8, kPgnListFunction, "PGN_LIST_FUNCTION"),
        PgnNumber("pgn", "PGN"),
    },
    1);

// Source and reserved bits share the second byte, which puts the date at bit 16 and the time at
// bit 32, 64 bits in all. A raw time of 432000000 is 43200 s, noon.
constexpr auto kSystemTime = Layout({
    U("sid", "Sequence ID", 8),
    Lookup("source", "Source", 4, kTimeSource, "TIME_SOURCE"),
    Reserved(4),
    Date("date", "Date"),
    Time("time", "Time"),
});

// The three 2-bit states start at bits 24, 26 and 28, and the 34 reserved bits fill the frame to
// 64. A raw interval of 60000 means 60 s.
constexpr auto kHeartbeat = Layout({
    U("interval", "Data transmit offset", 16, 0.001, "s"),
    U("sequenceCounter", "Sequence Counter", 8),
    Lookup("controller1State", "Controller 1 State", 2, kControllerState, "CONTROLLER_STATE"),
    Lookup("controller2State", "Controller 2 State", 2, kControllerState, "CONTROLLER_STATE"),
    Lookup("equipmentStatus", "Equipment Status", 2, kEquipmentStatus, "EQUIPMENT_STATUS"),
    Reserved(34),
});

// Text() takes its width in bytes where U() takes bits, so each 32 here is 256 bits. The total is
// 1072 bits, or 134 bytes, which only a fast packet can carry.
constexpr auto kProductInformation = Layout({
    U("nmea2000Version", "NMEA 2000 Version", 16, 0.001),
    U("productCode", "Product Code", 16),
    Text("modelId", "Model ID", 32),
    Text("softwareVersionCode", "Software Version Code", 32),
    Text("modelVersion", "Model Version", 32),
    Text("modelSerialCode", "Model Serial Code", 32),
    U("certificationLevel", "Certification Level", 8),
    U("loadEquivalency", "Load Equivalency", 8),
});

// All three strings have width 0, so just the first has a known offset; where the others start
// depends on the length bytes before them. The fixed length comes out as 0 bytes.
constexpr auto kConfigurationInformation = Layout({
    TextLau("installationDescription1", "Installation Description #1"),
    TextLau("installationDescription2", "Installation Description #2"),
    TextLau("manufacturerInformation", "Manufacturer Information"),
});

// Pgn() keeps a pointer to the layout's fields, so the layouts must be static objects, not
// temporaries. The order of rows is free because table.cpp sorts them, but a PGN should appear
// once across all groups: the search returns a single entry. The nullptr and -1 before a note mean
// no repeating group and no count field.
constexpr cvn2k_pgn_info kPgns[] = {
    Pgn(59392, "ISO Acknowledgement", "isoAcknowledgement", CVN2K_SINGLE_FRAME,
        kIsoAcknowledgement),
    Pgn(59904, "ISO Request", "isoRequest", CVN2K_SINGLE_FRAME, kIsoRequest),
    Pgn(60928, "ISO Address Claim", "isoAddressClaim", CVN2K_SINGLE_FRAME, kIsoAddressClaim,
        nullptr, -1, "The manufacturer code is given as its number: the table names no makers."),
    Pgn(126208, "NMEA Group Function", "nmeaGroupFunction", CVN2K_FAST_PACKET,
        kGroupFunctionMessage, nullptr, -1,
        "Only the function code and the PGN are decoded; the parameters that follow depend on "
        "the function and on the PGN they address, and are given as bytes."),
    Pgn(126464, "PGN List (Transmit and Receive)", "pgnList", CVN2K_FAST_PACKET, kPgnList, "pgns"),
    Pgn(126992, "System Time", "systemTime", CVN2K_SINGLE_FRAME, kSystemTime),
    Pgn(126993, "Heartbeat", "heartbeat", CVN2K_SINGLE_FRAME, kHeartbeat),
    Pgn(126996, "Product Information", "productInformation", CVN2K_FAST_PACKET, kProductInformation,
        nullptr, -1,
        "The load equivalency is given as the number the product sends (in units of 50 mA)."),
    Pgn(126998, "Configuration Information", "configurationInformation", CVN2K_FAST_PACKET,
        kConfigurationInformation),
};

}  // namespace

// The merged table stores pointers to these elements rather than copies, so the array behind the
// span must live as long as the program.
std::span<const cvn2k_pgn_info> NetworkPgns() { return kPgns; }

}  // namespace corvane::n2k
