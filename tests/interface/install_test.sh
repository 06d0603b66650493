#!/usr/bin/env bash
# Installs the built libraries into a temporary prefix and builds a small C
# program against each twice: through its CMake package (find_package
# CorvaneComms, CorvaneN2k) and through pkg-config (corvanecomms,
# corvane-n2k). All must build and run, and need their library by its
# SONAME; the CMake-built ones must also bind their calls to the exports'
# version node.
#   install_test.sh BUILD_DIR C_COMPILER "C_FLAGS" "LINKER_FLAGS" NODE N2K_NODE
set -euo pipefail
build="$1" cc="$2" cflags="${3:-}" ldflags="${4:-}" node="$5" n2k_node="$6"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null

lib="$(find "$prefix" -name 'libcorvanecomms.so.1' | head -n1)"
[ -n "$lib" ] || { echo "libcorvanecomms.so.1 not installed"; exit 1; }
objdump -p "$lib" | grep -q 'SONAME *libcorvanecomms\.so\.1$' || { echo "wrong SONAME"; exit 1; }

mkdir -p "$work/consumer"
cat >"$work/consumer/main.c" <<'C'
#include <corvane/vcomms.h>
int main(void) {
  int32_t handle = 0;
  if (VCommsCreate(&handle) != RC_OK || handle != 1) return 1;
  return VCommsDestroy(handle) == RC_OK ? 0 : 2;
}
C
cat >"$work/consumer/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.16)
project(consumer C)
find_package(CorvaneComms 1 REQUIRED)
add_executable(consumer main.c)
target_link_libraries(consumer PRIVATE CorvaneComms::corvanecomms)
CM

# 1. CMake package.
cmake -S "$work/consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
objdump -p "$work/cmake-build/consumer" | grep -q 'NEEDED *libcorvanecomms\.so\.1$'
# "... *UND* ... (CORVANECOMMS_1.0) VCommsCreate": the reference names the node.
reference="$(objdump -T "$work/cmake-build/consumer" | grep -E '[[:space:]]VCommsCreate$' || true)"
if ! [[ "$reference" =~ [[:space:]\(]"$node"\)?[[:space:]]+VCommsCreate$ ]]; then
  echo "the consumer's reference to VCommsCreate has not the version $node: ${reference:-none}"
  exit 1
fi
"$work/cmake-build/consumer"

# 2. pkg-config.
pcdir="$(dirname "$(find "$prefix" -name corvanecomms.pc | head -n1)")"
flags="$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs corvanecomms)"
libdir="$(dirname "$lib")"
# shellcheck disable=SC2086
"$cc" -std=c11 $cflags "$work/consumer/main.c" $flags $ldflags -Wl,-rpath,"$libdir" \
  -o "$work/pc-consumer"
"$work/pc-consumer"

# 3. The NMEA 2000 decoder: a C program that decodes a heading through the
# installed header and library, the same two ways.
n2k="$(find "$prefix" -name 'libcorvane-n2k.so.1' | head -n1)"
[ -n "$n2k" ] || { echo "libcorvane-n2k.so.1 not installed"; exit 1; }
objdump -p "$n2k" | grep -q 'SONAME *libcorvane-n2k\.so\.1$' || { echo "wrong SONAME of libcorvane-n2k"; exit 1; }
# Only the decoder's own names are exported.
if objdump -T "$n2k" | awk '$2 == "g" && $4 != "*UND*" {print $NF}' | grep -v '^cvn2k_' | grep -v "^$n2k_node\$"; then
  echo "libcorvane-n2k exports names without the cvn2k_ prefix"; exit 1
fi
mkdir -p "$work/n2k"
cat >"$work/n2k/main.c" <<'C'
#include <corvane/n2k.h>
#include <string.h>
int main(void) {
  const uint8_t data[8] = {0x2E, 0x8C, 0x5C, 0xFF, 0x7F, 0xA9, 0xFF, 0xFC};
  char json[256];
  const char* expected = "{\"pgn\":127250,\"name\":\"Vessel Heading\",\"fields\":{\"sid\":46,"
                         "\"heading\":2.3692,\"deviation\":null,\"variation\":-0.0087,"
                         "\"reference\":\"True\"}}";
  if (cvn2k_json(127250, data, sizeof data, json, sizeof json, 0) != (int)strlen(expected)) return 1;
  return strcmp(json, expected) == 0 ? 0 : 2;
}
C
cat >"$work/n2k/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.16)
project(n2k_consumer C)
find_package(CorvaneN2k 1 REQUIRED)
add_executable(n2k_consumer main.c)
target_link_libraries(n2k_consumer PRIVATE CorvaneN2k::corvane-n2k)
CM
cmake -S "$work/n2k" -B "$work/n2k-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$work/n2k-build" >/dev/null
objdump -p "$work/n2k-build/n2k_consumer" | grep -q 'NEEDED *libcorvane-n2k\.so\.1$'
reference="$(objdump -T "$work/n2k-build/n2k_consumer" | grep -E '[[:space:]]cvn2k_json$' || true)"
if ! [[ "$reference" =~ [[:space:]\(]"$n2k_node"\)?[[:space:]]+cvn2k_json$ ]]; then
  echo "the consumer's reference to cvn2k_json has not the version $n2k_node: ${reference:-none}"
  exit 1
fi
"$work/n2k-build/n2k_consumer"
n2k_pcdir="$(dirname "$(find "$prefix" -name corvane-n2k.pc | head -n1)")"
n2k_flags="$(PKG_CONFIG_PATH="$n2k_pcdir" pkg-config --cflags --libs corvane-n2k)"
# shellcheck disable=SC2086
"$cc" -std=c11 -Wall -Wextra -Werror $cflags "$work/n2k/main.c" $n2k_flags $ldflags \
  -Wl,-rpath,"$(dirname "$n2k")" -o "$work/pc-n2k-consumer"
"$work/pc-n2k-consumer"
echo "installed libraries used through find_package and pkg-config"
