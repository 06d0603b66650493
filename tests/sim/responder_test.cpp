// The responder without a device: what each command does to the contents,
// what it answers by each route, and how the reply faults shape the answer.

#include "sim/responder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim_link.h"

using namespace corvane;
using namespace corvane::sim;
using corvane::simtest::Replies;
using corvane::simtest::Reply;

namespace {

// Passes commands straight to Respond and checks the Response it returns: the new contents, the
// record of the command, the units to send and the flags for commit and reboot. Ask feeds the
// bytes of those units to a receiver and parses them back, so the tests compare replies and not
// raw frames. The state goes in by const reference and the changed one comes back in
// response.state, so each Ask starts afresh, from the factory contents unless told otherwise.
constexpr uint32_t kClock = 5000;

struct Answer {
  Response response;
  std::vector<Reply> replies;
};

Answer Ask(const Command& command, const DeviceState& state = DeviceState::Factory(),
           const std::map<uint16_t, ReplyFault>& faults = {}, ReplyContext context = {}) {
  // Replaces whatever clock the caller's context holds, so the replies do not depend on the time
  // of the run.
  context.clockMs = kClock;
  Answer a{Respond(state, faults, command, context), {}};
  simtest::Received received;
  // Units are fed in the order they would be sent, which the checks on duplicated and reversed
  // parts rely on.
  for (const Unit& u : a.response.units) received.Feed(u.bytes);
  a.replies = Replies(received);
  return a;
}

// The payload starts with the command code, and 0xA1 is the BST id around it. Destination 255
// addresses all devices.
Command A1(std::vector<uint8_t> payload, Route route = Route::kBstFrame,
           uint8_t destination = 255) {
  return Command{route, 0xA1, std::move(payload), destination};
}

std::vector<int> Parts(const std::vector<Reply>& replies) {
  std::vector<int> out;
  for (const Reply& r : replies) out.push_back(r.Part());
  return out;
}

}  // namespace

TEST(SimResponder, CommandsChangeTheContentsAndAreAnswered) {
  const struct {
    const char* what;
    Command command;
    uint16_t dataType;
    std::vector<uint8_t> codes;  // of the replies, in order
    bool commit, reboot;
  } cases[] = {
      {"a query", A1({0x11}), 0xA011, {0x11}, false, false},
      {"a setter", A1({0x11, 0x33, 0x00}), 0xA011, {0x11}, false, false},
      {"a commit", A1({0x01}), 0xA001, {0x01}, true, false},
      {"five parts", A1({0x41}), 0xA041, {0x41, 0x41, 0x41, 0x41, 0x41}, false, false},
      {"an unknown code", A1({0x03}), 0xA003, {0xF4}, false, false},
      {"a reboot",
       Command{Route::kBstFrame, 0x11, {0xFE, 0x52, 0x42}, 255},
       0x0011,
       {},
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer a = Ask(c.command);
    // The data type is recorded even for a code that is refused: 0x03 is logged as 0xA003 and
    // answered with 0xF4.
    EXPECT_EQ(a.response.record.dataTypeId, c.dataType);
    EXPECT_EQ(a.response.record.payload, c.command.payload);
    std::vector<uint8_t> codes;
    for (const Reply& r : a.replies) codes.push_back(r.Code());
    EXPECT_EQ(codes, c.codes);
    // Commit and reboot come back as flags in the response, next to the replies.
    EXPECT_EQ(a.response.commit, c.commit);
    EXPECT_EQ(a.response.reboot, c.reboot);
  }
  const Answer set = Ask(A1({0x11, 0x33, 0x00}));
  EXPECT_EQ(set.response.state.operatingMode, 0x33);
  ASSERT_EQ(set.replies.size(), 1u);
  // Byte 12 is the first after the reply header, here the low byte of the mode.
  EXPECT_EQ(set.replies[0].payload[12], 0x33) << "the reply carries the new mode";
  // The refusal names the code it refused.
  EXPECT_EQ(Ask(A1({0x03})).replies[0].payload[12], 0x03);
  EXPECT_NE(Ask(A1({0x11})).response.logLine.find("command A011 ddOperatingMode via BST frame"),
            std::string::npos);
}

TEST(SimResponder, ARebootingGatewayRecordsButNeitherChangesNorAnswers) {
  ReplyContext rebooting;
  rebooting.rebooting = true;
  // The payload would set the mode to 0x44, so finding the factory mode afterwards shows that the
  // command was recorded but not carried out.
  const Answer a = Ask(A1({0x11, 0x44, 0x00}), DeviceState::Factory(), {}, rebooting);
  EXPECT_EQ(a.response.record.dataTypeId, 0xA011);
  EXPECT_EQ(a.response.state.operatingMode, DeviceState::Factory().operatingMode);
  EXPECT_TRUE(a.response.units.empty());
  EXPECT_NE(a.response.logLine.find("(ignored: rebooting)"), std::string::npos);
}

TEST(SimResponder, RepliesGoBackByTheRouteTheCommandCame) {
  DeviceState state = DeviceState::Factory();
  state.can.sourceAddress = 35;
  ReplyContext fixedSource;
  // A set source wins over the addressed device: the last case is sent to 60 and answered from 99.
  fixedSource.wrappedReplySource = 99;
  const struct {
    Route route;
    uint8_t destination;
    ReplyContext context;
    uint8_t source;  // of a wrapped reply
  } cases[] = {
      {Route::kBstFrame, 255, {}, 255},          {Route::kArmouredSentence, 255, {}, 255},
      {Route::kN2kWrapped, 60, {}, 60},           // the addressed device
      {Route::kN2kWrapped, 255, {}, 35},          // to all: the gateway itself
      {Route::kN2kWrapped, 60, fixedSource, 99},  // a settable source
  };
  for (const auto& c : cases) {
    const Answer a = Ask(A1({0x42}, c.route, c.destination), state, {}, c.context);
    ASSERT_EQ(a.replies.size(), 1u);
    EXPECT_EQ(a.replies[0].route, c.route);
    EXPECT_EQ(a.replies[0].source, c.source);
    EXPECT_EQ(a.replies[0].Code(), 0x42);
  }
}

TEST(SimResponder, ReplyFaultsShapeTheAnswer) {
  // Makes a fault with the given fields changed and the rest at their defaults, so each case shows
  // just what it alters.
  auto fault = [](auto set) {
    ReplyFault f;
    set(f);
    return f;
  };
  const struct {
    const char* what;
    ReplyFault fault;
    std::vector<int> parts;
    uint32_t delayMs;
  } cases[] = {
      {"none", {}, {1, 2, 3, 4}, 0},
      {"withheld", fault([](ReplyFault& f) { f.withhold = true; }), {}, 0},
      {"delayed", fault([](ReplyFault& f) { f.delayMs = 400; }), {1, 2, 3, 4}, 400},
      {"duplicated", fault([](ReplyFault& f) { f.duplicate = true; }), {1, 2, 3, 4, 1, 2, 3, 4}, 0},
      {"reversed", fault([](ReplyFault& f) { f.reversePartOrder = true; }), {4, 3, 2, 1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // 0xA049 is answered in four parts, enough to tell a reversed order from a repeated one.
    const Answer a = Ask(A1({0x49}), DeviceState::Factory(), {{0xA049, c.fault}});
    EXPECT_EQ(Parts(a.replies), c.parts);
    // The delay is only reported; the units are in the response at once, so the test does not
    // wait.
    EXPECT_EQ(a.response.delayMs, c.delayMs);
    // Holds for the case without any fault too: an entry for the data type counts as used even
    // when its fields are at their defaults.
    EXPECT_EQ(a.response.faultUsed, std::optional<uint16_t>(0xA049));
  }

  // Later parts from another device, by the wrapped route.
  const Answer mixed = Ask(A1({0x41}), DeviceState::Factory(),
                           {{0xA041, fault([](ReplyFault& f) { f.laterPartsFrom = 77; })}});
  ASSERT_EQ(mixed.replies.size(), 5u);
  // The command came as a BST frame and part 1 goes back that way. The other four are wrapped,
  // since that route carries the source 77.
  EXPECT_EQ(mixed.replies[0].route, Route::kBstFrame);
  for (size_t k = 1; k < 5; ++k) {
    EXPECT_EQ(mixed.replies[k].route, Route::kN2kWrapped);
    EXPECT_EQ(mixed.replies[k].source, 77);
  }

  // 0xFFFF stands for every data type without a fault of its own.
  const std::map<uint16_t, ReplyFault> faults = {
      {0xFFFF, fault([](ReplyFault& f) { f.negativeAcknowledge = true; })}, {0xA010, ReplyFault{}}};
  const Answer refused = Ask(A1({0x42}), DeviceState::Factory(), faults);
  ASSERT_EQ(refused.replies.size(), 1u);
  EXPECT_EQ(refused.replies[0].Code(), 0xF4);
  EXPECT_EQ(refused.response.faultUsed, std::optional<uint16_t>(0xFFFF));
  // The entry for 0xA010 takes precedence over 0xFFFF although it holds only defaults, so this
  // command gets its normal reply.
  EXPECT_EQ(Ask(A1({0x10}), DeviceState::Factory(), faults).replies[0].Code(), 0x10);
  // A reboot is no reply: it uses no fault.
  EXPECT_FALSE(Ask(Command{Route::kBstFrame, 0x11, {}, 255}, DeviceState::Factory(), faults)
                   .response.faultUsed);
}
