// Engine and power: engines, transmissions, fluids and batteries.
#include "n2k/pgns/lookups.h"
#include "n2k/table.h"

namespace corvane::n2k {

std::span<const cvn2k_pgn_info> PowerPgns() { return {}; }

}  // namespace corvane::n2k
