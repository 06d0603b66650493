# llvm-dlltool and its machine name for this Windows build: it makes the
# import libraries for MSVC-style linkers (link.exe, lld-link) in the short
# import format they read, for corvanecomms.dll (WindowsSdk.cmake) and
# corvane-n2k.dll (src/n2k).
find_program(CORVANE_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 llvm-dlltool-15 REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CORVANE_DLLTOOL_MACHINE i386)
else()
  set(CORVANE_DLLTOOL_MACHINE i386:x86-64)
endif()
