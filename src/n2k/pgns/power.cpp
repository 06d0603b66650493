// Engine and power: engines, fluids and batteries.
#include "n2k/pgns/lookups.h"
#include "n2k/table.h"

namespace corvane::n2k {
namespace {

constexpr cvn2k_lookup kEngineInstance[] = {
    {0, "Single Engine or Dual Engine Port"}, {1, "Dual Engine Starboard"}, {0, nullptr}};
// The values are bit numbers, not codes, because the list serves a Flags field. A raw status of 5
// has bits 0 and 2 set, which are Check Engine and Low Oil Pressure. The 16 entries name every bit
// of the field.
constexpr cvn2k_lookup kEngineStatus1[] = {{0, "Check Engine"},
                                           {1, "Over Temperature"},
                                           {2, "Low Oil Pressure"},
                                           {3, "Low Oil Level"},
                                           {4, "Low Fuel Pressure"},
                                           {5, "Low System Voltage"},
                                           {6, "Low Coolant Level"},
                                           {7, "Water Flow"},
                                           {8, "Water In Fuel"},
                                           {9, "Charge Indicator"},
                                           {10, "Preheat Indicator"},
                                           {11, "High Boost Pressure"},
                                           {12, "Rev Limit Exceeded"},
                                           {13, "EGR System"},
                                           {14, "Throttle Position Sensor"},
                                           {15, "Emergency Stop"},
                                           {0, nullptr}};
// Only bits 0 to 7 have names although the field is 16 bits wide; a lookup of a higher bit gives
// null.
constexpr cvn2k_lookup kEngineStatus2[] = {
    {0, "Warning Level 1"},       {1, "Warning Level 2"},      {2, "Power Reduction"},
    {3, "Maintenance Needed"},    {4, "Engine Comm Error"},    {5, "Sub or Secondary Throttle"},
    {6, "Neutral Start Protect"}, {7, "Engine Shutting Down"}, {0, nullptr}};
// The codes jump from 6 to 14, so 7 to 13 fit the 4-bit field but have no name. Entries are
// matched by value, not by position, which is why the gap needs no filler.
constexpr cvn2k_lookup kFluidType[] = {
    {0, "Fuel"},        {1, "Water"},         {2, "Gray water"}, {3, "Live well"},    {4, "Oil"},
    {5, "Black water"}, {6, "Fuel Gasoline"}, {14, "Error"},     {15, "Unavailable"}, {0, nullptr}};
constexpr cvn2k_lookup kDcSource[] = {{0, "Battery"},    {1, "Alternator"},     {2, "Convertor"},
                                      {3, "Solar Cell"}, {4, "Wind Generator"}, {0, nullptr}};

// The fields fill 64 bits, so widening one means taking bits from the reserved 16. A raw speed of
// 2400 is 600 rpm.
constexpr auto kEngineRapid = Layout({
    Lookup("instance", "Instance", 8, kEngineInstance, "ENGINE_INSTANCE"),
    U("speed", "Speed", 16, 0.25, "rpm"),
    U("boostPressure", "Boost Pressure", 16, 100, "Pa"),
    S("tiltTrim", "Tilt/Trim", 8, 1, "%"),
    Reserved(16),
});

// The two temperatures differ in resolution: 363.1 K is raw 3631 for the oil but 36310 for the
// engine. The total engine hours are counted in seconds despite the name, so 3600 is one hour. The
// reserved byte puts the status words at bits 160 and 176; leaving it out would shift them and the
// two percentages. The whole is 208 bits, 26 bytes.
constexpr auto kEngineDynamic = Layout({
    Lookup("instance", "Instance", 8, kEngineInstance, "ENGINE_INSTANCE"),
    U("oilPressure", "Oil pressure", 16, 100, "Pa"),
    U("oilTemperature", "Oil temperature", 16, 0.1, "K"),
    U("temperature", "Temperature", 16, 0.01, "K"),
    S("alternatorPotential", "Alternator Potential", 16, 0.01, "V"),
    S("fuelRate", "Fuel Rate", 16, 0.1, "L/h"),
    U("totalEngineHours", "Total Engine hours", 32, 1, "s"),
    U("coolantPressure", "Coolant Pressure", 16, 100, "Pa"),
    U("fuelPressure", "Fuel Pressure", 16, 1000, "Pa"),
    Reserved(8),
    Flags("discreteStatus1", "Discrete Status 1", 16, kEngineStatus1, "ENGINE_STATUS_1"),
    Flags("discreteStatus2", "Discrete Status 2", 16, kEngineStatus2, "ENGINE_STATUS_2"),
    S("engineLoad", "Engine Load", 8, 1, "%"),
    S("engineTorque", "Engine Torque", 8, 1, "%"),
});

// Instance and type share the first byte, 4 bits each. The level is signed with steps of 0.004 %,
// so raw 12500 is 50 % and the largest raw value, 32767, stands for about 131 %.
constexpr auto kFluidLevel = Layout({
    U("instance", "Instance", 4),
    Lookup("type", "Type", 4, kFluidType, "TANK_TYPE"),
    S("level", "Level", 16, 0.004, "%"),
    U("capacity", "Capacity", 32, 0.1, "L"),
    Reserved(8),
});

// Binary() counts bytes, so each 2 is 16 bits, the same width as the number before them. The time
// remaining comes in minutes and is scaled to seconds: raw 90 gives 5400 s. With 88 bits, 11
// bytes, the message is too long for a single frame.
constexpr auto kDcDetailedStatus = Layout({
    U("sid", "Sequence ID", 8),
    U("instance", "Instance", 8),
    Lookup("dcType", "DC Type", 8, kDcSource, "DC_SOURCE"),
    U("stateOfCharge", "State of Charge", 8, 1, "%"),
    U("stateOfHealth", "State of Health", 8, 1, "%"),
    U("timeRemaining", "Time Remaining", 16, 60, "s"),
    Binary("rippleVoltage", "Ripple Voltage", 2),
    Binary("capacity", "Remaining capacity", 2),
});

// The sequence ID comes last here, while the DC status above has it first; the order sets the
// offsets, so it must not be made uniform. Voltage and current are signed: raw 1265 is 12.65 V and
// raw -52 is -5.2 A.
constexpr auto kBatteryStatus = Layout({
    U("instance", "Instance", 8),
    S("voltage", "Voltage", 16, 0.01, "V"),
    S("current", "Current", 16, 0.1, "A"),
    U("temperature", "Temperature", 16, 0.01, "K"),
    U("sid", "Sequence ID", 8),
});

// The transport given here is also what cvn2k_is_fast_packet answers for a listed PGN. Pgn()
// checks only one direction at compile time: a layout over 64 bits marked as single frame fails to
// build, but a short one marked as fast packet passes.
constexpr cvn2k_pgn_info kPgns[] = {
    Pgn(127488, "Engine Parameters, Rapid Update", "engineParametersRapidUpdate",
        CVN2K_SINGLE_FRAME, kEngineRapid),
    Pgn(127489, "Engine Parameters, Dynamic", "engineParametersDynamic", CVN2K_FAST_PACKET,
        kEngineDynamic),
    Pgn(127505, "Fluid Level", "fluidLevel", CVN2K_SINGLE_FRAME, kFluidLevel),
    Pgn(127506, "DC Detailed Status", "dcDetailedStatus", CVN2K_FAST_PACKET, kDcDetailedStatus,
        nullptr, -1,
        "Ripple voltage and remaining capacity are left as raw bytes: no source we may read "
        "settles their resolution."),
    Pgn(127508, "Battery Status", "batteryStatus", CVN2K_SINGLE_FRAME, kBatteryStatus),
};

}  // namespace

// Build() in table.cpp calls this once, when the merged table is first used, and keeps the
// addresses of the rows.
std::span<const cvn2k_pgn_info> PowerPgns() { return kPgns; }

}  // namespace corvane::n2k
