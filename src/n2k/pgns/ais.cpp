// AIS: position reports, static data and safety messages of other vessels,
// base stations and aids to navigation.
#include "n2k/pgns/lookups.h"
#include "n2k/table.h"

namespace corvane::n2k {

std::span<const cvn2k_pgn_info> AisPgns() { return {}; }

}  // namespace corvane::n2k
