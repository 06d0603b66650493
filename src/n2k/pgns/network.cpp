// Network management: requests, acknowledgements, address claims and the
// products' own descriptions of themselves.
#include "n2k/pgns/lookups.h"
#include "n2k/table.h"

namespace corvane::n2k {

std::span<const cvn2k_pgn_info> NetworkPgns() { return {}; }

}  // namespace corvane::n2k
