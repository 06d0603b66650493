// Environment: wind, water and air.
#include "n2k/pgns/lookups.h"
#include "n2k/table.h"

namespace corvane::n2k {
namespace {

// Holds the wind, temperature, humidity and pressure messages as constant data. Lookup tables name
// the coded values, layouts list the fields of a payload in order with their width, scale and
// unit, and kPgns ties each layout to its PGN number for EnvironmentPgns to hand out. No field
// states an offset, so its place follows from the widths before it, and a changed width moves the
// fields behind it. Each layout here adds up to 64 bits, the eight data bytes of one CAN frame.
constexpr cvn2k_lookup kTemperatureSource[] = {{0, "Sea Temperature"},
                                               {1, "Outside Temperature"},
                                               {2, "Inside Temperature"},
                                               {3, "Engine Room Temperature"},
                                               {4, "Main Cabin Temperature"},
                                               {5, "Live Well Temperature"},
                                               {6, "Bait Well Temperature"},
                                               {7, "Refrigeration Temperature"},
                                               {8, "Heating System Temperature"},
                                               {9, "Dew Point Temperature"},
                                               {10, "Apparent Wind Chill Temperature"},
                                               {11, "Theoretical Wind Chill Temperature"},
                                               {12, "Heat Index Temperature"},
                                               {13, "Freezer Temperature"},
                                               {14, "Exhaust Gas Temperature"},
                                               {15, "Shaft Seal Temperature"},
                                               {0, nullptr}};
// The closing entry repeats the value 0 of "Inside", so a search has to stop on the null name and
// not on the value.
constexpr cvn2k_lookup kHumiditySource[] = {{0, "Inside"}, {1, "Outside"}, {0, nullptr}};
constexpr cvn2k_lookup kPressureSource[] = {{0, "Atmospheric"},
                                            {1, "Water"},
                                            {2, "Steam"},
                                            {3, "Compressed Air"},
                                            {4, "Hydraulic"},
                                            {5, "Filter"},
                                            {6, "AltimeterSetting"},
                                            {7, "Oil"},
                                            {8, "Fuel"},
                                            {0, nullptr}};

// A full turn is about 62832 steps of 0.0001 rad, which fits 16 unsigned bits but not 16 signed
// ones. The reference has 3 bits, so codes 5 to 7 can arrive without a name. Five reserved bits
// complete its byte and 16 more fill the frame.
constexpr auto kWindData = Layout({
    U("sid", "Sequence ID", 8),
    U("windSpeed", "Wind Speed", 16, 0.01, "m/s"),
    U("windAngle", "Wind Angle", 16, 0.0001, "rad"),
    Lookup("reference", "Reference", 3, kWindReference, "WIND_REFERENCE"),
    Reserved(5),
    Reserved(16),
});

// The older form of 130311, with no sources and no humidity.
constexpr auto kOutsideEnvironmentalParameters = Layout({
    U("sid", "Sequence ID", 8),
    U("waterTemperature", "Water Temperature", 16, 0.01, "K"),
    U("outsideAmbientAirTemperature", "Outside Ambient Air Temperature", 16, 0.01, "K"),
    U("atmosphericPressure", "Atmospheric Pressure", 16, 100, "Pa"),
    Reserved(8),
});

// The two sources share one byte, 6 bits and 2 bits, while the layouts below give a source a whole
// byte. The same tables serve both forms, so a new entry shows up in each.
constexpr auto kEnvironmentalParameters = Layout({
    U("sid", "Sequence ID", 8),
    Lookup("temperatureSource", "Temperature Source", 6, kTemperatureSource, "TEMPERATURE_SOURCE"),
    Lookup("humiditySource", "Humidity Source", 2, kHumiditySource, "HUMIDITY_SOURCE"),
    U("temperature", "Temperature", 16, 0.01, "K"),
    S("humidity", "Humidity", 16, 0.004, "%"),
    U("atmosphericPressure", "Atmospheric Pressure", 16, 100, "Pa"),
});

// Raw 29315 is 293.15 K, or 20 °C. Sixteen bits at this step end at 655.35 K.
constexpr auto kTemperature = Layout({
    U("sid", "Sequence ID", 8),
    U("instance", "Instance", 8),
    Lookup("source", "Source", 8, kTemperatureSource, "TEMPERATURE_SOURCE"),
    U("actualTemperature", "Actual Temperature", 16, 0.01, "K"),
    U("setTemperature", "Set Temperature", 16, 0.01, "K"),
    Reserved(8),
});

// Raw 12500 times 0.004 is 50 %. The field is signed, so its upper end is 32767 steps, about 131
// %.
constexpr auto kHumidity = Layout({
    U("sid", "Sequence ID", 8),
    U("instance", "Instance", 8),
    Lookup("source", "Source", 8, kHumiditySource, "HUMIDITY_SOURCE"),
    S("actualHumidity", "Actual Humidity", 16, 0.004, "%"),
    S("setHumidity", "Set Humidity", 16, 0.004, "%"),
    Reserved(8),
});

// Signed, so a pressure below zero can be expressed. Raw 1013250 is 101325 Pa, a detail lost in
// the 100 Pa steps of kEnvironmentalParameters.
constexpr auto kActualPressure = Layout({
    U("sid", "Sequence ID", 8),
    U("instance", "Instance", 8),
    Lookup("source", "Source", 8, kPressureSource, "PRESSURE_SOURCE"),
    S("pressure", "Pressure", 32, 0.1, "Pa"),
    Reserved(8),
});

// The two temperatures differ in scale: 293.15 K is raw 293150 in the first, while raw 2931 in the
// second is 293.1 K. The 24-bit field reaches 16777.215 K.
constexpr auto kTemperatureExtendedRange = Layout({
    U("sid", "Sequence ID", 8),
    U("instance", "Instance", 8),
    Lookup("source", "Source", 8, kTemperatureSource, "TEMPERATURE_SOURCE"),
    U("temperature", "Temperature", 24, 0.001, "K"),
    U("setTemperature", "Set Temperature", 16, 0.1, "K"),
});

// A layout that grows past 64 bits no longer fits CVN2K_SINGLE_FRAME, so its entry here has to
// change with it.
constexpr cvn2k_pgn_info kPgns[] = {
    Pgn(130306, "Wind Data", "windData", CVN2K_SINGLE_FRAME, kWindData),
    Pgn(130310, "Environmental Parameters (obsolete)", "outsideEnvironmentalParameters",
        CVN2K_SINGLE_FRAME, kOutsideEnvironmentalParameters),
    Pgn(130311, "Environmental Parameters", "environmentalParameters", CVN2K_SINGLE_FRAME,
        kEnvironmentalParameters),
    Pgn(130312, "Temperature", "temperature", CVN2K_SINGLE_FRAME, kTemperature),
    Pgn(130313, "Humidity", "humidity", CVN2K_SINGLE_FRAME, kHumidity),
    Pgn(130314, "Actual Pressure", "actualPressure", CVN2K_SINGLE_FRAME, kActualPressure),
    Pgn(130316, "Temperature Extended Range", "temperatureExtendedRange", CVN2K_SINGLE_FRAME,
        kTemperatureExtendedRange),
};

}  // namespace

// The span views a static array, so nothing is copied and it stays valid for the whole run.
std::span<const cvn2k_pgn_info> EnvironmentPgns() { return kPgns; }

}  // namespace corvane::n2k
