cmake_minimum_required(VERSION 3.25)
# Reads tarnvale-balance.exe back as Windows loads it: its file header marks
# it large-address-aware (IMAGE_FILE_LARGE_ADDRESS_AWARE, 0x0020), the link
# flag that lets a 32-bit program use more than 2 GB of address space.
#   cmake -DOBJDUMP=<objdump> -DFILE=<tarnvale-balance.exe> -P check_balance_exe.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../expect.cmake)

execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${FILE}")
endif()
# The file header's characteristics come first; the optional header's
# DllCharacteristics are another field.
if(NOT headers MATCHES "\nCharacteristics 0x([0-9a-fA-F]+)\n")
  message(FATAL_ERROR "no file header characteristics in ${OBJDUMP} -p of ${FILE}")
endif()
set(characteristics 0x${CMAKE_MATCH_1})
math(EXPR aware "${characteristics} & 0x20")
if(NOT aware)
  fail("${FILE} is not large-address-aware (characteristics ${characteristics})")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "large-address-aware (characteristics ${characteristics})")
