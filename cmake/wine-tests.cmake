# Tests of the Windows builds under wine, for either architecture, through
# cmake/wine-run.
#
# wine_tests_template(ARCH [LABELS label...]): a setup test that makes one
#   fresh prefix for ARCH (win64, or win32 for 32-bit programs) in the build
#   tree, the fixture wine_<ARCH>; a second call for the same ARCH adds
#   nothing. Default label "wine".
# wine_add_test(NAME name ARCH arch [XVFB] [DESKTOP] [LABELS label...]
#               [REG key name value]...
#               COMMAND cmd... | PROGRAM program.exe arg...)
#   A test run in its own prefix, a copy of ARCH's template in the build
#   tree, removed when the test passed (or skipped) and kept after a failure.
#   DESKTOP: every window on one virtual desktop (dialogs would otherwise
#     wait for a window manager).
#   REG: a string value written before the test starts, in ARCH's registry
#     view (win32: /reg:32); a value "unix:PATH" becomes PATH's Z: name.
#     May be repeated.
#   PROGRAM: a Windows program run under wine in the prefix (with XVFB on a
#     virtual display of its own); its exit code is the test's.
#   COMMAND: a host command that sees WINE_RUN (cmake/wine-run, for `reg`
#     and `exec`), WINEPREFIX and, with XVFB, WINE_XVFB=--xvfb to pass to
#     `exec`.
#   Default label "wine"; exit 77 (wine or xvfb-run missing) is a skip.
#   Each run under wine is bounded by WINE_RUN_TIMEOUT (default 120 s; a
#   test sets it with set_property(TEST name APPEND PROPERTY ENVIRONMENT
#   WINE_RUN_TIMEOUT=240)), the whole test by 300 s.
#
# A 32-bit tool's harness, say, is registered with
#   wine_tests_template(win32 LABELS windows)
#   wine_add_test(NAME windows_x_wine ARCH win32 XVFB DESKTOP LABELS windows
#     REG "HKLM\\Software\\Key" Name unix:${dir}/x.dll
#     PROGRAM ${dir}/x_wine.exe)
set(WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/wine-run)

function(wine_tests_template arch)
  cmake_parse_arguments(W "" "" "LABELS" ${ARGN})
  if(TEST wine_${arch}_template)
    return()
  endif()
  if(NOT W_LABELS)
    set(W_LABELS wine)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/wine/${arch}-template)
  add_test(NAME wine_${arch}_template COMMAND ${WINE_RUN} template ${arch} ${dir})
  set_tests_properties(wine_${arch}_template PROPERTIES FIXTURES_SETUP wine_${arch} LABELS "${W_LABELS}"
    SKIP_RETURN_CODE 77 TIMEOUT 180)
endfunction()

function(wine_add_test)
  cmake_parse_arguments(W "XVFB;DESKTOP" "NAME;ARCH" "COMMAND;PROGRAM;LABELS;REG" ${ARGN})
  if(NOT W_NAME OR NOT W_ARCH OR (NOT W_COMMAND AND NOT W_PROGRAM) OR (W_COMMAND AND W_PROGRAM))
    message(FATAL_ERROR "wine_add_test: NAME, ARCH and one of COMMAND and PROGRAM")
  endif()
  if(NOT W_LABELS)
    set(W_LABELS wine)
  endif()
  set(template ${CMAKE_BINARY_DIR}/wine/${W_ARCH}-template)
  set(prefix ${CMAKE_BINARY_DIR}/wine/${W_NAME})
  set(env "LC_ALL=C" "WINE_RUN=${WINE_RUN}" "WINEPREFIX=${prefix}")
  set(xvfb)
  if(W_XVFB)
    list(APPEND env "WINE_XVFB=--xvfb")
    set(xvfb --xvfb)
  endif()
  set(settings)
  if(W_DESKTOP)
    list(APPEND settings --desktop)
  endif()
  list(LENGTH W_REG n)
  math(EXPR rest "${n} % 3")
  if(NOT rest EQUAL 0)
    message(FATAL_ERROR "wine_add_test ${W_NAME}: each REG takes a key, a name and a value")
  endif()
  while(W_REG)
    list(POP_FRONT W_REG key name value)
    list(APPEND settings --reg ${key} ${name} ${value})
  endwhile()
  if(W_PROGRAM)
    set(W_COMMAND ${WINE_RUN} exec ${prefix} ${xvfb} ${W_PROGRAM})
  endif()
  add_test(NAME ${W_NAME} COMMAND ${WINE_RUN} test ${W_ARCH} ${template} ${prefix} ${settings} -- ${W_COMMAND})
  set_tests_properties(${W_NAME} PROPERTIES FIXTURES_REQUIRED wine_${W_ARCH} LABELS "${W_LABELS}"
    ENVIRONMENT "${env}" SKIP_RETURN_CODE 77 TIMEOUT 300)
endfunction()
