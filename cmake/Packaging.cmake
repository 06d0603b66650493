# Release packages made with CPack from the install components of
# cmake/Install.cmake (scripts/package makes them):
#   Windows  corvanecomms-VERSION-windows-x86.zip / -x64.zip, the SDK tree
#   Debian   libcorvanecomms<SOVERSION> (runtime), libcorvanecomms-dev
#            (development), corvane-tools (tools), libcorvane-n2k<SOVERSION>
#            (n2k_runtime), libcorvane-n2k-dev (n2k_development)
# Names and versions all come from project() in CMakeLists.txt.
set(CPACK_PACKAGE_NAME corvanecomms)
set(CPACK_PACKAGE_VENDOR "${CORVANE_AUTHORS}")

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CORVANE_WINDOWS_ARCH x86)
  else()
    set(CORVANE_WINDOWS_ARCH x64)
  endif()
  # One zip of every component, its tree at the top (bin/, lib/, ...).
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-${CORVANE_WINDOWS_ARCH})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
elseif(UNIX AND NOT APPLE)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime development tools n2k_runtime n2k_development)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVANE_AUTHORS}")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_STRIP_FILES ON)
  # The packages share their synopsis, project()'s description, which
  # CPack puts before each component's description. Each program's and
  # library's Depends come from the shared libraries it needs
  # (dpkg-shlibdeps); the packages of this project depend on one another by
  # exact version.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Where dpkg-shlibdeps finds libcorvanecomms.so.1 and libcorvane-n2k.so.1
  # for vcomms: the build tree (the tools' dependency on them is the
  # component dependency below).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}
    ${PROJECT_BINARY_DIR}/src/n2k)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

  get_target_property(CORVANE_SOVERSION corvanecomms SOVERSION)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libcorvanecomms${CORVANE_SOVERSION})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # A shlibs file in the runtime package, the one with a shared library, so
  # that packages built against it get their dependency from dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  string(CONCAT CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "NMEA 2000 messages, NMEA 0183 sentences and the gateway's device commands\n"
    "over one serial link, through a flat C interface. This package holds the\n"
    "shared library.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libcorvanecomms-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
  string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Development files: the header corvane/vcomms.h, the pkg-config file\n"
    "corvanecomms and the CMake package CorvaneComms.")

  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME corvane-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
  # vcomms decodes NMEA 2000 messages with the decoder's library.
  set(CPACK_COMPONENT_TOOLS_DEPENDS runtime n2k_runtime)
  string(CONCAT CPACK_COMPONENT_TOOLS_DESCRIPTION
    "vcomms monitors, queries and configures a gateway; corvane-gatewaysim plays\n"
    "a gateway on a pseudo-terminal.")

  # The NMEA 2000 decoder, a library of its own with its own SONAME.
  get_target_property(CORVANE_N2K_SOVERSION corvane-n2k SOVERSION)
  set(CPACK_DEBIAN_N2K_RUNTIME_PACKAGE_NAME libcorvane-n2k${CORVANE_N2K_SOVERSION})
  set(CPACK_DEBIAN_N2K_RUNTIME_PACKAGE_SECTION libs)
  string(CONCAT CPACK_COMPONENT_N2K_RUNTIME_DESCRIPTION
    "The NMEA 2000 decoder: a table of PGNs and their fields, decoding into\n"
    "values with units, one JSON form and one text form, fast-packet\n"
    "reassembly and candump lines. This package holds the shared library.")
  set(CPACK_DEBIAN_N2K_DEVELOPMENT_PACKAGE_NAME libcorvane-n2k-dev)
  set(CPACK_DEBIAN_N2K_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_COMPONENT_N2K_DEVELOPMENT_DEPENDS n2k_runtime)
  string(CONCAT CPACK_COMPONENT_N2K_DEVELOPMENT_DESCRIPTION
    "Development files of the NMEA 2000 decoder: the header corvane/n2k.h, the\n"
    "pkg-config file corvane-n2k and the CMake package CorvaneN2k.")

  # Each package's copyright file, as Debian has it.
  foreach(component RUNTIME DEVELOPMENT TOOLS N2K_RUNTIME N2K_DEVELOPMENT)
    string(TOLOWER ${component} name)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${component}_PACKAGE_NAME}
      RENAME copyright COMPONENT ${name})
  endforeach()
endif()

include(CPack)
