# Our code builds without a warning: every target of ours compiles with the
# warnings below and fails on any of them (COMPILE_WARNING_AS_ERROR; a
# developer trying something out may pass --compile-no-warning-as-error to
# cmake). The third-party code built here (GoogleTest for Windows) keeps its
# own flags, and third-party headers come in as SYSTEM include folders,
# whose warnings the compiler keeps to itself.

set(warning_flags -Wall -Wextra)

# warnings_are_errors(<folder>): the targets of that folder and of the
# folders below it that are part of this repository.
function(warnings_are_errors folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE ${warning_flags})
      set_property(TARGET ${target} PROPERTY COMPILE_WARNING_AS_ERROR ON)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(below IN LISTS folders)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${below}" NORMALIZE ours)
    if(ours)
      warnings_are_errors(${below})
    endif()
  endforeach()
endfunction()
