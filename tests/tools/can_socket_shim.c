/* Stands in for the kernel's CAN sockets, so that can-utils' canplayer can
 * replay a candump log on a machine without CAN support (no PF_CAN, no vcan
 * module): preloaded into canplayer, it makes socket(PF_CAN, ...) give a
 * descriptor of /dev/null, accepts its options and its bind, names every
 * interface index 1 and takes every frame sent. Everything else goes to the
 * C library. canplayer itself parses each log line and, with -v, prints the
 * frame it would have sent, which is what the tests read. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <net/if.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef PF_CAN
#define PF_CAN 29
#endif

static int canSocket = -1;

int socket(int domain, int type, int protocol) {
  if (domain == PF_CAN) {
    canSocket = open("/dev/null", O_RDWR);
    return canSocket;
  }
  int (*real)(int, int, int) = (int (*)(int, int, int))dlsym(RTLD_NEXT, "socket");
  return real(domain, type, protocol);
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
  if (fd >= 0 && fd == canSocket) return 0;
  int (*real)(int, int, int, const void*, socklen_t) =
      (int (*)(int, int, int, const void*, socklen_t))dlsym(RTLD_NEXT, "setsockopt");
  return real(fd, level, name, value, length);
}

int bind(int fd, const struct sockaddr* address, socklen_t length) {
  if (fd >= 0 && fd == canSocket) return 0;
  int (*real)(int, const struct sockaddr*, socklen_t) =
      (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "bind");
  return real(fd, address, length);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (fd >= 0 && fd == canSocket && request == SIOCGIFINDEX) {
    ((struct ifreq*)argument)->ifr_ifindex = 1;
    return 0;
  }
  int (*real)(int, unsigned long, ...) =
      (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  return real(fd, request, argument);
}

ssize_t sendto(int fd, const void* buffer, size_t length, int flags, const struct sockaddr* address,
               socklen_t addressLength) {
  if (fd >= 0 && fd == canSocket) return (ssize_t)length;
  ssize_t (*real)(int, const void*, size_t, int, const struct sockaddr*, socklen_t) = (ssize_t(*)(
      int, const void*, size_t, int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "sendto");
  return real(fd, buffer, length, flags, address, addressLength);
}
