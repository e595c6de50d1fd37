cmake_minimum_required(VERSION 3.25)
# The reference's table of exports lists exactly the exports declared in
# plugin/brannock.exports, one row each.
#   cmake -DDECLARATIONS=<brannock.exports> -DDOCS=<docs/exports.md> -P check_docs_exports.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/brannock_exports.cmake)
read_brannock_exports(${DECLARATIONS} declared)

# The table whose header row begins "| Export |": its rows up to the first
# line that is not a table row.
# (Semicolons would split CMake's list of lines: they become commas first.)
file(READ ${DOCS} text)
string(REPLACE ";" "," text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(in_table FALSE)
set(listed "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\| Export \\|")
    set(in_table TRUE)
  elseif(in_table)
    if(NOT line MATCHES "^\\|")
      break()
    endif()
    if(line MATCHES "^\\| `([A-Za-z_0-9]+)` \\|")
      list(APPEND listed ${CMAKE_MATCH_1})
    elseif(NOT line MATCHES "^\\|[- |]+$")
      message(FATAL_ERROR "${DOCS}: a row of the exports table that names no export: ${line}")
    endif()
  endif()
endforeach()
expect_declared_names("${listed}" "${declared}" "the exports listed in ${DOCS}")
list(LENGTH listed n)
message(STATUS "${DOCS}: the ${n} declared exports, one row each")
