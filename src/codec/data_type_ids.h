// The data type ids: one kind of device command and its reply, or one kind of
// report the gateway sends unasked. An id is the reply's BST id * 256 plus
// the command code; the reboot is the one exception. The library's data type
// table, the simulator and the command-line tool all name them from here.
#pragma once

#include <cstdint>

namespace corvane {

// Commands and their replies.
constexpr uint32_t DT_REBOOT = 0x0011;
constexpr uint32_t DT_REINIT_MAIN_APP = 0xA000;
constexpr uint32_t DT_COMMIT_TO_EEPROM = 0xA001;
constexpr uint32_t DT_COMMIT_TO_FLASH = 0xA002;
constexpr uint32_t DT_HARDWARE_INFO = 0xA010;
constexpr uint32_t DT_OPERATING_MODE = 0xA011;
constexpr uint32_t DT_PORT_BAUD_CODES = 0xA012;
constexpr uint32_t DT_PORT_P_CODES = 0xA013;
constexpr uint32_t DT_PORT_DUP_DELETE = 0xA014;
constexpr uint32_t DT_TOTAL_TIME = 0xA015;
constexpr uint32_t DT_HARDWARE_BAUD_CODES = 0xA016;
constexpr uint32_t DT_PRODUCT_INFO_N2K = 0xA041;
constexpr uint32_t DT_CAN_CONFIG = 0xA042;
constexpr uint32_t DT_CAN_INFO_FIELD1 = 0xA043;
constexpr uint32_t DT_CAN_INFO_FIELD2 = 0xA044;
constexpr uint32_t DT_CAN_INFO_FIELD3 = 0xA045;
constexpr uint32_t DT_ENABLE_RX_PGN = 0xA046;
constexpr uint32_t DT_ENABLE_TX_PGN = 0xA047;
constexpr uint32_t DT_RX_PGN_ENABLE_LIST = 0xA048;
constexpr uint32_t DT_TX_PGN_ENABLE_LIST = 0xA049;
constexpr uint32_t DT_DELETE_PGN_ENABLE_LIST = 0xA04A;
constexpr uint32_t DT_ACTIVATE_PGN_ENABLE_LISTS = 0xA04B;
constexpr uint32_t DT_DEFAULT_PGN_ENABLE_LIST = 0xA04C;
constexpr uint32_t DT_PARAMS_PGN_ENABLE_LISTS = 0xA04D;

// Reports the gateway sends of its own accord.
constexpr uint32_t DT_STARTUP_STATUS = 0xA0F0;
constexpr uint32_t DT_ERROR_REPORT = 0xA0F1;
constexpr uint32_t DT_SYSTEM_STATUS = 0xA0F2;
constexpr uint32_t DT_NEGATIVE_ACKNOWLEDGE = 0xA0F4;
constexpr uint32_t DT_DEBUG_TEXT = 0xA200;
constexpr uint32_t DT_DEBUG_VALUE_U32 = 0xA201;
constexpr uint32_t DT_DEBUG_VALUE_S32 = 0xA202;
constexpr uint32_t DT_DEBUG_PROFILE_CTRL = 0xA220;

// The id of the table's terminating row, and "any data type" where a filter
// or a fault takes one.
constexpr uint32_t DT_NONE = 0xFFFF;

// The id of the reply to a command sent as `bstId` with code byte `code`.
constexpr uint32_t DataTypeIdOf(uint8_t replyBstId, uint8_t code) {
  return static_cast<uint32_t>(replyBstId) << 8 | code;
}

}  // namespace corvane
