/* The DLL's version resource, read as Windows reads it (GetFileVersionInfo
 * on the loaded DLL): the fixed file and product versions and the version
 * strings are the version of the header this program is compiled with, the
 * file is a DLL, and it names itself and what it is. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "check.h"
#include "corvane/vcomms.h"

#define TEXT_OF(x) #x
#define VERSION_TEXT(major, minor, patch) TEXT_OF(major) "." TEXT_OF(minor) "." TEXT_OF(patch)
#define HEADER_VERSION \
  VERSION_TEXT(VCOMMS_VERSION_MAJOR, VCOMMS_VERSION_MINOR, VCOMMS_VERSION_PATCH)

static char info[16384];

/* The string `name` of the resource's U.S. English, Unicode table; "" if absent. */
static const char* StringValue(const char* name) {
  char path[128];
  char* value = NULL;
  UINT length = 0;
  snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", name);
  if (!VerQueryValueA(info, path, (void**)&value, &length) || !value) return "";
  return value;
}

int main(void) {
  /* Linked through the import library: the DLL is loaded. */
  CHECK_EQ(VCommsDestroyAll(), RC_OK);
  HMODULE module = GetModuleHandleA("corvanecomms.dll");
  CHECK(module != NULL);
  char path[MAX_PATH];
  CHECK(GetModuleFileNameA(module, path, sizeof path) > 0);

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  CHECK(size > 0 && size <= sizeof info);
  if (size == 0 || size > sizeof info) return CheckSummary("version_test");
  CHECK(GetFileVersionInfoA(path, 0, size, info));

  VS_FIXEDFILEINFO* fixed = NULL;
  UINT length = 0;
  CHECK(VerQueryValueA(info, "\\", (void**)&fixed, &length) && fixed != NULL);
  if (!fixed) return CheckSummary("version_test");
  CHECK_EQ(fixed->dwSignature, 0xFEEF04BDu);
  CHECK_EQ(fixed->dwFileVersionMS, ((DWORD)VCOMMS_VERSION_MAJOR << 16) | VCOMMS_VERSION_MINOR);
  CHECK_EQ(fixed->dwFileVersionLS, (DWORD)VCOMMS_VERSION_PATCH << 16);
  CHECK_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  CHECK_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  CHECK_EQ(fixed->dwFileType, VFT_DLL);

  printf("%s: %s %s, \"%s\"\n", path, StringValue("ProductName"), StringValue("FileVersion"),
         StringValue("FileDescription"));
  CHECK(strcmp(StringValue("FileVersion"), HEADER_VERSION) == 0);
  CHECK(strcmp(StringValue("ProductVersion"), HEADER_VERSION) == 0);
  CHECK(strcmp(StringValue("OriginalFilename"), "corvanecomms.dll") == 0);
  CHECK(strcmp(StringValue("ProductName"), "CorvaneComms") == 0);
  CHECK(strlen(StringValue("FileDescription")) > strlen("CorvaneComms: "));
  CHECK(strncmp(StringValue("LegalCopyright"), "Copyright", 9) == 0);
  return CheckSummary("version_test");
}
