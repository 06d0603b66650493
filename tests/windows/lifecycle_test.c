/* Loading and unloading the DLL, and the end of the process.
 *
 * An instance's threads keep the library loaded: FreeLibrary with an
 * instance alive leaves the module mapped and the instance registered, and
 * once the instances are destroyed the module goes with the last reference.
 * A process that ends with instances alive destroys them as the library is
 * detached: a child creates an instance with its logs enabled and exits
 * without destroying it, and the logs it leaves hold the records that only
 * the destruction writes out. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "check.h"
#include "corvane/vcomms.h"

typedef ResultCode(VCOMMS_CALL* CreateFn)(int32_t*);
typedef ResultCode(VCOMMS_CALL* HandleFn)(int32_t);
typedef ResultCode(VCOMMS_CALL* DestroyAllFn)(void);
typedef ResultCode(VCOMMS_CALL* LogEnableFn)(int32_t, const char*, uint32_t);

static const char kDll[] = "corvanecomms.dll";

/* An export as the generic function type, which converts to any other. */
typedef void (*AnyFn)(void);
static AnyFn Proc(HMODULE module, const char* name) {
  FARPROC proc = GetProcAddress(module, name);
  if (!proc) printf("missing export %s\n", name);
  return (AnyFn)proc;
}

/* Waits up to `ms` for the module to be gone from the process. */
static int UnloadedWithin(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetModuleHandleA(kDll) != NULL) {
    if (GetTickCount() - start > ms) return 0;
    Sleep(10);
  }
  return 1;
}

static void UnloadWhileAlive(void) {
  HMODULE module = LoadLibraryA(kDll);
  CHECK(module != NULL);
  if (!module) return;
  CreateFn create = (CreateFn)Proc(module, "VCommsCreate");
  int32_t handle = 0;
  CHECK_EQ(create(&handle), RC_OK);

  /* The instance's tracker thread holds the module. */
  CHECK(FreeLibrary(module));
  Sleep(100);
  CHECK(GetModuleHandleA(kDll) == module);

  /* Loaded again, it is the same library with the instance still there. */
  HMODULE again = LoadLibraryA(kDll);
  CHECK(again == module);
  HandleFn close = (HandleFn)Proc(again, "VCommsClose");
  DestroyAllFn destroyAll = (DestroyAllFn)Proc(again, "VCommsDestroyAll");
  CHECK_EQ(close(handle), RC_OK);
  CHECK_EQ(destroyAll(), RC_OK);
  CHECK_EQ(close(handle), RC_BAD_HANDLE);

  /* With the instance gone, the last FreeLibrary unloads it. */
  CHECK(FreeLibrary(again));
  CHECK(UnloadedWithin(2000));
}

static void UnloadWithoutInstances(void) {
  HMODULE module = LoadLibraryA(kDll);
  CHECK(module != NULL);
  if (!module) return;
  CreateFn create = (CreateFn)Proc(module, "VCommsCreate");
  HandleFn destroy = (HandleFn)Proc(module, "VCommsDestroy");
  int32_t handle = 0;
  CHECK_EQ(create(&handle), RC_OK);
  CHECK_EQ(destroy(handle), RC_OK);
  CHECK(FreeLibrary(module));
  CHECK(UnloadedWithin(2000));
}

/* The child: an instance with both logs on, left alive at exit. */
static int Child(const char* logBase) {
  HMODULE module = LoadLibraryA(kDll);
  if (!module) return 3;
  CreateFn create = (CreateFn)Proc(module, "VCommsCreate");
  LogEnableFn logEnable = (LogEnableFn)Proc(module, "VCommsLog_Enable");
  int32_t handle = 0;
  if (create(&handle) != RC_OK || logEnable(handle, logBase, 3) != RC_OK) return 4;
  ExitProcess(0);
}

static void ExitWithInstanceAlive(const char* self) {
  char dir[MAX_PATH];
  DWORD length = GetTempPathA(sizeof dir, dir);
  CHECK(length > 0 && length < sizeof dir);
  char base[MAX_PATH + 64];
  snprintf(base, sizeof base, "%scorvane-exit-%lu", dir, (unsigned long)GetCurrentProcessId());
  char rx[sizeof base + 16], tx[sizeof base + 16];
  snprintf(rx, sizeof rx, "%s.rx.ebl", base);
  snprintf(tx, sizeof tx, "%s.tx.ebl", base);
  DeleteFileA(rx);
  DeleteFileA(tx);

  char command[2 * MAX_PATH + 128];
  snprintf(command, sizeof command, "\"%s\" child \"%s\"", self, base);
  STARTUPINFOA startup;
  PROCESS_INFORMATION process;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  CHECK(CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process));
  CHECK_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  CHECK_EQ(code, 0);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  /* Each log starts with a timestamp record and a header record; they
   * reach the file only when the log is closed. */
  static const unsigned char header[] = {0x1B, 0x01, 0x01, 0xE9, 0x03, 0x00, 0x00, 0x1B, 0x0A};
  unsigned char data[4096];
  for (int i = 0; i < 2; ++i) {
    const char* path = i == 0 ? rx : tx;
    const long n = ReadWhole(path, data, sizeof data);
    if (n <= 0) printf("%s: %ld bytes\n", path, n);
    CHECK(n >= 3 && data[0] == 0x1B && data[1] == 0x01 && data[2] == 0x03);
    CHECK(n > 0 && Contains(data, n, header, sizeof header));
    DeleteFileA(path);
  }
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "child") == 0) return Child(argv[2]);
  UnloadWithoutInstances();
  UnloadWhileAlive();
  ExitWithInstanceAlive(argv[0]);
  return CheckSummary("lifecycle_test");
}
