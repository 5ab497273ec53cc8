# Helpers shared by every component's CMakeLists.

# cobenv_collect(<out-sources> <out-tests> <dir>...): the sources of the
# given component directories, split into library sources and test sources
# (files ending in _test.cpp / _test.c).
function(cobenv_collect out_src out_tests)
  set(src)
  set(tst)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    foreach(f IN LISTS found)
      if(f MATCHES "_test\\.(cpp|c)$")
        list(APPEND tst ${f})
      else()
        list(APPEND src ${f})
      endif()
    endforeach()
  endforeach()
  set(${out_src} ${src} PARENT_SCOPE)
  set(${out_tests} ${tst} PARENT_SCOPE)
endfunction()

# cobenv_exports(<out> <dir>...): the expected exported names of a library,
# gathered from the *.exports files (one name a line, '#' comments) of its
# component directories.
function(cobenv_exports out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.exports)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# cobenv_gtest(<name> <sources> LIBS <libs>...): one GoogleTest program;
# every test case runs in its own process so that settings read once per
# process (environment variables at first use) start fresh for each case.
# The main (cobenv_testmain) puts back after each test what it changed, so
# the program also passes run whole, shuffled and repeated.
function(cobenv_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} cobenv_testmain GTest::gtest)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "LC_ALL=C"
    DISCOVERY_TIMEOUT 60)
endfunction()

# cobenv_exports_test(<name> <library-target> <exports-files>...): a test that
# the library exports exactly the names the lists give.
function(cobenv_exports_test name lib)
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-exports $<TARGET_FILE:${lib}> ${ARGN})
endfunction()

# cobenv_headers_c_test(<name> SUBDIR <dir> INCLUDES <dirs>...): compiles every
# public header found in <include-dir>/<SUBDIR>/*.h of the INCLUDES as one C
# program with -pedantic -Werror, so that each header stays valid C.
function(cobenv_headers_c_test name)
  cmake_parse_arguments(ARG "" "SUBDIR" "INCLUDES;EXTRA_INCLUDES" ${ARGN})
  set(hdr_c ${CMAKE_CURRENT_BINARY_DIR}/${name}.c)
  set(text "/* Generated: includes every public header of the library, compiled as C. */\n")
  foreach(dir IN LISTS ARG_INCLUDES)
    file(GLOB hdrs CONFIGURE_DEPENDS ${dir}/${ARG_SUBDIR}/*.h)
    foreach(h IN LISTS hdrs)
      string(APPEND text "#include \"${h}\"\n")
    endforeach()
  endforeach()
  string(APPEND text "int main(void) { return 0; }\n")
  file(CONFIGURE OUTPUT ${hdr_c} CONTENT "${text}")
  add_executable(${name} ${hdr_c})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES} ${ARG_EXTRA_INCLUDES})
  target_compile_options(${name} PRIVATE -Werror -pedantic)
  add_test(NAME ${name} COMMAND ${name})
endfunction()
