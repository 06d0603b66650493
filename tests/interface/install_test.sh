#!/usr/bin/env bash
# Installs the built library into a temporary prefix and builds a small C
# program against it twice: through find_package(CorvaneComms) and through
# pkg-config. Both must build and run, and need the library by its SONAME;
# the first must also bind its calls to the exports' version node.
#   install_test.sh BUILD_DIR C_COMPILER "C_FLAGS" "LINKER_FLAGS" NODE
set -euo pipefail
build="$1" cc="$2" cflags="${3:-}" ldflags="${4:-}" node="$5"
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
echo "installed library used through find_package and pkg-config"
