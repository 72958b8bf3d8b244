# GoogleTest from the sources Debian ships, so that the same tests build
# natively and for Windows; and, when cross-compiling, one Wine prefix per
# test run shared by every test through a CTest fixture.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

if(CMAKE_CROSSCOMPILING)
  set(ZORVA_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
  set(ZORVA_WINE_RUN ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZORVA_WINE_RUN} ${ZORVA_WINE_STATE} exec)
  add_test(NAME wine.setup COMMAND ${ZORVA_WINE_RUN} ${ZORVA_WINE_STATE} setup)
  add_test(NAME wine.teardown COMMAND ${ZORVA_WINE_RUN} ${ZORVA_WINE_STATE} teardown)
  set_tests_properties(wine.setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 120)
  set_tests_properties(wine.teardown PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endif()

# zorva_add_test(NAME SOURCES... LIBS...): one GoogleTest program, one CTest
# test; under Wine when cross-compiling.
function(zorva_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()
