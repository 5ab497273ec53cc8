# The i686 cross build of the Windows tools: tavkit.dll, vxsetup9.dll and
# the test harnesses that run them under wine. Everything links the GCC
# runtime statically, so that the DLLs need only the system's own.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(ROOT ${CMAKE_CURRENT_SOURCE_DIR}/..)
add_compile_options(-Wall -Wextra)
add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601)
include_directories(${ROOT})
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

set(TAVKIT_PORTABLE
  tavkit/text.cpp tavkit/ebcdic.cpp tavkit/crypt2.cpp tavkit/copy.cpp tavkit/paths.cpp
  tavkit/settings.cpp tavkit/lineends.cpp)
add_library(tavkit SHARED ${TAVKIT_PORTABLE} tavkit/os_win.cpp tavkit/files_win.cpp tavkit/system_win.cpp
  tavkit/dialogs_win.cpp)
target_compile_definitions(tavkit PRIVATE TAVKIT_BUILD)
# Exports under their plain names: --kill-at drops the "@n" of stdcall.
# Callers compiled against the header still ask for the decorated names,
# so the import library is made anew from the export list: decorated
# symbols that import the plain names.
target_link_options(tavkit PRIVATE -Wl,--kill-at,--output-def,${CMAKE_BINARY_DIR}/tavkit.def ${STATIC_RUNTIME})
target_link_libraries(tavkit PRIVATE shell32 comdlg32 ole32 advapi32 user32 gdi32)
set_target_properties(tavkit PROPERTIES PREFIX "")
add_custom_command(TARGET tavkit POST_BUILD
  COMMAND sed -e "s/^ *[^ ]* = \\([^ ]*\\)/    \\1/" ${CMAKE_BINARY_DIR}/tavkit.def > ${CMAKE_BINARY_DIR}/tavkit-import.def
  COMMAND i686-w64-mingw32-dlltool -k -d ${CMAKE_BINARY_DIR}/tavkit-import.def -D tavkit.dll
    -l $<TARGET_LINKER_FILE:tavkit>
  VERBATIM)

add_library(vxsetup9 SHARED setup/setup_win.cpp setup/dsn_record.cpp setup/vxsetup9.rc)
target_link_options(vxsetup9 PRIVATE -Wl,--kill-at ${STATIC_RUNTIME})
target_link_libraries(vxsetup9 PRIVATE odbccp32 user32)
set_target_properties(vxsetup9 PROPERTIES PREFIX "")

# The public header, Windows part included, compiled as C.
file(WRITE ${CMAKE_BINARY_DIR}/tavkit_header_c.c
  "#include \"windows/tavkit/include/tavkit/tavkit.h\"\nint main(void) { return tk_CharLen(\"\"); }\n")
add_executable(tavkit_header_c ${CMAKE_BINARY_DIR}/tavkit_header_c.c)
target_compile_options(tavkit_header_c PRIVATE -Werror -pedantic)
target_link_libraries(tavkit_header_c PRIVATE tavkit)

# A library whose DllGetVersion answers the version its environment names,
# for tk_CheckDll.
add_library(tkver SHARED tavkit/tkver_wine.cpp)
target_link_options(tkver PRIVATE -Wl,--kill-at ${STATIC_RUNTIME})
set_target_properties(tkver PROPERTIES PREFIX "")

foreach(h tavkit_files_wine tavkit_system_wine tavkit_dialogs_wine)
  string(REPLACE "tavkit_" "" file ${h})
  add_executable(${h} tavkit/${file}.cpp)
  target_link_options(${h} PRIVATE ${STATIC_RUNTIME})
  target_link_libraries(${h} PRIVATE tavkit user32 advapi32 ole32 comdlg32)
endforeach()
target_sources(tavkit_dialogs_wine PRIVATE tavkit/dialogs_wine.rc)
add_dependencies(tavkit_system_wine tkver)

add_executable(vxsetup9_wine setup/vxsetup9_wine.cpp setup/dsn_record.cpp)
target_link_options(vxsetup9_wine PRIVATE ${STATIC_RUNTIME})
target_link_libraries(vxsetup9_wine PRIVATE odbccp32 user32)
add_dependencies(vxsetup9_wine vxsetup9)

find_path(LZMA_DEC_DIR LzmaDec.c PATHS /usr/include/lzma NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# The installer: its own build of the utility code, linked in (the
# portable routines and the library's Windows units, with the routines
# whose arguments differ built in installer/ under their own names).
add_executable(orx_inst WIN32 installer/orx_inst_win.cpp installer/inst_commands_win.cpp
  installer/inst_dialogs_win.cpp installer/script.cpp installer/archive.cpp installer/orx_inst.rc
  installer/archive_7z.cpp ${LZMA_DEC_DIR}/LzmaDec.c ${TAVKIT_PORTABLE} tavkit/os_win.cpp tavkit/files_win.cpp tavkit/system_win.cpp tavkit/dialogs_win.cpp)
target_compile_definitions(orx_inst PRIVATE TAVKIT_BUILD)
# The LZMA decoder lzma-dev ships as source, seen only by the 7z reader.
set_source_files_properties(installer/archive_7z.cpp ${LZMA_DEC_DIR}/LzmaDec.c PROPERTIES
  INCLUDE_DIRECTORIES ${LZMA_DEC_DIR})
target_include_directories(orx_inst PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/installer)
target_link_options(orx_inst PRIVATE ${STATIC_RUNTIME})
target_link_libraries(orx_inst PRIVATE z comctl32 shell32 comdlg32 ole32 uuid advapi32 user32 gdi32)
# Its harness, and the program its scripts start.
add_executable(orx_inst_wine installer/orx_inst_wine.cpp)
add_executable(orx_child_wine installer/orx_child_wine.cpp)
foreach(t orx_inst_wine orx_child_wine)
  target_link_options(${t} PRIVATE ${STATIC_RUNTIME})
  target_link_libraries(${t} PRIVATE shell32 ole32 user32)
endforeach()
add_dependencies(orx_inst_wine orx_inst orx_child_wine)
