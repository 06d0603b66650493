/*
 * Keeps the latest payload of each topic in a table and hands the changed ones to libmosquitto at
 * an interval, so a slow or absent broker does not hold up the delivery of records. Deliver,
 * LinkChanged and the statistics timer write the table through Set, and Flush sends what is dirty
 * through Publish. The table and the plain counters belong to the loop. libmosquitto's callbacks
 * run on its own thread, so they change only atomics there and post the rest to the loop. Records
 * are taken only between a successful Start and Stop.
 */
#include "mqtt.h"

#include <mosquitto.h>
#include <unistd.h>
#include <asio/post.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "output/decoded.h"
#include "output/format.h"

namespace vcomms::serve {
namespace {

// PREFIX + "/kind/" + rest, built in one string.
std::string TopicName(const std::string& prefix, std::string_view kind, const std::string& rest) {
  std::string topic;
  topic.reserve(prefix.size() + kind.size() + rest.size());
  topic += prefix;
  topic += kind;
  topic += rest;
  return topic;
}

// Keeps fractions: 0.25 becomes 250 ms in the clock's own ticks, the type a timer's expires_after
// takes.
std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(s));
}

// A topic level made of `text`: the wildcards and the separator become '_'.
std::string TopicLevel(std::string text) {
  for (char& c : text) {
    if (c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  // An empty level would leave a topic ending in '/', so it becomes "_".
  return text.empty() ? "_" : text;
}

// Once for the process: libmosquitto's global set-up.
void InitLibrary() {
  // A function's static is initialised once even with several callers, so a second output does not
  // run the set-up again.
  static const int once = [] { return mosquitto_lib_init(); }();
  (void)once;
}

}  // namespace

bool ParseMqttUrl(const std::string& url, MqttOptions& options, std::string& error) {
  std::string rest;
  if (url.rfind("mqtt://", 0) == 0) {
    options.tls = false;
    rest = url.substr(7);
  } else if (url.rfind("mqtts://", 0) == 0) {
    options.tls = true;
    rest = url.substr(8);
  } else {
    error = "needs mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
    return false;
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::string host = rest, port;
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) {
      error = "has an IPv6 address without its ']'";
      return false;
    }
    host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') {
        error = "has text after the address";
        return false;
      }
      port = rest.substr(close + 2);
    }
  } else if (const size_t colon = rest.rfind(':'); colon != std::string::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty() || host.find('/') != std::string::npos) {
    error = "needs a host: mqtt://HOST[:PORT]";
    return false;
  }
  options.host = host;
  options.port = options.tls ? 8883 : 1883;
  if (!port.empty()) {
    char* end = nullptr;
    const long p = std::strtol(port.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "18x" leaves `end` at the 'x' and is
    // refused instead of being read as 18.
    if (*end != '\0' || p < 1 || p > 65535) {
      error = "has a port that is not from 1 to 65535: " + port;
      return false;
    }
    options.port = static_cast<uint16_t>(p);
  }
  return true;
}

std::string DefaultMqttClientId(const std::string& deviceLabel) {
  char host[256] = {};
  // The buffer is zeroed and its last byte is not offered, so the name ends in a null even when it
  // is cut short.
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::strcpy(host, "vcomms");
  std::string device = deviceLabel;
  if (const size_t slash = device.rfind('/'); slash != std::string::npos) {
    device = device.substr(slash + 1);
  }
  // Only the part after the last '/' of the label is used, and unusual characters become '_': host
  // "my boat" with "/dev/ttyUSB0" gives "my_boat-ttyUSB0".
  std::string id = std::string(host) + "-" + device;
  for (char& c : id) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  }
  return id;
}

MqttOutput::MqttOutput(asio::io_context& loop, const MqttOptions& options,
                       const serve::Status& status, std::string device,
                       std::function<Value()> statistics, double statisticsSeconds)
    : loop_(loop),
      options_(options),
      status_(status),
      device_(std::move(device)),
      statistics_(std::move(statistics)),
      statisticsSeconds_(statisticsSeconds),
      flushTimer_(loop),
      statisticsTimer_(loop) {}

// Clearing *alive_ first makes the callbacks' handlers still queued on the loop do nothing. The
// thread must end before the client is destroyed, since its callbacks use both. After Stop, or a
// Start that failed, no thread runs and there is only the client to free.
MqttOutput::~MqttOutput() {
  *alive_ = false;
  if (mosq_) {
    if (threadRunning_) {
      mosquitto_disconnect(mosq_);
      mosquitto_loop_stop(mosq_, true);
    }
    mosquitto_destroy(mosq_);
  }
}

// The order matters: callbacks, credentials, TLS and the will are all set before the connection is
// begun, and the thread starts last. A failure on the way leaves threadRunning_ false, so Takes()
// keeps answering that nothing is wanted, and the destructor frees the client.
bool MqttOutput::Start() {
  InitLibrary();
  auto fail = [&](const std::string& what, int rc) {
    std::cerr << "vcomms: MQTT " << options_.host << ":" << options_.port << ": " << what << " ("
              << (rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno))
                                       : std::string(mosquitto_strerror(rc)))
              << ")" << std::endl;
    return false;
  };
  // `this` comes back as `self` in each callback; `true` asks for a clean session, so the broker
  // keeps nothing for this id between connections.
  mosq_ = mosquitto_new(options_.clientId.c_str(), true, this);
  if (!mosq_) return fail("cannot create the client", MOSQ_ERR_NOMEM);
  mosquitto_connect_callback_set(mosq_, OnConnect);
  mosquitto_disconnect_callback_set(mosq_, OnDisconnect);
  mosquitto_publish_callback_set(mosq_, OnPublish);
  int rc = MOSQ_ERR_SUCCESS;
  if (!options_.user.empty()) {
    rc = mosquitto_username_pw_set(mosq_, options_.user.c_str(),
                                   options_.password.empty() ? nullptr : options_.password.c_str());
    if (rc != MOSQ_ERR_SUCCESS) return fail("cannot take the user name", rc);
  }
  if (options_.tls) {
    // Without a CA file the system's certificate directory is used. The client's certificate and
    // key are optional, and null leaves them out.
    rc = mosquitto_tls_set(mosq_, options_.caFile.empty() ? nullptr : options_.caFile.c_str(),
                           options_.caFile.empty() ? "/etc/ssl/certs" : nullptr,
                           options_.certFile.empty() ? nullptr : options_.certFile.c_str(),
                           options_.keyFile.empty() ? nullptr : options_.keyFile.c_str(), nullptr);
    if (rc != MOSQ_ERR_SUCCESS) return fail("cannot set up TLS", rc);
  }
  const std::string statusTopic = options_.prefix + "/status";
  // The will travels in the connect request, so it cannot be added later. 7 is the length of
  // "offline".
  rc = mosquitto_will_set(mosq_, statusTopic.c_str(), 7, "offline", options_.qos, true);
  if (rc != MOSQ_ERR_SUCCESS) return fail("cannot set the last will", rc);
  // Waits of 1, 2, 4 ... up to 30 s between attempts.
  mosquitto_reconnect_delay_set(mosq_, 1, 30, true);
  rc = mosquitto_connect_async(mosq_, options_.host.c_str(), options_.port,
                               options_.keepAliveSeconds);
  // A broker not there yet is retried by the client's thread; only a host
  // that cannot be looked up, or bad options, end here.
  if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO) return fail("cannot connect", rc);
  if (rc == MOSQ_ERR_ERRNO) {
    std::cerr << "vcomms: MQTT " << options_.host << ":" << options_.port << ": not reached yet ("
              << std::strerror(errno) << "), retrying" << std::endl;
  }
  rc = mosquitto_loop_start(mosq_);
  if (rc != MOSQ_ERR_SUCCESS) return fail("cannot start the client's thread", rc);
  threadRunning_ = true;
  // Nothing is connected to yet: these values wait in the table as dirty until Connected flushes
  // them. The status reads "offline" until LinkChanged reports the link up.
  Set(statusTopic, StatusText(), true);
  Set(options_.prefix + "/device", ToJson(Value{{"device", device_}}), true);
  ScheduleFlush();
  ScheduleStatistics();
  TakesChanged();
  return true;
}

// Blocks the loop's thread for up to 2 s. The wait can still end early because unsent_ is counted
// down by OnPublish on libmosquitto's thread, not by a handler on the loop. A second call returns
// at the threadRunning_ check.
void MqttOutput::Stop() {
  flushTimer_.cancel();
  statisticsTimer_.cancel();
  if (!threadRunning_) return;
  if (connected_) {
    // A clean leave sends no last will: "offline" is published first, and
    // its writing waited for a little.
    int mid = 0;
    if (mosquitto_publish(mosq_, &mid, (options_.prefix + "/status").c_str(), 7, "offline",
                          options_.qos, true) == MOSQ_ERR_SUCCESS) {
      ++unsent_;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (unsent_ > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  // The thread ends by itself only after a disconnect, and loop_stop without force waits for that,
  // so the two calls cannot be swapped.
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, false);
  threadRunning_ = false;
}

Kinds MqttOutput::Takes() const {
  if (!threadRunning_) return kNoKind;
  return static_cast<Kinds>(kSentences | kN2k | (options_.raw ? kBst : kNoKind));
}

// Stores the value and marks it dirty, even when it equals the last one; sending is left to Flush.
// The limit holds for new topics only: with the table full, known topics still update and a new
// one is counted as dropped. A value replaced between two flushes while connected is not counted.
void MqttOutput::Set(const std::string& topic, std::string payload, bool retain) {
  auto it = topics_.find(topic);
  if (it == topics_.end()) {
    if (topics_.size() >= options_.maxTopics) {
      ++dropped_;
      return;
    }
    it = topics_.emplace(topic, Topic{}).first;
  } else if (it->second.dirty && !connected_) {
    // Superseded while the broker is away: that value is never published.
    ++dropped_;
  }
  it->second.payload = std::move(payload);
  it->second.retain = retain;
  it->second.dirty = true;
}

void MqttOutput::Deliver(std::span<const Record> batch) {
  const std::string& p = options_.prefix;
  for (const Record& r : batch) {
    const Received& rec = r.received();
    if (const auto* m = std::get_if<N2kMessage>(&rec.record)) {
      // PGN 129025 from source 3 gives "129025/3", so each source has its own latest value and two
      // devices sending the same PGN do not overwrite each other.
      const std::string suffix = std::to_string(m->pgn) + "/" + std::to_string(m->source);
      std::string payload = ToJson(Value{{"time", IsoUtc(rec.unixMicros)}});
      // The length is capped at the size of the array, so a record that claims more is not read
      // past its end.
      AppendFields(payload, m->pgn, m->data, std::min<size_t>(m->length, sizeof m->data));
      Set(TopicName(p, "/n2k/", suffix), std::move(payload), false);
      if (options_.raw) Set(TopicName(p, "/raw/n2k/", suffix), ToJson(r.Json()), false);
    } else if (const auto* s = std::get_if<N183Sentence>(&rec.record)) {
      const std::string text(s->text, std::min<size_t>(s->length, sizeof s->text));
      // The address starts at the second character, so a shorter text has none.
      if (text.size() < 2) continue;
      const size_t end = text.find_first_of(",*\r\n", 1);
      // In "$GPRMC,1234" the comma is at 6, so 5 characters from position 1 give "GPRMC". With no
      // delimiter the whole rest is the address.
      const std::string address = text.substr(1, end == std::string::npos ? end : end - 1);
      Set(TopicName(p, "/nmea0183/", TopicLevel(address)), text, false);
    } else if (options_.raw) {
      const auto& b = std::get<BstMessage>(rec.record);
      // By elimination this is a BST record, the one kind left; std::get would throw for another.
      // The topic takes the low byte of the id in decimal: 0xA2 gives "162".
      Set(TopicName(p, "/raw/bst/", std::to_string(b.id & 0xFF)), ToJson(r.Json()), false);
    }
  }
}

// Flushes at once, so that a change of the link does not wait for the next interval. While
// disconnected Flush does nothing and the values stay dirty.
void MqttOutput::LinkChanged(const LinkEvent& event) {
  linkUp_ = event.up;
  Set(options_.prefix + "/status", StatusText(), true);
  Set(options_.prefix + "/device",
      ToJson(Value{{"device", event.device}, {"event", event.event}, {"up", event.up}}), true);
  Flush();
}

std::string MqttOutput::StatusText() const { return linkUp_ ? "online" : "offline"; }

void MqttOutput::Publish(const std::string& topic, const Topic& t) {
  // Counted before the call because OnPublish may run on the other thread before mosquitto_publish
  // returns. Counted after, it could find 0, skip its decrement and leave the count one too high.
  ++unsent_;
  const int rc =
      mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(t.payload.size()),
                        t.payload.data(), options_.qos, t.retain);
  if (rc != MOSQ_ERR_SUCCESS) {
    --unsent_;
    ++dropped_;
    return;
  }
  ++published_;
}

// Sends dirty topics in the map's order until unsent_ reaches maxUnsent; those not reached stay
// dirty for a later flush. Each topic sends at most one message per flush, however often it was
// set.
void MqttOutput::Flush() {
  if (!connected_) return;
  for (auto& [topic, t] : topics_) {
    if (!t.dirty) continue;
    // libmosquitto's own queue is not bounded: what it has not written yet
    // holds the rest back here, where only the latest value is kept.
    if (unsent_ >= static_cast<int64_t>(options_.maxUnsent)) break;
    t.dirty = false;
    Publish(topic, t);
  }
}

void MqttOutput::ScheduleFlush() {
  flushTimer_.expires_after(Seconds(options_.intervalSeconds));
  flushTimer_.async_wait([this](const asio::error_code& ec) {
    // A cancelled wait comes with an error and returns before touching the object, which also ends
    // the chain of reschedules.
    if (ec) return;
    Flush();
    ScheduleFlush();
  });
}

void MqttOutput::ScheduleStatistics() {
  statisticsTimer_.expires_after(Seconds(statisticsSeconds_));
  statisticsTimer_.async_wait([this](const asio::error_code& ec) {
    if (ec) return;
    Set(options_.prefix + "/statistics", ToJson(statistics_()), false);
    ScheduleStatistics();
  });
}

// Runs on the loop, posted by OnConnect, so it may use the table and the status line freely. A
// refusal only reports: libmosquitto's thread goes on trying.
void MqttOutput::Connected(int rc) {
  if (rc != 0) {
    connected_ = false;
    status_.Line(Value{{"kind", "mqtt"},
                       {"event", "mqtt-refused"},
                       {"broker", options_.host + ":" + std::to_string(options_.port)},
                       {"reason", mosquitto_connack_string(rc)}},
                 "MQTT broker " + options_.host + ":" + std::to_string(options_.port) +
                     " refused the connection (" + mosquitto_connack_string(rc) + "), retrying");
    return;
  }
  connected_ = true;
  status_.Line(Value{{"kind", "mqtt"},
                     {"event", "mqtt-connected"},
                     {"broker", options_.host + ":" + std::to_string(options_.port)},
                     {"prefix", options_.prefix}},
               "MQTT broker " + options_.host + ":" + std::to_string(options_.port) +
                   " connected, publishing under " + options_.prefix);
  // A broker that was away, or restarted without its store, gets every
  // topic again: the retained ones above all.
  for (auto& [topic, t] : topics_) t.dirty = true;
  // Sends up to maxUnsent messages now; with a larger table the rest follow at the timer's
  // flushes.
  Flush();
}

// Called on libmosquitto's thread, for refusals as well, so connects_ counts every answer from a
// broker and not only the accepted ones.
void MqttOutput::OnConnect(struct mosquitto*, void* self, int rc) {
  auto* o = static_cast<MqttOutput*>(self);
  ++o->connects_;
  // Nothing of ours is in flight on a new connection: what was queued for
  // the last one is gone, whether or not it was counted out.
  o->unsent_ = 0;
  // The handler holds its own share of alive_, so the flag can still be read after the object is
  // gone.
  asio::post(o->loop_, [o, rc, alive = o->alive_] {
    if (*alive) o->Connected(rc);
  });
}

void MqttOutput::OnDisconnect(struct mosquitto*, void* self, int rc) {
  auto* o = static_cast<MqttOutput*>(self);
  // What was queued and not written is gone with the connection.
  o->unsent_ = 0;
  asio::post(o->loop_, [o, rc, alive = o->alive_] {
    // Without a connection that was up there is no loss to report, so a disconnect after a refusal
    // adds no second line. An rc of 0 is a disconnect this side asked for.
    if (!*alive || !o->connected_) return;
    o->connected_ = false;
    if (rc == 0) return;
    o->status_.Line(Value{{"kind", "mqtt"},
                          {"event", "mqtt-lost"},
                          {"broker", o->options_.host + ":" + std::to_string(o->options_.port)}},
                    "MQTT broker " + o->options_.host + ":" + std::to_string(o->options_.port) +
                        " lost, reconnecting");
  });
}

void MqttOutput::OnPublish(struct mosquitto*, void* self, int) {
  auto* o = static_cast<MqttOutput*>(self);
  // The count may have been reset by a connect or disconnect in the meantime, and this check keeps
  // a late callback from taking it below zero.
  if (o->unsent_ > 0) --o->unsent_;
}

// mqttPublished counts what libmosquitto accepted, which is not proof that the broker has it.
void MqttOutput::AddStatistics(Value& server) const {
  server["mqttConnected"] = connected_;
  server["mqttPublished"] = published_;
  server["mqttDropped"] = dropped_;
  server["mqttTopics"] = topics_.size();
  server["mqttConnects"] = connects_.load();
}

}  // namespace vcomms::serve
