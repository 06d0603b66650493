// Environment: wind, water and air.
#include "n2k/pgns/lookups.h"
#include "n2k/table.h"

namespace corvane::n2k {
namespace {

constexpr auto kWindData = Layout({
    U("sid", "Sequence ID", 8),
    U("windSpeed", "Wind Speed", 16, 0.01, "m/s"),
    U("windAngle", "Wind Angle", 16, 0.0001, "rad"),
    Lookup("reference", "Reference", 3, kWindReference, "WIND_REFERENCE"),
    Reserved(5),
    Reserved(16),
});

constexpr cvn2k_pgn_info kPgns[] = {
    Pgn(130306, "Wind Data", "windData", CVN2K_SINGLE_FRAME, kWindData),
};

}  // namespace

std::span<const cvn2k_pgn_info> EnvironmentPgns() { return kPgns; }

}  // namespace corvane::n2k
