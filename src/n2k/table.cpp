// The one table of PGNs, merged from the groups in pgns/ and sorted by PGN.
#include <algorithm>
#include <array>

#include "n2k/table.h"

namespace corvane::n2k {
namespace {

// Room for every PGN the groups list; a group beyond it would be cut off,
// which the table test catches by comparing the count with the groups'.
constexpr std::size_t kCapacity = 512;

struct Sorted {
  std::array<const cvn2k_pgn_info*, kCapacity> entries{};
  std::array<uint32_t, kCapacity> numbers{};  // entries[i]->pgn, searched without a pointer each
  std::size_t count = 0;
};

Sorted Build() {
  Sorted table;
  for (auto group : {NetworkPgns(), NavigationPgns(), EnvironmentPgns(), PowerPgns(), AisPgns()}) {
    for (const cvn2k_pgn_info& pgn : group) {
      if (table.count < kCapacity) table.entries[table.count++] = &pgn;
    }
  }
  std::sort(table.entries.begin(), table.entries.begin() + table.count,
            [](const cvn2k_pgn_info* a, const cvn2k_pgn_info* b) { return a->pgn < b->pgn; });
  for (std::size_t i = 0; i < table.count; ++i) table.numbers[i] = table.entries[i]->pgn;
  return table;
}

const Sorted& Table() {
  static const Sorted table = Build();
  return table;
}

}  // namespace
}  // namespace corvane::n2k

using corvane::n2k::Table;

extern "C" {

CVN2K_API const cvn2k_pgn_info* cvn2k_pgn_info_get(uint32_t pgn) {
  const auto& table = Table();
  const auto end = table.numbers.begin() + table.count;
  const auto it = std::lower_bound(table.numbers.begin(), end, pgn);
  return it != end && *it == pgn ? table.entries[it - table.numbers.begin()] : nullptr;
}

CVN2K_API const cvn2k_pgn_info* cvn2k_pgn_at(size_t index) {
  const auto& table = Table();
  return index < table.count ? table.entries[index] : nullptr;
}

CVN2K_API size_t cvn2k_pgn_count(void) { return Table().count; }

CVN2K_API const char* cvn2k_lookup_name(const cvn2k_lookup* table, uint32_t value) {
  if (table == nullptr) return nullptr;
  for (; table->name != nullptr; ++table) {
    if (table->value == value) return table->name;
  }
  return nullptr;
}

CVN2K_API int cvn2k_is_fast_packet(uint32_t pgn) {
  if (const cvn2k_pgn_info* info = cvn2k_pgn_info_get(pgn)) {
    return info->transport == CVN2K_FAST_PACKET;
  }
  // The proprietary PGNs that the standard gives to fast packets: the
  // addressed one and the range of the broadcast ones.
  return pgn == 126720 || (pgn >= 130816 && pgn <= 131071);
}

}  // extern "C"
