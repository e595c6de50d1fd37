cmake_minimum_required(VERSION 3.25)
# The compiler holds every export's definition to its declaration in
# brannock.exports: the files that define exports compile with the
# prototypes made from the list as it is, and fail to compile when the list
# alone or one definition alone changes an export's arguments or result, or
# when a file defines an export the list does not declare.
#   cmake -DCOMPILER=<c++> -DCXX_FLAGS=<flags> -DOPTIONS=<a|b|...> -DSOURCE_DIR=<repository>
#         -DWORK=<scratch folder> -P check_export_prototypes.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/brannock_exports.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)

set(exports ${SOURCE_DIR}/plugin/brannock.exports)
separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS}")
string(REPLACE "|" ";" options "${OPTIONS}")
file(REMOVE_RECURSE ${WORK})

# Every file that defines an export includes the prototypes.
file(GLOB_RECURSE plugin_sources ${SOURCE_DIR}/plugin/*.cpp)
set(export_files "")
foreach(source IN LISTS plugin_sources)
  file(READ ${source} text)
  if(text MATCHES "BRANNOCK_EXPORT")
    list(APPEND export_files ${source})
    if(NOT text MATCHES "#include \"brannock_exports.h\"")
      fail("${source} defines an export without including brannock_exports.h")
    endif()
  endif()
endforeach()
if(NOT export_files)
  fail("no file under ${SOURCE_DIR}/plugin defines an export")
endif()

# The file that defines an export.
function(defining_file name out_var)
  foreach(source IN LISTS export_files)
    file(READ ${source} text)
    if(text MATCHES "BRANNOCK_CDECL ${name}\\(")
      set(${out_var} ${source} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no file under ${SOURCE_DIR}/plugin defines ${name}")
endfunction()

# Compiles sources against the prototypes made from a list; rc and errors
# come back.
function(compile case list sources)
  set(folder ${WORK}/${case})
  write_brannock_export_prototypes(${list} ${folder}/brannock_exports.h)
  set(rc 0)
  set(errors "")
  foreach(source IN LISTS sources)
    execute_process(
      COMMAND ${COMPILER} ${flags} ${options} -fsyntax-only -I${folder} -I${SOURCE_DIR}/plugin
              -I${SOURCE_DIR}/plugin/rules/include ${source}
      RESULT_VARIABLE source_rc ERROR_VARIABLE err OUTPUT_QUIET)
    if(NOT source_rc EQUAL 0)
      set(rc ${source_rc})
      string(APPEND errors "${err}")
    endif()
  endforeach()
  set(rc ${rc} PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

# A change that must not compile: the error names the export.
function(expect_refused case list sources name)
  compile(${case} ${list} "${sources}")
  if(rc EQUAL 0)
    fail("${case}: compiled, though ${name}'s definition and declaration differ")
  elseif(NOT errors MATCHES "(conflicting declaration of C function|no previous declaration for)[^\n]*${name}")
    fail("${case}: refused, but not for ${name}:\n${errors}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

compile(as_declared ${exports} "${export_files}")
if(NOT rc EQUAL 0)
  fail("the export files do not compile with the declared prototypes:\n${errors}")
endif()

# The list changed alone, one export at a time: the first export that allows
# the change.
read_brannock_export_declarations(${exports} declared)
file(READ ${exports} list_text)
set(fewer "")
set(more "")
set(kind "")
set(result_added "")
set(result_removed "")
foreach(name IN LISTS declared)
  list(LENGTH declared_${name}_arguments count)
  if(NOT fewer AND count GREATER 0)
    set(fewer ${name})
  endif()
  if(NOT more AND count LESS 4)
    set(more ${name})
  endif()
  if(NOT kind AND "${declared_${name}_arguments}" MATCHES "(^|;)number:")
    set(kind ${name})
  endif()
  if(NOT result_added AND declared_${name}_result STREQUAL "")
    set(result_added ${name})
  endif()
  if(NOT result_removed AND NOT declared_${name}_result STREQUAL "")
    set(result_removed ${name})
  endif()
endforeach()

# Writes the list with one export's declaration changed.
function(changed_list case name out_var)
  string(REGEX MATCH "\n${name}( [^\n]*)?\n" line "\n${list_text}\n")
  string(STRIP "${line}" line)
  if(case STREQUAL "fewer")
    string(REGEX REPLACE " [a-z]+:[A-Za-z_0-9]+( *->.*)?$" "\\1" changed "${line}")
  elseif(case STREQUAL "more")
    string(REGEX REPLACE "^(${name}( [a-z]+:[A-Za-z_0-9]+)*)" "\\1 number:extra" changed "${line}")
  elseif(case STREQUAL "kind")
    string(REPLACE " number:" " entity:" changed "${line}")
  elseif(case STREQUAL "result_added")
    set(changed "${line} -> number")
  else()
    string(REGEX REPLACE " *->.*$" "" changed "${line}")
  endif()
  string(REPLACE "\n${line}\n" "\n${changed}\n" text "\n${list_text}")
  string(SUBSTRING "${text}" 1 -1 text)
  file(WRITE ${WORK}/${case}.exports "${text}")
  set(${out_var} ${WORK}/${case}.exports PARENT_SCOPE)
endfunction()

foreach(case IN ITEMS fewer more kind result_added result_removed)
  set(name ${${case}})
  changed_list(${case} ${name} list)
  defining_file(${name} source)
  expect_refused("list_${case}" ${list} ${source} ${name})
endforeach()

# One definition changed alone: an argument more, and an export the list
# does not declare.
defining_file(${fewer} source)
get_filename_component(file_name ${source} NAME)
file(READ ${source} text)
string(REPLACE "BRANNOCK_CDECL ${fewer}(" "BRANNOCK_CDECL ${fewer}(brannock::var extra, " changed "${text}")
file(WRITE ${WORK}/definition_more/${file_name} "${changed}")
expect_refused(definition_more ${exports} ${WORK}/definition_more/${file_name} ${fewer})
file(WRITE ${WORK}/definition_undeclared/${file_name}
     "${text}\nBRANNOCK_EXPORT brannock::var BRANNOCK_CDECL undeclared_export() { return 0; }\n")
expect_refused(definition_undeclared ${exports} ${WORK}/definition_undeclared/${file_name}
               undeclared_export)

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH export_files n)
message(STATUS "${n} export files compile with the declared prototypes; "
               "each change of the list alone or of one definition alone is refused")
