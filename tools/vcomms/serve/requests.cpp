/*
 * Parses a client's JSON line into a Request, shapes the answers, and runs the slow configuration
 * queries on a separate thread. ParseRequest either fills `what` or sets `error`; Reply and
 * ErrorReply then start from the same head, which repeats the request's name and id. QueryWorker
 * shares its queue and stop flag between the submitting thread and its own under one mutex, which
 * it lets go while a query runs.
 */
#include "requests.h"

#include <algorithm>
#include <cstring>

#include "client_input.h"
#include "gateway/configuration.h"
#include "gateway/queries.h"
#include "input/send_parse.h"

namespace vcomms::serve {

SendRequest SentenceRequest(const std::string& body) {
  SendRequest send;
  N183Sentence& s = send.record.emplace<N183Sentence>();
  // A body longer than the sentence's array is cut to fit, and the stored length is that of the
  // cut text.
  s.length = static_cast<uint32_t>(std::min(body.size(), sizeof s.text));
  std::memcpy(s.text, body.data(), s.length);
  return send;
}

Request ParseRequest(const std::string& line) {
  Request r;
  Value v;
  const ClientJson parsed = ParseClientJson(line, v);
  if (parsed == ClientJson::kTooDeep) {
    r.error =
        "a request nests arrays and objects at most " + std::to_string(kMaxJsonDepth) + " deep";
    return r;
  }
  if (parsed != ClientJson::kParsed || !v.is_object()) {
    r.error = "a request is one JSON object on one line";
    return r;
  }
  // Taken before the other checks, so that an error answer to a bad request still carries the
  // client's id.
  if (const Value* id = Find(v, "id")) r.id = *id;
  const Value* name = Find(v, "request");
  if (!name || !name->is_string()) {
    r.error = "the object has no \"request\" (info, statistics or send)";
    return r;
  }
  r.name = name->get<std::string>();
  if (r.name == "statistics") {
    r.what = StatisticsRequest{};
  } else if (r.name == "info") {
    const Value* all = Find(v, "all");
    if (all && !all->is_boolean()) {
      r.error = "\"all\" is true or false";
      return r;
    }
    r.what = InfoRequest{all && all->get<bool>()};
  } else if (r.name == "send") {
    int given = 0;
    std::string text, kind;
    // Counts the message keys present: with both "n2k" and "bst", `given` ends at 2 and the
    // request fails below, as it does at 0. A value that is no string fails at once, before the
    // count is looked at.
    for (const char* k : {"n2k", "n183", "bst"}) {
      const Value* m = Find(v, k);
      if (!m) continue;
      ++given;
      kind = k;
      if (!m->is_string()) {
        r.error = std::string("\"") + k + "\" is a string";
        return r;
      }
      text = m->get<std::string>();
    }
    if (given != 1) {
      r.error = "a send request has one of \"n2k\", \"n183\" or \"bst\"";
      return r;
    }
    SendRequest send;
    std::string error;  // the parsers may leave a text here when they succeed
    if (kind == "n2k") {
      if (!ParseN2k(text, send.record.emplace<N2kMessage>(), error, "\"n2k\"")) r.error = error;
    } else if (kind == "bst") {
      if (!ParseBst(text, send.record.emplace<BstMessage>(), error, "\"bst\"")) r.error = error;
    } else {
      std::string body;
      r.error = CheckSentence(text, false, body);
      if (!r.error.empty()) return r;
      send = SentenceRequest(body);
    }
    // On an error `what` stays std::monostate, so a partly parsed message never gets into the
    // Request.
    if (r.error.empty()) r.what = send;
  } else {
    r.error = "unknown request \"" + r.name + "\" (info, statistics or send)";
  }
  return r;
}

namespace {

Value Answer(const char* kind, const Request& request) {
  Value v = {{"kind", kind}};
  if (!request.name.empty()) v["request"] = request.name;
  if (!request.id.is_null()) v["id"] = request.id;
  return v;
}

}  // namespace

// A key in both takes the value from `tail`, so a body with its own "id" would replace the one
// Answer put there.
Value Joined(Value head, const Value& tail) {
  for (const auto& [key, value] : tail.items()) head[key] = value;
  return head;
}

Value Reply(const Request& request, const Value& body) {
  return Joined(Answer("reply", request), body);
}

Value ErrorReply(const Request& request, const std::string& error) {
  Value v = Answer("error", request);
  v["error"] = error;
  return v;
}

// Queued jobs are discarded without a call to their `done`, but a query already running is waited
// for in join, `done` included. The flag is set under the mutex so that the worker cannot miss it
// between testing its condition and going to sleep.
QueryWorker::~QueryWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool QueryWorker::Submit(bool all, Done done) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The running job has already left the queue, so up to 9 can be outstanding: 8 waiting and 1 in
  // progress.
  if (jobs_.size() >= kMaxPending) return false;
  jobs_.emplace_back(all, std::move(done));
  // The thread starts with the first job; a server that is never asked for information has none.
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  wake_.notify_one();
  return true;
}

void QueryWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    auto [all, done] = std::move(jobs_.front());
    jobs_.pop_front();
    // Unlocked for the length of the query, so that Submit does not block the caller while the
    // gateway is slow to reply.
    lock.unlock();
    // A failure here must not end the process: it becomes the answer.
    try {
      std::vector<Query> queries = ConfigurationQueries();
      if (all) {
        for (Query& q : FurtherQueries()) queries.push_back(std::move(q));
      }
      Value info = Value::object();
      const std::vector<std::string> failed = ShowConfiguration(handle_, queries, true, info);
      Value names = Value::array();
      for (const std::string& f : failed) names.push_back(f);
      info["unanswered"] = names;
      done(Value{{"info", std::move(info)}});
    } catch (const std::exception& e) {
      done(Value{{"error", std::string("the query failed: ") + e.what()}});
    }
    lock.lock();
  }
}

}  // namespace vcomms::serve
