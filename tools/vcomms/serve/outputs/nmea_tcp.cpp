/*
 * Passes each received sentence to all connected clients and offers the lines they send to the
 * Writer. Deliver queues a whole batch first and releases it once, while Opened and Closed keep
 * the session map that decides whether sentences are wanted at all.
 */
#include "nmea_tcp.h"

#include "serve/client_input.h"

namespace vcomms::serve {

void NmeaTcpOutput::Deliver(std::span<const Record> batch) {
  bool queued = false;
  for (const Record& r : batch) {
    if (r.Kind() != kSentences) continue;
    const Line& line = r.SentenceLine();
    // Queuing closes no client, so the map stays as it is until the release.
    for (const auto& [id, s] : sessions_) s->Queue(line);
    queued = true;
  }
  if (queued) clients_.Release(sessions_);
}

void NmeaTcpOutput::Opened(const SessionPtr& s) {
  sessions_[s->Id()] = s;
  // What Takes() answers changes only with the first client, and again when the last one leaves.
  if (sessions_.size() == 1) TakesChanged();
}

void NmeaTcpOutput::Closed(const SessionPtr& s) {
  sessions_.erase(s->Id());
  if (sessions_.empty()) TakesChanged();
}

void NmeaTcpOutput::Tell(const SessionPtr& s, const std::string& text) {
  s->Send(std::make_shared<const std::string>("vcomms serve: " + text + "\r\n"));
}

void NmeaTcpOutput::OnLine(const SessionPtr& s, std::string_view line) {
  if (line.empty()) return;
  if (!writer_.Policy().n183) {
    // Refused before it is judged: nothing this client sends is taken.
    Tell(s, "sentence not sent: " + writer_.Refuses(SentenceRequest(""), s->input));
    return;
  }
  std::string body;
  // An empty `why` means the sentence passed and `body` is filled. Success is silent; a failure at
  // any of the three steps falls through to Tell with its reason.
  std::string why = CheckSentence(line, true, body);
  if (why.empty()) {
    const SendRequest send = SentenceRequest(body);
    why = writer_.Refuses(send, s->input);
    if (why.empty() && writer_.Write(send, s->input, why)) return;
  } else {
    writer_.Reject(s->input);
  }
  Tell(s, "sentence not sent: " + why);
}

void NmeaTcpOutput::OnOverlong(const SessionPtr& s, const std::string& why) {
  writer_.Reject(s->input);
  Tell(s, why);
}

}  // namespace vcomms::serve
