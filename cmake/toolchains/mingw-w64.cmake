# Cross-compiling the Windows DLL with mingw-w64 on Linux.
#   -DCORVANE_MINGW_ARCH=i686 (default: the 32-bit DLL) or x86_64
# The POSIX-threads flavour of the compilers is used: it carries the C++
# standard library's threads and mutexes. The runtime libraries are linked
# statically, so that the DLL needs only the system's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT CORVANE_MINGW_ARCH)
  set(CORVANE_MINGW_ARCH i686)
endif()
set(CORVANE_MINGW_ARCH ${CORVANE_MINGW_ARCH} CACHE STRING "mingw-w64 target: i686 or x86_64")
set(CMAKE_SYSTEM_PROCESSOR ${CORVANE_MINGW_ARCH})
set(_triple ${CORVANE_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_NM ${_triple}-gcc-nm-posix CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${_triple}-dlltool CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
