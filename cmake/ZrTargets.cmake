include(${CMAKE_CURRENT_LIST_DIR}/ZrUnitySkip.cmake)

# Unity builds (batches of sources compiled as one file): the shared headers are parsed, and
# their inline functions optimised, once per batch instead of once per file. Every tree's
# libraries and test programs use them; -DZR_UNITY_LIBRARIES=OFF compiles each library file
# alone, as the clang sanitizer tree does, so that a missing include still fails somewhere.
# Files that cannot share a batch are listed in ZrUnitySkip.cmake.
option(ZR_UNITY_BUILD "Unity builds for libraries and test programs" ON)
option(ZR_UNITY_LIBRARIES "Unity builds for the libraries as well as the test programs" ON)
set(ZR_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
option(ZR_TEST_PCH "Precompiled standard and GoogleTest headers for clang's test programs" ON)
function(zr_unity target enable)
  if(enable AND ZR_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                               UNITY_BUILD_BATCH_SIZE ${ZR_UNITY_BATCH_SIZE})
  endif()
endfunction()

# Each subsystem is one static library built from every .cpp in src/<name>/
# (sub-folders included), so adding a file needs no CMake edit.
function(zr_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/src/${name}/(main|testing)/")
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(zr_${name} STATIC ${srcs})
  target_include_directories(zr_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  zr_unity(zr_${name} ${ZR_UNITY_LIBRARIES})
  target_link_libraries(zr_${name} PUBLIC ${ARG_DEPS})
  if(ZR_FUZZ)
    # Coverage for the fuzz targets, which link these libraries; test code goes without.
    target_compile_options(zr_${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# gcc's own warnings for code that the sanitizer tree builds with clang (-DZR_GCC_CHECK=ON,
# target gcc_check): each source of TARGET is parsed and checked with -fsyntax-only and
# -Werror against the given libraries' headers, and an empty object stands for it. Test code
# is built unoptimised anyway, where every gcc warning comes from its front end.
function(zr_gcc_check target)
  if(NOT ZR_GCC_CHECK)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;INCLUDES;DEFINES" ${ARGN})
  get_target_property(srcs ${target} SOURCES)
  add_library(${target}_gcc_check OBJECT EXCLUDE_FROM_ALL ${srcs})
  target_link_libraries(${target}_gcc_check PRIVATE ${ARG_LIBS})
  target_include_directories(${target}_gcc_check PRIVATE ${ARG_INCLUDES})
  target_compile_definitions(${target}_gcc_check PRIVATE ${ARG_DEFINES})
  set_target_properties(${target}_gcc_check PROPERTIES CXX_COMPILER_LAUNCHER
                        ${CMAKE_SOURCE_DIR}/cmake/syntax-only)
  zr_unity(${target}_gcc_check ON)
  if(NOT TARGET gcc_check)
    add_custom_target(gcc_check)
  endif()
  add_dependencies(gcc_check ${target}_gcc_check)
endfunction()

# One test executable per subsystem from every .cpp in tests/<name>/, linked with LIBS
# (default: the subsystem's library and the test-only code, which bring the whole service,
# and the real program built first for the start-up tests). Helper sources shared by
# several tests live in tests/support/. Subsystems listed in ZR_SKIP_TESTS get none.
function(zr_add_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs OR name IN_LIST ZR_SKIP_TESTS)
    return()
  endif()
  set(libs ${ARG_LIBS})
  if(NOT libs)
    set(libs zr_${name} zr_testing)
  endif()
  if(ZR_SANITIZE STREQUAL "thread")
    # Only the concurrency suites run under ThreadSanitizer: build just the files that hold
    # them, which keeps that build (and CI) short.
    set(kept)
    foreach(f ${srcs})
      file(STRINGS ${f} hit REGEX "Concurren" LIMIT_COUNT 1)
      if(hit)
        list(APPEND kept ${f})
      endif()
    endforeach()
    if(NOT kept)
      return()
    endif()
    set(srcs ${kept})
  endif()
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  add_executable(${name}_tests ${srcs} ${support})
  zr_unity(${name}_tests ON)
  # GoogleTest's and the standard library's headers, most of an unoptimised test batch's
  # compile time, parsed once per test program instead of once per batch. clang only: gcc 12
  # takes no precompiled header after the forced include of cmake/gcc12-restrict.h.
  if(ZR_TEST_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${name}_tests PRIVATE <gtest/gtest.h> <algorithm> <atomic> <chrono>
                              <filesystem> <fstream> <functional> <map> <memory> <mutex>
                              <sstream> <string> <thread> <vector>)
  endif()
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE ${libs} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name}_tests PRIVATE ZR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             ZR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(NOT name IN_LIST ZR_GCC_CHECK_SKIP)
    zr_gcc_check(${name}_tests LIBS ${libs} GTest::gtest_main GTest::gmock
                 INCLUDES ${CMAKE_SOURCE_DIR}/tests
                 DEFINES ZR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  endif()
  # Start-up tests run the real program; the concurrency suites of a ThreadSanitizer tree
  # start none.
  if(TARGET pokercorvane7 AND NOT ARG_LIBS AND NOT ZR_SANITIZE STREQUAL "thread")
    add_dependencies(${name}_tests pokercorvane7)
  endif()
  if(ZR_SANITIZE)
    # The libraries under test keep their instrumented optimised build; the test code
    # itself (heavy on GoogleTest macros) compiles twice as fast unoptimised; its line tables
    # stay, as in every build, so crash texts name files and lines.
    target_compile_options(${name}_tests PRIVATE -O0 -g1)
  endif()
  # One CTest test per suite (cmake/ZrSuiteTests.cmake says which cases run alone), listed
  # from the program after each link.
  set(list ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(
    TARGET ${name}_tests POST_BUILD BYPRODUCTS ${list}
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${name}_tests> -D PREFIX=${name}.
            -D SOURCES=${CMAKE_SOURCE_DIR}/tests/${name} -D OUT=${list}
            -P ${CMAKE_SOURCE_DIR}/cmake/ZrSuiteTests.cmake
    VERBATIM)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake
       "if(EXISTS [==[${list}]==])\n  include([==[${list}]==])\n"
       "else()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
endfunction()

# Test-only code (known random keys, counter presets) from src/<subsystem>/testing/: linked
# into test executables only, never into the program.
function(zr_add_testing_library)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*/testing/*.cpp)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(zr_testing STATIC ${srcs})
  zr_unity(zr_testing ${ZR_UNITY_LIBRARIES})
  target_link_libraries(zr_testing PUBLIC zr_service)
endfunction()
