// Lookup tables shared by PGNs of more than one group. A table ends with a
// null name; values the table leaves out are shown by number.
#ifndef CORVANE_N2K_PGNS_LOOKUPS_H
#define CORVANE_N2K_PGNS_LOOKUPS_H

#include "corvane/n2k.h"

namespace corvane::n2k {

inline constexpr cvn2k_lookup kDirectionReference[] = {
    {0, "True"}, {1, "Magnetic"}, {2, "Error"}, {0, nullptr}};

inline constexpr cvn2k_lookup kWindReference[] = {
    {0, "True (ground referenced to North)"},
    {1, "Magnetic (ground referenced to Magnetic North)"},
    {2, "Apparent"},
    {3, "True (boat referenced)"},
    {4, "True (water referenced)"},
    {0, nullptr}};

inline constexpr cvn2k_lookup kYesNo[] = {{0, "No"}, {1, "Yes"}, {0, nullptr}};

inline constexpr cvn2k_lookup kOffOn[] = {{0, "Off"}, {1, "On"}, {0, nullptr}};

}  // namespace corvane::n2k

#endif  // CORVANE_N2K_PGNS_LOOKUPS_H
