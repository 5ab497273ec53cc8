# Tests of the Windows builds under wine, for either architecture.
#
# wine_tests_template(ARCH): a setup test that makes one fresh prefix for
#   ARCH (win64 or win32) in the build tree, the fixture wine_<ARCH>.
# wine_add_test(NAME name ARCH arch [XVFB] COMMAND cmd...): a test of the
#   label "wine" run with its own prefix (a copy of the template, in the
#   build tree) whose wine server is stopped at its end. The command sees
#   WINE_RUN (cmake/wine-run, for `reg` and `exec`), WINEPREFIX and, with
#   XVFB, WINE_XVFB=--xvfb to pass to `exec`.
set(WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/wine-run)
find_program(WINE_PROGRAM NAMES wine)

function(wine_tests_template arch)
  set(dir ${CMAKE_BINARY_DIR}/wine/${arch}-template)
  add_test(NAME wine_${arch}_template COMMAND ${WINE_RUN} template ${arch} ${dir})
  set_tests_properties(wine_${arch}_template PROPERTIES FIXTURES_SETUP wine_${arch} LABELS wine TIMEOUT 180)
endfunction()

function(wine_add_test)
  cmake_parse_arguments(W "XVFB" "NAME;ARCH" "COMMAND" ${ARGN})
  set(template ${CMAKE_BINARY_DIR}/wine/${W_ARCH}-template)
  set(prefix ${CMAKE_BINARY_DIR}/wine/${W_NAME})
  set(env "LC_ALL=C" "WINE_RUN=${WINE_RUN}" "WINEPREFIX=${prefix}")
  if(W_XVFB)
    list(APPEND env "WINE_XVFB=--xvfb")
  endif()
  # The prefix is made fresh, the command runs, the wine server is ended;
  # the prefix is kept for a look only when the test failed.
  add_test(NAME ${W_NAME} COMMAND sh -c
    "\"$0\" prefix ${W_ARCH} \"${template}\" \"${prefix}\" || exit 2; \"$@\"; rc=$?; if [ $rc = 0 ]; then \"$0\" clean \"${prefix}\"; else \"$0\" stop \"${prefix}\"; fi; exit $rc"
    ${WINE_RUN} ${W_COMMAND})
  set_tests_properties(${W_NAME} PROPERTIES FIXTURES_REQUIRED wine_${W_ARCH} LABELS wine ENVIRONMENT "${env}"
    TIMEOUT 300)
endfunction()
