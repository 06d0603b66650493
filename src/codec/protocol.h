// Numbers of the gateway's wire protocol that more than one part of the
// project needs: the BST ids, and the NMEA 2000 wrapper in which the maker's
// devices carry BST messages. Each is defined here and nowhere else.
#pragma once

#include <cstdint>

namespace corvane {

// BST ids of NMEA 2000 messages.
constexpr uint8_t BST_N2K_ADDRESSED = 0x92;  // priority, PGN, dst, src, n, data
constexpr uint8_t BST_N2K_RECEIVED = 0x93;   // as 0x92 with the gateway's timestamp
constexpr uint8_t BST_N2K_SEND = 0x94;       // priority, PGN, dst, n, data

// BST ids of the device protocol.
constexpr uint8_t BST_DEVICE_FIRST = 0xA0;  // device-protocol messages 0xA0..0xA4
constexpr uint8_t BST_DEVICE_LAST = 0xA4;
constexpr uint8_t BST_REPLY = 0xA0;         // the gateway's replies and reports
constexpr uint8_t BST_COMMAND = 0xA1;       // commands to the gateway
constexpr uint8_t BST_DEBUG_REPORT = 0xA2;  // the gateway's debug reports
constexpr uint8_t BST_REPLY_A3 = 0xA3;      // replies no data type uses
constexpr uint8_t BST_COMMAND_A4 = 0xA4;    // commands no data type uses
constexpr uint8_t BST_REBOOT = 0x11;        // the reboot command (no code byte)

// The proprietary addressed PGN in which the maker's devices wrap BST
// messages, and the two data bytes that open such a wrapper: manufacturer
// code 677, bits 11-12 set, industry group 4, little-endian.
constexpr uint32_t PGN_PROPRIETARY_ADDRESSED = 126720;
constexpr uint8_t MAKER_N2K_HEADER[2] = {0xA5, 0x9A};

// Priority of device commands sent wrapped in an NMEA 2000 message.
constexpr uint8_t COMMAND_N2K_PRIORITY = 7;

// Most data bytes of one NMEA 2000 message.
constexpr uint32_t N2K_MAX_DATA = 224;

}  // namespace corvane
