# The export table src/interface/exports.def lists every export of the library
# with its ordinal. It makes the DLL's module-definition file
# (WindowsExportDef.cmake) and the shared library's version script, so the
# two platforms export the same set from one list.

# corvane_read_export_table(TABLE NAMES_VAR [NODE]): the table's export
# names, in its order, into NAMES_VAR; the ordinal of each into
# CORVANE_ORDINAL_<name> and its version node into CORVANE_NODE_<name>. The
# exports belong to NODE until a comment line "; version node NAME" names the
# node of the exports after it (the ones added in a later release). An entry
# that is not "  VCommsName @ordinal" stops the configuration, so that a
# mistyped line is not dropped from the exports unnoticed.
function(corvane_read_export_table table names_var)
  file(STRINGS "${table}" lines)
  set(names "")
  set(in_exports FALSE)
  set(node "${ARGV2}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*;[ \t]*version node[ \t]+([A-Za-z0-9_.]+)[ \t]*$")
      set(node ${CMAKE_MATCH_1})
      continue()
    elseif(line MATCHES "^[ \t]*(;|$)")
      continue()
    elseif(line MATCHES "^EXPORTS[ \t]*$")
      set(in_exports TRUE)
    elseif(NOT in_exports)
      continue()
    elseif(line MATCHES "^[ \t]+(VComms[A-Za-z0-9_]+)[ \t]+@([0-9]+)[ \t]*$")
      list(APPEND names ${CMAKE_MATCH_1})
      set(CORVANE_ORDINAL_${CMAKE_MATCH_1} ${CMAKE_MATCH_2} PARENT_SCOPE)
      set(CORVANE_NODE_${CMAKE_MATCH_1} "${node}" PARENT_SCOPE)
    else()
      message(FATAL_ERROR "${table}: not an export with its ordinal: \"${line}\"")
    endif()
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${table} lists no exports")
  endif()
  set(${names_var} ${names} PARENT_SCOPE)
endfunction()

# corvane_write_version_script(TABLE NODE OUTPUT): the linker version script
# that puts every export of TABLE under its version node (NODE for the first
# release's exports, then the nodes the table names, each inheriting the one
# before) and keeps every other symbol local. Written at configure time, and
# rewritten only when it changes, so that an unchanged table does not relink
# the library.
function(corvane_write_version_script table node output)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  corvane_read_export_table(${table} names ${node})
  set(nodes "")
  foreach(name IN LISTS names)
    set(export_node "${CORVANE_NODE_${name}}")
    if(NOT export_node IN_LIST nodes)
      list(APPEND nodes ${export_node})
    endif()
    string(APPEND globals_${export_node} "    ${name};\n")
  endforeach()
  set(script "")
  set(previous "")
  foreach(export_node IN LISTS nodes)
    if(previous STREQUAL "")
      string(APPEND script "${export_node} {\n  global:\n${globals_${export_node}}  local:\n    *;\n};\n")
    else()
      string(APPEND script "${export_node} {\n  global:\n${globals_${export_node}}} ${previous};\n")
    endif()
    set(previous ${export_node})
  endforeach()
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT
"/* Generated from ${table}.
   The exports under their version nodes; everything else, including
   instantiations of standard library templates, stays local. */
@script@")
endfunction()
