/* The public header is plain C11: this file is compiled with -std=c11 and
   every warning an error, and calls the library from C. */
#include "corvane/vcomms.h"

#include <stdio.h>

int main(void) {
  int32_t handle = 0;
  if (VCommsCreate(&handle) != RC_OK || handle <= 0) {
    fprintf(stderr, "VCommsCreate failed\n");
    return 1;
  }
  int32_t port = 5;
  if (VCommsGetPortNumber(handle, &port) != RC_BAD_HANDLE || port != 0) {
    fprintf(stderr, "a closed port was not reported\n");
    return 1;
  }
  if (VCommsDestroy(handle) != RC_OK || VCommsDestroy(handle) != RC_BAD_HANDLE) {
    fprintf(stderr, "VCommsDestroy failed\n");
    return 1;
  }
  return 0;
}
