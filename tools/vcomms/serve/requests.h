// The requests a JSON client of `vcomms serve` may send, one JSON object per
// line (docs/serve.md describes them):
//   {"request": "info", "all": false, "id": ...}       the gateway's configuration
//   {"request": "statistics", "id": ...}               the link statistics now
//   {"request": "send", "n2k": "PGN,PRIORITY,DESTINATION,HEX", "id": ...}
//   {"request": "send", "n183": "$...", "id": ...}     (with or without *hh)
//   {"request": "send", "bst": "ID,HEX", "id": ...}
// "id" is optional and comes back in the answer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "corvane/vcomms.h"
#include "output/value.h"

namespace vcomms::serve {

struct InfoRequest {
  bool all = false;
};
struct StatisticsRequest {};
struct SendRequest {
  std::variant<N2kMessage, N183Sentence, BstMessage> record;
};

// A send request of a sentence that passed CheckSentence (`body`, without
// "*hh").
SendRequest SentenceRequest(const std::string& body);

struct Request {
  Value id;  // null when the client gave none
  std::string name;
  std::variant<std::monostate, InfoRequest, StatisticsRequest, SendRequest> what;
  std::string error;  // why the line is no request that can be carried out
};

// Parses one line. A line that is no request gives a Request with `error`
// set (and `what` empty); the checks of a send request's message are those
// of `vcomms send`, and a sentence must pass CheckSentence.
Request ParseRequest(const std::string& line);

// The answers: {"kind": "reply", "request", "id", ...members of `body`} and
// {"kind": "error", "request", "id", "error"}.
Value Reply(const Request& request, const Value& body);
Value ErrorReply(const Request& request, const std::string& error);

// `head` with the members of `tail` after its own.
Value Joined(Value head, const Value& tail);

// Runs device information queries one at a time on a thread of its own
// (each waits for the gateway's replies), at most kMaxPending waiting.
class QueryWorker {
 public:
  static constexpr size_t kMaxPending = 8;
  using Done = std::function<void(Value info)>;

  explicit QueryWorker(int32_t handle) : handle_(handle) {}
  ~QueryWorker();
  QueryWorker(const QueryWorker&) = delete;
  QueryWorker& operator=(const QueryWorker&) = delete;

  // Queues a query; `done` is called on the worker's thread with the
  // outcome. False when kMaxPending are waiting already.
  bool Submit(bool all, Done done);

 private:
  void Run();
  int32_t handle_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<bool, Done>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace vcomms::serve
