/*
 * CorvaneComms: talk to a marine network gateway over a serial port.
 *
 * The interface is a flat set of C functions. A caller creates an instance,
 * receives an integer handle, maps and opens a port on it and passes the
 * handle to every other function. Records cross the interface by pointer to
 * caller-owned memory and are copied in or out. Failures are reported only
 * through result codes; nothing is thrown across this interface.
 *
 * All multi-byte numbers in records are little-endian; the record layouts
 * below are binding and checked at compile time.
 */
#ifndef CORVANE_VCOMMS_H
#define CORVANE_VCOMMS_H

#include <stddef.h>
#include <stdint.h>

/* Calling convention: __stdcall on 32-bit Windows, the platform default
 * elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define VCOMMS_CALL __stdcall
#else
#define VCOMMS_CALL
#endif

/* Export macro. */
#if defined(_WIN32)
#if defined(VCOMMS_BUILDING_LIBRARY)
#define VCOMMS_API __declspec(dllexport)
#else
#define VCOMMS_API __declspec(dllimport)
#endif
#else
#define VCOMMS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define VCOMMS_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define VCOMMS_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ------------------------------------------------------------------------ */
/* Result codes                                                             */
/* ------------------------------------------------------------------------ */

typedef int32_t ResultCode;

#define RC_OK 0
#define RC_NULL_ARGUMENT (-1998)
#define RC_BUFFER_TOO_SMALL (-1398)
#define RC_BAD_HANDLE (-1197)
#define RC_TOO_MANY_INSTANCES (-1196)
#define RC_THREAD_START_FAILED (-1195)
#define RC_WRITE_FAILED (-1192)
#define RC_CLOSE_FAILED (-1191)
#define RC_GET_COMM_STATE_FAILED (-1180)
#define RC_SET_COMM_STATE_FAILED (-1179)
#define RC_SET_TIMEOUTS_FAILED (-1178)
#define RC_BAD_PORT_NUMBER (-1177)
#define RC_PORT_OPEN_FAILED (-1175)
#define RC_QUEUE_OVERFLOW (-1170)
#define RC_QUEUE_EMPTY (-1169)
#define RC_BAD_CHECKSUM (-1168)
#define RC_COMMAND_TOO_LONG (-1160)
#define RC_BAD_PARAMETER (-1159)
#define RC_NO_RESPONSE (-1157)
#define RC_COMMAND_NOT_STARTED (-1155)
#define RC_BAD_N2K_ADDRESS (-1154)
#define RC_BAD_STREAM (-1153)
#define RC_LOG_WRITE_FAILED (-1150)
#define RC_LOG_NO_NAME (-1149)
#define RC_LOG_NAME_TOO_LONG (-1148)
#define RC_LOG_OPEN_FAILED (-1147)
#define RC_RESPONSE_LENGTH_MISMATCH (-1140)
#define RC_DATA_TYPE_NOT_FOUND (-1139)
#define RC_N2K_CONVERSION_FAILED (-1097)
#define RC_FIELD_LENGTH_INVALID (-1095)

/* ------------------------------------------------------------------------ */
/* Named values                                                             */
/* ------------------------------------------------------------------------ */

/* Result of feeding one byte to a deserialiser. */
typedef enum DeserialiseResult {
  DESER_OUTSIDE_MESSAGE = 0,
  DESER_ESCAPED_OUTSIDE = 1,
  DESER_ESCAPE_PENDING = 2,
  DESER_MESSAGE_START = 3,
  DESER_BYTE_STORED = 4,
  DESER_MESSAGE_COMPLETE = 5,
  DESER_BAD_CHECKSUM = 6,
  DESER_BAD_CHARACTER = 7,
  DESER_OVERFLOW = 12
} DeserialiseResult;

/* Where a received BST message came from. */
typedef enum MessageOrigin {
  ORIGIN_BST_FRAME = 0,
  ORIGIN_ARMOURED_SENTENCE = 1,
  ORIGIN_N2K_PROPRIETARY = 2
} MessageOrigin;

/* Status passed to a decode callback. */
typedef enum DecodeStatus { DECODE_COMPLETE = 0, DECODE_TIMEOUT = 1 } DecodeStatus;

/* Availability of an enumerated serial port. */
#define PORT_AVAILABLE 0
#define PORT_ERROR 1
#define PORT_IN_USE 2

/* Routes of device commands (VCommsCommand_SetStream). */
#define STREAM_BST 0
#define STREAM_ARMOURED_N183 1
#define STREAM_N2K 2

/* Leaves the optional value out of VCommsCommand_SetRxPGNEx. */
#define OMIT_VALUE 0xFFFFFFFEu

/* ------------------------------------------------------------------------ */
/* Callbacks                                                                */
/* ------------------------------------------------------------------------ */

/* Context and user values are opaque to the library. They are 32 bits wide on
 * a 32-bit build and pointer-sized on a 64-bit build, so a caller can always
 * pass a pointer. */
typedef uintptr_t VCommsContext;

/* Called on a thread of the library's own while a receive queue holds
 * records. */
typedef void(VCOMMS_CALL *RxCallback)(VCommsContext context);

/* Called on the instance's tracker thread when a reply is complete or a
 * command timed out. */
typedef void(VCOMMS_CALL *DecodeCallback)(VCommsContext user, uint32_t dataTypeId,
                                          int32_t status);

/* ------------------------------------------------------------------------ */
/* Message records                                                          */
/* ------------------------------------------------------------------------ */

/* One BST message (248 bytes). */
typedef struct BstMessage {
  uint32_t timestamp; /* receive: tick count in ms when it was dispatched */
  uint32_t id;        /* BST id; low 8 bits significant */
  uint32_t length;    /* number of data bytes, at most 236 */
  uint8_t data[236];
} BstMessage;

/* One NMEA 2000 message (240 bytes). */
typedef struct N2kMessage {
  uint32_t timestamp; /* the gateway's timestamp (0x93), else 0 */
  uint32_t pgn;       /* 18-bit parameter group number */
  uint8_t priority;   /* 0..7 */
  uint8_t source;     /* 255 when the carrier has none */
  uint8_t destination;
  uint8_t reserved;
  uint32_t length; /* number of data bytes, at most 224 */
  uint8_t data[224];
} N2kMessage;

/* One NMEA 0183 sentence (308 bytes). Received: from '$' or '!' up to but not
 * including CR LF, checksum field included. To send: start character and
 * body only; the library adds '*', the checksum and CR LF. */
typedef struct N183Sentence {
  uint32_t timestamp;
  uint32_t length; /* at most 300 */
  char text[300];  /* not terminated */
} N183Sentence;

/* Output of VCommsEnumerateSerialPorts (2052 bytes). */
typedef struct SerialPortList {
  int32_t count;
  int32_t port[256];
  int32_t status[256];
} SerialPortList;

/* The first 32 bytes of every decoded record. */
typedef struct ReplyHeader {
  uint32_t elapsedMs;
  uint32_t decodeTime;
  uint32_t replyWord8;
  uint32_t replyWord4;
  uint32_t replyByte2;
  uint32_t dataTypeId;
  uint32_t origin;
  uint32_t source;
} ReplyHeader;

/* @@decoder-records@@ The decoder records follow here. */

/* ------------------------------------------------------------------------ */
/* Instances and ports                                                      */
/* ------------------------------------------------------------------------ */

VCOMMS_API ResultCode VCOMMS_CALL VCommsCreate(int32_t *handleOut);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDestroy(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDestroyAll(void);

/* Opens COM port `portNumber` (1..250) at `baudRate`, 8N1, raw.
 *
 * Port numbers name devices. A number mapped with VCommsSetPortDevice opens
 * the mapped device. Without a mapping, on POSIX systems:
 *   COM1..COM32   -> /dev/ttyS0..ttyS31
 *   COM33..COM64  -> /dev/ttyUSB0..ttyUSB31
 *   COM65..COM96  -> /dev/ttyACM0..ttyACM31
 * and numbers above 96 name no device (RC_PORT_OPEN_FAILED). The device is
 * held exclusively while open. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsOpen(int32_t handle, int32_t portNumber,
                                             uint32_t baudRate);
VCOMMS_API ResultCode VCOMMS_CALL VCommsClose(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsGetPortNumber(int32_t handle, int32_t *portNumberOut);
VCOMMS_API ResultCode VCOMMS_CALL VCommsGetPortBaudrate(int32_t handle, uint32_t *baudRateOut);

/* Maps COM port `portNumber` (1..250) to `devicePath` for the whole process
 * (the text is copied, at most 255 characters). A null or empty path removes
 * the mapping. Safe from any thread. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsSetPortDevice(int32_t portNumber, const char *devicePath);

/* @@exports-loading@@ */

/* @@exports-streams@@ */

/* @@exports-commands@@ */

/* @@exports-decoders@@ */

/* Data type names. Returns the name of data type `dataTypeId` ("ddHardwareInfo"
 * for 0xA010), or "Datatype Not Found". `style` is not used. The text is
 * static: do not free or change it. */
VCOMMS_API const char *VCOMMS_CALL VCommsDecode_GetDataTypeName(uint32_t dataTypeId,
                                                               uint32_t style);

/* @@exports-names@@ */

/* @@exports-log@@ */

/* @@exports-ports@@ */

#ifdef __cplusplus
}
#endif

/* ------------------------------------------------------------------------ */
/* Layout checks                                                            */
/* ------------------------------------------------------------------------ */

VCOMMS_STATIC_ASSERT(sizeof(BstMessage) == 248, "BstMessage is 248 bytes");
VCOMMS_STATIC_ASSERT(offsetof(BstMessage, id) == 4, "BstMessage.id");
VCOMMS_STATIC_ASSERT(offsetof(BstMessage, length) == 8, "BstMessage.length");
VCOMMS_STATIC_ASSERT(offsetof(BstMessage, data) == 12, "BstMessage.data");

VCOMMS_STATIC_ASSERT(sizeof(N2kMessage) == 240, "N2kMessage is 240 bytes");
VCOMMS_STATIC_ASSERT(offsetof(N2kMessage, pgn) == 4, "N2kMessage.pgn");
VCOMMS_STATIC_ASSERT(offsetof(N2kMessage, priority) == 8, "N2kMessage.priority");
VCOMMS_STATIC_ASSERT(offsetof(N2kMessage, source) == 9, "N2kMessage.source");
VCOMMS_STATIC_ASSERT(offsetof(N2kMessage, destination) == 10, "N2kMessage.destination");
VCOMMS_STATIC_ASSERT(offsetof(N2kMessage, length) == 12, "N2kMessage.length");
VCOMMS_STATIC_ASSERT(offsetof(N2kMessage, data) == 16, "N2kMessage.data");

VCOMMS_STATIC_ASSERT(sizeof(N183Sentence) == 308, "N183Sentence is 308 bytes");
VCOMMS_STATIC_ASSERT(offsetof(N183Sentence, length) == 4, "N183Sentence.length");
VCOMMS_STATIC_ASSERT(offsetof(N183Sentence, text) == 8, "N183Sentence.text");

VCOMMS_STATIC_ASSERT(sizeof(SerialPortList) == 2052, "SerialPortList is 2052 bytes");
VCOMMS_STATIC_ASSERT(offsetof(SerialPortList, port) == 4, "SerialPortList.port");
VCOMMS_STATIC_ASSERT(offsetof(SerialPortList, status) == 1028, "SerialPortList.status");

VCOMMS_STATIC_ASSERT(sizeof(ReplyHeader) == 32, "ReplyHeader is 32 bytes");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, decodeTime) == 4, "ReplyHeader.decodeTime");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, replyWord8) == 8, "ReplyHeader.replyWord8");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, replyWord4) == 12, "ReplyHeader.replyWord4");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, replyByte2) == 16, "ReplyHeader.replyByte2");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, dataTypeId) == 20, "ReplyHeader.dataTypeId");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, origin) == 24, "ReplyHeader.origin");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, source) == 28, "ReplyHeader.source");

/* @@layout-checks@@ */

#endif /* CORVANE_VCOMMS_H */
