# Writes the module-definition file the DLL is linked with, from the export
# table (undecorated names with their ordinals) and the symbols that the
# library's archive defines.
#   cmake -DTABLE=exports.def -DARCHIVE=libcorvane_core.a -DNM=nm -DOUTPUT=out.def
#         -P WindowsExportDef.cmake
# On 32-bit Windows a __stdcall function is defined as _Name@N (N the bytes
# of its arguments); the file then names it Name@N, and the link strips the
# suffix again (--kill-at), so that the DLL exports the plain name while the
# import library still resolves the decorated calls. The build fails when an
# exported function has no ordinal or an ordinal names no function.
cmake_minimum_required(VERSION 3.25)
foreach(var TABLE ARCHIVE NM OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "WindowsExportDef.cmake: ${var} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/ExportTable.cmake)
corvane_read_export_table("${TABLE}" table_names)

execute_process(COMMAND "${NM}" -g --defined-only "${ARCHIVE}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${ARCHIVE}")
endif()
string(REPLACE "\n" ";" symbols "${symbols}")
set(defined_names "")
foreach(line IN LISTS symbols)
  # Text symbols only: "<address> T <name>".
  if(line MATCHES " T _?(VComms[A-Za-z0-9_]+)(@[0-9]+)?$")
    list(APPEND defined_names ${CMAKE_MATCH_1})
    set(decorated_${CMAKE_MATCH_1} "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
  endif()
endforeach()
list(REMOVE_DUPLICATES defined_names)

set(problems "")
foreach(name IN LISTS defined_names)
  if(NOT name IN_LIST table_names)
    string(APPEND problems "\n  ${name} is exported but has no ordinal in ${TABLE}")
  endif()
endforeach()
foreach(name IN LISTS table_names)
  if(NOT name IN_LIST defined_names)
    string(APPEND problems "\n  ${name} has an ordinal but the library does not define it")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "export table and library differ:${problems}")
endif()

# The file is also shipped in the SDK zip, so it names the table by its
# file name only and says how its decorated names are read.
get_filename_component(table_file "${TABLE}" NAME)
set(text "; The exports of corvanecomms.dll with their ordinals, generated from ${table_file}.\n")
foreach(name IN LISTS table_names)
  if(decorated_${name} MATCHES "@")
    string(APPEND text "; The __stdcall names carry their decoration (Name@N); the DLL exports\n"
      "; them undecorated: make an import library with dlltool -k or llvm-dlltool -k.\n")
    break()
  endif()
endforeach()
string(APPEND text "LIBRARY corvanecomms.dll\nEXPORTS\n")
foreach(name IN LISTS table_names)
  string(APPEND text "  ${decorated_${name}} @${CORVANE_ORDINAL_${name}}\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
