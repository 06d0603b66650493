// Navigation: heading, attitude, speed, depth, position and the route.
#include "n2k/pgns/lookups.h"
#include "n2k/table.h"

namespace corvane::n2k {
namespace {

constexpr auto kVesselHeading = Layout({
    U("sid", "Sequence ID", 8),
    U("heading", "Heading", 16, 0.0001, "rad"),
    S("deviation", "Deviation", 16, 0.0001, "rad"),
    S("variation", "Variation", 16, 0.0001, "rad"),
    Lookup("reference", "Reference", 2, kDirectionReference, "DIRECTION_REFERENCE"),
    Reserved(6),
});

constexpr auto kWaterDepth = Layout({
    U("sid", "Sequence ID", 8),
    U("depth", "Depth below transducer", 32, 0.01, "m"),
    S("offset", "Transducer offset", 16, 0.001, "m"),
    U("range", "Maximum range scale", 8, 10, "m"),
});

constexpr auto kPositionRapidUpdate = Layout({
    S("latitude", "Latitude", 32, 1e-7, "deg"),
    S("longitude", "Longitude", 32, 1e-7, "deg"),
});

constexpr auto kCogSogRapidUpdate = Layout({
    U("sid", "Sequence ID", 8),
    Lookup("cogReference", "COG Reference", 2, kDirectionReference, "DIRECTION_REFERENCE"),
    Reserved(6),
    U("cog", "Course over ground", 16, 0.0001, "rad"),
    U("sog", "Speed over ground", 16, 0.01, "m/s"),
    Reserved(16),
});

constexpr cvn2k_pgn_info kPgns[] = {
    Pgn(127250, "Vessel Heading", "vesselHeading", CVN2K_SINGLE_FRAME, kVesselHeading),
    Pgn(128267, "Water Depth", "waterDepth", CVN2K_SINGLE_FRAME, kWaterDepth),
    Pgn(129025, "Position, Rapid Update", "positionRapidUpdate", CVN2K_SINGLE_FRAME,
        kPositionRapidUpdate),
    Pgn(129026, "COG & SOG, Rapid Update", "cogSogRapidUpdate", CVN2K_SINGLE_FRAME,
        kCogSogRapidUpdate),
};

}  // namespace

std::span<const cvn2k_pgn_info> NavigationPgns() { return kPgns; }

}  // namespace corvane::n2k
