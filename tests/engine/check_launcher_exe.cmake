cmake_minimum_required(VERSION 3.25)
# Reads tarnvale.exe back as Windows sees it: the subsystem and the imports
# (objdump -p), and the resources decompiled to resource script (windres).
#   cmake -DOBJDUMP=<objdump> -DWINDRES=<windres> -DFILE=<tarnvale.exe> -P check_launcher_exe.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../expect.cmake)

execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${FILE}")
endif()
execute_process(COMMAND ${WINDRES} -i ${FILE} -O rc OUTPUT_VARIABLE resources RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${WINDRES} could not read the resources of ${FILE}")
endif()

# A windowed program: no console opens.
string(REGEX MATCH "Subsystem[ \t]+0*2[ \t]+\\(Windows GUI\\)" gui "${headers}")
if(NOT gui)
  fail("the subsystem is not Windows GUI")
endif()

# The engine's three functions by name from acknex.dll, and besides it only
# the system's own libraries.
string(REGEX MATCHALL "DLL Name: [^\n]+" dll_rows "${headers}")
string(REPLACE "DLL Name: " "" dlls "${dll_rows}")
string(TOLOWER "${dlls}" dlls)
list(SORT dlls)
expect_equal("${dlls}" "acknex.dll;kernel32.dll;msvcrt.dll" "imported libraries")
string(REGEX MATCH "DLL Name: acknex.dll\n[^\n]*Member-Name[^\n]*\n(([ \t]+[0-9a-f]+[^\n]*\n)*)" acknex "${headers}")
string(REGEX MATCHALL "[^\n]+" rows "${CMAKE_MATCH_1}")
set(engine_functions "")
foreach(row IN LISTS rows)
  # "vma  hint  name": an import by ordinal has no name.
  if(row MATCHES "^[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+([A-Za-z_0-9]+)[ \t]*$")
    list(APPEND engine_functions "${CMAKE_MATCH_1}")
  else()
    fail("an import from acknex.dll is not by name: ${row}")
  endif()
endforeach()
list(SORT engine_functions)
expect_equal("${engine_functions}" "engine_close;engine_frame;engine_open" "imports from acknex.dll")

# The icon: one 16 by 16 image of 8 bits a pixel (256 colours; the count 0
# stands for 256 in an icon directory), its bitmap 16 wide and 32 high
# (colours and mask) with 1 plane and 8 bits.
string(REGEX MATCH "1 14 /\\* RT_GROUP_ICON \\*/\nBEGIN\n[ \t]*0, 1, 1,[^\n]*\n[^\n]*\n[ \t]*\"\\\\020\\\\020\\\\000\\\\000\", 1, 8, " group "${resources}")
if(NOT group)
  fail("the icon group is not one 16x16 image of 256 colours")
endif()
string(REGEX MATCH "1 3 /\\* RT_ICON \\*/\nBEGIN\n[ \t]*0x28L[ \t]*, 0x10L[ \t]*, 0x20L[ \t]*, 0x80001L" image "${resources}")
if(NOT image)
  fail("the icon's bitmap is not 16x16 with 8 bits a pixel")
endif()

# The version record: numbers, language and code page, every string.
foreach(number FILEVERSION PRODUCTVERSION)
  string(REGEX MATCH "\n ${number} [^\n]*" found "${resources}")
  string(STRIP "${found}" found)
  expect_equal("${found}" "${number} 1, 0, 0, 0" "numeric version")
endforeach()
string(REGEX MATCHALL "BLOCK \"[0-9A-Fa-f]+\"" found "${resources}")
expect_equal("${found}" "BLOCK \"040904B0\"" "string table languages (US English, Unicode)")
string(REGEX MATCHALL "VALUE \"Translation\"[^\n]*" found "${resources}")
expect_equal("${found}" "VALUE \"Translation\", 0x409, 1200" "translation")
foreach(entry
    "FileVersion=1.0" "ProductVersion=1.0"
    "FileDescription=Tarnvale Action RPG" "Comments=Tarnvale Action RPG"
    "ProductName=Tarnvale" "InternalName=tarnvale" "OriginalFilename=tarnvale.exe")
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 key)
  list(GET pair 1 value)
  string(REGEX MATCHALL "VALUE \"${key}\", \"[^\"]*\"" found "${resources}")
  expect_equal("${found}" "VALUE \"${key}\", \"${value}\"" "version string ${key}")
endforeach()

# The manifest (type 24, id 1): an assembly with no entries.
string(REGEX MATCH "1 24 /\\* RT_MANIFEST \\*/\nBEGIN\n(([ \t]*\"[^\n]*\n)*)END" manifest_block "${resources}")
set(manifest "${CMAKE_MATCH_1}")
string(REGEX REPLACE "(^|\n)[ \t]*\"" "\\1" manifest "${manifest}")
string(REGEX REPLACE "\\\\n\"\n" "\n" manifest "${manifest}")
string(REPLACE "\"\"" "\"" manifest "${manifest}")
string(REGEX REPLACE "<\\?xml[^>]*\\?>" "" manifest "${manifest}")
string(STRIP "${manifest}" manifest)
string(REGEX REPLACE ">[ \t\n]+<" "><" manifest "${manifest}")
expect_equal("${manifest}" "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"></assembly>"
             "the manifest (an assembly without entries)")

if(failures)
  message(FATAL_ERROR "${FILE}:${failures}")
endif()
message(STATUS "tarnvale.exe: GUI, engine imports by name, icon, version record and empty manifest as expected")
