/*
 * Drives PortEnumerator with two injected functions instead of the real system: one returns
 * gDevices, the other logs each probed number and answers from gStatusOf. A test fills gDevices,
 * calls Enumerate, then checks the filled record, the probe log and the names that GetName keeps
 * between calls. The name parser is checked on its own with a table.
 */
#include "ports/port_enumerator.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using corvane::PortDevice;
using corvane::PortEnumerator;

// The injected system: the devices it reports and the status of each probe.
std::vector<PortDevice> gDevices;
std::vector<int32_t> gProbed;
// Indexed by port number with no range check, so a probed number has to lie in 0 to 399.
int32_t gStatusOf[400] = {};

std::vector<PortDevice> FakeDevices() { return gDevices; }
int32_t FakeProbe(int32_t n) {
  gProbed.push_back(n);
  return gStatusOf[n];
}

class PortEnumeratorTest : public ::testing::Test {
 protected:
  // The globals outlive each fixture object, so devices, probes and statuses left by one test
  // would otherwise reach the next.
  void SetUp() override {
    gDevices.clear();
    gProbed.clear();
    for (int32_t& s : gStatusOf) s = PORT_AVAILABLE;
  }
  static std::vector<std::pair<int32_t, int32_t>> Listed(const SerialPortList& list) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < list.count; ++i) out.emplace_back(list.port[i], list.status[i]);
    return out;
  }
  PortEnumerator enumerator{FakeDevices, FakeProbe};
  SerialPortList list{};
};

TEST_F(PortEnumeratorTest, PortNamesAreFilteredAndSortedByNumber) {
  // Of these twelve names five parse, with the prefix in either case, and four are listed.
  gDevices = {{"COM12", "twelve"}, {"com3", "three"},  {"COM7", "seven"},   {"COM", "bare"},
              {"COMX", "letter"},  {"COM1a", "mixed"}, {"LPT1", "printer"}, {"COM300", "high"},
              {"CoM0", "zero"},    {"COM-1", "minus"}, {"COM 4", "space"},  {"", "empty"}};
  gStatusOf[7] = PORT_IN_USE;
  gStatusOf[12] = PORT_ERROR;
  ASSERT_EQ(enumerator.Enumerate(&list), RC_OK);
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ(Listed(list),
            (std::vector<P>{
                {0, PORT_AVAILABLE}, {3, PORT_AVAILABLE}, {7, PORT_IN_USE}, {12, PORT_ERROR}}));
  // Probes follow the sorted order, not the order of discovery, and COM300 is not probed at all.
  EXPECT_EQ(gProbed, (std::vector<int32_t>{0, 3, 7, 12}));
  // COM300 is found, so it has a name, but it is not listed.
  EXPECT_STREQ(enumerator.GetName(300), "high");
  EXPECT_STREQ(enumerator.GetName(3), "three");
  // 1 and 4 would have names if "COM1a" or "COM 4" were parsed leniently.
  for (int32_t leftOut : {1, 4, -1}) EXPECT_STREQ(enumerator.GetName(leftOut), "") << leftOut;
}

TEST_F(PortEnumeratorTest, NumberReportedTwiceIsListedTwiceAndNamedByTheFirst) {
  gDevices = {{"COM9", "first nine"}, {"COM2", "two"}, {"COM9", "second nine"}};
  ASSERT_EQ(enumerator.Enumerate(&list), RC_OK);
  using P = std::pair<int32_t, int32_t>;
  // Both entries for 9 stay in the list, as duplicates are not merged.
  EXPECT_EQ(Listed(list), (std::vector<P>{{2, 0}, {9, 0}, {9, 0}}));
  EXPECT_STREQ(enumerator.GetName(9), "first nine");
}

TEST_F(PortEnumeratorTest, NamesComeFromTheLastEnumerationOnly) {
  EXPECT_STREQ(enumerator.GetName(1), "");  // before any enumeration
  gDevices = {{"COM1", "one"}};
  enumerator.Enumerate(&list);
  EXPECT_STREQ(enumerator.GetName(1), "one");
  gDevices = {{"COM2", "two"}};
  enumerator.Enumerate(&list);
  EXPECT_STREQ(enumerator.GetName(1), "");
  EXPECT_EQ(list.count, 1);
  // GetName does not rebuild: a device appearing later is not seen.
  gDevices = {{"COM5", "five"}};
  EXPECT_STREQ(enumerator.GetName(5), "");
}

TEST_F(PortEnumeratorTest, NoDevicesGivesAnEmptyListAndOk) {
  // Stale values planted here show that Enumerate clears the record even when it finds nothing.
  list.count = 77;
  list.port[0] = 5;
  ASSERT_EQ(enumerator.Enumerate(&list), RC_OK);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.port[0], 0);
}

TEST_F(PortEnumeratorTest, NullRecordIsRefusedWithoutRebuilding) {
  gDevices = {{"COM1", "one"}};
  enumerator.Enumerate(&list);
  // With the devices gone, a rebuild during the refused call would lose the name "one".
  gDevices.clear();
  EXPECT_EQ(enumerator.Enumerate(nullptr), RC_NULL_ARGUMENT);
  EXPECT_STREQ(enumerator.GetName(1), "one");
}

TEST_F(PortEnumeratorTest, MoreThan256EntriesAreCutAt256) {
  // 0..255 once each, then 10 more devices reporting low numbers.
  for (int n = 255; n >= 0; --n) gDevices.push_back({"COM" + std::to_string(n), ""});
  // This makes 266 entries. The cut comes after sorting, so the duplicates push out the highest
  // numbers, 246 to 255, and not the last devices found.
  for (int n = 0; n < 10; ++n) gDevices.push_back({"COM" + std::to_string(n), "dup"});
  ASSERT_EQ(enumerator.Enumerate(&list), RC_OK);
  ASSERT_EQ(list.count, 256);
  // Sorted: 0,0,1,1,...,9,9,10,11,... up to 245.
  EXPECT_EQ(list.port[0], 0);
  EXPECT_EQ(list.port[1], 0);
  EXPECT_EQ(list.port[19], 9);
  EXPECT_EQ(list.port[20], 10);
  // The numbers 0 to 9 fill 20 slots, so from there on slot i holds i - 10, and slot 255 holds
  // 245.
  EXPECT_EQ(list.port[255], 245);
  // Entries beyond the cut are not probed.
  EXPECT_EQ(gProbed.size(), 256u);
}

TEST_F(PortEnumeratorTest, LongDescriptionIsCutToTheNameBuffer) {
  gDevices = {{"COM4", std::string(400, 'd')}};
  enumerator.Enumerate(&list);
  EXPECT_EQ(std::string(enumerator.GetName(4)), std::string(255, 'd'));
}

TEST(ComPortName, Parsing) {
  struct Case {
    const char* name;
    bool ok;
    int32_t number;
  };
  // Leading zeros are accepted, and a number too large for int32_t is clamped to its maximum,
  // 2147483647, instead of being refused or wrapping.
  const Case cases[] = {
      {"COM1", true, 1},     {"com3", true, 3},   {"cOm007", true, 7},
      {"COM250", true, 250}, {"COM", false, 0},   {"COMX", false, 0},
      {"COM1a", false, 0},   {"LPT1", false, 0},  {"CON1", false, 0},
      {"COM+1", false, 0},   {"XCOM1", false, 0}, {"COM99999999999", true, 2147483647},
  };
  for (const Case& c : cases) {
    // No case expects -5, so a parse that reports success without storing a number is caught.
    int32_t n = -5;
    EXPECT_EQ(corvane::ParseComPortName(c.name, &n), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(n, c.number) << c.name;
    }
  }
}

}  // namespace
