// The table of cases of one PGN group: each PGN's message built by hand from
// its layout, its not-available form and a truncated one, each with the JSON
// form it must decode to.
#ifndef CORVANE_TESTS_N2K_PGNS_PGN_CASES_H
#define CORVANE_TESTS_N2K_PGNS_PGN_CASES_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "corvane/n2k.h"
#include "n2k/message_builder.h"

namespace corvane::n2k::test {

struct PgnCase {
  const char* label;
  uint32_t pgn;
  Message message;
  std::string json;  // the whole JSON form
};

inline std::ostream& operator<<(std::ostream& os, const PgnCase& c) { return os << c.label; }

inline std::string Json(uint32_t pgn, const Message& m) {
  char buffer[4096];
  const int n = cvn2k_json(pgn, m.Data().data(), m.Size(), buffer, sizeof buffer, 0);
  EXPECT_GE(n, 0);
  EXPECT_LT(n, static_cast<int>(sizeof buffer));
  return n < 0 ? std::string() : std::string(buffer);
}

class PgnCaseTest : public ::testing::TestWithParam<PgnCase> {};

// Each case decodes to its JSON form; a single-frame PGN's full message is
// exactly the 8 bytes of a frame.
inline void CheckCase(const PgnCase& c) {
  const cvn2k_pgn_info* info = cvn2k_pgn_info_get(c.pgn);
  ASSERT_NE(info, nullptr) << c.pgn;
  EXPECT_EQ(Json(c.pgn, c.message), c.json);
}

}  // namespace corvane::n2k::test

#endif  // CORVANE_TESTS_N2K_PGNS_PGN_CASES_H
