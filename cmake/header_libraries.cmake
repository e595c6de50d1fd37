# Debian's header-only libraries that the balance tool builds with, found
# with the least version each is known to work at, on both platforms.

# The cross build's include folder of those libraries: the cross compiler
# searches only the mingw-w64 root, and adding /usr/include would bring
# glibc's headers in, so a folder of links to exactly each library's own
# header folders takes its place as the target's include folder.
function(cross_build_header_folder target)
  get_target_property(found_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  list(GET found_dirs 0 found_dir)
  set(folder ${CMAKE_BINARY_DIR}/debian_headers)
  file(MAKE_DIRECTORY ${folder})
  foreach(header_folder IN LISTS ARGN)
    if(NOT IS_DIRECTORY ${found_dir}/${header_folder})
      message(FATAL_ERROR "${target}: no ${header_folder} in ${found_dir}")
    endif()
    file(CREATE_LINK ${found_dir}/${header_folder} ${folder}/${header_folder} SYMBOLIC)
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${folder}
                                             INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${folder})
endfunction()

# find_header_library(<package> <least version> <target> <header folder>...):
# the package through find_package, its version checked; in the Windows
# cross build from the build machine's own /usr, through
# cross_build_header_folder.
function(find_header_library package version target)
  if(WIN32)
    set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
    set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
  endif()
  find_package(${package} ${version} REQUIRED)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${package} was found without its target ${target}")
  endif()
  if(WIN32)
    cross_build_header_folder(${target} ${ARGN})
  endif()
endfunction()
