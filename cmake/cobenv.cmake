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
function(cobenv_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "LC_ALL=C"
    DISCOVERY_TIMEOUT 60)
endfunction()
