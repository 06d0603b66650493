/* Stands in for the kernel's CAN sockets on a machine without CAN support (no
 * PF_CAN, no vcan module), so that programs written for SocketCAN run on
 * candump logs. Preloaded, it takes socket(PF_CAN, ...) and the calls made on
 * such a socket: it accepts the socket's options and its bind, names every
 * interface index 1 and takes every frame sent. Everything else goes to the
 * C library.
 *
 * Sending (can-utils' canplayer): the socket is a descriptor of /dev/null.
 * canplayer itself parses each log line and, with -v, prints the frame it
 * would have sent, which is what the tests read.
 *
 * Receiving (gpsd's nmea2000:// devices): when CAN_SHIM_REPLAY names a
 * candump log, the socket is one end of a local packet socket pair, and from
 * its bind on a thread writes every frame of the log into the other end as a
 * struct can_frame, in the log's order; each read then gives one frame, as a
 * raw CAN socket does. Every bound socket gets the whole log from its first
 * line, as every socket on a bus hears every frame. The thread writes as
 * fast as the reader takes frames (a full socket holds it back), unless
 * CAN_SHIM_GAP_US asks for a pause of that many microseconds before each
 * frame. When the log is written out, the thread waits for the reader to
 * close its end, so that the reader sees no end of file; lines that are no
 * frame are skipped. */
#define _GNU_SOURCE
#include <ctype.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#ifndef PF_CAN
#define PF_CAN 29
#endif

/* struct can_frame of <linux/can.h>, which a machine without CAN headers
 * lacks: the identifier with its flags, the data length, padding, the data. */
struct shim_can_frame {
  uint32_t can_id;
  uint8_t can_dlc;
  uint8_t pad[3];
  uint8_t data[8];
};
#define SHIM_CAN_EFF_FLAG 0x80000000u

/* The descriptors handed out as CAN sockets, and for replaying ones the
 * feeding end of each. */
#define MAX_SOCKETS 64
static struct {
  int fd;
  int feed;            /* -1 when the socket sends only */
  char name[IFNAMSIZ]; /* the interface asked for, "" until then */
} sockets[MAX_SOCKETS];
static int socketCount = 0;
static pthread_mutex_t socketsLock = PTHREAD_MUTEX_INITIALIZER;

static int find_locked(int fd) {
  for (int i = 0; i < socketCount; ++i) {
    if (fd >= 0 && sockets[i].fd == fd) return i;
  }
  return -1;
}

static int find_socket(int fd) {
  pthread_mutex_lock(&socketsLock);
  int found = find_locked(fd);
  pthread_mutex_unlock(&socketsLock);
  return found;
}

/* A descriptor closed and handed out again is no CAN socket any more. */
int close(int fd) {
  pthread_mutex_lock(&socketsLock);
  int index = find_locked(fd);
  int unfed = index >= 0 ? sockets[index].feed : -1; /* closed before its bind */
  if (index >= 0) sockets[index] = sockets[--socketCount];
  pthread_mutex_unlock(&socketsLock);
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "close");
  if (unfed >= 0) real(unfed);
  return real(fd);
}

/* "(1714564800.000000) can0 09F11205#FF1B10": an identifier of 8 digits is an
 * extended (29-bit) one, of 3 digits a standard one. */
static int parse_line(const char* line, struct shim_can_frame* frame) {
  const char* hash = strchr(line, '#');
  if (!hash) return 0;
  const char* id = hash;
  while (id > line && id[-1] != ' ') --id;
  int digits = (int)(hash - id);
  if (digits != 3 && digits != 8) return 0;
  char* end = NULL;
  unsigned long value = strtoul(id, &end, 16);
  if (end != hash) return 0;
  memset(frame, 0, sizeof *frame);
  frame->can_id = (uint32_t)value | (digits == 8 ? SHIM_CAN_EFF_FLAG : 0);
  const char* at = hash + 1;
  while (frame->can_dlc < 8 && isxdigit((unsigned char)at[0]) && isxdigit((unsigned char)at[1])) {
    char byte[3] = {at[0], at[1], 0};
    frame->data[frame->can_dlc++] = (uint8_t)strtoul(byte, NULL, 16);
    at += 2;
  }
  return 1;
}

/* `pattern` with its first "%s" replaced by the interface name, so that each
 * interface (nmea2000://gnss0, nmea2000://ais0) can have a log of its own. */
static void log_path(const char* pattern, const char* name, char* path, size_t size) {
  const char* mark = pattern ? strstr(pattern, "%s") : NULL;
  if (!pattern) pattern = "";
  if (!mark) {
    snprintf(path, size, "%s", pattern);
  } else {
    snprintf(path, size, "%.*s%s%s", (int)(mark - pattern), pattern, name, mark + 2);
  }
}

struct feeder {
  int fd;
  char path[4096];
};

static void* feed(void* argument) {
  struct feeder* feeder = argument;
  int fd = feeder->fd;
  const char* gapText = getenv("CAN_SHIM_GAP_US");
  long gap = gapText ? strtol(gapText, NULL, 10) : 0;
  FILE* log = fopen(feeder->path, "r");
  if (!log) {
    fprintf(stderr, "can_socket_shim: cannot read the candump log %s\n", feeder->path);
  } else {
    char line[512];
    struct shim_can_frame frame;
    while (fgets(line, sizeof line, log)) {
      if (!parse_line(line, &frame)) continue;
      if (gap > 0) {
        struct timespec pause = {gap / 1000000, (gap % 1000000) * 1000};
        nanosleep(&pause, NULL);
      }
      if (send(fd, &frame, sizeof frame, MSG_NOSIGNAL) < 0) break; /* the reader has gone */
    }
    fclose(log);
  }
  char byte;
  while (recv(fd, &byte, 1, 0) > 0) {
  }
  close(fd);
  free(feeder);
  return NULL;
}

int socket(int domain, int type, int protocol) {
  int (*real)(int, int, int) = (int (*)(int, int, int))dlsym(RTLD_NEXT, "socket");
  if (domain != PF_CAN) return real(domain, type, protocol);
  int fd = -1, feedFd = -1;
  if (getenv("CAN_SHIM_REPLAY")) {
    int (*pair)(int, int, int, int[2]) =
        (int (*)(int, int, int, int[2]))dlsym(RTLD_NEXT, "socketpair");
    int ends[2];
    if (pair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    fd = ends[0];
    feedFd = ends[1];
  } else {
    fd = open("/dev/null", O_RDWR);
    if (fd < 0) return -1;
  }
  pthread_mutex_lock(&socketsLock);
  int full = socketCount == MAX_SOCKETS;
  if (!full) {
    sockets[socketCount].fd = fd;
    sockets[socketCount].feed = feedFd;
    sockets[socketCount].name[0] = 0;
    ++socketCount;
  }
  pthread_mutex_unlock(&socketsLock);
  if (full) {
    close(fd);
    if (feedFd >= 0) close(feedFd);
    errno = EMFILE;
    return -1;
  }
  return fd;
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
  if (find_socket(fd) >= 0) return 0;
  int (*real)(int, int, int, const void*, socklen_t) =
      (int (*)(int, int, int, const void*, socklen_t))dlsym(RTLD_NEXT, "setsockopt");
  return real(fd, level, name, value, length);
}

int bind(int fd, const struct sockaddr* address, socklen_t length) {
  struct feeder* feeder = calloc(1, sizeof *feeder);
  if (!feeder) return -1;
  pthread_mutex_lock(&socketsLock);
  int index = find_locked(fd);
  feeder->fd = index >= 0 ? sockets[index].feed : -1;
  if (index >= 0) {
    sockets[index].feed = -1; /* one feeder, however often it is bound */
    log_path(getenv("CAN_SHIM_REPLAY"), sockets[index].name, feeder->path, sizeof feeder->path);
  }
  pthread_mutex_unlock(&socketsLock);
  if (index < 0) {
    free(feeder);
    int (*real)(int, const struct sockaddr*, socklen_t) =
        (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "bind");
    return real(fd, address, length);
  }
  if (feeder->fd < 0) {
    free(feeder);
    return 0;
  }
  pthread_t thread;
  if (pthread_create(&thread, NULL, feed, feeder) != 0) {
    close(feeder->fd);
    free(feeder);
    errno = ENOMEM;
    return -1;
  }
  pthread_detach(thread);
  return 0;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (request == SIOCGIFINDEX) {
    struct ifreq* interface = argument;
    pthread_mutex_lock(&socketsLock);
    int index = find_locked(fd);
    if (index >= 0) {
      memcpy(sockets[index].name, interface->ifr_name, IFNAMSIZ);
      sockets[index].name[IFNAMSIZ - 1] = 0;
      interface->ifr_ifindex = 1;
    }
    pthread_mutex_unlock(&socketsLock);
    if (index >= 0) return 0;
  }
  int (*real)(int, unsigned long, ...) =
      (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  return real(fd, request, argument);
}

ssize_t sendto(int fd, const void* buffer, size_t length, int flags, const struct sockaddr* address,
               socklen_t addressLength) {
  if (find_socket(fd) >= 0) return (ssize_t)length;
  ssize_t (*real)(int, const void*, size_t, int, const struct sockaddr*, socklen_t) = (ssize_t(*)(
      int, const void*, size_t, int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "sendto");
  return real(fd, buffer, length, flags, address, addressLength);
}
