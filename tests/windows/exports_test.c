/* The DLL's export table: every export of the table has its ordinal, by
 * ordinal and by name the same function, an undecorated name, and nothing
 * else is exported. The program also links the DLL through its import
 * library and calls a few exports, so that the decorated symbols of the
 * 32-bit build resolve to the plain names. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string.h>

#include "check.h"
#include "corvane/vcomms.h"
#include "export_table.h" /* generated: kExports[] = {{"VCommsCreate", 1}, ...} */

#define EXPORT_COUNT (sizeof kExports / sizeof kExports[0])

static const IMAGE_EXPORT_DIRECTORY* ExportDirectory(HMODULE module) {
  const BYTE* base = (const BYTE*)module;
  const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
  const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY* dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  return dir->Size ? (const IMAGE_EXPORT_DIRECTORY*)(base + dir->VirtualAddress) : NULL;
}

static int InTable(const char* name) {
  for (size_t i = 0; i < EXPORT_COUNT; ++i) {
    if (strcmp(kExports[i].name, name) == 0) return 1;
  }
  return 0;
}

int main(void) {
  /* Through the import library. */
  int32_t handle = 0;
  int32_t port = 77;
  CHECK_EQ(VCommsCreate(&handle), RC_OK);
  CHECK(handle > 0);
  CHECK_EQ(VCommsGetPortNumber(handle, &port), RC_BAD_HANDLE);
  CHECK_EQ(port, 0);
  CHECK_EQ(VCommsSetPortDevice(0, "x"), RC_BAD_PORT_NUMBER);
  CHECK(strcmp(VCommsDecode_GetDataTypeName(0xA010, 0), "ddHardwareInfo") == 0);
  CHECK_EQ(VCommsDestroy(handle), RC_OK);
  CHECK_EQ(VCommsDestroy(handle), RC_BAD_HANDLE);

  HMODULE module = GetModuleHandleA("corvanecomms.dll");
  CHECK(module != NULL);
  if (!module) return CheckSummary("exports_test");

  /* Every export of the table, by ordinal and by name. */
  for (size_t i = 0; i < EXPORT_COUNT; ++i) {
    FARPROC byName = GetProcAddress(module, kExports[i].name);
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(kExports[i].ordinal));
    if (!byName || byName != byOrdinal) {
      printf("%s @%u: by name %p, by ordinal %p\n", kExports[i].name, kExports[i].ordinal,
             (void*)byName, (void*)byOrdinal);
    }
    CHECK(byName != NULL && byName == byOrdinal);
  }
  /* The import library binds the calls above to the same functions. */
  CHECK((void*)&VCommsCreate == (void*)GetProcAddress(module, MAKEINTRESOURCEA(1)));
  CHECK((void*)&VCommsDecode_GetDataTypeName ==
        (void*)GetProcAddress(module, MAKEINTRESOURCEA(1070)));
  /* A few ordinals as the interface fixes them, whatever the table says. */
  CHECK((void*)&VCommsCommand_GetOperatingMode ==
        (void*)GetProcAddress(module, MAKEINTRESOURCEA(363)));
  CHECK((void*)&VCommsDecode_SetCallbackGroup ==
        (void*)GetProcAddress(module, MAKEINTRESOURCEA(1290)));
  CHECK((void*)&VCommsSetPortDevice == (void*)GetProcAddress(module, MAKEINTRESOURCEA(1300)));
  CHECK((void*)&VCommsGetLinkStatus == (void*)GetProcAddress(module, MAKEINTRESOURCEA(1310)));
  CHECK((void*)&VCommsGetTxPending == (void*)GetProcAddress(module, MAKEINTRESOURCEA(1320)));
  CHECK((void*)&VCommsResultText == (void*)GetProcAddress(module, MAKEINTRESOURCEA(1330)));
  CHECK((void*)&VCommsGetVersion == (void*)GetProcAddress(module, MAKEINTRESOURCEA(1340)));
  CHECK((void*)&VCommsGetOpenFailure == (void*)GetProcAddress(module, MAKEINTRESOURCEA(1350)));
  CHECK((void*)&VCommsGetStatistics == (void*)GetProcAddress(module, MAKEINTRESOURCEA(1360)));
  CHECK((void*)&VCommsResetStatistics == (void*)GetProcAddress(module, MAKEINTRESOURCEA(1370)));

  /* Nothing else: every exported name is in the table, undecorated, and
   * every ordinal in use is one of the table's. */
  const IMAGE_EXPORT_DIRECTORY* exports = ExportDirectory(module);
  CHECK(exports != NULL);
  if (exports) {
    const BYTE* base = (const BYTE*)module;
    const DWORD* names = (const DWORD*)(base + exports->AddressOfNames);
    const DWORD* functions = (const DWORD*)(base + exports->AddressOfFunctions);
    CHECK_EQ(exports->NumberOfNames, EXPORT_COUNT);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
      const char* name = (const char*)(base + names[i]);
      if (!InTable(name) || strchr(name, '@')) printf("unexpected export %s\n", name);
      CHECK(InTable(name) && strchr(name, '@') == NULL);
    }
    DWORD used = 0;
    for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) {
      if (functions[i] == 0) continue;
      ++used;
      const DWORD ordinal = exports->Base + i;
      int listed = 0;
      for (size_t k = 0; k < EXPORT_COUNT; ++k) listed |= kExports[k].ordinal == ordinal;
      if (!listed) printf("unexpected ordinal %lu\n", (unsigned long)ordinal);
      CHECK(listed);
    }
    CHECK_EQ(used, EXPORT_COUNT);
  }
  return CheckSummary("exports_test");
}
