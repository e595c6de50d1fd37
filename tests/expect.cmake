# What the checking scripts share: failures are gathered, then reported
# together at the end (message(FATAL_ERROR "${failures}") when any).
set(failures "")
macro(fail message)
  string(APPEND failures "\n  ${message}")
endmacro()
macro(expect_equal actual expected what)
  if(NOT "${actual}" STREQUAL "${expected}")
    fail("${what}: \"${actual}\", expected \"${expected}\"")
  endif()
endmacro()
