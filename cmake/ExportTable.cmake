# The export table src/interface/exports.def lists every export of the library
# with its ordinal. It makes the DLL's module-definition file
# (WindowsExportDef.cmake) and the shared library's version script, so the
# two platforms export the same set from one list.

# corvane_read_export_table(TABLE NAMES_VAR): the table's export names, in
# its order, into NAMES_VAR; the ordinal of each into CORVANE_ORDINAL_<name>.
# An entry that is not "  VCommsName @ordinal" stops the configuration, so
# that a mistyped line is not dropped from the exports unnoticed.
function(corvane_read_export_table table names_var)
  file(STRINGS "${table}" lines)
  set(names "")
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(;|$)")
      continue()
    elseif(line MATCHES "^EXPORTS[ \t]*$")
      set(in_exports TRUE)
    elseif(NOT in_exports)
      continue()
    elseif(line MATCHES "^[ \t]+(VComms[A-Za-z0-9_]+)[ \t]+@([0-9]+)[ \t]*$")
      list(APPEND names ${CMAKE_MATCH_1})
      set(CORVANE_ORDINAL_${CMAKE_MATCH_1} ${CMAKE_MATCH_2} PARENT_SCOPE)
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
# that puts every export of TABLE under the version node NODE and keeps every
# other symbol local. Written at configure time, and rewritten only when it
# changes, so that an unchanged table does not relink the library.
function(corvane_write_version_script table node output)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  corvane_read_export_table(${table} names)
  set(globals "")
  foreach(name IN LISTS names)
    string(APPEND globals "    ${name};\n")
  endforeach()
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT
"/* Generated from ${table}.
   The exports under their version node; everything else, including
   instantiations of standard library templates, stays local. */
${node} {
  global:
@globals@  local:
    *;
};
")
endfunction()
