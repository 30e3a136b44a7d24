# SPDX-License-Identifier: MIT
# Runs the Linux tests of a build tree once more with the clock of their
# processes moved to another instant, so that no test depends on the day it
# runs on:
#   cmake -DBUILD=<build dir> -DINSTANT=<date -d text> -DLEAVE_OUT=<labels>
#         -DFAKED_CLOCK=<faked_clock.sh> -P other_year.cmake
# The tests are the build's own, as ctest lists them, less those with a label
# in LEAVE_OUT (a regular expression). Only the tests' processes get the faked
# clock: ctest, the compilers and the fuzzers keep the real one. The cases of
# one unit-test program run as one run of it, with the names ctest gives them.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BUILD} --show-only=json-v1
                        -LE ${LEAVE_OUT}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest could not list the tests of ${BUILD}")
endif()

# property(OUT TEST NAME): the value of a test's property, or empty.
function(property out test name)
  set(value "")
  string(JSON count ERROR_VARIABLE none LENGTH "${test}" properties)
  if(NOT none AND count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON key GET "${test}" properties ${i} name)
      if(key STREQUAL name)
        string(JSON type TYPE "${test}" properties ${i} value)
        if(type STREQUAL "ARRAY")
          string(JSON n LENGTH "${test}" properties ${i} value)
          math(EXPR n_last "${n} - 1")
          foreach(j RANGE ${n_last})
            string(JSON item GET "${test}" properties ${i} value ${j})
            list(APPEND value "${item}")
          endforeach()
        else()
          string(JSON value GET "${test}" properties ${i} value)
        endif()
      endif()
    endforeach()
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Each run: a name, then its command line, directory, environment and the
# status that means skipped, kept in variables named after its number.
set(runs "")
string(JSON count LENGTH "${listing}" tests)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON test GET "${listing}" tests ${i})
  string(JSON name GET "${test}" name)
  string(JSON argc LENGTH "${test}" command)
  math(EXPR argc_last "${argc} - 1")
  set(command "")
  foreach(j RANGE ${argc_last})
    string(JSON arg GET "${test}" command ${j})
    list(APPEND command "${arg}")
  endforeach()
  property(directory "${test}" WORKING_DIRECTORY)
  property(environment "${test}" ENVIRONMENT)
  property(skip "${test}" SKIP_RETURN_CODE)
  list(GET command 0 program)
  set(filter "")
  if(argc GREATER 1)
    list(GET command 1 filter)
  endif()
  if(filter MATCHES "^--gtest_filter=(.*)")
    # A unit-test program's case: joined to that program's one run.
    string(MAKE_C_IDENTIFIER "${program}" key)
    if(NOT DEFINED cases_${key})
      list(APPEND runs ${key})
      set(program_${key} "${program}")
      set(directory_${key} "${directory}")
      set(environment_${key} "${environment}")
      set(skip_${key} "")
    endif()
    list(APPEND cases_${key} "${CMAKE_MATCH_1}")
  else()
    string(MAKE_C_IDENTIFIER "test_${i}" key)
    list(APPEND runs ${key})
    set(label_${key} "${name}")
    set(command_${key} "${command}")
    set(directory_${key} "${directory}")
    set(environment_${key} "${environment}")
    set(skip_${key} "${skip}")
  endif()
endforeach()

set(failed "")
foreach(key IN LISTS runs)
  if(DEFINED cases_${key})
    list(JOIN cases_${key} ":" filter)
    get_filename_component(label_${key} "${program_${key}}" NAME)
    set(command_${key} "${program_${key}}" "--gtest_filter=${filter}" --gtest_brief=1)
  endif()
  if(directory_${key} STREQUAL "")
    set(directory_${key} ${BUILD})
  endif()
  execute_process(COMMAND sh ${FAKED_CLOCK} ${INSTANT} ${CMAKE_COMMAND} -E env
                          ${environment_${key}} ${command_${key}}
                  WORKING_DIRECTORY ${directory_${key}}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status STREQUAL "77" AND NOT skip_${key} STREQUAL "" AND NOT DEFINED cases_${key})
    message(STATUS "skipped: ${label_${key}}")
  elseif(status STREQUAL "0")
    message(STATUS "passed: ${label_${key}}")
  else()
    message("${out}")
    message(STATUS "FAILED (${status}): ${label_${key}}")
    list(APPEND failed "${label_${key}}")
  endif()
endforeach()
if(failed)
  list(JOIN failed ", " failed)
  message(FATAL_ERROR "failed with the clock at ${INSTANT}: ${failed}")
endif()
