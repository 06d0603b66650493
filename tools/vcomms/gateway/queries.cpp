/*
 * Describes each question to the gateway as a Query, with a function that sends the command and
 * one that decodes the reply into a Value, and runs lists of them. RunQueries registers a callback
 * per data type, sends all commands, then waits; the library calls OnDecode, which stores a status
 * under the mutex and wakes Wait. Only a completed status leads to decoding. OutcomeValue and
 * OutcomeText then present the result as JSON or as text. Replies are told apart by data type
 * alone.
 */
#include "gateway/queries.h"

#include <algorithm>

#include "gateway/records.h"
#include "link/errors.h"
#include "output/format.h"

namespace vcomms {
namespace {

// A query whose reply decodes into `Record` with `decoder`, shown by `show`.
template <class Record>
Query MakeQuery(uint32_t dataType, std::string key, std::string title, std::string command,
                std::function<ResultCode(int32_t)> send,
                ResultCode(VCOMMS_CALL* decoder)(int32_t, Record*), Value (*show)(const Record&)) {
  Query q;
  q.dataType = dataType;
  q.key = std::move(key);
  q.title = std::move(title);
  q.command = std::move(command);
  q.send = std::move(send);
  // The two function pointers are copied into the closure, so it stays valid after MakeQuery
  // returns. Record appears only inside it, which lets queries with different record types share
  // one list.
  q.decode = [decoder, show](int32_t handle, ResultCode& result) {
    // Zeroed first, because show runs whatever code the decoder returns. The code goes back
    // through result for the caller to report.
    Record record{};
    result = decoder(handle, &record);
    Value v = show(record);
    v["reply"] = HeaderValue(record.header);
    return v;
  };
  return q;
}

// MakeQuery takes a show function with a single argument, so these two wrappers fix the flag that
// tells the receive list from the transmit list.
Value RxListValue(const PgnListRecord& r) { return PgnListValue(r, false); }
Value TxListValue(const PgnListRecord& r) { return PgnListValue(r, true); }

// The decoder is a template argument, so each instantiation is a plain function that fits
// Query::decode directly. It does the same steps as the closure in MakeQuery, but passes a length
// limit along as well.
template <ResultCode(VCOMMS_CALL* Decoder)(int32_t, TagAndDataRecord*)>
Value PortCodesValue(int32_t handle, ResultCode& result) {
  TagAndDataRecord record{};
  result = Decoder(handle, &record);
  Value v = TagAndDataValue(record, PORT_CODES_MAX_LENGTH);
  v["reply"] = HeaderValue(record.header);
  return v;
}

}  // namespace

// The order here is the order in which the outcomes are shown. ReadTransmitPgns picks its query by
// the key "txPgnList", so a change to that key must be made there too.
std::vector<Query> ConfigurationQueries() {
  return {
      MakeQuery<HardwareInfoRecord>(VCOMMS_DT_HARDWARE_INFO, "hardwareInfo", "Hardware information",
                                    "VCommsCommand_GetHardwareInfo", VCommsCommand_GetHardwareInfo,
                                    VCommsDecode_GetHardwareInfo, HardwareInfoValue),
      MakeQuery<ProductInfoRecord>(
          VCOMMS_DT_PRODUCT_INFO_N2K, "productInfo", "NMEA 2000 product information",
          "VCommsCommand_GetProductInfoN2K", VCommsCommand_GetProductInfoN2K,
          VCommsDecode_GetProductInfoN2K, ProductInfoValue),
      MakeQuery<OperatingModeRecord>(VCOMMS_DT_OPERATING_MODE, "operatingMode", "Operating mode",
                                     "VCommsCommand_GetOperatingMode",
                                     VCommsCommand_GetOperatingMode, VCommsDecode_GetOperatingMode,
                                     OperatingModeValue),
      MakeQuery<CanConfigRecord>(VCOMMS_DT_CAN_CONFIG, "canConfig", "CAN configuration",
                                 "VCommsCommand_GetCanConfig", VCommsCommand_GetCanConfig,
                                 VCommsDecode_GetCanConfig, CanConfigValue),
      MakeQuery<PgnListRecord>(VCOMMS_DT_RX_PGN_ENABLE_LIST, "rxPgnList", "Receive PGN enable list",
                               "VCommsCommand_GetRxPGNList", VCommsCommand_GetRxPGNList,
                               VCommsDecode_GetRxPGNList, RxListValue),
      MakeQuery<PgnListRecord>(VCOMMS_DT_TX_PGN_ENABLE_LIST, "txPgnList",
                               "Transmit PGN enable list", "VCommsCommand_GetTxPGNList",
                               VCommsCommand_GetTxPGNList, VCommsDecode_GetTxPGNList, TxListValue),
  };
}

std::vector<Query> FurtherQueries() {
  std::vector<Query> queries = {
      MakeQuery<BaudCodesRecord>(VCOMMS_DT_HARDWARE_BAUD_CODES, "hardwareBaudCodes",
                                 "Hardware baud codes", "VCommsCommand_GetHardwareBaudCodes",
                                 VCommsCommand_GetHardwareBaudCodes,
                                 VCommsDecode_GetHardwareBaudCodes, BaudCodesValue),
      MakeQuery<BaudCodesRecord>(VCOMMS_DT_PORT_BAUD_CODES, "portBaudCodes", "Port baud codes",
                                 "VCommsCommand_GetPortBaudCodes", VCommsCommand_GetPortBaudCodes,
                                 VCommsDecode_GetPortBaudCodes, BaudCodesValue),
      MakeQuery<TotalTimeRecord>(VCOMMS_DT_TOTAL_TIME, "totalTime", "Total time",
                                 "VCommsCommand_GetTotalTime", VCommsCommand_GetTotalTime,
                                 VCommsDecode_GetTotalTime, TotalTimeValue),
      MakeQuery<CanInfoRecord>(VCOMMS_DT_CAN_INFO_FIELD1, "canInfo1", "CAN information field 1",
                               "VCommsCommand_GetCanInfoField1", VCommsCommand_GetCanInfoField1,
                               VCommsDecode_GetCanInfoField1, CanInfoValue),
      MakeQuery<CanInfoRecord>(VCOMMS_DT_CAN_INFO_FIELD2, "canInfo2", "CAN information field 2",
                               "VCommsCommand_GetCanInfoField2", VCommsCommand_GetCanInfoField2,
                               VCommsDecode_GetCanInfoField2, CanInfoValue),
      MakeQuery<CanInfoRecord>(VCOMMS_DT_CAN_INFO_FIELD3, "canInfo3", "CAN information field 3",
                               "VCommsCommand_GetCanInfoField3", VCommsCommand_GetCanInfoField3,
                               VCommsDecode_GetCanInfoField3, CanInfoValue),
      MakeQuery<ParamsRecord>(VCOMMS_DT_PARAMS_PGN_ENABLE_LISTS, "pgnListParams",
                              "PGN enable list parameters", "VCommsCommand_GetParamsPGNEnableLists",
                              VCommsCommand_GetParamsPGNEnableLists,
                              VCommsDecode_GetParamsPGNEnableLists, ParamsValue),
  };
  Query pcodes;
  pcodes.dataType = VCOMMS_DT_PORT_P_CODES;
  pcodes.key = "portPCodes";
  pcodes.title = "Port P codes";
  pcodes.command = "VCommsCommand_GetPortPCodes";
  pcodes.send = VCommsCommand_GetPortPCodes;
  pcodes.decode = PortCodesValue<VCommsDecode_GetPortPCodes>;
  queries.push_back(pcodes);
  // Starts as a copy, then replaces each field that was set on pcodes. A field added above needs
  // its own line here, or this query silently inherits the wrong value.
  Query dup = pcodes;
  dup.dataType = VCOMMS_DT_PORT_DUP_DELETE;
  dup.key = "portDupDelete";
  dup.title = "Port duplicate deletion";
  dup.command = "VCommsCommand_GetPortDupDelete";
  dup.send = VCommsCommand_GetPortDupDelete;
  dup.decode = PortCodesValue<VCommsDecode_GetPortDupDelete>;
  queries.push_back(dup);
  return queries;
}

// The PGN is captured by value because send runs after this function has returned. The data type
// is the same for every PGN, so two such queries in one RunQueries call would share a single
// status.
Query RxPgnQuery(uint32_t pgn) {
  return MakeQuery<RxPgnRecord>(
      VCOMMS_DT_ENABLE_RX_PGN, "rxPgn", "Receive PGN " + std::to_string(pgn),
      "VCommsCommand_GetRxPGN",
      [pgn](int32_t handle) { return VCommsCommand_GetRxPGN(handle, pgn); }, VCommsDecode_GetRxPGN,
      RxPgnValue);
}

Query TxPgnQuery(uint32_t pgn) {
  return MakeQuery<TxPgnRecord>(
      VCOMMS_DT_ENABLE_TX_PGN, "txPgn", "Transmit PGN " + std::to_string(pgn),
      "VCommsCommand_GetTxPGN",
      [pgn](int32_t handle) { return VCommsCommand_GetTxPGN(handle, pgn); }, VCommsDecode_GetTxPGN,
      TxPgnValue);
}

// The library holds this object's address as callback context, so each registration is withdrawn
// before the object goes. The handle is used here, so the waiter should go before the instance is
// closed.
ReplyWaiter::~ReplyWaiter() {
  for (uint32_t dataType : registered_) {
    VCommsDecode_SetCallback(handle_, dataType, nullptr, 0);
  }
}

ResultCode ReplyWaiter::Register(uint32_t dataType) {
  // A second query of the same data type reuses the callback and succeeds at once.
  if (std::find(registered_.begin(), registered_.end(), dataType) != registered_.end()) {
    return RC_OK;
  }
  const ResultCode rc = VCommsDecode_SetCallback(handle_, dataType, &ReplyWaiter::OnDecode,
                                                 reinterpret_cast<VCommsContext>(this));
  // Only successes are remembered: a failed registration is tried again next time, and the
  // destructor has nothing to withdraw for it.
  if (rc == RC_OK) registered_.push_back(dataType);
  return rc;
}

// Forgets the status of an earlier run. Without this, Wait would return at once with the old
// answer. It must come before the command is sent, or it could erase a quick reply.
void ReplyWaiter::Expect(uint32_t dataType) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_.erase(dataType);
}

std::optional<int32_t> ReplyWaiter::Wait(uint32_t dataType,
                                         std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition covers wake-ups for other data types and a status that came before the wait
  // began. It is also tested when the deadline has already passed, so a reply that is in is still
  // found.
  changed_.wait_until(lock, deadline, [&] { return status_.count(dataType) != 0; });
  auto it = status_.find(dataType);
  if (it == status_.end()) return std::nullopt;
  return it->second;
}

// Called by the library with the pointer that Register handed over as context.
void VCOMMS_CALL ReplyWaiter::OnDecode(VCommsContext user, uint32_t dataType, int32_t status) {
  auto* self = reinterpret_cast<ReplyWaiter*>(user);
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    // A completed reply is not undone by a later time-out report.
    auto it = self->status_.find(dataType);
    // The other direction is allowed: a time-out status followed by DECODE_COMPLETE becomes
    // complete.
    if (it == self->status_.end() || it->second != DECODE_COMPLETE) {
      self->status_[dataType] = status;
    }
  }
  // Done after the lock is released, so a woken thread can take the mutex at once. All waiters are
  // woken because each may be waiting for a different data type.
  self->changed_.notify_all();
}

// Works in two passes, sending everything before waiting for anything, so the gateway's reply
// times overlap. The single deadline covers the whole list: with timeoutMs at 500, six unanswered
// queries cost about 2.5 s of waiting together, not 15 s.
std::vector<QueryOutcome> RunQueries(int32_t handle, const std::vector<Query>& queries,
                                     ReplyWaiter& waiter, uint32_t timeoutMs) {
  std::vector<QueryOutcome> outcomes(queries.size());
  for (size_t i = 0; i < queries.size(); ++i) {
    const ResultCode registered = waiter.Register(queries[i].dataType);
    waiter.Expect(queries[i].dataType);
    // Without a callback no reply could be noticed, so the command is not sent and the
    // registration's code becomes the result.
    const ResultCode sent = registered == RC_OK ? queries[i].send(handle) : registered;
    outcomes[i].result = sent;
    // kTimedOut is provisional for a sent command, and stays unless the second pass finds a
    // completed reply.
    outcomes[i].status =
        sent == RC_OK ? QueryOutcome::Status::kTimedOut : QueryOutcome::Status::kNotSent;
  }
  // The library reports a missing reply after its own time-out (2 s); wait
  // a little longer than that for its report.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(2000 + timeoutMs);
  for (size_t i = 0; i < queries.size(); ++i) {
    if (outcomes[i].status == QueryOutcome::Status::kNotSent) continue;
    const std::optional<int32_t> status = waiter.Wait(queries[i].dataType, deadline);
    // No status by the deadline and a status other than complete are treated alike: both leave the
    // outcome as timed out.
    if (status && *status == DECODE_COMPLETE) {
      outcomes[i].status = QueryOutcome::Status::kReplied;
      // Decoding replaces the send code in result with its own. A replied outcome can therefore
      // carry a code other than RC_OK, which is shown as a warning beside the record.
      outcomes[i].record = queries[i].decode(handle, outcomes[i].result);
    }
  }
  return outcomes;
}

// Gives the decoded record itself for a reply, and a small object with "timedOut" or "error"
// otherwise, so a reader can tell the cases apart by their members.
Value OutcomeValue(const Query& query, const QueryOutcome& outcome) {
  switch (outcome.status) {
    case QueryOutcome::Status::kReplied: {
      Value v = outcome.record;
      if (outcome.result != RC_OK) v["decodeWarning"] = ResultText(outcome.result);
      return v;
    }
    case QueryOutcome::Status::kTimedOut:
      return Value{{"timedOut", true}, {"dataType", Hex(query.dataType, 4)}};
    case QueryOutcome::Status::kNotSent:
      break;
  }
  // Reached only for kNotSent, where result is the code from registering or sending.
  return Value{{"error", "not sent: " + ResultText(outcome.result)}};
}

std::string OutcomeText(const Query& query, const QueryOutcome& outcome) {
  const std::string name = VCommsDecode_GetDataTypeName(query.dataType, 0);
  std::string heading = query.title + " (" + name + ")";
  switch (outcome.status) {
    case QueryOutcome::Status::kReplied: {
      const Value* reply = Find(outcome.record, "reply");
      // Each lookup depends on the one before, so a record without a reply header gives null
      // pointers and a heading without time and route.
      const Value* elapsed = reply ? Find(*reply, "elapsedMs") : nullptr;
      const Value* route = reply ? Find(*reply, "route") : nullptr;
      if (elapsed && route) heading += ", " + ToText(*elapsed) + " ms, " + ToText(*route);
      std::string out = heading + '\n';
      if (outcome.result != RC_OK) out += "  warning: " + ResultText(outcome.result) + '\n';
      // Copies the record without its "reply" member, since the time and route from it belong in
      // the heading.
      Value shown = Value::object();
      for (const auto& [k, v] : outcome.record.items()) {
        if (k != "reply") shown[k] = v;
      }
      return out + ToReadable(shown, 2);
    }
    case QueryOutcome::Status::kTimedOut:
      return heading + ": no reply (timed out)\n";
    case QueryOutcome::Status::kNotSent:
      break;
  }
  return heading + ": not sent, " + ResultText(outcome.result) + '\n';
}

// Asks the gateway for its transmit list and returns the PGNs in it. No value means the list could
// not be had, while an empty vector means it was read and named none; callers must keep the two
// apart.
std::optional<std::vector<uint32_t>> ReadTransmitPgns(int32_t handle, ReplyWaiter& waiter) {
  std::vector<Query> queries = ConfigurationQueries();
  // Reduces the configuration queries to the one that is needed, so a single command is sent.
  queries.erase(std::remove_if(queries.begin(), queries.end(),
                               [](const Query& q) { return q.key != "txPgnList"; }),
                queries.end());
  const std::vector<QueryOutcome> outcomes = RunQueries(handle, queries, waiter);
  if (outcomes.empty() || outcomes[0].status != QueryOutcome::Status::kReplied) return std::nullopt;
  return ListedPgns(outcomes[0].record);
}

// Works on a record already decoded, so a caller that holds one needs no second query.
std::optional<std::vector<uint32_t>> ListedPgns(const Value& list) {
  const Value* entries = Find(list, "entries");
  if (entries == nullptr || !entries->is_array()) return std::nullopt;
  std::vector<uint32_t> pgns;
  for (const Value& e : *entries) {
    // An entry without a "pgn", or with one not held as an unsigned number, is skipped, and the
    // rest of the list still counts.
    if (const Value* pgn = Find(e, "pgn"); pgn && pgn->is_number_unsigned()) {
      pgns.push_back(pgn->get<uint32_t>());
    }
  }
  return pgns;
}

// The PGN goes in twice, in the reason and in the command to type: for 127250 the latter contains
// "--tx-pgn 127250=on".
std::string NotTransmittedNote(uint32_t pgn, const std::string& device) {
  const std::string p = std::to_string(pgn);
  return "the gateway will not put PGN " + p +
         " on the network: it is not in its transmit PGN list (vcomms set " + device +
         " --tx-pgn " + p + "=on --activate-lists adds it)";
}

}  // namespace vcomms
