/*
 * Serves JSON lines to TCP clients: records, link events and timed statistics go to all sessions,
 * while a reply goes to the session that asked. OnLine parses a request and Carry carries it out,
 * answering at once or, for an information query, later from the loop when the query worker is
 * done. Such an answer can also teach the output which PGNs the device transmits, and later send
 * replies use that list for a note.
 */
#include "json_tcp.h"

#include <algorithm>

#include <asio/post.hpp>
#include <chrono>

#include "gateway/queries.h"
#include "output/format.h"

namespace vcomms::serve {

namespace {

Line LineOf(const Value& v) { return std::make_shared<const std::string>(ToJson(v) + "\n"); }

const char* const kNotOpen = "the device is not open (waiting for it to come back)";

}  // namespace

JsonTcpOutput::JsonTcpOutput(asio::io_context& loop, TcpClients& clients, Writer& writer,
                             QueryWorker& queries, std::function<Value()> statistics,
                             double statisticsSeconds, bool convertedSentences)
    : loop_(loop),
      clients_(clients),
      writer_(writer),
      queries_(queries),
      statistics_(std::move(statistics)),
      statisticsSeconds_(statisticsSeconds),
      statisticsTimer_(loop),
      convertedSentences_(convertedSentences) {
  ScheduleStatistics();
}

void JsonTcpOutput::ScheduleStatistics() {
  // The timer wants the clock's own duration type, so the seconds are cast from a double; 0.5
  // becomes half a second, not zero.
  statisticsTimer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(statisticsSeconds_)));
  statisticsTimer_.async_wait([this](const asio::error_code& ec) {
    // Cancelling the wait, as destroying the timer does, completes it with an error. Returning at
    // once ends the chain without touching a member of an output that may be gone.
    if (ec) return;  // the server stops
    if (!sessions_.empty()) {
      ToAll(
          Joined(Value{{"time", IsoUtc(NowUnixMicros())}, {"kind", "statistics"}}, statistics_()));
    }
    // Armed again after the work and also without sessions, so the statistics go on when a client
    // connects later.
    ScheduleStatistics();
  });
}

void JsonTcpOutput::Deliver(std::span<const Record> batch) {
  if (sessions_.empty()) return;
  for (const Record& r : batch) {
    if (r.received().converted && !convertedSentences_) continue;
    const Line& line = r.JsonLine();
    // Queuing closes no client, so the map stays as it is until the release.
    for (const auto& [id, s] : sessions_) s->Queue(line);
  }
  // Released once for the whole batch and outside the loops, since closing a client here can take
  // it out of sessions_ while a loop would still be walking the map.
  clients_.Release(sessions_);
}

void JsonTcpOutput::ToAll(const Value& v) {
  if (sessions_.empty()) return;
  const Line line = LineOf(v);
  for (const auto& [id, s] : sessions_) s->Queue(line);
  clients_.Release(sessions_);
}

void JsonTcpOutput::LinkChanged(const LinkEvent& event) {
  // Kept for Opened, which tells new clients the present state, and for Carry, which refuses
  // information queries while the link is down.
  link_ = event;
  // The device that comes back may be another gateway, set up otherwise.
  if (!event.up) transmitted_.reset();
  ToAll(Value{{"time", IsoUtc(event.unixMicros)},
              {"kind", "event"},
              {"event", event.event},
              {"device", event.device}});
}

std::string JsonTcpOutput::RefusalLine(const std::string& why) const {
  return ToJson(Value{{"kind", "error"}, {"error", "refused: " + why}}) + "\n";
}

void JsonTcpOutput::Opened(const SessionPtr& s) {
  sessions_[s->Id()] = s;
  // The session is in the map before this call, because the hub asks the outputs what they take
  // during it. Only the step from none to one is announced, and Closed announces the step back to
  // none.
  if (sessions_.size() == 1) TakesChanged();
  // A client that joins late gets the state as an event of its own: after a reconnect it reads
  // "open", not "reconnected".
  Answer(s, Value{{"time", IsoUtc(NowUnixMicros())},
                  {"kind", "event"},
                  {"event", link_.up ? "open" : "waiting"},
                  {"device", link_.device},
                  {"allowWrite", writer_.Policy().Any()},
                  {"writes", writer_.Policy().Describe()}});
}

void JsonTcpOutput::Closed(const SessionPtr& s) {
  sessions_.erase(s->Id());
  if (sessions_.empty()) TakesChanged();
}

void JsonTcpOutput::Answer(const SessionPtr& s, const Value& v) { s->Send(LineOf(v)); }

void JsonTcpOutput::OnOverlong(const SessionPtr& s, const std::string& why) {
  writer_.Reject(s->input);
  // The line was never parsed, so the reply is built on an empty Request.
  Answer(s, ErrorReply(Request{}, why));
}

void JsonTcpOutput::OnLine(const SessionPtr& s, std::string_view line) {
  // Blank lines get no answer and are not counted as rejected.
  if (line.find_first_not_of(" \t") == std::string_view::npos) return;
  const Request request = ParseRequest(std::string(line));
  if (!request.error.empty()) {
    writer_.Reject(s->input);
    Answer(s, ErrorReply(request, request.error));
    return;
  }
  Carry(s, request);
}

void JsonTcpOutput::Carry(const SessionPtr& s, const Request& request) {
  if (std::holds_alternative<StatisticsRequest>(request.what)) {
    Answer(s, Reply(request, Value{{"statistics", statistics_()}}));
  } else if (const InfoRequest* info = std::get_if<InfoRequest>(&request.what)) {
    if (!link_.up) {
      Answer(s, ErrorReply(request, kNotOpen));
      return;
    }
    // A weak pointer lets the session go away while its query waits. The request is captured by
    // value, because the reference given to Carry is to a local of OnLine that is gone by then.
    std::weak_ptr<TcpSession> weak = s;
    // On the query thread: the answer goes back through the loop, which
    // outlives the query worker (this output may not, so the query thread
    // does not touch it; the loop runs only while it is there).
    const bool queued =
        queries_.Submit(info->all, [this, &loop = loop_, weak, request](Value outcome) {
          asio::post(loop, [this, weak, request, outcome = std::move(outcome)]() mutable {
            // Comes before the check of the session: the list describes the device, so it is worth
            // keeping even when the client that asked has left.
            LearnTransmitList(outcome);
            const SessionPtr alive = weak.lock();
            if (!alive || alive->Closed()) return;
            const Value* error = Find(outcome, "error");
            Answer(alive, error ? ErrorReply(request, error->get<std::string>())
                                : Reply(request, outcome));
          });
        });
    if (!queued) Answer(s, ErrorReply(request, "too many information queries waiting"));
  } else if (const SendRequest* send = std::get_if<SendRequest>(&request.what)) {
    // The refusal is asked for first, so that a refused record never reaches Write.
    if (const std::string why = writer_.Refuses(*send, s->input); !why.empty()) {
      Answer(s, ErrorReply(request, "not sent: " + why));
      return;
    }
    std::string error;
    if (!writer_.Write(*send, s->input, error)) {
      Answer(s, ErrorReply(request, error));
      return;
    }
    Value sent{{"sent", RecordValue(send->record, IsoUtc(NowUnixMicros()))}};
    // The record has been written by now, so this only adds a note to a successful reply. It needs
    // an NMEA 2000 message and a known list without its PGN; while no list has been learned,
    // nothing is said.
    if (const N2kMessage* m = std::get_if<N2kMessage>(&send->record);
        m && transmitted_ &&
        std::find(transmitted_->begin(), transmitted_->end(), m->pgn) == transmitted_->end()) {
      sent["note"] = NotTransmittedNote(m->pgn, link_.device);
    }
    Answer(s, Reply(request, sent));
  }
}

void JsonTcpOutput::LearnTransmitList(const Value& outcome) {
  const Value* info = Find(outcome, "info");
  const Value* list = info ? Find(*info, "txPgnList") : nullptr;
  // An outcome without a list, or with one that ListedPgns cannot read, leaves the earlier list in
  // place; LinkChanged drops it when the link goes down.
  if (list == nullptr) return;
  if (auto pgns = ListedPgns(*list)) transmitted_ = std::move(pgns);
}

}  // namespace vcomms::serve
