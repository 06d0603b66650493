// What the simulated gateway knows about itself: the contents of every reply
// it gives, and how its commands change them. Plain values, so that tests can
// read and set any of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::sim {

// A day serial as the gateway counts days: 1 is 1 January 1900, and every
// year divisible by four (1900 included) is a leap year.
uint16_t DaySerial(int year, int month, int day);
// A time of day in the gateway's raw form, 65536 steps per day: the smallest
// raw value that converts back to at least the given seconds (a step is about
// 1.32 s, so not every second of the day has a value of its own).
uint16_t RawTimeOfDay(int hours, int minutes, int seconds);

// Hardware information (0xA010).
struct HardwareInfo {
  uint16_t modelId = 14;         // a code of the model table
  uint16_t manufactureDate = 0;  // day serial
  uint16_t manufactureTime = 0;  // raw time of day
  uint16_t firmwareVersion = 0x0214;
  uint16_t firmwareDate = 0;  // day serial
  uint16_t firmwareTime = 0;  // raw time of day
  uint16_t hardwareRevision = 3;
  // Seconds since power-up at the moment the gateway clock read 0; the reply
  // adds the gateway clock's seconds.
  uint32_t upSecondsAtClockZero = 0;
  uint16_t canBaudCode = 5;   // 250 kbit/s, NMEA 2000
  uint16_t uartBaudCode = 7;  // 115200
};

// A list of UART baud codes (0xA016, 0xA012), one pair per port.
struct BaudCodes {
  std::vector<uint8_t> configured;  // set by the Set... command
  std::vector<uint8_t> highest;     // the fastest code each port supports
};

// NMEA 2000 product information (0xA041); the texts are sent padded to 32
// bytes with 0xFF.
struct ProductInfo {
  uint16_t n2kVersion = 2100;
  uint16_t productCode = 1402;
  uint8_t certificationLevel = 1;
  uint8_t loadEquivalency = 2;
  std::string modelId = "CV-GW20 NMEA 2000 Gateway";
  std::string softwareVersion = "2.14.0 (2023-03-09)";
  std::string modelVersion = "Rev C";
  std::string serialCode = "00271828";
};

// CAN configuration (0xA042).
struct CanConfig {
  uint8_t sourceAddress = 35;         // the gateway's own NMEA 2000 address
  std::array<uint8_t, 8> name{};      // its 64-bit NMEA 2000 NAME
  std::array<uint8_t, 3> settings{};  // the three bytes of the Set command
};

// One variable-length text of the CAN information (0xA043 to 0xA045).
struct CanInfoText {
  uint8_t control = 0x01;  // 8-bit characters
  std::string text;
};

// One row of a PGN enable list (0xA046 to 0xA049).
struct PgnEnable {
  uint32_t pgn = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;  // transmit list only
  uint8_t value3 = 0;   // transmit list only
};

struct SystemStatus {
  std::vector<std::array<uint8_t, 6>> entries1;
  std::vector<std::array<uint8_t, 4>> entries2;
};

// The three header values of every reply (payload bytes 2-11).
struct ReplyHeaderValues {
  uint16_t status = 0;
  // Payload bytes 4-7; unset, they carry the gateway clock in milliseconds.
  std::optional<uint32_t> word4;
  uint32_t word8 = 0x00271828;
};

struct DeviceState {
  HardwareInfo hardware;
  uint16_t operatingMode = 1;
  BaudCodes hardwareBaud;
  BaudCodes portBaud;
  std::vector<uint8_t> portPCodes;     // reply data as sent: count, codes
  std::vector<uint8_t> portDupDelete;  // likewise
  uint32_t totalTime = 0;
  ProductInfo product;
  CanConfig can;
  std::array<CanInfoText, 3> canInfo;
  std::vector<PgnEnable> rxList, txList;
  std::vector<PgnEnable> rxDefault, txDefault;  // what Default... restores
  size_t listCapacity = 54;                     // rows per list
  bool listsActivated = true;                   // cleared by list changes, set by Activate
  uint16_t listParam5 = 0, listParam6 = 0;
  uint16_t startupStatus = 0;
  uint8_t startupStatusByte = 0;
  SystemStatus systemStatus;
  ReplyHeaderValues header;

  // Realistic contents for a gateway fresh from the factory.
  static DeviceState Factory();
};

// Whether the transmit list lets the gateway put a PGN from the PC on the
// network, and whether the receive list lets it pass a PGN from the network
// to the PC. A list takes effect as soon as it changes.
bool InTransmitList(const DeviceState& state, uint32_t pgn);
bool InReceiveList(const DeviceState& state, uint32_t pgn);

// Applies the payload of one 0xA1 command (code byte first) to the state.
// Queries and codes that are not commands change nothing; parameters that are
// missing leave their values alone.
void ApplyCommand(DeviceState& state, const uint8_t* payload, size_t length);

// The reply payloads (code, part number, header, data) of a data type, one per
// part (as many as the data type table gives), from the state. `clockMs` is the gateway clock.
// `request` is the command's payload (for the PGN queries, which answer about one PGN); it may be
// empty. Empty when the data type has no reply of the gateway.
std::vector<std::vector<uint8_t>> BuildReplyPayloads(const DeviceState& state, uint16_t dataTypeId,
                                                     uint32_t clockMs,
                                                     const std::vector<uint8_t>& request = {});

// A negative acknowledgement (0xA0F4) of a command code the gateway does not
// know.
std::vector<uint8_t> BuildNegativeAcknowledge(const DeviceState& state, uint8_t rejectedCode,
                                              uint32_t clockMs);

}  // namespace corvane::sim
