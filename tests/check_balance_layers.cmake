cmake_minimum_required(VERSION 3.25)
# The workbench's layers include one way only, by their layer's path:
#   compute/  includes compute/ alone (and the rules library's headers)
#   read/     includes read/ and compute/
#   show/     includes show/ and compute/
#   app/      includes any of them
# and no header of the workbench is included by a bare name.
#   cmake -DBALANCE=<balance folder> -P check_balance_layers.cmake
set(allowed_compute compute)
set(allowed_read read compute)
set(allowed_show show compute)
set(allowed_app app read compute show)
set(faults "")
foreach(layer IN ITEMS compute read show app)
  file(GLOB_RECURSE sources RELATIVE ${BALANCE} ${BALANCE}/${layer}/*.h ${BALANCE}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${BALANCE}/${source} includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(header MATCHES "^(compute|read|show|app)/")
        list(FIND allowed_${layer} ${CMAKE_MATCH_1} at)
        if(at LESS 0)
          list(APPEND faults "${source}: includes ${header}: ${layer}/ does not use ${CMAKE_MATCH_1}/")
        endif()
      elseif(NOT header MATCHES "/")
        list(APPEND faults "${source}: includes ${header} by a bare name, not by its layer's path")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  string(REPLACE ";" "\n  " faults "${faults}")
  message(FATAL_ERROR "The workbench's layers are crossed the wrong way:\n  ${faults}")
endif()
