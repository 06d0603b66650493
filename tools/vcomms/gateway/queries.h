// Asking the gateway things: send a device command, wait for the decode
// callback to say the reply is complete (or timed out), decode the reply.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/vcomms.h"
#include "output/value.h"

namespace vcomms {

struct Query {
  uint32_t dataType = 0;
  std::string key;      // JSON member name, e.g. "hardwareInfo"
  std::string title;    // readable heading, e.g. "Hardware information"
  std::string command;  // the export that sends it, e.g. "VCommsCommand_GetHardwareInfo"
  std::function<ResultCode(int32_t handle)> send;
  // Decodes the stored reply; sets `result` to the decoder's result code.
  std::function<Value(int32_t handle, ResultCode& result)> decode;
};

// What the demo and `info` ask: hardware and product information, operating
// mode, CAN configuration, and the receive and transmit PGN enable lists.
std::vector<Query> ConfigurationQueries();
// The rest of the gateway's readable settings, for `info --all`.
std::vector<Query> FurtherQueries();
// Reading back one PGN's receive or transmit enable state.
Query RxPgnQuery(uint32_t pgn);
Query TxPgnQuery(uint32_t pgn);

// Registers decode callbacks on an instance and collects what they report.
// The callbacks are removed again when the waiter is destroyed.
class ReplyWaiter {
 public:
  explicit ReplyWaiter(int32_t handle) : handle_(handle) {}
  ~ReplyWaiter();
  ReplyWaiter(const ReplyWaiter&) = delete;
  ReplyWaiter& operator=(const ReplyWaiter&) = delete;

  ResultCode Register(uint32_t dataType);
  // Forgets what was reported for `dataType`, before its command is sent.
  void Expect(uint32_t dataType);
  // The status reported for `dataType` since Expect (DECODE_COMPLETE or
  // DECODE_TIMEOUT), waiting until `deadline`; nothing when none came.
  std::optional<int32_t> Wait(uint32_t dataType, std::chrono::steady_clock::time_point deadline);

 private:
  static void VCOMMS_CALL OnDecode(VCommsContext user, uint32_t dataType, int32_t status);
  int32_t handle_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint32_t, int32_t> status_;
  std::vector<uint32_t> registered_;
};

struct QueryOutcome {
  enum class Status { kReplied, kTimedOut, kNotSent };
  Status status = Status::kNotSent;
  ResultCode result = RC_OK;  // of the send when kNotSent, else of the decode
  Value record;               // the decoded record when kReplied
};

// Sends every query at once and waits for all replies, at most `timeoutMs`
// beyond the library's own reply time-out. Outcomes are in query order.
std::vector<QueryOutcome> RunQueries(int32_t handle, const std::vector<Query>& queries,
                                     ReplyWaiter& waiter, uint32_t timeoutMs = 1500);

// The PGNs of the gateway's transmit PGN enable list, the ones it puts on
// the network when the PC sends them; nothing when the list could not be
// read.
std::optional<std::vector<uint32_t>> ReadTransmitPgns(int32_t handle, ReplyWaiter& waiter);
// The PGNs of a PGN enable list as info shows it ({"entries":[{"pgn":...}]}).
std::optional<std::vector<uint32_t>> ListedPgns(const Value& list);
// Why the gateway drops an NMEA 2000 message of `pgn` from the PC, and the
// setting that lets it through, for `device` as the user named it.
std::string NotTransmittedNote(uint32_t pgn, const std::string& device);

// The outcome as a value: the record with its reply header, or the reason
// there is none ("timedOut": true / "error").
Value OutcomeValue(const Query& query, const QueryOutcome& outcome);
// The readable block of one outcome: a heading line, then the record.
std::string OutcomeText(const Query& query, const QueryOutcome& outcome);

}  // namespace vcomms
