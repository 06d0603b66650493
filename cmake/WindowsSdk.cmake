# The Windows DLL as the SDK zip ships it (cmake/Install.cmake installs it,
# scripts/package windows zips it). Included from CMakeLists.txt after the
# DLL target and its module-definition file CORVANE_EXPORT_DEF.

# The version resource, from the project's version and description. Built
# as an object library of its own so that the compilers' warning options
# are not handed to windres.
configure_file(${PROJECT_SOURCE_DIR}/cmake/corvanecomms.rc.in
  ${PROJECT_BINARY_DIR}/corvanecomms.rc @ONLY)
add_library(corvanecomms_version OBJECT ${PROJECT_BINARY_DIR}/corvanecomms.rc)
target_sources(corvanecomms PRIVATE $<TARGET_OBJECTS:corvanecomms_version>)

# sdk/corvanecomms.dll: the DLL without symbols or debug information, which
# go to sdk/corvanecomms.dll.debug; a debug link in the DLL names that file
# (with its checksum), so that gdb finds it next to the DLL or in a .debug
# folder beside it. The build's own DLL, which the tests load, keeps all.
set(CORVANE_SDK_DIR ${PROJECT_BINARY_DIR}/sdk)
file(MAKE_DIRECTORY ${CORVANE_SDK_DIR})
add_custom_command(TARGET corvanecomms POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:corvanecomms>
    ${CORVANE_SDK_DIR}/corvanecomms.dll.debug
  COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=corvanecomms.dll.debug
    $<TARGET_FILE:corvanecomms> ${CORVANE_SDK_DIR}/corvanecomms.dll
  WORKING_DIRECTORY ${CORVANE_SDK_DIR}
  COMMENT "Stripped corvanecomms.dll and its debug information"
  VERBATIM)

# corvanecomms.lib, the import library for MSVC-style linkers (link.exe,
# lld-link), in the short import format they read, made from the DLL's
# module-definition file. GNU dlltool's archive members lack the safe
# exception handler marking that such a linker demands of every 32-bit
# object (/SAFESEH, link.exe's default there). In the 32-bit library, -k
# keeps the decorated symbols that __stdcall callers reference
# (_VCommsOpen@12) and imports the undecorated names the DLL exports.
# llvm-dlltool and CORVANE_DLLTOOL_MACHINE: cmake/LlvmDlltool.cmake.
# Made after each link of the DLL, as the 32-bit GNU import library is.
set(CORVANE_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/corvanecomms.lib)
add_custom_command(TARGET corvanecomms POST_BUILD
  COMMAND ${CORVANE_LLVM_DLLTOOL} -m ${CORVANE_DLLTOOL_MACHINE} -k -D corvanecomms.dll
    -d ${CORVANE_EXPORT_DEF} -l ${CORVANE_MSVC_IMPORT_LIBRARY}
  COMMENT "MSVC import library corvanecomms.lib"
  VERBATIM)
