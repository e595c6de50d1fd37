# toml++ as the header-only library it is. Debian's own package file
# (tomlplusplusConfig.cmake) describes its shared build for the machine's
# own architecture, which neither a 32-bit nor a Windows build can link, so
# the headers are found here and their version read from them.
#   find_package(tomlplusplus <version> REQUIRED): tomlplusplus::tomlplusplus
find_path(tomlplusplus_INCLUDE_DIR toml++/toml.h)
if(tomlplusplus_INCLUDE_DIR)
  file(STRINGS ${tomlplusplus_INCLUDE_DIR}/toml++/impl/version.h version_lines
       REGEX "^#define TOML_LIB_(MAJOR|MINOR|PATCH) [0-9]+")
  set(tomlplusplus_VERSION "")
  foreach(part MAJOR MINOR PATCH)
    string(REGEX MATCH "TOML_LIB_${part} ([0-9]+)" _ "${version_lines}")
    list(APPEND tomlplusplus_VERSION ${CMAKE_MATCH_1})
  endforeach()
  list(JOIN tomlplusplus_VERSION "." tomlplusplus_VERSION)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(tomlplusplus REQUIRED_VARS tomlplusplus_INCLUDE_DIR
                                  VERSION_VAR tomlplusplus_VERSION)
if(tomlplusplus_FOUND AND NOT TARGET tomlplusplus::tomlplusplus)
  add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
  set_target_properties(tomlplusplus::tomlplusplus PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${tomlplusplus_INCLUDE_DIR})
endif()
mark_as_advanced(tomlplusplus_INCLUDE_DIR)
