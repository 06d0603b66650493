/* Reads NMEA 2000 messages from a gateway and asks for its hardware
 * information. Usage: minimal DEVICE (for example /dev/ttyUSB0). */
#define _POSIX_C_SOURCE 200809L
#include <corvane/vcomms.h>
#include <stdatomic.h>
#include <stdio.h>
#include <time.h>

static atomic_int received;     /* NMEA 2000 messages read */
static atomic_int replied = -1; /* status of the hardware information reply */

/* Called on a library thread while NMEA 2000 messages are queued. */
static void VCOMMS_CALL OnN2k(VCommsContext context) {
  const int32_t handle = (int32_t)context;
  N2kMessage m;
  while (VCommsN2K_Read(handle, &m) == RC_OK) {
    if (atomic_fetch_add(&received, 1) < 3) {
      printf("PGN %u from %u, %u bytes\n", (unsigned)m.pgn, (unsigned)m.source, (unsigned)m.length);
    }
  }
}

/* Called when the reply to a command is complete (0) or timed out (1). */
static void VCOMMS_CALL OnReply(VCommsContext user, uint32_t dataTypeId, int32_t status) {
  (void)user;
  (void)dataTypeId;
  atomic_store(&replied, status);
}

int main(int argc, char** argv) {
  int32_t handle = 0;
  if (argc != 2) {
    fprintf(stderr, "usage: %s DEVICE\n", argv[0]);
    return 2;
  }
  VCommsSetPortDevice(200, argv[1]); /* COM200 now names that device */
  if (VCommsCreate(&handle) != RC_OK || VCommsOpen(handle, 200, 115200) != RC_OK) {
    fprintf(stderr, "%s cannot be opened\n", argv[1]);
    return 1;
  }
  VCommsN2K_SetRxCallback(handle, OnN2k, (VCommsContext)handle);
  VCommsDecode_SetCallback(handle, VCOMMS_DT_HARDWARE_INFO, OnReply, 0);
  VCommsCommand_GetHardwareInfo(handle);

  for (int i = 0; i < 50 && (atomic_load(&replied) < 0 || atomic_load(&received) < 3); ++i) {
    const struct timespec tenth = {0, 100000000L};
    nanosleep(&tenth, NULL);
  }
  HardwareInfoRecord info;
  const int ok = atomic_load(&replied) == DECODE_COMPLETE &&
                 VCommsDecode_GetHardwareInfo(handle, &info) == RC_OK;
  if (ok) {
    printf("model %s, made %04u-%02u-%02u\n", VCommsDecode_GetModelIDName((int32_t)info.code1, 1),
           (unsigned)info.date1.year, (unsigned)info.date1.month, (unsigned)info.date1.day);
  }
  VCommsClose(handle);
  VCommsDestroy(handle);
  return ok && atomic_load(&received) > 0 ? 0 : 1;
}
