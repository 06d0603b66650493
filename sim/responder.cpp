/*
 * Works out the whole effect of one device command on a copy of the gateway state and leaves it to
 * the caller to carry that effect out. Respond fills in the record and log line first, then
 * changes the copy, builds the reply parts from it, lets a matching fault drop, replace, reorder
 * or repeat them, and encodes what is left as units. ReportUnits goes through the same building
 * and encoding without a command or faults.
 */
#include "sim/responder.h"

#include <algorithm>
#include <cstdio>

#include "codec/data_type_ids.h"
#include "codec/protocol.h"
#include "command/data_type_table.h"

namespace corvane::sim {

namespace {

const char* RouteName(Route route) {
  switch (route) {
    case Route::kBstFrame:
      return "BST frame";
    case Route::kArmouredSentence:
      return "armoured sentence";
    default:
      return "NMEA 2000";
  }
}

// A fixed source in the context wins. Otherwise a command sent to 35 is answered from 35, while
// one sent to 255 is answered from the gateway's own address.
WrappedAddress Wrapped(const DeviceState& state, const ReplyContext& context,
                       uint8_t commandDestination) {
  WrappedAddress a;
  a.destination = context.wrappedReplyDestination;
  if (context.wrappedReplySource)
    a.source = *context.wrappedReplySource;
  else
    a.source = commandDestination <= 251 ? commandDestination : state.can.sourceAddress;
  return a;
}

// The data type's own entry takes precedence over the DT_NONE one. The key is returned, not the
// fault, because the caller has to find the same entry again to count it down.
std::optional<uint16_t> FaultKey(const std::map<uint16_t, ReplyFault>& faults, uint16_t id) {
  if (faults.count(id)) return id;
  if (faults.count(DT_NONE)) return DT_NONE;
  return std::nullopt;
}

}  // namespace

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    s += b;
  }
  return s;
}

uint16_t DataTypeOfCommand(uint8_t bstId, const std::vector<uint8_t>& payload) {
  if (bstId == BST_REBOOT) return DT_REBOOT;
  if (bstId != BST_COMMAND || payload.empty()) return 0;
  return static_cast<uint16_t>(DataTypeIdOf(BST_REPLY, payload[0]));
}

Response Respond(const DeviceState& state, const std::map<uint16_t, ReplyFault>& faults,
                 const Command& command, const ReplyContext& context) {
  Response out;
  out.state = state;
  const std::vector<uint8_t>& payload = command.payload;
  out.record.route = command.route;
  out.record.bstId = command.bstId;
  out.record.payload = payload;
  out.record.destination = command.destination;
  out.record.dataTypeId = DataTypeOfCommand(command.bstId, payload);

  const bool reboot = command.bstId == BST_REBOOT;
  DataTypeDescriptor row{};
  // The payload test must come before the lookup, whose id is taken from the first byte; row.name
  // is read further down only when this is true.
  const bool known = command.bstId == BST_COMMAND && !payload.empty() &&
                     FindDataType(out.record.dataTypeId, row) == RC_OK && row.solicited &&
                     row.command.bstId == BST_COMMAND;
  char line[96];
  std::snprintf(line, sizeof line, "command %04X %s via %s%s", out.record.dataTypeId,
                reboot  ? "ddReBoot"
                : known ? row.name
                        : "(unknown)",
                RouteName(command.route), context.rebooting ? " (ignored: rebooting)" : "");
  out.logLine =
      line + (payload.empty() ? std::string() : ": " + Hex(payload.data(), payload.size()));
  if (context.rebooting) return out;
  if (reboot) {
    out.reboot = true;
    return out;
  }
  if (command.bstId != BST_COMMAND || payload.empty()) return out;

  std::vector<std::vector<uint8_t>> parts;
  if (known) {
    // Applied before the reply is built, so that the reply is made from the state after the
    // command.
    ApplyCommand(out.state, payload.data(), payload.size());
    out.commit =
        out.record.dataTypeId == DT_COMMIT_TO_EEPROM || out.record.dataTypeId == DT_COMMIT_TO_FLASH;
    parts = BuildReplyPayloads(out.state, out.record.dataTypeId, context.clockMs, payload);
  } else {
    parts = {BuildNegativeAcknowledge(out.state, payload[0], context.clockMs)};
  }

  ReplyFault fault;
  out.faultUsed = FaultKey(faults, out.record.dataTypeId);
  if (out.faultUsed) fault = faults.at(*out.faultUsed);
  // The command has taken effect by now: withholding drops the reply, but the changed state, the
  // commit flag and faultUsed still reach the caller.
  if (fault.withhold) return out;
  if (fault.negativeAcknowledge)
    parts = {BuildNegativeAcknowledge(out.state, payload[0], context.clockMs)};
  if (fault.reversePartOrder) std::reverse(parts.begin(), parts.end());

  const WrappedAddress wrapped = Wrapped(out.state, context, command.destination);
  for (const std::vector<uint8_t>& part : parts) {
    // The first part is known by its second byte, not by its place, so it keeps the command's
    // route even after the order was reversed.
    const bool first = part.size() > 1 && part[1] == 1;
    if (!first && fault.laterPartsFrom)
      out.units.push_back(ReplyUnit(part, Route::kN2kWrapped,
                                    {*fault.laterPartsFrom, wrapped.destination}, context.clockMs));
    else
      out.units.push_back(ReplyUnit(part, command.route, wrapped, context.clockMs));
  }
  if (fault.duplicate) {
    // The count is taken before the loop grows the vector; units A B become A B A B.
    const size_t n = out.units.size();
    for (size_t k = 0; k < n; ++k) out.units.push_back(out.units[k]);
  }
  out.delayMs = fault.delayMs;
  return out;
}

std::vector<Unit> ReportUnits(const DeviceState& state, uint16_t dataTypeId, Route route,
                              const ReplyContext& context) {
  // Destination 255 names no single device, so without a fixed source the report comes from the
  // gateway's own address.
  const WrappedAddress wrapped = Wrapped(state, context, 255);
  std::vector<Unit> units;
  for (const auto& part : BuildReplyPayloads(state, dataTypeId, context.clockMs))
    units.push_back(ReplyUnit(part, route, wrapped, context.clockMs));
  return units;
}

std::string DescribeN2kToSend(const DeviceState& state, const ReceivedN2k& m) {
  const bool listed = InTransmitList(state, m.pgn);
  char line[80];
  std::snprintf(line, sizeof line, "NMEA 2000 PGN %u to %u%s: ", m.pgn, m.destination,
                listed ? "" : " not sent (not in the transmit PGN list)");
  return line + Hex(m.data.data(), m.data.size());
}

}  // namespace corvane::sim
