# Installs the shared library (with its SONAME link), the public header, a
# pkg-config file and a CMake package:
#   find_package(CorvaneComms)  ->  target CorvaneComms::corvanecomms
#   pkg-config --cflags --libs corvanecomms
include(CMakePackageConfigHelpers)

set(CORVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/CorvaneComms)

install(TARGETS corvanecomms
  EXPORT CorvaneCommsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/corvane/vcomms.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane)

install(EXPORT CorvaneCommsTargets
  NAMESPACE CorvaneComms::
  DESTINATION ${CORVANE_CMAKE_DIR})
configure_package_config_file(cmake/CorvaneCommsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/CorvaneCommsConfig.cmake
  INSTALL_DESTINATION ${CORVANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvaneCommsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/CorvaneCommsConfig.cmake
  ${PROJECT_BINARY_DIR}/CorvaneCommsConfigVersion.cmake
  DESTINATION ${CORVANE_CMAKE_DIR})

# Paths in the .pc file are relative to its own place, so the installed tree
# can be moved.
file(RELATIVE_PATH CORVANE_PC_TO_PREFIX
  /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" CORVANE_PC_TO_PREFIX "${CORVANE_PC_TO_PREFIX}")
configure_file(cmake/corvanecomms.pc.in ${PROJECT_BINARY_DIR}/corvanecomms.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/corvanecomms.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
