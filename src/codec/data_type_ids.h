// The data type ids: one kind of device command and its reply, or one kind of
// report the gateway sends unasked. An id is the reply's BST id * 256 plus
// the command code; the reboot is the one exception. Their values are the
// public header's VCOMMS_DT_* (which callers, the tool and the Python package
// use); the library's data type table and the simulator name them here.
#pragma once

#include <cstdint>

#include "corvane/vcomms.h"

namespace corvane {

// Commands and their replies.
constexpr uint32_t DT_REBOOT = VCOMMS_DT_REBOOT;
constexpr uint32_t DT_REINIT_MAIN_APP = VCOMMS_DT_REINIT_MAIN_APP;
constexpr uint32_t DT_COMMIT_TO_EEPROM = VCOMMS_DT_COMMIT_TO_EEPROM;
constexpr uint32_t DT_COMMIT_TO_FLASH = VCOMMS_DT_COMMIT_TO_FLASH;
constexpr uint32_t DT_HARDWARE_INFO = VCOMMS_DT_HARDWARE_INFO;
constexpr uint32_t DT_OPERATING_MODE = VCOMMS_DT_OPERATING_MODE;
constexpr uint32_t DT_PORT_BAUD_CODES = VCOMMS_DT_PORT_BAUD_CODES;
constexpr uint32_t DT_PORT_P_CODES = VCOMMS_DT_PORT_P_CODES;
constexpr uint32_t DT_PORT_DUP_DELETE = VCOMMS_DT_PORT_DUP_DELETE;
constexpr uint32_t DT_TOTAL_TIME = VCOMMS_DT_TOTAL_TIME;
constexpr uint32_t DT_HARDWARE_BAUD_CODES = VCOMMS_DT_HARDWARE_BAUD_CODES;
constexpr uint32_t DT_PRODUCT_INFO_N2K = VCOMMS_DT_PRODUCT_INFO_N2K;
constexpr uint32_t DT_CAN_CONFIG = VCOMMS_DT_CAN_CONFIG;
constexpr uint32_t DT_CAN_INFO_FIELD1 = VCOMMS_DT_CAN_INFO_FIELD1;
constexpr uint32_t DT_CAN_INFO_FIELD2 = VCOMMS_DT_CAN_INFO_FIELD2;
constexpr uint32_t DT_CAN_INFO_FIELD3 = VCOMMS_DT_CAN_INFO_FIELD3;
constexpr uint32_t DT_ENABLE_RX_PGN = VCOMMS_DT_ENABLE_RX_PGN;
constexpr uint32_t DT_ENABLE_TX_PGN = VCOMMS_DT_ENABLE_TX_PGN;
constexpr uint32_t DT_RX_PGN_ENABLE_LIST = VCOMMS_DT_RX_PGN_ENABLE_LIST;
constexpr uint32_t DT_TX_PGN_ENABLE_LIST = VCOMMS_DT_TX_PGN_ENABLE_LIST;
constexpr uint32_t DT_DELETE_PGN_ENABLE_LIST = VCOMMS_DT_DELETE_PGN_ENABLE_LIST;
constexpr uint32_t DT_ACTIVATE_PGN_ENABLE_LISTS = VCOMMS_DT_ACTIVATE_PGN_ENABLE_LISTS;
constexpr uint32_t DT_DEFAULT_PGN_ENABLE_LIST = VCOMMS_DT_DEFAULT_PGN_ENABLE_LIST;
constexpr uint32_t DT_PARAMS_PGN_ENABLE_LISTS = VCOMMS_DT_PARAMS_PGN_ENABLE_LISTS;

// Reports the gateway sends of its own accord.
constexpr uint32_t DT_STARTUP_STATUS = VCOMMS_DT_STARTUP_STATUS;
constexpr uint32_t DT_ERROR_REPORT = VCOMMS_DT_ERROR_REPORT;
constexpr uint32_t DT_SYSTEM_STATUS = VCOMMS_DT_SYSTEM_STATUS;
constexpr uint32_t DT_NEGATIVE_ACKNOWLEDGE = VCOMMS_DT_NEGATIVE_ACKNOWLEDGE;
constexpr uint32_t DT_DEBUG_TEXT = VCOMMS_DT_DEBUG_TEXT;
constexpr uint32_t DT_DEBUG_VALUE_U32 = VCOMMS_DT_DEBUG_VALUE_U32;
constexpr uint32_t DT_DEBUG_VALUE_S32 = VCOMMS_DT_DEBUG_VALUE_S32;
constexpr uint32_t DT_DEBUG_PROFILE_CTRL = VCOMMS_DT_DEBUG_PROFILE_CTRL;

// The id of the table's terminating row, and "any data type" where a filter
// or a fault takes one.
constexpr uint32_t DT_NONE = 0xFFFF;

// The id of the reply to a command sent as `bstId` with code byte `code`.
constexpr uint32_t DataTypeIdOf(uint8_t replyBstId, uint8_t code) {
  return static_cast<uint32_t>(replyBstId) << 8 | code;
}

}  // namespace corvane
