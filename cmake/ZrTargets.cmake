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
  target_link_libraries(zr_${name} PUBLIC ${ARG_DEPS})
endfunction()

# One test executable per subsystem from every .cpp in tests/<name>/.
# Helper sources shared by several tests live in tests/support/.
function(zr_add_tests name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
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
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE zr_${name} zr_testing GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name}_tests PRIVATE ZR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             ZR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(TARGET pokercorvane7)
    add_dependencies(${name}_tests pokercorvane7)  # start-up tests run the real program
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
  target_link_libraries(zr_testing PUBLIC zr_service)
endfunction()
