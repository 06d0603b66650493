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

/* Library version (the build checks it against the CMake project's). */
#define VCOMMS_VERSION_MAJOR 1
#define VCOMMS_VERSION_MINOR 1
#define VCOMMS_VERSION_PATCH 0

#include <stddef.h>
#include <stdint.h>

/* Calling convention: __stdcall on 32-bit Windows, the platform default
 * elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define VCOMMS_CALL __stdcall
#else
#define VCOMMS_CALL
#endif

/* Export macro. The Windows DLL takes its exports, with their ordinals,
 * from its module-definition file. */
#if defined(_WIN32)
#if defined(VCOMMS_BUILDING_LIBRARY)
#define VCOMMS_API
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
/* A failure inside the library that the arguments did not cause: memory ran
 * out, or an unexpected fault was caught where the export returns. The
 * export has done nothing more than it had when the failure occurred. */
#define RC_INTERNAL_ERROR (-1999)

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

/* State of an instance's link (VCommsGetLinkStatus). */
#define LINK_CLOSED 0
#define LINK_OPEN 1
#define LINK_FAILED 2

/* Why the last VCommsOpen of an instance failed (VCommsGetOpenFailure). */
#define OPEN_FAILURE_NONE 0              /* no failure: never opened, or opened */
#define OPEN_FAILURE_NOT_FOUND 1         /* no such device (or the number names none) */
#define OPEN_FAILURE_PERMISSION_DENIED 2 /* this user may not open it */
#define OPEN_FAILURE_IN_USE 3            /* another program (or instance) holds it */
#define OPEN_FAILURE_NOT_SERIAL 4        /* it exists but is no serial device */
#define OPEN_FAILURE_BAUD_RATE 5         /* the driver refused the line settings */
#define OPEN_FAILURE_OTHER 6             /* anything else the system reported */

/* Routes of device commands (VCommsCommand_SetStream). */
#define STREAM_BST 0
#define STREAM_ARMOURED_N183 1
#define STREAM_N2K 2

/* Leaves the optional value out of VCommsCommand_SetRxPGNEx. */
#define OMIT_VALUE 0xFFFFFFFEu

/* The most characters VCommsCommand_SetCanInfoField1 and 2 send, and
 * VCommsCommand_SetCanInfoField3; a longer text is cut there. */
#define VCOMMS_CAN_INFO_TEXT_MAX 70u
#define VCOMMS_CAN_INFO_FIELD3_TEXT_MAX 38u

/* Data type ids: one kind of device command and its reply, or one kind of
 * report the gateway sends unasked, as VCommsDecode_SetCallback,
 * VCommsDecode_GetTag and VCommsDecode_GetDataTypeName take them. An id is
 * the reply's BST id * 256 plus the command code (0xA010: hardware
 * information, sent as BST id 0xA1 with code 0x10 and answered by 0xA0 with
 * code 0x10); the reboot is the one exception. */
#define VCOMMS_DT_REBOOT 0x0011u
#define VCOMMS_DT_REINIT_MAIN_APP 0xA000u
#define VCOMMS_DT_COMMIT_TO_EEPROM 0xA001u
#define VCOMMS_DT_COMMIT_TO_FLASH 0xA002u
#define VCOMMS_DT_HARDWARE_INFO 0xA010u
#define VCOMMS_DT_OPERATING_MODE 0xA011u
#define VCOMMS_DT_PORT_BAUD_CODES 0xA012u
#define VCOMMS_DT_PORT_P_CODES 0xA013u
#define VCOMMS_DT_PORT_DUP_DELETE 0xA014u
#define VCOMMS_DT_TOTAL_TIME 0xA015u
#define VCOMMS_DT_HARDWARE_BAUD_CODES 0xA016u
#define VCOMMS_DT_PRODUCT_INFO_N2K 0xA041u
#define VCOMMS_DT_CAN_CONFIG 0xA042u
#define VCOMMS_DT_CAN_INFO_FIELD1 0xA043u
#define VCOMMS_DT_CAN_INFO_FIELD2 0xA044u
#define VCOMMS_DT_CAN_INFO_FIELD3 0xA045u
#define VCOMMS_DT_ENABLE_RX_PGN 0xA046u
#define VCOMMS_DT_ENABLE_TX_PGN 0xA047u
#define VCOMMS_DT_RX_PGN_ENABLE_LIST 0xA048u
#define VCOMMS_DT_TX_PGN_ENABLE_LIST 0xA049u
#define VCOMMS_DT_DELETE_PGN_ENABLE_LIST 0xA04Au
#define VCOMMS_DT_ACTIVATE_PGN_ENABLE_LISTS 0xA04Bu
#define VCOMMS_DT_DEFAULT_PGN_ENABLE_LIST 0xA04Cu
#define VCOMMS_DT_PARAMS_PGN_ENABLE_LISTS 0xA04Du
/* Reports the gateway sends of its own accord. */
#define VCOMMS_DT_STARTUP_STATUS 0xA0F0u
#define VCOMMS_DT_ERROR_REPORT 0xA0F1u
#define VCOMMS_DT_SYSTEM_STATUS 0xA0F2u
#define VCOMMS_DT_NEGATIVE_ACKNOWLEDGE 0xA0F4u
#define VCOMMS_DT_DEBUG_TEXT 0xA200u
#define VCOMMS_DT_DEBUG_VALUE_U32 0xA201u
#define VCOMMS_DT_DEBUG_VALUE_S32 0xA202u
#define VCOMMS_DT_DEBUG_PROFILE_CTRL 0xA220u

/* ------------------------------------------------------------------------ */
/* Callbacks                                                                */
/* ------------------------------------------------------------------------ */

/* Context and user values are opaque to the library. They are 32 bits wide on
 * a 32-bit build and pointer-sized on a 64-bit build, so a caller can always
 * pass a pointer. */
typedef uintptr_t VCommsContext;

/* Called on a thread of the library's own while a receive queue holds
 * records. */
typedef void(VCOMMS_CALL* RxCallback)(VCommsContext context);

/* Called on the instance's tracker thread when a reply is complete or a
 * command timed out. */
typedef void(VCOMMS_CALL* DecodeCallback)(VCommsContext user, uint32_t dataTypeId, int32_t status);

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

/* Decoded records. Each begins with a ReplyHeader; the layouts are binding.
 * Where a record's byte count is not a multiple of 4 its structure has tail
 * padding, which the decoders never write: a caller may pass a buffer of the
 * byte count given. */

/* The most data bytes VCommsDecode_GetTagAndData copies, and the maximum the
 * two port decoders use. */
#define TAG_DATA_MAX_LENGTH 223u
#define PORT_CODES_MAX_LENGTH 16u

/* A day serial split into its date (16 bytes). */
typedef struct DateParts {
  uint32_t serial; /* day serial as stored: input minus one, 0 stays 0 */
  uint32_t day;    /* 1..31 */
  uint32_t month;  /* 1..12 */
  uint32_t year;
} DateParts;

/* A time of day or a duration split into its parts (12 bytes). */
typedef struct TimeParts {
  uint32_t hours;
  uint32_t minutes;
  uint32_t seconds;
} TimeParts;

/* Raw reply data (36 + maxDataLength bytes; at most 36 + 223 written). */
typedef struct TagAndDataRecord {
  ReplyHeader header;
  uint32_t dataLength;
  uint8_t data[TAG_DATA_MAX_LENGTH];
} TagAndDataRecord;

/* 0xA010 (136 bytes). */
typedef struct HardwareInfoRecord {
  ReplyHeader header;
  uint32_t code1;
  DateParts date1;
  uint32_t time1Raw;
  TimeParts time1;
  uint32_t code2;
  DateParts date2;
  uint32_t time2Raw;
  TimeParts time2;
  uint32_t code3;
  uint32_t secondsCount;
  uint32_t reserved; /* not written */
  TimeParts secondsSplit;
  uint32_t code4;
  uint32_t code5;
} HardwareInfoRecord;

/* 0xA011 (36 bytes). */
typedef struct OperatingModeRecord {
  ReplyHeader header;
  uint32_t mode;
} OperatingModeRecord;

/* 0xA016 and 0xA012 (68 bytes). Elements at and beyond count are not
 * written. */
typedef struct BaudCodesRecord {
  ReplyHeader header;
  uint32_t count;
  uint8_t codesA[16];
  uint8_t codesB[16];
} BaudCodesRecord;

/* 0xA015 (40 bytes). */
typedef struct TotalTimeRecord {
  ReplyHeader header;
  uint32_t valid;
  uint32_t totalTime;
} TotalTimeRecord;

/* 0xA041 (170 bytes written). Texts are NUL-terminated. */
typedef struct ProductInfoRecord {
  ReplyHeader header;
  uint16_t n2kVersion;
  uint16_t productCode;
  uint8_t certificationLevel;
  uint8_t loadEquivalency;
  char modelId[33];
  char softwareVersion[33];
  char modelVersion[33];
  char serialCode[33];
} ProductInfoRecord;

/* 0xA042 (44 bytes). */
typedef struct CanConfigRecord {
  ReplyHeader header;
  uint8_t canByte1;
  uint8_t canBlock[8];
  uint8_t canByte2;
  uint8_t canByte3;
  uint8_t canByte4;
} CanConfigRecord;

/* 0xA043, 0xA044, 0xA045 (106 bytes written). `text` holds at most 70
 * characters and is always NUL-terminated. */
typedef struct CanInfoRecord {
  ReplyHeader header;
  uint8_t control;
  uint8_t textLength;
  char text[72];
} CanInfoRecord;

/* 0xA046 (44 bytes). */
typedef struct RxPgnRecord {
  ReplyHeader header;
  uint32_t pgn;
  uint32_t enabled;
  uint32_t value1;
} RxPgnRecord;

/* 0xA047 (52 bytes). */
typedef struct TxPgnRecord {
  ReplyHeader header;
  uint32_t pgn;
  uint32_t enabled;
  uint32_t value1;
  uint32_t value2;
  uint32_t value3;
} TxPgnRecord;

/* 0xA048 (476 bytes: up to values1) and 0xA049 (916 bytes). At most 54 of
 * the 55 slots are used; slots at and beyond count are not written. */
#define PGN_LIST_SLOTS 55
#define RX_PGN_LIST_RECORD_SIZE 476u
typedef struct PgnListRecord {
  ReplyHeader header;
  uint32_t count;
  uint32_t pgns[PGN_LIST_SLOTS];
  uint32_t values1[PGN_LIST_SLOTS];
  uint32_t values2[PGN_LIST_SLOTS];
  uint32_t values3[PGN_LIST_SLOTS];
} PgnListRecord;

/* 0xA04D (45 bytes written). */
typedef struct ParamsRecord {
  ReplyHeader header;
  uint16_t param1;
  uint16_t param2;
  uint16_t param3;
  uint16_t param4;
  uint16_t param5;
  uint16_t param6;
  uint8_t param7;
} ParamsRecord;

/* 0xA0F0 (40 bytes; bytes 34-35 are not written). */
typedef struct StartupStatusRecord {
  ReplyHeader header;
  uint16_t status;
  uint32_t statusByte;
} StartupStatusRecord;

/* 0xA0F2 (168 bytes). Entries at and beyond their count are not written. */
typedef struct SystemStatusRecord {
  ReplyHeader header;
  uint32_t count1;
  uint8_t entries1[16][6];
  uint32_t count2;
  uint8_t entries2[8][4];
} SystemStatusRecord;

/* One measurement of the gateway's time profiler (24 bytes). */
typedef struct ProfilerEntry {
  uint32_t value1;
  uint32_t value2;
  uint32_t value3;
  float windowUs;    /* elapsedMs x 1000 */
  float loadPercent; /* value2 / windowUs x 100 */
  float average;     /* value2 / value3, 0 when value3 is 0 */
} ProfilerEntry;

/* 0xA220 (228 bytes). Entries at and beyond count are not written. */
typedef struct ProfilerRecord {
  ReplyHeader header;
  uint32_t count;
  ProfilerEntry entries[8];
} ProfilerRecord;

/* Counters of one instance since VCommsCreate or VCommsResetStatistics
 * (VCommsGetStatistics). The caller sets `size` to sizeof(LinkStatistics)
 * before the call, so that later versions can append counters: the library
 * fills the fields it knows that fit in `size` and leaves the rest alone. */
typedef struct LinkStatistics {
  uint32_t size;              /* bytes of the record, set by the caller */
  uint32_t reserved;          /* 0 */
  uint64_t bytesReceived;     /* bytes read from the port */
  uint64_t bytesSent;         /* bytes written to the port */
  uint64_t bstFrames;         /* BST frames received (complete, good or bad) */
  uint64_t bstBadChecksum;    /* ... of them dropped for their checksum */
  uint64_t bstTooLong;        /* frames abandoned for being longer than any BST message */
  uint64_t bstMalformed;      /* messages dropped as malformed (checksum good, contents not) */
  uint64_t n183Sentences;     /* NMEA 0183 sentences received that passed their checks */
  uint64_t n183BadChecksum;   /* sentences dropped for their checksum */
  uint64_t n183BadCharacter;  /* sentences dropped for a character outside 0x20..0x7D */
  uint64_t n183TooLong;       /* sentences dropped for being longer than 300 characters */
  uint64_t armouredSentences; /* armoured device sentences among the good ones */
  /* Records overwritten because a queue was full (its oldest record goes). */
  uint64_t n2kRxOverwritten;
  uint64_t n2kTxOverwritten;
  uint64_t bstRxOverwritten;
  uint64_t bstTxOverwritten;
  uint64_t n183RxOverwritten;
  uint64_t n183TxOverwritten;
  uint64_t writes;           /* writes to the port */
  uint64_t writesFailed;     /* ... of them failed or cut short */
  uint64_t commandsSent;     /* device commands handed to a transmit queue */
  uint64_t repliesCompleted; /* replies complete and announced to a decode callback */
  uint64_t repliesTimedOut;  /* commands whose reply did not come in time */
  uint64_t linkFailures;     /* times the device failed or vanished while open */
  /* Appended to the first version of the record (192 bytes); a caller
   * whose `size` is 192 gets the fields above. */
  uint64_t bstTooShort;    /* frames dropped for holding fewer than 3 bytes */
  uint64_t commandsUnsent; /* commands of commandsSent that never reached the port */
  uint64_t logBytesLost;   /* traffic-log bytes that a failed or short write lost */
  /* Later parts of a reply that came by another path or from another
   * sender than its first part: taken out of the stream and not stored. */
  uint64_t replyPartsSwallowed;
} LinkStatistics;

/* ------------------------------------------------------------------------ */
/* The library                                                              */
/* ------------------------------------------------------------------------ */

/* A short English text for a result code ("port open failed", ...), to show
 * a user; "unknown result code" for a value that is none. Never null; the
 * text is static. Any thread. */
VCOMMS_API const char* VCOMMS_CALL VCommsResultText(int32_t code);
/* The library's version as (major << 16) | (minor << 8) | patch: the same
 * numbers as VCOMMS_VERSION_MAJOR, _MINOR and _PATCH of the header it was
 * built with. RC_NULL_ARGUMENT for a null output. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsGetVersion(uint32_t* version);

/* ------------------------------------------------------------------------ */
/* Instances and ports                                                      */
/* ------------------------------------------------------------------------ */

/* Creates an instance and writes its handle (1, 2, 3, ... in order of
 * creation, never reused while the library is loaded; 0 on failure). At most
 * 10 instances exist at once (RC_TOO_MANY_INSTANCES). RC_NULL_ARGUMENT for a
 * null `handleOut`. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsCreate(int32_t* handleOut);
/* Closes the instance's port, stops all its threads and frees it. Safe while
 * exports on other handles run on other threads. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsDestroy(int32_t handle);
/* Destroys every instance, in ascending handle order. Unloading the library
 * (or the end of the process) does the same on Linux. The Windows DLL stays
 * loaded while an instance has its port open, since the instance's threads
 * hold a reference on it: FreeLibrary then does not unload it, and the
 * instances live on. Call VCommsDestroyAll before unloading the DLL. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsDestroyAll(void);

/* Opens COM port `portNumber` (1..250) at `baudRate`, 8N1, raw.
 *
 * Port numbers name devices. A number mapped with VCommsSetPortDevice opens
 * the mapped device. Without a mapping, on POSIX systems:
 *   COM1..COM32   -> /dev/ttyS0..ttyS31
 *   COM33..COM64  -> /dev/ttyUSB0..ttyUSB31
 *   COM65..COM96  -> /dev/ttyACM0..ttyACM31
 * and numbers above 96 name no device (RC_PORT_OPEN_FAILED). On Windows,
 * COMn opens "\\.\COMn" in overlapped mode, 8N1 without CTS or DSR output
 * flow control, the driver's other settings as they were. The device is
 * held exclusively while open. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsOpen(int32_t handle, int32_t portNumber, uint32_t baudRate);
/* Closes the port; RC_OK also when it was not open. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsClose(int32_t handle);
/* The open port's number and baud rate. RC_BAD_HANDLE with 0 written while
 * the port is closed; RC_BAD_HANDLE with the output untouched for an unknown
 * handle; RC_NULL_ARGUMENT for a null output. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsGetPortNumber(int32_t handle, int32_t* portNumberOut);
VCOMMS_API ResultCode VCOMMS_CALL VCommsGetPortBaudrate(int32_t handle, uint32_t* baudRateOut);

/* Maps COM port `portNumber` (1..250) to `devicePath` for the whole process
 * (the text is copied, at most 255 characters). A null or empty path removes
 * the mapping. Safe from any thread. RC_BAD_PORT_NUMBER for a number outside
 * 1..250, RC_BAD_PARAMETER for a longer path. A port already open keeps its
 * device; the mapping applies to later opens. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsSetPortDevice(int32_t portNumber, const char* devicePath);

/* The state of the link: LINK_CLOSED while the port is closed, LINK_OPEN
 * while it is open and both workers run, LINK_FAILED while it is open but the
 * device failed or hung up (a USB adapter pulled, say) or a worker could not
 * be started. A failed link stays so until it is closed (and opened again);
 * what is written to it meanwhile is lost. RC_BAD_HANDLE with the output
 * untouched for an unknown handle; RC_NULL_ARGUMENT for a null output. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsGetLinkStatus(int32_t handle, int32_t* statusOut);
/* The number of records not yet written to the port: those waiting in the
 * three transmit queues, plus 1 while the transmit worker writes a record or
 * waits out the pause after a command. 0 means everything queued so far has
 * been handed to the device, so that closing now loses nothing (VCommsClose
 * discards what is still queued). A record on its way from its queue to the
 * worker may be counted twice for a moment. Same checks as
 * VCommsGetLinkStatus. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsGetTxPending(int32_t handle, uint32_t* countOut);

/* Why the instance's last VCommsOpen failed: one of the OPEN_FAILURE_
 * values; OPEN_FAILURE_NONE before any failure and after a successful open.
 * RC_BAD_HANDLE with the output untouched for an unknown handle;
 * RC_NULL_ARGUMENT for a null output. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsGetOpenFailure(int32_t handle, int32_t* reasonOut);

/* Copies the instance's counters into `stats`, whose `size` the caller sets
 * (see LinkStatistics). RC_BAD_PARAMETER, copying nothing, when `size` is
 * smaller than the first version of the record (192 bytes); RC_BAD_HANDLE
 * with the record untouched for an unknown handle; RC_NULL_ARGUMENT for a
 * null record. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsGetStatistics(int32_t handle, LinkStatistics* stats);
/* Sets every counter of the instance back to 0. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsResetStatistics(int32_t handle);

/* Receive and transmit loading of the link, in thousandths of a percent of
 * the line's capacity (100000 = busy all the time), measured over windows of
 * just over a second; 0 when no figure is younger than 5 s. The port need
 * not be open. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsGetRxLoading(int32_t handle, uint32_t* loadingOut);
VCOMMS_API ResultCode VCOMMS_CALL VCommsGetTxLoading(int32_t handle, uint32_t* loadingOut);

/* Stream exports, six per family: BST messages (VCommsBST_), NMEA 2000
 * messages (VCommsN2K_) and NMEA 0183 sentences (VCommsN183_).
 *
 * Write    queues a copy of the record for sending: RC_OK, or
 *          RC_QUEUE_OVERFLOW when the transmit queue (1000 records) was full
 *          and its oldest record was dropped; RC_NULL_ARGUMENT for a null
 *          record. The records wait while the port is closed.
 * Read     copies out and removes the oldest received record: RC_OK, or
 *          RC_QUEUE_EMPTY with the record untouched; RC_NULL_ARGUMENT.
 * GetRxQSize writes the number of received records queued; for a handle that
 *          is not registered it writes 0 and returns RC_BAD_HANDLE;
 *          RC_NULL_ARGUMENT for a null count pointer.
 * FlushRx / FlushTx discard what the receive / transmit queue holds.
 * SetRxCallback registers `callback` (null removes it) with `context`. It is
 *          called on a thread of the library's own, first when a record
 *          arrives after the registration, then again and again while the
 *          receive queue is not empty; calls for one queue never overlap. A
 *          running callback is stopped first (waiting at most 250 ms).
 *
 * Every function returns RC_BAD_HANDLE for a handle that is not registered
 * before it looks at any pointer. None needs the port to be open. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsBST_FlushRx(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsBST_FlushTx(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsBST_GetRxQSize(int32_t handle, uint32_t* count);
VCOMMS_API ResultCode VCOMMS_CALL VCommsBST_Read(int32_t handle, BstMessage* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsBST_SetRxCallback(int32_t handle, RxCallback callback,
                                                          VCommsContext context);
VCOMMS_API ResultCode VCOMMS_CALL VCommsBST_Write(int32_t handle, const BstMessage* record);

VCOMMS_API ResultCode VCOMMS_CALL VCommsN183_FlushRx(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsN183_FlushTx(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsN183_GetRxQSize(int32_t handle, uint32_t* count);
VCOMMS_API ResultCode VCOMMS_CALL VCommsN183_Read(int32_t handle, N183Sentence* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsN183_SetRxCallback(int32_t handle, RxCallback callback,
                                                           VCommsContext context);
VCOMMS_API ResultCode VCOMMS_CALL VCommsN183_Write(int32_t handle, const N183Sentence* record);

VCOMMS_API ResultCode VCOMMS_CALL VCommsN2K_FlushRx(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsN2K_FlushTx(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsN2K_GetRxQSize(int32_t handle, uint32_t* count);
VCOMMS_API ResultCode VCOMMS_CALL VCommsN2K_Read(int32_t handle, N2kMessage* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsN2K_SetRxCallback(int32_t handle, RxCallback callback,
                                                          VCommsContext context);
VCOMMS_API ResultCode VCOMMS_CALL VCommsN2K_Write(int32_t handle, const N2kMessage* record);

/* Device commands. Each builds one command and queues it on the route set with
 * VCommsCommand_SetStream (0: BST frame, 1: armoured NMEA 0183 sentence,
 * 2: NMEA 2000 proprietary message to the address set with
 * VCommsCommand_SetN2KAddress), then returns at once. The reply is tracked,
 * stored and announced only for data types with a decode callback
 * (VCommsDecode_SetCallback). Arguments described as a byte use the low 8
 * bits. Commands of one instance may be issued from several threads.
 *
 * A command that fails (RC_COMMAND_NOT_STARTED for a code list of more than
 * 133 codes, say) sends nothing and awaits no reply: no callback follows it.
 * A command queued but lost with the link (discarded by VCommsClose or a
 * FlushTx, overwritten in a full transmit queue, or written to a device that
 * failed) is counted in LinkStatistics.commandsUnsent; its reply never comes,
 * and a registered data type's callback is called with DECODE_TIMEOUT when
 * its wait is over, as for any reply that does not come in time: the tracker
 * keeps timing across a close and a reopen. VCommsDestroy ends the
 * registrations: nothing is announced for an instance that has gone. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_ReInitMainApp(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_CommitToEEPROM(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_CommitToFlash(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetHardwareInfo(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetOperatingMode(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetPortBaudCodes(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetPortPCodes(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetPortDupDelete(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetTotalTime(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetHardwareBaudCodes(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetProductInfoN2K(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetCanConfig(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetCanInfoField1(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetCanInfoField2(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetCanInfoField3(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetRxPGNList(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetTxPGNList(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_ActivatePGNEnableLists(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetParamsPGNEnableLists(int32_t handle);

/* The low 16 bits of `mode`. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetOperatingMode(int32_t handle, uint32_t mode);
/* `count` codes from `codes` (none when null or count <= 0); at most 133 fit,
 * more give RC_COMMAND_NOT_STARTED and nothing is sent. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetPortBaudCodes(int32_t handle, int32_t count,
                                                                 const uint8_t* codes);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetPortPCodes(int32_t handle, int32_t count,
                                                              const uint8_t* codes);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetPortDupDelete(int32_t handle, int32_t count,
                                                                 const uint8_t* codes);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetHardwareBaudCodes(int32_t handle, int32_t count,
                                                                     const uint8_t* codes);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetTotalTime(int32_t handle, uint32_t value1,
                                                             uint32_t value2);
/* Three bytes. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetCanConfig(int32_t handle, uint32_t byte1,
                                                             uint32_t byte2, uint32_t byte3);
/* Terminated text, null for none; at most VCOMMS_CAN_INFO_TEXT_MAX (70)
 * characters are sent, VCOMMS_CAN_INFO_FIELD3_TEXT_MAX (38) for field 3. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetCanInfoField1(int32_t handle, const char* text);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetCanInfoField2(int32_t handle, const char* text);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetCanInfoField3(int32_t handle, const char* text);
/* `enable` is a byte. SetRxPGNEx leaves `value1` out when it is OMIT_VALUE. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetRxPGN(int32_t handle, uint32_t pgn);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetRxPGN(int32_t handle, uint32_t pgn,
                                                         uint32_t enable);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetRxPGNEx(int32_t handle, uint32_t pgn,
                                                           uint32_t enable, uint32_t value1);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetTxPGN(int32_t handle, uint32_t pgn);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetTxPGN(int32_t handle, uint32_t pgn,
                                                         uint32_t enable);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetTxPGNEx(int32_t handle, uint32_t pgn,
                                                           uint32_t enable, uint32_t value1,
                                                           uint32_t value2);
/* `selector` 0..2, checked before the handle (RC_BAD_PARAMETER). Clear Rx and
 * Tx send selectors 0 and 1. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_ClearPGNList(int32_t handle, int32_t selector);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_ClearRxPGNList(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_ClearTxPGNList(int32_t handle);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetDefaultPGNEnableList(int32_t handle,
                                                                        int32_t selector);
/* Sends the reboot message to the address set with SetN2KAddress; RC_OK once
 * the handle is valid. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_Reboot(int32_t handle);

/* Sending settings. A bad handle gives RC_BAD_HANDLE and writes 255 (stream)
 * or 254 (address) through a non-null pointer; a null pointer with a valid
 * handle gives RC_NULL_ARGUMENT. SetStream accepts 0..2 (else RC_BAD_STREAM),
 * SetN2KAddress 0..251 and 254 (else RC_BAD_N2K_ADDRESS). */
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetStream(int32_t handle, int32_t* streamOut);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetStream(int32_t handle, int32_t stream);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetN2KAddress(int32_t handle, uint8_t* addressOut);
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetN2KAddress(int32_t handle, uint32_t address);

/* Decode callbacks. Registering a callback for a data type makes the library
 * take its replies out of the BST receive stream, store them for the
 * decoders, time the commands of the data type and call `callback` on the
 * instance's tracker thread with DECODE_COMPLETE or DECODE_TIMEOUT. A null
 * callback removes the registration and the stored reply. RC_DATA_TYPE_NOT_FOUND
 * for an id missing from the data type table. A group stops at its first
 * failure; a count <= 0 does nothing; a null array with a positive count gives
 * RC_NULL_ARGUMENT. A callback may call any export, VCommsDestroy of its own
 * instance included (nothing more is announced for that instance then). */
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_SetCallback(int32_t handle, uint32_t dataTypeId,
                                                           DecodeCallback callback,
                                                           VCommsContext user);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_SetCallbackGroup(int32_t handle,
                                                                const uint32_t* dataTypeIds,
                                                                int32_t count,
                                                                DecodeCallback callback,
                                                                VCommsContext user);
/* Milliseconds since `record` (any decoded record) was decoded; RC_NULL_ARGUMENT
 * for a null record. */
VCOMMS_API int32_t VCOMMS_CALL VCommsDecode_GetAge(const void* record);

/* Data type names. Returns the name of data type `dataTypeId` ("ddHardwareInfo"
 * for 0xA010), or "Datatype Not Found". `style` is not used. The text is
 * static: do not free or change it. */
VCOMMS_API const char* VCOMMS_CALL VCommsDecode_GetDataTypeName(uint32_t dataTypeId,
                                                                uint32_t style);

/* Reply decoders. Each decodes the latest stored reply of its data type
 * (stored only while a decode callback is registered for it) into the
 * caller's record. RC_BAD_HANDLE writes nothing; a null record gives
 * RC_NULL_ARGUMENT; RC_NO_RESPONSE when nothing is registered for the data
 * type. Decoders that check the reply's length still fill the whole record
 * before they answer RC_RESPONSE_LENGTH_MISMATCH. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetTag(int32_t handle, ReplyHeader* record,
                                                      uint32_t dataTypeId);
/* `record` must hold 36 + maxDataLength bytes. Data longer than
 * maxDataLength or 223 bytes gives dataLength 0. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetTagAndData(int32_t handle,
                                                             TagAndDataRecord* record,
                                                             uint32_t dataTypeId,
                                                             uint32_t maxDataLength);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetHardwareInfo(int32_t handle,
                                                               HardwareInfoRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetOperatingMode(int32_t handle,
                                                                OperatingModeRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetHardwareBaudCodes(int32_t handle,
                                                                    BaudCodesRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetPortBaudCodes(int32_t handle,
                                                                BaudCodesRecord* record);
/* The two port decoders write at most 36 + 16 bytes. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetPortPCodes(int32_t handle,
                                                             TagAndDataRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetPortDupDelete(int32_t handle,
                                                                TagAndDataRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetTotalTime(int32_t handle,
                                                            TotalTimeRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetProductInfoN2K(int32_t handle,
                                                                 ProductInfoRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetCanConfig(int32_t handle,
                                                            CanConfigRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetCanInfoField1(int32_t handle,
                                                                CanInfoRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetCanInfoField2(int32_t handle,
                                                                CanInfoRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetCanInfoField3(int32_t handle,
                                                                CanInfoRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetRxPGN(int32_t handle, RxPgnRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetTxPGN(int32_t handle, TxPgnRecord* record);
/* The receive list writes the first 476 bytes of the record only. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetRxPGNList(int32_t handle, PgnListRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetTxPGNList(int32_t handle, PgnListRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetParamsPGNEnableLists(int32_t handle,
                                                                       ParamsRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetStartupStatus(int32_t handle,
                                                                StartupStatusRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetSystemStatus(int32_t handle,
                                                               SystemStatusRecord* record);
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetDbgTimeProfiler(int32_t handle,
                                                                  ProfilerRecord* record);

/* Code name lookups. Each returns static text that stays valid for the life
 * of the library and must not be changed or freed: the short text of the code
 * for style 0, its long text for any other style, and the table's not-found
 * text when the code is unknown. No handle needed; they never fail. */
VCOMMS_API const char* VCOMMS_CALL VCommsDecode_GetUARTBaudCodeName(int32_t code, int32_t style);
VCOMMS_API const char* VCOMMS_CALL VCommsDecode_GetCANBaudCodeName(int32_t code, int32_t style);
VCOMMS_API const char* VCOMMS_CALL VCommsDecode_GetModelIDName(int32_t code, int32_t style);

/* Logs the raw traffic of the instance's port to files: bit 0 of `flags`
 * enables the receive log <fileName>.rx.ebl, bit 1 the transmit log
 * <fileName>.tx.ebl; other bits are ignored. A null or empty name, or the
 * name already set, keeps the current files (enabling an open log appends
 * another timestamp and header); a new name closes them and, where enabled,
 * creates new ones, emptied. The whole file name must be shorter than 200
 * characters; a file held by another writer is not opened. A log that cannot
 * be opened stays inactive, and the result says why: RC_LOG_NO_NAME (enabled
 * with no name ever given), RC_LOG_NAME_TOO_LONG, RC_LOG_OPEN_FAILED (the
 * file cannot be created, or another writer holds it); otherwise RC_OK, or
 * RC_BAD_HANDLE. (Before version 1.1 these failures returned RC_OK.) A
 * failure to write an open file later (a full disk, a failed write) is not
 * reported here, and the log goes on: the bytes that write did not take are
 * lost, not retried, and counted in LinkStatistics.logBytesLost. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsLog_Enable(int32_t handle, const char* fileName,
                                                   uint32_t flags);

/* Lists the machine's serial ports numbered 0..255 in ascending order, each
 * with its availability (PORT_AVAILABLE, PORT_IN_USE when another program or
 * instance holds it, PORT_ERROR), at most 256 entries. On POSIX systems the
 * ports are those mapped with VCommsSetPortDevice, then those of the default
 * rule whose device is present; on Windows the mapped ones, then the devices
 * of the COM port interface class that SetupAPI lists (when it cannot list
 * them, the thread's last error tells why). RC_OK, also when there are none;
 * RC_NULL_ARGUMENT for a null record. Safe from any thread. */
VCOMMS_API ResultCode VCOMMS_CALL VCommsEnumerateSerialPorts(SerialPortList* list);

/* The description of port `portNumber` from the last VCommsEnumerateSerialPorts
 * (on POSIX the USB product and manufacturer, else the device path; on
 * Windows the device description, the path for a mapped port), or "" when that
 * enumeration did not find the port or there has been none. The text is the
 * library's and stays valid until the calling thread calls this function
 * again. */
VCOMMS_API const char* VCOMMS_CALL VCommsEnumerateSerialPortsGetName(int32_t portNumber);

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

VCOMMS_STATIC_ASSERT(sizeof(LinkStatistics) == 224, "LinkStatistics is 224 bytes");
VCOMMS_STATIC_ASSERT(offsetof(LinkStatistics, bytesReceived) == 8, "LinkStatistics.bytesReceived");
VCOMMS_STATIC_ASSERT(offsetof(LinkStatistics, linkFailures) == 184, "LinkStatistics.linkFailures");
VCOMMS_STATIC_ASSERT(offsetof(LinkStatistics, logBytesLost) == 208, "LinkStatistics.logBytesLost");
VCOMMS_STATIC_ASSERT(sizeof(ReplyHeader) == 32, "ReplyHeader is 32 bytes");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, decodeTime) == 4, "ReplyHeader.decodeTime");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, replyWord8) == 8, "ReplyHeader.replyWord8");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, replyWord4) == 12, "ReplyHeader.replyWord4");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, replyByte2) == 16, "ReplyHeader.replyByte2");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, dataTypeId) == 20, "ReplyHeader.dataTypeId");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, origin) == 24, "ReplyHeader.origin");
VCOMMS_STATIC_ASSERT(offsetof(ReplyHeader, source) == 28, "ReplyHeader.source");

VCOMMS_STATIC_ASSERT(sizeof(DateParts) == 16, "DateParts is 16 bytes");
VCOMMS_STATIC_ASSERT(offsetof(DateParts, day) == 4, "DateParts.day");
VCOMMS_STATIC_ASSERT(offsetof(DateParts, month) == 8, "DateParts.month");
VCOMMS_STATIC_ASSERT(offsetof(DateParts, year) == 12, "DateParts.year");
VCOMMS_STATIC_ASSERT(sizeof(TimeParts) == 12, "TimeParts is 12 bytes");
VCOMMS_STATIC_ASSERT(offsetof(TimeParts, minutes) == 4, "TimeParts.minutes");
VCOMMS_STATIC_ASSERT(offsetof(TimeParts, seconds) == 8, "TimeParts.seconds");

VCOMMS_STATIC_ASSERT(offsetof(TagAndDataRecord, dataLength) == 32, "TagAndDataRecord.dataLength");
VCOMMS_STATIC_ASSERT(offsetof(TagAndDataRecord, data) == 36, "TagAndDataRecord.data");
VCOMMS_STATIC_ASSERT(sizeof(TagAndDataRecord) >= 259, "TagAndDataRecord covers its 259 bytes");

VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, code1) == 32, "HardwareInfoRecord.code1");
VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, date1) == 36, "HardwareInfoRecord.date1");
VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, time1Raw) == 52, "HardwareInfoRecord.time1Raw");
VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, time1) == 56, "HardwareInfoRecord.time1");
VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, code2) == 68, "HardwareInfoRecord.code2");
VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, date2) == 72, "HardwareInfoRecord.date2");
VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, time2Raw) == 88, "HardwareInfoRecord.time2Raw");
VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, time2) == 92, "HardwareInfoRecord.time2");
VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, code3) == 104, "HardwareInfoRecord.code3");
VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, secondsCount) == 108,
                     "HardwareInfoRecord.secondsCount");
VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, reserved) == 112, "HardwareInfoRecord.reserved");
VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, secondsSplit) == 116,
                     "HardwareInfoRecord.secondsSplit");
VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, code4) == 128, "HardwareInfoRecord.code4");
VCOMMS_STATIC_ASSERT(offsetof(HardwareInfoRecord, code5) == 132, "HardwareInfoRecord.code5");
VCOMMS_STATIC_ASSERT(sizeof(HardwareInfoRecord) == 136, "HardwareInfoRecord is 136 bytes");

VCOMMS_STATIC_ASSERT(offsetof(OperatingModeRecord, mode) == 32, "OperatingModeRecord.mode");
VCOMMS_STATIC_ASSERT(sizeof(OperatingModeRecord) == 36, "OperatingModeRecord is 36 bytes");

VCOMMS_STATIC_ASSERT(offsetof(BaudCodesRecord, count) == 32, "BaudCodesRecord.count");
VCOMMS_STATIC_ASSERT(offsetof(BaudCodesRecord, codesA) == 36, "BaudCodesRecord.codesA");
VCOMMS_STATIC_ASSERT(offsetof(BaudCodesRecord, codesB) == 52, "BaudCodesRecord.codesB");
VCOMMS_STATIC_ASSERT(sizeof(BaudCodesRecord) == 68, "BaudCodesRecord is 68 bytes");

VCOMMS_STATIC_ASSERT(offsetof(TotalTimeRecord, valid) == 32, "TotalTimeRecord.valid");
VCOMMS_STATIC_ASSERT(offsetof(TotalTimeRecord, totalTime) == 36, "TotalTimeRecord.totalTime");
VCOMMS_STATIC_ASSERT(sizeof(TotalTimeRecord) == 40, "TotalTimeRecord is 40 bytes");

VCOMMS_STATIC_ASSERT(offsetof(ProductInfoRecord, n2kVersion) == 32, "ProductInfoRecord.n2kVersion");
VCOMMS_STATIC_ASSERT(offsetof(ProductInfoRecord, productCode) == 34,
                     "ProductInfoRecord.productCode");
VCOMMS_STATIC_ASSERT(offsetof(ProductInfoRecord, certificationLevel) == 36,
                     "ProductInfoRecord.certificationLevel");
VCOMMS_STATIC_ASSERT(offsetof(ProductInfoRecord, loadEquivalency) == 37,
                     "ProductInfoRecord.loadEquivalency");
VCOMMS_STATIC_ASSERT(offsetof(ProductInfoRecord, modelId) == 38, "ProductInfoRecord.modelId");
VCOMMS_STATIC_ASSERT(offsetof(ProductInfoRecord, softwareVersion) == 71,
                     "ProductInfoRecord.softwareVersion");
VCOMMS_STATIC_ASSERT(offsetof(ProductInfoRecord, modelVersion) == 104,
                     "ProductInfoRecord.modelVersion");
VCOMMS_STATIC_ASSERT(offsetof(ProductInfoRecord, serialCode) == 137,
                     "ProductInfoRecord.serialCode");
VCOMMS_STATIC_ASSERT(sizeof(ProductInfoRecord) >= 170, "ProductInfoRecord covers its 170 bytes");

VCOMMS_STATIC_ASSERT(offsetof(CanConfigRecord, canByte1) == 32, "CanConfigRecord.canByte1");
VCOMMS_STATIC_ASSERT(offsetof(CanConfigRecord, canBlock) == 33, "CanConfigRecord.canBlock");
VCOMMS_STATIC_ASSERT(offsetof(CanConfigRecord, canByte2) == 41, "CanConfigRecord.canByte2");
VCOMMS_STATIC_ASSERT(offsetof(CanConfigRecord, canByte3) == 42, "CanConfigRecord.canByte3");
VCOMMS_STATIC_ASSERT(offsetof(CanConfigRecord, canByte4) == 43, "CanConfigRecord.canByte4");
VCOMMS_STATIC_ASSERT(sizeof(CanConfigRecord) == 44, "CanConfigRecord is 44 bytes");

VCOMMS_STATIC_ASSERT(offsetof(CanInfoRecord, control) == 32, "CanInfoRecord.control");
VCOMMS_STATIC_ASSERT(offsetof(CanInfoRecord, textLength) == 33, "CanInfoRecord.textLength");
VCOMMS_STATIC_ASSERT(offsetof(CanInfoRecord, text) == 34, "CanInfoRecord.text");
VCOMMS_STATIC_ASSERT(sizeof(CanInfoRecord) >= 106, "CanInfoRecord covers its 106 bytes");

VCOMMS_STATIC_ASSERT(offsetof(RxPgnRecord, pgn) == 32, "RxPgnRecord.pgn");
VCOMMS_STATIC_ASSERT(offsetof(RxPgnRecord, enabled) == 36, "RxPgnRecord.enabled");
VCOMMS_STATIC_ASSERT(offsetof(RxPgnRecord, value1) == 40, "RxPgnRecord.value1");
VCOMMS_STATIC_ASSERT(sizeof(RxPgnRecord) == 44, "RxPgnRecord is 44 bytes");

VCOMMS_STATIC_ASSERT(offsetof(TxPgnRecord, pgn) == 32, "TxPgnRecord.pgn");
VCOMMS_STATIC_ASSERT(offsetof(TxPgnRecord, enabled) == 36, "TxPgnRecord.enabled");
VCOMMS_STATIC_ASSERT(offsetof(TxPgnRecord, value1) == 40, "TxPgnRecord.value1");
VCOMMS_STATIC_ASSERT(offsetof(TxPgnRecord, value2) == 44, "TxPgnRecord.value2");
VCOMMS_STATIC_ASSERT(offsetof(TxPgnRecord, value3) == 48, "TxPgnRecord.value3");
VCOMMS_STATIC_ASSERT(sizeof(TxPgnRecord) == 52, "TxPgnRecord is 52 bytes");

VCOMMS_STATIC_ASSERT(offsetof(PgnListRecord, count) == 32, "PgnListRecord.count");
VCOMMS_STATIC_ASSERT(offsetof(PgnListRecord, pgns) == 36, "PgnListRecord.pgns");
VCOMMS_STATIC_ASSERT(offsetof(PgnListRecord, values1) == 256, "PgnListRecord.values1");
VCOMMS_STATIC_ASSERT(offsetof(PgnListRecord, values2) == 476, "PgnListRecord.values2");
VCOMMS_STATIC_ASSERT(offsetof(PgnListRecord, values3) == 696, "PgnListRecord.values3");
VCOMMS_STATIC_ASSERT(sizeof(PgnListRecord) == 916, "PgnListRecord is 916 bytes");

VCOMMS_STATIC_ASSERT(offsetof(ParamsRecord, param1) == 32, "ParamsRecord.param1");
VCOMMS_STATIC_ASSERT(offsetof(ParamsRecord, param2) == 34, "ParamsRecord.param2");
VCOMMS_STATIC_ASSERT(offsetof(ParamsRecord, param3) == 36, "ParamsRecord.param3");
VCOMMS_STATIC_ASSERT(offsetof(ParamsRecord, param4) == 38, "ParamsRecord.param4");
VCOMMS_STATIC_ASSERT(offsetof(ParamsRecord, param5) == 40, "ParamsRecord.param5");
VCOMMS_STATIC_ASSERT(offsetof(ParamsRecord, param6) == 42, "ParamsRecord.param6");
VCOMMS_STATIC_ASSERT(offsetof(ParamsRecord, param7) == 44, "ParamsRecord.param7");
VCOMMS_STATIC_ASSERT(sizeof(ParamsRecord) >= 45, "ParamsRecord covers its 45 bytes");

VCOMMS_STATIC_ASSERT(offsetof(StartupStatusRecord, status) == 32, "StartupStatusRecord.status");
VCOMMS_STATIC_ASSERT(offsetof(StartupStatusRecord, statusByte) == 36,
                     "StartupStatusRecord.statusByte");
VCOMMS_STATIC_ASSERT(sizeof(StartupStatusRecord) == 40, "StartupStatusRecord is 40 bytes");

VCOMMS_STATIC_ASSERT(offsetof(SystemStatusRecord, count1) == 32, "SystemStatusRecord.count1");
VCOMMS_STATIC_ASSERT(offsetof(SystemStatusRecord, entries1) == 36, "SystemStatusRecord.entries1");
VCOMMS_STATIC_ASSERT(offsetof(SystemStatusRecord, count2) == 132, "SystemStatusRecord.count2");
VCOMMS_STATIC_ASSERT(offsetof(SystemStatusRecord, entries2) == 136, "SystemStatusRecord.entries2");
VCOMMS_STATIC_ASSERT(sizeof(SystemStatusRecord) == 168, "SystemStatusRecord is 168 bytes");

VCOMMS_STATIC_ASSERT(sizeof(ProfilerEntry) == 24, "ProfilerEntry is 24 bytes");
VCOMMS_STATIC_ASSERT(offsetof(ProfilerEntry, value2) == 4, "ProfilerEntry.value2");
VCOMMS_STATIC_ASSERT(offsetof(ProfilerEntry, value3) == 8, "ProfilerEntry.value3");
VCOMMS_STATIC_ASSERT(offsetof(ProfilerEntry, windowUs) == 12, "ProfilerEntry.windowUs");
VCOMMS_STATIC_ASSERT(offsetof(ProfilerEntry, loadPercent) == 16, "ProfilerEntry.loadPercent");
VCOMMS_STATIC_ASSERT(offsetof(ProfilerEntry, average) == 20, "ProfilerEntry.average");
VCOMMS_STATIC_ASSERT(offsetof(ProfilerRecord, count) == 32, "ProfilerRecord.count");
VCOMMS_STATIC_ASSERT(offsetof(ProfilerRecord, entries) == 36, "ProfilerRecord.entries");
VCOMMS_STATIC_ASSERT(sizeof(ProfilerRecord) == 228, "ProfilerRecord is 228 bytes");

#endif /* CORVANE_VCOMMS_H */
