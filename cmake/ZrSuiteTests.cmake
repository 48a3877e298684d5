# Writes the CTest registration of one test program: one test per suite, so a program that
# links the whole service starts once per suite instead of once per case. Run after each link:
#   cmake -D EXE=... -D PREFIX=name. -D SOURCES=tests/name -D OUT=file -P ZrSuiteTests.cmake
#
# Cases of a suite that must run alone get one test each, named <prefix><Suite>.<Case>: the
# suites of source files that fork, start the real program, install signal handlers or bind
# the program's hooks, whose process-wide state a later case in the same process would meet.
# A case whose own name carries a stage marker (Concurren, LongTest) while its suite's does
# not gets a test with its marked siblings, <prefix><Suite>.<Marker>, so `ctest -R` and `-E`
# on the markers select the same cases as with one test per case.
cmake_minimum_required(VERSION 3.20)

set(markers Concurren LongTest)
set(alonePattern "fork\\(|execv|sigaction|StartCrashCapture|BindProgramHooks|ProgramFixture\\.h|RoomProgram\\.h")

# Suites declared in source files that must run alone.
set(aloneSuites)
file(GLOB_RECURSE sources ${SOURCES}/*.cpp)
foreach(f ${sources})
  file(STRINGS ${f} hit REGEX "${alonePattern}" LIMIT_COUNT 1)
  if(NOT hit)
    continue()
  endif()
  file(STRINGS ${f} decls REGEX "^(TYPED_)?TEST(_F|_P)?\\( *[A-Za-z0-9_]+,")
  foreach(d ${decls})
    string(REGEX REPLACE "^[A-Z_]+\\( *([A-Za-z0-9_]+),.*" "\\1" suite "${d}")
    list(APPEND aloneSuites ${suite})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES aloneSuites)

execute_process(COMMAND ${EXE} --gtest_list_tests TIMEOUT 60 RESULT_VARIABLE rc
                OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${listing}\n${err}")
endif()

# The listing: "Suite." lines, each followed by its "  Case" lines; parameterised names carry
# a "  # GetParam() = ..." comment.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line ${lines})
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line MATCHES "^ +([^ ]+)$")
    list(APPEND cases_${suite} ${CMAKE_MATCH_1})
  elseif(line MATCHES "^([^ ]+)\\.$")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(cases_${suite})
  endif()
endforeach()

set(script "")
macro(add_one test filter)
  string(APPEND script "add_test([==[${test}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n")
endmacro()

foreach(suite ${suites})
  # The suite's name in its source: "Prefix/Suite" for instantiated, "Suite/0" for typed.
  string(REGEX REPLACE "^[^/]*/([^/]+)$" "\\1" bare "${suite}")
  string(REGEX REPLACE "/[0-9]+$" "" bare "${bare}")
  set(live)
  foreach(c ${cases_${suite}})
    if(NOT c MATCHES "^DISABLED_")
      list(APPEND live ${c})
    endif()
  endforeach()
  if(NOT live OR suite MATCHES "^DISABLED_")
    continue()
  endif()
  if(bare IN_LIST aloneSuites)
    foreach(c ${live})
      add_one("${PREFIX}${suite}.${c}" "${suite}.${c}")
    endforeach()
    continue()
  endif()
  set(rest "${suite}.*")
  set(sep ":-")
  foreach(m ${markers})
    if(suite MATCHES "${m}")
      break()
    endif()
    set(marked)
    foreach(c ${live})
      if(c MATCHES "${m}")
        list(APPEND marked ${c})
      endif()
    endforeach()
    if(marked)
      add_one("${PREFIX}${suite}.${m}" "${suite}.*${m}*")
      string(APPEND rest "${sep}${suite}.*${m}*")
      set(sep ":")
      list(REMOVE_ITEM live ${marked})
    endif()
  endforeach()
  if(live)
    add_one("${PREFIX}${suite}" "${rest}")
  endif()
endforeach()

file(WRITE ${OUT} "${script}")
