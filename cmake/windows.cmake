# SPDX-License-Identifier: MIT
# quoxel.exe, a Windows console program, and its tests, which ctest runs
# under the toolchain's emulator (wine). Included by the top CMakeLists.txt
# for a Windows build, once the sources are listed.
list(APPEND quoxel_core_sources src/base/account_windows.cc src/base/command_line_windows.cc
  src/base/kill_point_windows.cc src/base/leftover_files_windows.cc
  src/base/wide_path_windows.cc)
# GCC does not align the stack to 32 bytes on 64-bit Windows (its bug
# 54412): an AVX2 register spilled with an aligned move would fault. Every
# such move is made unaligned by the assembler instead.
set_source_files_properties(src/input/line_scan.cc PROPERTIES COMPILE_OPTIONS -Wa,-muse-unaligned-vector-move)

add_library(quoxel_core STATIC ${quoxel_core_sources})
target_include_directories(quoxel_core PUBLIC src ${CMAKE_CURRENT_BINARY_DIR}/generated)
# Windows 10's API (GetSystemTimePreciseAsFileTime, FILE_DISPOSITION_INFO).
target_compile_definitions(quoxel_core PUBLIC _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

add_executable(quoxel src/run/main.cc)
target_link_libraries(quoxel PRIVATE quoxel_core)
# One file that needs nothing but the system's own KERNEL32 and msvcrt
# (and ADVAPI32 for the owner of a stale temporary file): the C++ runtime
# and winpthread are linked in.
target_link_options(quoxel PRIVATE -static)

# quoxel-check, its command line taken as UTF-16 (wmain).
add_executable(quoxel-check src/check/quoxel_check_main_windows.cc)
target_link_libraries(quoxel-check PRIVATE quoxel_core)
target_link_options(quoxel-check PRIVATE -static -municode)
# quoxel-view, likewise, painting the console cell by cell.
add_executable(quoxel-view src/view/quoxel_view_main_windows.cc)
target_link_libraries(quoxel-view PRIVATE quoxel_core)
target_link_options(quoxel-view PRIVATE -static -municode)
# quoxel-import, likewise.
add_executable(quoxel-import src/import/quoxel_import_main_windows.cc)
target_link_libraries(quoxel-import PRIVATE quoxel_core)
target_link_options(quoxel-import PRIVATE -static -municode)

# The installer's own helper, which it runs to tell a file it installed
# from one the sysop changed since; never installed.
add_executable(setup-file-hash packaging/windows/setup_file_hash.cc)
target_link_options(setup-file-hash PRIVATE -static -municode)
target_link_libraries(setup-file-hash PRIVATE advapi32)

# Every program carries the application manifest (longPathAware among its
# settings), through a resource script that the mingw-w64 windres compiles.
enable_language(RC)
set(QUOXEL_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/quoxel.manifest)
configure_file(packaging/windows/quoxel.rc.in ${CMAKE_CURRENT_BINARY_DIR}/generated/quoxel.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/generated/quoxel.rc PROPERTIES OBJECT_DEPENDS ${QUOXEL_MANIFEST})
foreach(program quoxel quoxel-check quoxel-view quoxel-import quoxel-task)
  target_sources(${program} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/quoxel.rc)
endforeach()

# quoxel.exe is also the message file of its event source: the message
# table that Event Viewer reads an event's text through, compiled from
# quoxel-events.mc by windmc into a resource script and its table.
set(quoxel_events ${CMAKE_CURRENT_BINARY_DIR}/generated/events)
find_program(QUOXEL_WINDMC x86_64-w64-mingw32-windmc REQUIRED)
add_custom_command(OUTPUT ${quoxel_events}/quoxel-events.rc ${quoxel_events}/MSG00409.bin
  COMMAND ${CMAKE_COMMAND} -E make_directory ${quoxel_events}
  COMMAND ${QUOXEL_WINDMC} -h ${quoxel_events} -r ${quoxel_events}
    ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/quoxel-events.mc
  DEPENDS packaging/windows/quoxel-events.mc
  VERBATIM)
set_source_files_properties(${quoxel_events}/quoxel-events.rc PROPERTIES GENERATED TRUE
  OBJECT_DEPENDS ${quoxel_events}/MSG00409.bin COMPILE_OPTIONS "--include-dir=${quoxel_events}")
target_sources(quoxel PRIVATE ${quoxel_events}/quoxel-events.rc)

if(QUOXEL_TESTS)
  enable_testing()
  # GoogleTest from Debian's sources, built for Windows with the program.
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)

  add_executable(quoxel_windows_tests
    src/import/board_update_test.cc
    src/import/code_page_text_test.cc
    src/import/quote_file_import_test.cc
    src/import/saying_fit_test.cc
    src/import/saying_source_test.cc
    src/import/text_encoding_windows_test.cc
    src/input/config_test.cc
    src/base/failure_test.cc
    src/base/failure_windows_test.cc
    src/base/wide_path_windows_test.cc
    src/base/file_replacement_windows_test.cc
    src/input/line_bytes_test.cc
    src/input/line_scan_test.cc
    src/input/number_field_test.cc
    src/input/quote_pick_test.cc
    src/input/random_draw_test.cc
    src/input/text_file_test.cc
    src/input/text_file_windows_test.cc
    src/input/text_test.cc
    src/run/console_display_test.cc
    src/run/console_render_test.cc
    src/run/console_test.cc
    src/screens/ansi_screen_test.cc
    src/screens/date_line_test.cc
    src/screens/mono_screen_test.cc
    tests/expected_screens.cc
    tests/test_support.cc
    tests/test_support_windows.cc
  )
  target_include_directories(quoxel_windows_tests PRIVATE tests)
  target_link_libraries(quoxel_windows_tests PRIVATE quoxel_core gtest gtest_main)
  target_link_options(quoxel_windows_tests PRIVATE -static)
  # Tests of Linux's own: /dev/full, strerror's words, a folder that opens
  # for reading (text_file_windows_test.cc has their Windows forms), and the
  # mapped window, which Windows does not have yet; transliteration, which
  # Windows refuses (text_encoding_windows_test.cc).
  # Listed when ctest runs, in the wine session it is given, never by the
  # build (which would make a wine prefix of its own in the home folder).
  string(JOIN ":" linux_only_tests
    ConvertLine.TransliterationRomanizesALetterThePageLacks
    WriteText.FullDiskFailsAndClosesTheFile
    OpenForReading.MissingFileFails
    ReadLine.ReadErrorOfADirectoryFails
    ReadLine.ACutAfterTheLastWindowIsNotTheEndOfTheFile
    SkipToTrimmedLine.FindsTheKeyAtTheEndOfAFileOfWholePages)
  gtest_discover_tests(quoxel_windows_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
    TEST_FILTER "-${linux_only_tests}")

  # The helper that runs quoxel.exe on the console it is given and reads
  # the console's cells back, for the end-to-end tests on a pseudo-terminal.
  add_executable(console_probe tests/console_probe_windows.cc)
  target_link_options(console_probe PRIVATE -static -municode)
  # The by-hand kill runs' helper (scripts/windows-kill-check): ends a
  # program with TerminateProcess at a chosen microsecond.
  add_executable(kill_at tests/kill_at_windows.cc)
  target_link_options(kill_at PRIVATE -static -municode)
endif()

# The man pages with the release in them, which the Windows package turns
# into HTML (scripts/package windows).
foreach(page quoxel quoxel-check quoxel-view quoxel-import)
  configure_file(man/${page}.1.in ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1 @ONLY)
endforeach()
