# plugin/brannock.exports, the one list of brannock's exports, read for the
# build and its checks: the names for the Linux version script, the export
# table's and the reference's checks; the whole declarations for the
# prototypes the export files include.

# The C++ type of each kind, as an argument and as a result. A script
# function's name reaches the plug-in as an engine string.
set(brannock_export_kind_number "brannock::var")
set(brannock_export_kind_string "const brannock::engine_string*")
set(brannock_export_kind_function "const brannock::engine_string*")
set(brannock_export_kind_entity "const brannock::engine_entity*")
set(brannock_export_kind_text "char*")
set(brannock_export_kind_vars "brannock::engine_vars*")

# Reads every declaration of the file: out_var gets the names in the file's
# order, and for each name, <out_var>_<name>_arguments the KIND:ROLE
# arguments and <out_var>_<name>_result the result's kind (empty: none).
# A line that is no comment, no blank and no well-formed declaration fails,
# naming the file and the line.
function(read_brannock_export_declarations file out_var)
  file(READ ${file} text)
  if(text MATCHES ";")
    message(FATAL_ERROR "${file}: a semicolon, which no declaration holds")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(names "")
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    set(where "${file}:${line_number}")
    set(result "")
    if(line MATCHES "^(.*[^ \t])[ \t]*->[ \t]*([^ \t]+)$")
      set(line "${CMAKE_MATCH_1}")
      set(result "${CMAKE_MATCH_2}")
      if(NOT DEFINED brannock_export_kind_${result})
        message(FATAL_ERROR "${where}: the result's kind ${result} is none of the kinds")
      endif()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" words "${line}")
    list(POP_FRONT words name)
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z_0-9]*$")
      message(FATAL_ERROR "${where}: expected an export's name, found \"${name}\"")
    endif()
    if(name IN_LIST names)
      message(FATAL_ERROR "${where}: ${name} is declared twice")
    endif()
    foreach(argument IN LISTS words)
      if(NOT argument MATCHES "^([a-z]+):[A-Za-z_][A-Za-z_0-9]*$")
        message(FATAL_ERROR "${where}: expected an argument as KIND:ROLE, found \"${argument}\"")
      endif()
      if(NOT DEFINED brannock_export_kind_${CMAKE_MATCH_1})
        message(FATAL_ERROR "${where}: the kind ${CMAKE_MATCH_1} of ${argument} is none of the kinds")
      endif()
    endforeach()
    # The calling convention passes four 32-bit arguments at most.
    list(LENGTH words count)
    if(count GREATER 4)
      message(FATAL_ERROR "${where}: ${name} takes ${count} arguments; an export takes 4 at most")
    endif()
    list(APPEND names ${name})
    set(${out_var}_${name}_arguments "${words}" PARENT_SCOPE)
    set(${out_var}_${name}_result "${result}" PARENT_SCOPE)
  endforeach()
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# The names of the exports, in the file's order.
function(read_brannock_exports file out_var)
  read_brannock_export_declarations(${file} declared)
  set(${out_var} ${declared} PARENT_SCOPE)
endfunction()

# Writes the prototype of every export into header (only when it changes, so
# nothing rebuilds for nothing). Each export file includes it: a definition
# whose arguments or result differ from its declaration is a conflicting
# declaration of a C function, which fails to compile.
function(write_brannock_export_prototypes file header)
  read_brannock_export_declarations(${file} declared)
  set(prototypes "")
  foreach(name IN LISTS declared)
    set(parameters "")
    foreach(argument IN LISTS declared_${name}_arguments)
      string(REGEX MATCH "^([a-z]+):(.+)$" _ "${argument}")
      list(APPEND parameters "${brannock_export_kind_${CMAKE_MATCH_1}} ${CMAKE_MATCH_2}")
    endforeach()
    list(JOIN parameters ", " parameters)
    set(result "brannock::no_result")
    if(declared_${name}_result)
      set(result "${brannock_export_kind_${declared_${name}_result}}")
    endif()
    string(APPEND prototypes "BRANNOCK_EXPORT ${result} BRANNOCK_CDECL ${name}(${parameters});\n")
  endforeach()
  file(CONFIGURE OUTPUT ${header} CONTENT
"// Made by the build from brannock.exports (cmake/brannock_exports.cmake):
// the prototypes of the plug-in's exports, one a line, in the list's order.
// Every file that defines an export includes it, so that a definition that
// differs from the list fails to compile.
#pragma once

#include \"engine/engine.h\"
#include \"engine/export.h\"

@prototypes@" @ONLY)
endfunction()

# What tells the list of names found from the list declared (in any order):
# the extra and the missing names, or nothing when they are the same.
function(declared_names_difference found declared what out_var)
  list(SORT found)
  list(SORT declared)
  set(difference "")
  if(NOT found STREQUAL declared)
    set(extra ${found})
    list(REMOVE_ITEM extra ${declared})
    set(missing ${declared})
    list(REMOVE_ITEM missing ${found})
    set(difference "${what} differ from the declared exports\n  extra (or decorated): ${extra}\n  missing: ${missing}")
  endif()
  set(${out_var} "${difference}" PARENT_SCOPE)
endfunction()

# Fails, naming the extra and the missing names, unless the list of names
# found is exactly the list declared.
function(expect_declared_names found declared what)
  declared_names_difference("${found}" "${declared}" "${what}" difference)
  if(difference)
    message(FATAL_ERROR "${difference}")
  endif()
endfunction()
