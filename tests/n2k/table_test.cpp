// The PGN table: one entry per PGN in increasing order, and layouts that
// hold together.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "corvane/n2k.h"

namespace {

// camelCase: a lower-case letter, then letters and digits.
bool IsCamel(const char* id) {
  if (id == nullptr || !std::islower(static_cast<unsigned char>(id[0]))) return false;
  for (const char* p = id; *p != '\0'; ++p) {
    if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

TEST(Table, IsSortedWithOneEntryPerPgn) {
  ASSERT_GT(cvn2k_pgn_count(), 0u);
  for (std::size_t i = 1; i < cvn2k_pgn_count(); ++i) {
    EXPECT_LT(cvn2k_pgn_at(i - 1)->pgn, cvn2k_pgn_at(i)->pgn);
  }
  EXPECT_EQ(cvn2k_pgn_at(cvn2k_pgn_count()), nullptr);
  for (std::size_t i = 0; i < cvn2k_pgn_count(); ++i) {
    EXPECT_EQ(cvn2k_pgn_info_get(cvn2k_pgn_at(i)->pgn), cvn2k_pgn_at(i));
  }
}

// Each field starts where the one before it ends (the repeating group
// starting again from 0), ids are camelCase and unique within their PGN,
// coded fields have their tables, and a single-frame PGN fits 8 bytes.
TEST(Table, LayoutsHoldTogether) {
  for (std::size_t i = 0; i < cvn2k_pgn_count(); ++i) {
    const cvn2k_pgn_info& p = *cvn2k_pgn_at(i);
    SCOPED_TRACE(p.pgn);
    EXPECT_TRUE(IsCamel(p.id)) << p.id;
    EXPECT_NE(std::string(p.name), "");
    const int group = p.field_count - p.repeat_fields;
    std::set<std::string> ids;
    unsigned bit = 0;
    bool variable = false;
    for (int k = 0; k < p.field_count; ++k) {
      const cvn2k_field_info& f = p.fields[k];
      if (k == group) {
        bit = 0;
        variable = false;
      }
      if (f.kind != CVN2K_KIND_RESERVED) {
        EXPECT_TRUE(IsCamel(f.id)) << f.id;
        EXPECT_TRUE(ids.insert(f.id).second) << "duplicate " << f.id;
      }
      if (variable) {
        EXPECT_EQ(f.bit_offset, CVN2K_OFFSET_VARIABLE) << f.id;
      } else {
        EXPECT_EQ(f.bit_offset, bit) << f.id;
      }
      if (f.kind == CVN2K_KIND_LOOKUP || f.kind == CVN2K_KIND_FLAGS) {
        EXPECT_NE(f.lookup, nullptr) << f.id;
      }
      EXPECT_GT(f.resolution, 0) << f.id;
      if (f.bit_width == 0) variable = true;
      bit += f.bit_width;
    }
    if (p.repeat_fields != 0) {
      EXPECT_NE(p.repeat_id, nullptr);
      EXPECT_LT(p.repeat_count_field, group);
    }
    if (p.transport == CVN2K_SINGLE_FRAME) {
      EXPECT_LE(bit, 64u);
      EXPECT_EQ(p.repeat_fields, 0);
    }
  }
}

TEST(Table, FastPacketsByTableAndProprietaryRanges) {
  EXPECT_EQ(cvn2k_is_fast_packet(127250), 0);
  EXPECT_EQ(cvn2k_is_fast_packet(126720), 1);
  EXPECT_EQ(cvn2k_is_fast_packet(130816), 1);
  EXPECT_EQ(cvn2k_is_fast_packet(131071), 1);
  EXPECT_EQ(cvn2k_is_fast_packet(65280), 0);
  EXPECT_EQ(cvn2k_lookup_name(nullptr, 0), nullptr);
}

}  // namespace
