# What is installed, by component (the Debian packages of cmake/Packaging.cmake
# are made one from each):
#   runtime      the shared library with its SONAME link
#   development  the header, the .so link, a pkg-config file and a CMake package:
#                  find_package(CorvaneComms)  ->  target CorvaneComms::corvanecomms
#                  pkg-config --cflags --libs corvanecomms
#   tools        vcomms and corvane-gatewaysim (tools/, sim/), their manual pages
#                and the completion of vcomms
#   n2k_runtime      the NMEA 2000 decoder libcorvane-n2k with its SONAME link
#   n2k_development  its header corvane/n2k.h, the .so link, a pkg-config file
#                    and a CMake package of its own:
#                      find_package(CorvaneN2k)  ->  target CorvaneN2k::corvane-n2k
#                      pkg-config --cflags --libs corvane-n2k
# On Windows, the SDK zip's tree instead: bin/ the stripped DLL, lib/ the
# import libraries for MSVC-style and GNU linkers and the module-definition
# file, include/, debug/ the DLL's debug information, and the read-me,
# licence and changelog.
include(CMakePackageConfigHelpers)

install(FILES include/corvane/vcomms.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane
  COMPONENT development)
install(FILES include/corvane/n2k.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane
  COMPONENT n2k_development)

if(WIN32)
  install(FILES ${CORVANE_SDK_DIR}/corvanecomms.dll DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT runtime)
  install(FILES ${CORVANE_SDK_DIR}/corvanecomms.dll.debug DESTINATION debug
    COMPONENT development)
  install(FILES ${CORVANE_MSVC_IMPORT_LIBRARY} $<TARGET_LINKER_FILE:corvanecomms>
    ${CORVANE_EXPORT_DEF} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  install(FILES ${CORVANE_SDK_DIR}/corvane-n2k.dll DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT n2k_runtime)
  install(FILES ${CORVANE_N2K_MSVC_IMPORT_LIBRARY} $<TARGET_LINKER_FILE:corvane-n2k>
    ${CORVANE_N2K_DEF} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT n2k_development)
  install(FILES README.md LICENSE CHANGELOG.md DESTINATION . COMPONENT development)
  return()
endif()

set(CORVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/CorvaneComms)

install(TARGETS corvanecomms
  EXPORT CorvaneCommsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

install(EXPORT CorvaneCommsTargets
  NAMESPACE CorvaneComms::
  DESTINATION ${CORVANE_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(cmake/CorvaneCommsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/CorvaneCommsConfig.cmake
  INSTALL_DESTINATION ${CORVANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvaneCommsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/CorvaneCommsConfig.cmake
  ${PROJECT_BINARY_DIR}/CorvaneCommsConfigVersion.cmake
  DESTINATION ${CORVANE_CMAKE_DIR}
  COMPONENT development)

# Paths in the .pc file are relative to its own place, so the installed tree
# can be moved.
file(RELATIVE_PATH CORVANE_PC_TO_PREFIX
  /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" CORVANE_PC_TO_PREFIX "${CORVANE_PC_TO_PREFIX}")
configure_file(cmake/corvanecomms.pc.in ${PROJECT_BINARY_DIR}/corvanecomms.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/corvanecomms.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# The tools install their manual pages and the completion of vcomms with
# themselves (tools/, sim/).

# The NMEA 2000 decoder, a package of its own beside the link library's.
set(CORVANE_N2K_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/CorvaneN2k)
install(TARGETS corvane-n2k
  EXPORT CorvaneN2kTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT n2k_runtime
    NAMELINK_COMPONENT n2k_development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT n2k_development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT n2k_runtime)
install(EXPORT CorvaneN2kTargets
  NAMESPACE CorvaneN2k::
  DESTINATION ${CORVANE_N2K_CMAKE_DIR}
  COMPONENT n2k_development)
configure_package_config_file(cmake/CorvaneN2kConfig.cmake.in
  ${PROJECT_BINARY_DIR}/CorvaneN2kConfig.cmake
  INSTALL_DESTINATION ${CORVANE_N2K_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvaneN2kConfigVersion.cmake
  VERSION ${CORVANE_N2K_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/CorvaneN2kConfig.cmake
  ${PROJECT_BINARY_DIR}/CorvaneN2kConfigVersion.cmake
  DESTINATION ${CORVANE_N2K_CMAKE_DIR}
  COMPONENT n2k_development)
configure_file(cmake/corvane-n2k.pc.in ${PROJECT_BINARY_DIR}/corvane-n2k.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/corvane-n2k.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT n2k_development)
