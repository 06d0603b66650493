// MQTT: the boat's data published to a broker, for fleets and home
// automation. Under a topic prefix it publishes the decoded values of each
// NMEA 2000 PGN and source (PREFIX/n2k/PGN/SOURCE), each NMEA 0183 sentence
// by address (PREFIX/nmea0183/GPRMC), the link's status (PREFIX/status,
// retained, "online" or "offline", with "offline" as the last will), the
// device (PREFIX/device, retained), the statistics (PREFIX/statistics), and
// with `raw` the records as JSON lines (PREFIX/raw/...).
//
// libmosquitto runs on a thread of its own and does the reconnecting, with a
// back-off. The loop never waits for it: records only update the latest
// value of their topic (a bounded table), and every interval the topics that
// changed are handed to libmosquitto, as long as fewer than a bounded number
// of its messages are still unsent. While the broker is away the latest
// value of each topic is kept and what is superseded is counted as dropped;
// on its return every topic is published again.
#pragma once

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "serve/output.h"
#include "serve/status.h"

struct mosquitto;

namespace vcomms::serve {

struct MqttOptions {
  std::string host;
  uint16_t port = 1883;
  bool tls = false;  // mqtts://
  std::string caFile, certFile, keyFile;
  std::string clientId;
  std::string user, password;
  std::string prefix;  // PREFIX, without a trailing '/'
  int qos = 0;
  double intervalSeconds = 1;
  bool raw = false;
  size_t maxTopics = 4096;  // the latest values kept, one per topic
  size_t maxUnsent = 1024;  // libmosquitto's messages not yet written
  int keepAliveSeconds = 30;
};

// Parses "mqtt://HOST[:PORT]" or "mqtts://HOST[:PORT]" (IPv6 in brackets)
// into `options`; false with the reason in `error`.
bool ParseMqttUrl(const std::string& url, MqttOptions& options, std::string& error);

// A client id from this host's name and the device's label, usable in a
// topic: "boathost-ttyUSB0".
std::string DefaultMqttClientId(const std::string& deviceLabel);

class MqttOutput : public Output {
 public:
  // `statistics` gives the server's statistics, published every
  // `statisticsSeconds`.
  MqttOutput(asio::io_context& loop, const MqttOptions& options, const serve::Status& status,
             std::string device, std::function<Value()> statistics, double statisticsSeconds);
  ~MqttOutput() override;
  MqttOutput(const MqttOutput&) = delete;
  MqttOutput& operator=(const MqttOutput&) = delete;

  // Starts connecting (in the background); false, with the reason on
  // standard error, when the client cannot even be set up.
  bool Start();
  // Publishes "offline" and leaves the broker, waiting a little for it.
  void Stop();

  Kinds Takes() const override;
  void Deliver(std::span<const Record> batch) override;
  void LinkChanged(const LinkEvent& event) override;
  // "mqttConnected", "mqttPublished", "mqttDropped", "mqttTopics",
  // "mqttConnects".
  void AddStatistics(Value& server) const override;

 private:
  struct Topic {
    std::string payload;
    bool retain = false;
    bool dirty = false;
  };
  void Set(const std::string& topic, std::string payload, bool retain);
  void Flush();
  void ScheduleFlush();
  void ScheduleStatistics();
  void Connected(int rc);  // on the loop
  void Publish(const std::string& topic, const Topic& t);
  std::string StatusText() const;

  static void OnConnect(struct mosquitto*, void* self, int rc);
  static void OnDisconnect(struct mosquitto*, void* self, int rc);
  static void OnPublish(struct mosquitto*, void* self, int mid);

  asio::io_context& loop_;
  MqttOptions options_;
  const serve::Status& status_;
  std::string device_;
  std::function<Value()> statistics_;
  double statisticsSeconds_;
  asio::steady_timer flushTimer_, statisticsTimer_;
  struct mosquitto* mosq_ = nullptr;
  bool threadRunning_ = false;
  std::map<std::string, Topic> topics_;
  bool linkUp_ = false;
  bool connected_ = false;  // as the loop last heard
  std::atomic<int64_t> unsent_{0};
  std::atomic<uint64_t> connects_{0};
  uint64_t published_ = 0, dropped_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vcomms::serve
