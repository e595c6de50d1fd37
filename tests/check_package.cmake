cmake_minimum_required(VERSION 3.25)
# Reads the game's package back as the game team gets it (scripts/package):
# the two archives in dist/ and the files inside them.
#   cmake [-DDIST=<folder>] [-DBUILD_DIR=<release build>] [-DOBJDUMP=<objdump>] [-DWINDRES=<windres>]
#         [-DENGINE=<stand-in acknex.dll> -DWINEPREFIX=<prefix>]
#         [-DREBUILD_DIR=<folder> [-DJOBS=<n>]] -P check_package.cmake
# With ENGINE, the packaged launcher also plays the demo battle under wine
# against that engine and must leave the demo's damage log. With
# REBUILD_DIR, the package is built once more, from clean, in that folder:
# the same commit must give the same archives, byte for byte, wherever and
# whenever it is built.
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(NOT DIST)
  set(DIST ${source_dir}/dist)
endif()
if(NOT BUILD_DIR)
  set(BUILD_DIR ${source_dir}/build/windows-release)
endif()
if(NOT OBJDUMP)
  find_program(OBJDUMP i686-w64-mingw32-objdump REQUIRED)
endif()
if(NOT WINDRES)
  find_program(WINDRES i686-w64-mingw32-windres REQUIRED)
endif()
find_program(GZIP gzip REQUIRED)

include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
macro(run_or_die)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed:\n${out}${err}")
  endif()
endmacro()

# The archives are named by the project's version, written once in the
# top-level CMakeLists.txt.
file(STRINGS ${source_dir}/CMakeLists.txt project_line REGEX "^project\\(tarnvale VERSION [0-9.]+")
string(REGEX MATCH "VERSION ([0-9.]+)" found "${project_line}")
set(version ${CMAKE_MATCH_1})
if(NOT version)
  message(FATAL_ERROR "no project version in ${source_dir}/CMakeLists.txt")
endif()
set(game_zip tarnvale-${version}-win32.zip)
set(symbols_zip tarnvale-${version}-win32-symbols.zip)
file(GLOB archives RELATIVE ${DIST} ${DIST}/*)
list(SORT archives)
expect_equal("${archives}" "${symbols_zip};${game_zip}" "the archives in ${DIST}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()

# Each archive holds exactly its files, at its top: it is unzipped straight
# into the game's folder.
set(work ${BUILD_DIR}/package_check)
file(REMOVE_RECURSE ${work})
foreach(archive game symbols)
  if(archive STREQUAL game)
    set(zip ${game_zip})
    set(expected "brannock.dll;tarnvale.exe")
  else()
    set(zip ${symbols_zip})
    set(expected "brannock.dll.debug;tarnvale.exe.debug")
  endif()
  run_or_die(${CMAKE_COMMAND} -E tar tf ${DIST}/${zip})
  string(REGEX MATCHALL "[^\n]+" entries "${out}")
  list(SORT entries)
  expect_equal("${entries}" "${expected}" "the entries of ${zip}")
  file(MAKE_DIRECTORY ${work}/${archive})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${DIST}/${zip}
                  WORKING_DIRECTORY ${work}/${archive} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${zip} does not unpack (a damaged member?):\n${err}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
set(game ${work}/game)
set(symbols ${work}/symbols)

# The packaged plug-in: the 25 exports and nothing but the allowed imports.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DMODE=pe -DTOOL=${OBJDUMP} -DFILE=${game}/brannock.dll
          -DEXPECTED=${source_dir}/plugin/brannock.exports
          -DALLOWED_DLLS=KERNEL32.DLL,USER32.DLL,MSVCRT.DLL
          -P ${CMAKE_CURRENT_LIST_DIR}/check_binary.cmake
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("the packaged brannock.dll: ${out}${err}")
endif()
# The packaged launcher: what Windows shows of it, its version record among it.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${OBJDUMP} -DWINDRES=${WINDRES} -DFILE=${game}/tarnvale.exe
          -P ${CMAKE_CURRENT_LIST_DIR}/engine/check_launcher_exe.cmake
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("the packaged tarnvale.exe: ${out}${err}")
endif()

# The shipped files carry no debug information and no symbol table, only the
# link to their debug file: its name and the CRC-32 of its bytes, which a
# debugger checks before it trusts the file.
foreach(name tarnvale.exe brannock.dll)
  run_or_die(${OBJDUMP} -t ${game}/${name})
  if(NOT out MATCHES "SYMBOL TABLE:\nno symbols")
    fail("the packaged ${name} has a symbol table")
  endif()
  run_or_die(${OBJDUMP} -h ${game}/${name})
  string(REGEX MATCHALL "\n +[0-9]+ ([^ \n]+)" sections "${out}")
  string(REGEX REPLACE "\n +[0-9]+ " "" sections "${sections}")
  foreach(section IN LISTS sections)
    if(section MATCHES "^\\.debug_")
      fail("the packaged ${name} has the debug section ${section}")
    endif()
  endforeach()
  string(REGEX MATCH "\n +[0-9]+ \\.gnu_debuglink +([0-9a-f]+) +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+)" link "${out}")
  if(NOT link)
    fail("the packaged ${name} has no .gnu_debuglink")
    continue()
  endif()
  math(EXPR link_size "0x${CMAKE_MATCH_1}")
  math(EXPR link_offset "0x${CMAKE_MATCH_2}")
  file(READ ${game}/${name} link HEX OFFSET ${link_offset} LIMIT ${link_size})
  # The file name, its terminating zero, zeros up to a multiple of four
  # bytes, then the CRC (little-endian).
  string(LENGTH "${link}" hex_length)
  set(linked "")
  set(i 0)
  while(i LESS hex_length)
    string(SUBSTRING "${link}" ${i} 2 byte)
    if(byte STREQUAL "00")
      break()
    endif()
    math(EXPR code "0x${byte}")
    string(ASCII ${code} char)
    string(APPEND linked "${char}")
    math(EXPR i "${i} + 2")
  endwhile()
  expect_equal("${linked}" "${name}.debug" "the debug file ${name} links to")
  math(EXPR crc_at "(${i} / 2 + 1 + 3) / 4 * 4 * 2")
  string(SUBSTRING "${link}" ${crc_at} 8 linked_crc)

  set(debug_file ${symbols}/${name}.debug)
  if(NOT EXISTS ${debug_file})
    continue()
  endif()
  # gzip's trailer holds the CRC-32 of what it packed (little-endian too).
  execute_process(COMMAND ${GZIP} -c -n ${debug_file} OUTPUT_FILE ${work}/${name}.debug.gz RESULT_VARIABLE rc)
  file(SIZE ${work}/${name}.debug.gz gz_size)
  math(EXPR trailer "${gz_size} - 8")
  file(READ ${work}/${name}.debug.gz actual_crc HEX OFFSET ${trailer} LIMIT 4)
  expect_equal("${linked_crc}" "${actual_crc}" "the CRC-32 in ${name}'s .gnu_debuglink against ${name}.debug's")

  # The debug file does hold the debug information and the symbols.
  run_or_die(${OBJDUMP} -h ${debug_file})
  if(NOT out MATCHES "\n +[0-9]+ \\.debug_info ")
    fail("${name}.debug has no .debug_info")
  endif()
  run_or_die(${OBJDUMP} -t ${debug_file})
  if(out MATCHES "SYMBOL TABLE:\nno symbols")
    fail("${name}.debug has no symbol table")
  endif()
  # Sources are named from the repository's top folder, wherever it was built.
  file(STRINGS ${debug_file} build_paths REGEX "${source_dir}/")
  if(build_paths)
    list(GET build_paths 0 first)
    fail("${name}.debug names the build machine's folders: ${first}")
  endif()
endforeach()

# The release build looked for none of the test tools and built nothing but
# the deliverables: no stand-in engine, no test program.
if(EXISTS ${BUILD_DIR}/CMakeCache.txt)
  file(STRINGS ${BUILD_DIR}/CMakeCache.txt entries REGEX "^[^/#]")
  foreach(entry IN LISTS entries)
    string(TOLOWER "${entry}" lower)
    if(lower MATCHES "wine|gtest|googletest|benchmark")
      fail("the release build's cache names a test tool: ${entry}")
    endif()
  endforeach()
  file(GLOB built RELATIVE ${BUILD_DIR}/bin ${BUILD_DIR}/bin/*)
  list(SORT built)
  expect_equal("${built}" "brannock.dll;tarnvale.exe" "what the release build put in its bin folder")
else()
  fail("no release build in ${BUILD_DIR}")
endif()

# The packaged files as they are, in a game's folder with an engine.
if(ENGINE)
  find_program(WINE wine REQUIRED)
  get_filename_component(ENGINE ${ENGINE} ABSOLUTE)
  set(folder ${work}/game_folder)
  file(MAKE_DIRECTORY ${folder})
  # The stand-in engine reads the exports' declarations beside the plug-in.
  file(COPY ${game}/tarnvale.exe ${game}/brannock.dll ${ENGINE} ${source_dir}/demo/tarnvale.wdl
            ${source_dir}/plugin/brannock.exports DESTINATION ${folder})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
            ${WINE} tarnvale.exe
    WORKING_DIRECTORY ${folder} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    fail("the packaged tarnvale.exe did not play the demo: ${rc}\n${out}${err}")
  else()
    file(READ ${folder}/log.txt log)
    file(READ ${source_dir}/demo/expected_log.txt expected_log)
    if(NOT log STREQUAL expected_log)
      fail("the packaged files left another damage log than the demo's (${folder}/log.txt)")
    endif()
  endif()
endif()

# The same commit, built again from clean elsewhere: the same archives.
if(REBUILD_DIR)
  if(NOT JOBS)
    cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  get_filename_component(cmake_folder ${CMAKE_COMMAND} DIRECTORY)
  file(REMOVE_RECURSE ${REBUILD_DIR})
  execute_process(COMMAND ${CMAKE_COMMAND} --preset windows-release -B ${REBUILD_DIR}
                  WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the package again in ${REBUILD_DIR} failed:\n${out}${err}")
  endif()
  run_or_die(${CMAKE_COMMAND} --build ${REBUILD_DIR} -j ${JOBS})
  run_or_die(${cmake_folder}/cpack --config ${REBUILD_DIR}/CPackConfig.cmake -B ${REBUILD_DIR}/packages)
  foreach(archive game symbols)
    set(zip ${${archive}_zip})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DIST}/${zip} ${REBUILD_DIR}/packages/${zip}
                    RESULT_VARIABLE differ)
    if(NOT differ)
      continue()
    endif()
    # Which of the files differ, or else the archive's own fields.
    set(again ${work}/rebuilt_${archive})
    file(MAKE_DIRECTORY ${again})
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${REBUILD_DIR}/packages/${zip} WORKING_DIRECTORY ${again})
    set(differing "")
    file(GLOB members RELATIVE ${work}/${archive} ${work}/${archive}/*)
    foreach(member IN LISTS members)
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${work}/${archive}/${member} ${again}/${member}
                      RESULT_VARIABLE member_differs)
      if(member_differs)
        list(APPEND differing ${member})
      endif()
    endforeach()
    if(NOT differing)
      set(differing "no file: the archive's own fields (times, attributes, order)")
    endif()
    fail("${zip} built again in ${REBUILD_DIR} is not the same bytes; differing: ${differing}")
  endforeach()
  if(NOT failures)
    message(STATUS "built again from clean in ${REBUILD_DIR}: the same archives, byte for byte")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
foreach(name ${game_zip} ${symbols_zip} tarnvale.exe brannock.dll tarnvale.exe.debug brannock.dll.debug)
  if(name MATCHES "\\.zip$")
    file(SIZE ${DIST}/${name} size)
  elseif(name MATCHES "\\.debug$")
    file(SIZE ${symbols}/${name} size)
  else()
    file(SIZE ${game}/${name} size)
  endif()
  message(STATUS "${name}: ${size} bytes")
endforeach()
message(STATUS "the package holds exactly the stripped deliverables and their linked debug files")
