# corvane_check_header_version(HEADER): stops the configuration when the
# VCOMMS_VERSION_MAJOR, _MINOR and _PATCH macros of HEADER differ from
# PROJECT_VERSION, which is the version's one source. The header is a
# configure dependency, so that a changed macro is caught by the next build.
function(corvane_check_header_version header)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(STRINGS ${header} lines REGEX "^#define VCOMMS_VERSION_(MAJOR|MINOR|PATCH) ")
  set(header_fields "")
  foreach(field MAJOR MINOR PATCH)
    set(value "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^#define VCOMMS_VERSION_${field} +([0-9]+)[ \t]*$")
        set(value ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(value STREQUAL "")
      message(FATAL_ERROR "${header} has no plain number in VCOMMS_VERSION_${field}")
    endif()
    list(APPEND header_fields ${value})
  endforeach()
  list(JOIN header_fields "." header_version)
  if(NOT header_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${header} says version ${header_version}, the project is "
      "${PROJECT_VERSION}: set VCOMMS_VERSION_MAJOR, _MINOR and _PATCH to the "
      "version in project() of ${PROJECT_SOURCE_DIR}/CMakeLists.txt")
  endif()
endfunction()
