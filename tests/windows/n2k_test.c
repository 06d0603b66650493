/* The NMEA 2000 decoder's DLL, as a Windows program uses it through its
 * import library: the table, a decoded message, its JSON and text forms
 * (UTF-8 whatever the code page), a fast packet reassembled from candump
 * lines, and no name exported without the cvn2k_ prefix. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "check.h"
#include "corvane/n2k.h"

/* Every name the DLL exports, by its export directory. */
static int ExportsOnlyPrefixed(HMODULE module) {
  const unsigned char* base = (const unsigned char*)module;
  const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
  const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY* dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const IMAGE_EXPORT_DIRECTORY* exports =
      (const IMAGE_EXPORT_DIRECTORY*)(base + dir->VirtualAddress);
  const DWORD* names = (const DWORD*)(base + exports->AddressOfNames);
  int bad = 0;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    const char* name = (const char*)(base + names[i]);
    if (strncmp(name, "cvn2k_", 6) != 0) {
      printf("exported without the prefix: %s\n", name);
      bad = 1;
    }
  }
  return exports->NumberOfNames > 0 && !bad;
}

/* Static, not on the stack: a frame over 4 KiB would need the C runtime's
 * stack probe, which the MSVC-mode build of this program goes without. */
static cvn2k_reassembler r;
static char text[512];

int main(void) {
  const uint8_t heading[8] = {0x2E, 0x8C, 0x5C, 0xFF, 0x7F, 0xA9, 0xFF, 0xFC};

  CHECK(cvn2k_pgn_count() > 0);
  const cvn2k_pgn_info* info = cvn2k_pgn_info_get(127250);
  CHECK(info != NULL && strcmp(info->id, "vesselHeading") == 0);
  HMODULE module = GetModuleHandleA("corvane-n2k.dll");
  CHECK(module != NULL);
  if (module != NULL) CHECK(ExportsOnlyPrefixed(module));

  cvn2k_field fields[8];
  CHECK_EQ(cvn2k_decode(127250, heading, sizeof heading, fields, 8), 6);
  CHECK_EQ(fields[1].raw, 23692);
  CHECK_EQ(fields[2].state, CVN2K_STATE_NOT_AVAILABLE);
  CHECK_EQ(CVN2K_RAW_SIGNED(&fields[3]), -87);

  const char* json =
      "{\"pgn\":127250,\"name\":\"Vessel Heading\",\"fields\":{\"sid\":46,\"heading\":2.3692,"
      "\"deviation\":null,\"variation\":-0.0087,\"reference\":\"True\"}}";
  CHECK_EQ(cvn2k_json(127250, heading, sizeof heading, text, sizeof text, 0), strlen(json));
  CHECK(strcmp(text, json) == 0);
  const char* line =
      "Vessel Heading: sid 46, heading 135.7\xC2\xB0, deviation n/a, variation -0.5\xC2\xB0, "
      "reference True";
  CHECK_EQ(cvn2k_text(127250, heading, sizeof heading, text, sizeof text), strlen(line));
  CHECK(strcmp(text, line) == 0);

  /* A 13-byte ISO request list over two candump frames. */
  const char* lines[] = {"(1.0) can0 19EE0023#000D0001EE0100EE",
                         "(1.1) can0 19EE0023#01009F01000000FF"};
  cvn2k_reassembler_init(&r);
  int complete = 0;
  for (int i = 0; i < 2; ++i) {
    cvn2k_can_frame frame;
    CHECK_EQ(cvn2k_candump_parse(lines[i], strlen(lines[i]), &frame), CVN2K_OK);
    const cvn2k_can_header h = cvn2k_can_id_decode(frame.can_id);
    const uint8_t* data = NULL;
    size_t length = 0;
    /* 60928 is single-frame: use the proprietary fast-packet PGN instead. */
    complete = cvn2k_reassemble(&r, 130900, h.source, frame.data, frame.length, &data, &length);
    if (complete == 1) CHECK_EQ(length, 13);
  }
  CHECK_EQ(complete, 1);
  return CheckSummary("n2k_test");
}
