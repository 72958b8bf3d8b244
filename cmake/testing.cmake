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
  # The samples prove a DXVK prefix (ZORVA_DXVK, see wine-run.sh) at its
  # setup: a Direct3D 11 and a Direct3D 9 program that DXVK must have run.
  add_test(NAME wine.setup COMMAND ${ZORVA_WINE_RUN} ${ZORVA_WINE_STATE} setup
    $<TARGET_FILE:d3d11_sample> $<TARGET_FILE:d3d9_sample>)
  add_test(NAME wine.teardown COMMAND ${ZORVA_WINE_RUN} ${ZORVA_WINE_STATE} teardown)
  set_tests_properties(wine.setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine.teardown PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
  # wine-run.sh itself, on disks too small for a prefix and with a program
  # that starts the desktop: once, in the 64-bit build (it makes prefixes of
  # its own, with no fixture).
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_test(NAME wine_run_test COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/tests/wine_run_test.sh
                                        $<TARGET_FILE:d3d11_sample>)
    set_tests_properties(wine_run_test PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  endif()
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

# zorva_add_sample_test(NAME TARGET): runs a sample host under Wine, without
# any interposer, and passes when it exits 0 with "done" as its last line.
# Both count, and CTest checks only one of them (PASS_REGULAR_EXPRESSION
# alone ignores the exit code), so a short shell check asks for both. The
# output is printed either way; Windows text-mode output ends its lines
# with CR. No semicolons in the script: CTest would split the argument at
# them.
function(zorva_add_sample_test name target)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(check [=[
out=$("$@")
rc=$?
printf '%s\n' "$out"
last=$(printf '%s\n' "$out" | tr -d '\r' | tail -n 1)
if [[ $rc -ne 0 ]]
then
  echo "exit code $rc, expected 0"
  exit 1
fi
if [[ $last != done ]]
then
  echo 'last line is not "done"'
  exit 1
fi
]=])
  add_test(NAME ${name}
    COMMAND bash -c ${check} ${name} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}>)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120)
endfunction()

# zorva_add_sample_logging_test(NAME SAMPLE LIBRARY DLL_NAME LOG_PREFIX LINE):
# runs the sample host with LIBRARY beside it as DLL_NAME, in Logging mode
# (samples/sample_logging_test.sh).
function(zorva_add_sample_logging_test name sample library dll log_prefix line)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND bash ${PROJECT_SOURCE_DIR}/samples/sample_logging_test.sh $<TARGET_FILE:${sample}>
            $<TARGET_FILE:${library}> ${dll} ${log_prefix} ${line} ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 180)
endfunction()

# zorva_plain_exports(TARGET...): a test DLL that stands in for a system or
# cloud library exports its __stdcall functions under their plain names, as
# those libraries do; 32-bit MinGW would otherwise export "Name@bytes".
function(zorva_plain_exports)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    foreach(target ${ARGN})
      target_link_options(${target} PRIVATE -Wl,--kill-at)
    endforeach()
  endif()
endfunction()

# zorva_arch_environment(TEST...): the shell-driven tests learn the
# architecture of the build they check from ZORVA_ARCH, "x86-64" or "x86"
# (the inspector's names), decided here once. Natively it is the Linux
# build's, x86-64 on these machines.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ZORVA_ARCH x86)
else()
  set(ZORVA_ARCH x86-64)
endif()
function(zorva_arch_environment)
  set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT ZORVA_ARCH=${ZORVA_ARCH})
endfunction()
