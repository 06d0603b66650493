/* A link to the gateway simulator through a COM port (under Wine, a
 * dosdevices entry that points at the simulator's device).
 *   link_test PORT
 * Opens the port with the rules of exclusive use, receives the simulator's
 * NMEA 2000 and NMEA 0183 traffic, sends GetHardwareInfo and decodes the
 * reply from its decode callback, logs the traffic of the link, and lists
 * the ports with their availability. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "corvane/vcomms.h"

#define BAUD 115200u
/* A port number that names no device. */
#define ABSENT_PORT 199

/* Polls `done` until it holds, at most `ms`. */
#define WAIT_UNTIL(done, ms)                                            \
  do {                                                                  \
    const DWORD start_ = GetTickCount();                                \
    while (!(done) && GetTickCount() - start_ < (DWORD)(ms)) Sleep(10); \
  } while (0)

static int32_t linkHandle;
static volatile LONG rxCalls;
static volatile DWORD rxThread;

static void VCOMMS_CALL OnN2k(VCommsContext context) {
  if (context == (VCommsContext)&rxCalls) InterlockedIncrement(&rxCalls);
  rxThread = GetCurrentThreadId();
  /* One record per call: the notifier calls again while more are queued. */
  N2kMessage m;
  (void)VCommsN2K_Read(linkHandle, &m);
}

typedef struct DecodeState {
  HANDLE done;
  volatile LONG calls;
  volatile uint32_t dataType;
  volatile int32_t status;
} DecodeState;

static void VCOMMS_CALL OnDecode(VCommsContext user, uint32_t dataTypeId, int32_t status) {
  DecodeState* state = (DecodeState*)user;
  state->dataType = dataTypeId;
  state->status = status;
  InterlockedIncrement(&state->calls);
  SetEvent(state->done);
}

static int IsSimulatorPgn(uint32_t pgn) {
  /* Heading, position, speed through water, wind. */
  return pgn == 127250 || pgn == 129025 || pgn == 128259 || pgn == 130306;
}

/* Wine opens a COM device as often as asked, whatever the share mode, so
 * that a second open of a held port succeeds there (and the second reader
 * takes the first one's bytes). The checks of exclusive use run on Windows
 * only. */
static int UnderWine(void) {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != NULL;
}

static int32_t FindStatus(const SerialPortList* list, int32_t port) {
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->port[i] == port) return list->status[i];
  }
  return -1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    printf("usage: link_test PORT\n");
    return 2;
  }
  const int32_t port = atoi(argv[1]);
  int32_t handle = 0, other = 0;
  CHECK_EQ(VCommsCreate(&handle), RC_OK);
  CHECK_EQ(VCommsCreate(&other), RC_OK);

  /* Port numbers and absent devices. */
  CHECK_EQ(VCommsOpen(handle, 0, BAUD), RC_BAD_PORT_NUMBER);
  CHECK_EQ(VCommsOpen(handle, 251, BAUD), RC_BAD_PORT_NUMBER);
  CHECK_EQ(VCommsOpen(handle, ABSENT_PORT, BAUD), RC_PORT_OPEN_FAILED);
  int32_t reason = -1;
  CHECK_EQ(VCommsGetOpenFailure(handle, &reason), RC_OK);
  CHECK_EQ(reason, OPEN_FAILURE_NOT_FOUND);
  CHECK(strcmp(VCommsResultText(RC_PORT_OPEN_FAILED), "port open failed") == 0);

  /* Open, held exclusively. */
  CHECK_EQ(VCommsOpen(handle, port, BAUD), RC_OK);
  int32_t number = 0;
  uint32_t baud = 0;
  CHECK_EQ(VCommsGetPortNumber(handle, &number), RC_OK);
  CHECK_EQ(number, port);
  CHECK_EQ(VCommsGetPortBaudrate(handle, &baud), RC_OK);
  CHECK_EQ(baud, BAUD);
  CHECK_EQ(VCommsGetOpenFailure(handle, &reason), RC_OK);
  CHECK_EQ(reason, OPEN_FAILURE_NONE);
  const int wine = UnderWine();
  const ResultCode second = VCommsOpen(other, port, BAUD);
  if (wine && second == RC_OK) {
    printf("under Wine: exclusive use of the port not enforced, held reason not checked\n");
    CHECK_EQ(VCommsClose(other), RC_OK);
  } else {
    CHECK_EQ(second, RC_PORT_OPEN_FAILED);
    CHECK_EQ(VCommsGetOpenFailure(other, &reason), RC_OK);
    CHECK_EQ(reason, OPEN_FAILURE_IN_USE);
  }

  /* The ports as listed: what SetupAPI reports, and two mapped numbers, one
   * for the port held above and one for no device. */
  char held[32], absent[32];
  snprintf(held, sizeof held, "\\\\.\\COM%d", (int)port);
  snprintf(absent, sizeof absent, "\\\\.\\COM%d", ABSENT_PORT);
  CHECK_EQ(VCommsSetPortDevice(201, held), RC_OK);
  CHECK_EQ(VCommsSetPortDevice(202, absent), RC_OK);
  static SerialPortList list;
  memset(&list, 0x5A, sizeof list);
  SetLastError(0);
  CHECK_EQ(VCommsEnumerateSerialPorts(&list), RC_OK);
  printf("enumeration: %d ports (last error %lu):", (int)list.count, (unsigned long)GetLastError());
  for (int32_t i = 0; i < list.count && i < 256; ++i) {
    printf(" COM%d=%d \"%s\"", (int)list.port[i], (int)list.status[i],
           VCommsEnumerateSerialPortsGetName(list.port[i]));
  }
  printf("\n");
  CHECK(list.count >= 2 && list.count <= 256);
  for (int32_t i = 1; i < list.count && i < 256; ++i) CHECK(list.port[i - 1] <= list.port[i]);
  if (!wine) CHECK_EQ(FindStatus(&list, 201), PORT_IN_USE);
  CHECK_EQ(FindStatus(&list, 202), PORT_ERROR);
  CHECK(strcmp(VCommsEnumerateSerialPortsGetName(201), held) == 0);
  CHECK_EQ(VCommsSetPortDevice(201, NULL), RC_OK);
  CHECK_EQ(VCommsSetPortDevice(202, NULL), RC_OK);

  /* Both directions of the link are logged. */
  char dir[MAX_PATH], logBase[MAX_PATH + 64];
  GetTempPathA(sizeof dir, dir);
  snprintf(logBase, sizeof logBase, "%scorvane-link-%lu", dir,
           (unsigned long)GetCurrentProcessId());
  CHECK_EQ(VCommsLog_Enable(handle, logBase, 3), RC_OK);
  /* What was queued before holds sentences that came before the log: the
   * sentence read below is one that came with the log on. */
  CHECK_EQ(VCommsN183_FlushRx(handle), RC_OK);

  /* NMEA 2000 traffic, through a receive callback on a thread of the
   * library's own. */
  linkHandle = handle;
  CHECK_EQ(VCommsN2K_SetRxCallback(handle, OnN2k, (VCommsContext)&rxCalls), RC_OK);
  WAIT_UNTIL(rxCalls >= 3, 10000);
  CHECK(rxCalls >= 3);
  CHECK(rxThread != 0 && rxThread != GetCurrentThreadId());
  CHECK_EQ(VCommsN2K_SetRxCallback(handle, NULL, 0), RC_OK);

  /* Polling: a message of the simulator's traffic. */
  int sawPgn = 0;
  const DWORD start = GetTickCount();
  while (!sawPgn && GetTickCount() - start < 10000) {
    N2kMessage m;
    if (VCommsN2K_Read(handle, &m) == RC_OK) {
      sawPgn = IsSimulatorPgn(m.pgn) && m.length > 0 && m.length <= 224;
    } else {
      Sleep(10);
    }
  }
  CHECK(sawPgn);

  int sawSentence = 0;
  const DWORD start183 = GetTickCount();
  while (!sawSentence && GetTickCount() - start183 < 10000) {
    N183Sentence s;
    if (VCommsN183_Read(handle, &s) == RC_OK) {
      sawSentence = s.length >= 6 && memcmp(s.text, "$GP", 3) == 0;
    } else {
      Sleep(10);
    }
  }
  CHECK(sawSentence);

  /* A device command and its reply, announced by the decode callback. */
  DecodeState state;
  memset(&state, 0, sizeof state);
  state.done = CreateEventA(NULL, TRUE, FALSE, NULL);
  state.status = -1;
  CHECK_EQ(VCommsDecode_SetCallback(handle, 0xA010, OnDecode, (VCommsContext)&state), RC_OK);
  CHECK_EQ(VCommsCommand_GetHardwareInfo(handle), RC_OK);
  CHECK_EQ(WaitForSingleObject(state.done, 10000), WAIT_OBJECT_0);
  CHECK_EQ(state.dataType, 0xA010);
  CHECK_EQ(state.status, DECODE_COMPLETE);
  HardwareInfoRecord info;
  memset(&info, 0, sizeof info);
  CHECK_EQ(VCommsDecode_GetHardwareInfo(handle, &info), RC_OK);
  CHECK_EQ(info.header.dataTypeId, 0xA010);
  /* The simulator's hardware: model 14, firmware 2.14, revision 3, CAN
   * code 5 (250 kbit/s), UART code 7 (115200). */
  CHECK_EQ(info.code1, 14);
  CHECK_EQ(info.code2, 0x0214);
  CHECK_EQ(info.code3, 3);
  CHECK_EQ(info.code4, 5);
  CHECK_EQ(info.code5, 7);
  CHECK_EQ(VCommsDecode_SetCallback(handle, 0xA010, NULL, 0), RC_OK);
  CloseHandle(state.done);

  /* The link's counters saw the traffic, the command and its reply. A write
   * is counted once the transmit worker has seen it complete, which under
   * Wine may be after the reply it brought has been announced: the counters
   * are read until they show it. */
  LinkStatistics stats;
  memset(&stats, 0, sizeof stats);
  stats.size = sizeof stats;
  WAIT_UNTIL(VCommsGetStatistics(handle, &stats) == RC_OK && stats.writes >= 1, 5000);
  CHECK_EQ(VCommsGetStatistics(handle, &stats), RC_OK);
  CHECK(stats.bytesReceived > 0 && stats.bstFrames > 0 && stats.n183Sentences > 0);
  CHECK(stats.commandsSent >= 1);
  CHECK(stats.repliesCompleted >= 1);
  CHECK(stats.writes >= 1);
  CHECK_EQ(stats.linkFailures, 0);
  uint32_t version = 0;
  CHECK_EQ(VCommsGetVersion(&version), RC_OK);
  CHECK_EQ(version,
           (VCOMMS_VERSION_MAJOR << 16) | (VCOMMS_VERSION_MINOR << 8) | VCOMMS_VERSION_PATCH);

  /* Closing writes the logs out: the command went out as its BST frame,
   * and the received bytes hold NMEA 0183 traffic. */
  CHECK_EQ(VCommsLog_Enable(handle, "", 0), RC_OK);
  static unsigned char data[1 << 20];
  char path[sizeof logBase + 16];
  /* DLE STX, A1, length 1, code 10 (stuffed as 10 10), checksum, DLE ETX. */
  static const unsigned char command[] = {0x10, 0x02, 0xA1, 0x01, 0x10, 0x10, 0x4E, 0x10, 0x03};
  snprintf(path, sizeof path, "%s.tx.ebl", logBase);
  long n = ReadWhole(path, data, sizeof data);
  CHECK(n > 0 && Contains(data, n, command, sizeof command));
  DeleteFileA(path);
  snprintf(path, sizeof path, "%s.rx.ebl", logBase);
  n = ReadWhole(path, data, sizeof data);
  CHECK(n > 0 && Contains(data, n, (const unsigned char*)"$GP", 3));
  DeleteFileA(path);

  /* Closed, the port is free for the other instance. */
  CHECK_EQ(VCommsClose(handle), RC_OK);
  CHECK_EQ(VCommsGetPortNumber(handle, &number), RC_BAD_HANDLE);
  CHECK_EQ(VCommsOpen(other, port, BAUD), RC_OK);
  CHECK_EQ(VCommsClose(other), RC_OK);
  CHECK_EQ(VCommsDestroyAll(), RC_OK);
  return CheckSummary("link_test");
}
