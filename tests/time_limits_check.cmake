# Every test that ctest runs in a build tree has a time limit of its own:
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<build tree> [-DSLOW_TESTS=<name>,...] -P time_limits_check.cmake
# Without one, a test that blocks holds ctest for its default 1500 s. Fails
# naming each test that has no TIMEOUT, or a TIMEOUT of 0 (no limit), and
# each of SLOW_TESTS that ctest does not list with the label `slow` (the
# label is given by name, which a renamed test would silently lose).
cmake_policy(VERSION 3.25)
foreach(setting IN ITEMS CTEST BUILD_DIR)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "time_limits_check.cmake needs -D${setting}=...")
  endif()
endforeach()

execute_process(COMMAND "${CTEST}" --show-only=json-v1 --test-dir "${BUILD_DIR}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "ctest --show-only=json-v1 failed (${status}): ${errors}")
endif()

# The value of the property <wanted> of the test at <index> of the listing,
# or "" without one.
function(property_of index wanted out_var)
  set(${out_var} "" PARENT_SCOPE)
  string(JSON property_count ERROR_VARIABLE missing LENGTH "${listing}" tests ${index} properties)
  if(missing OR property_count EQUAL 0)
    return()
  endif()
  math(EXPR last "${property_count} - 1")
  foreach(property RANGE ${last})
    string(JSON name GET "${listing}" tests ${index} properties ${property} name)
    if(name STREQUAL wanted)
      string(JSON value GET "${listing}" tests ${index} properties ${property} value)
      set(${out_var} "${value}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

string(JSON test_count LENGTH "${listing}" tests)
if(test_count EQUAL 0)
  message(FATAL_ERROR "ctest lists no test in ${BUILD_DIR}")
endif()
math(EXPR last "${test_count} - 1")
set(unlimited "")
set(labelled_slow "")
foreach(index RANGE ${last})
  string(JSON name GET "${listing}" tests ${index} name)
  property_of(${index} TIMEOUT limit)
  property_of(${index} LABELS labels)
  # LABELS comes as a JSON array of strings.
  if(labels MATCHES "\"slow\"")
    list(APPEND labelled_slow "${name}")
  endif()
  if(limit STREQUAL "" OR limit LESS_EQUAL 0)
    list(APPEND unlimited "${name}")
  endif()
endforeach()
if(unlimited)
  list(JOIN unlimited "\n  " unlimited)
  message(FATAL_ERROR "these tests have no time limit (TIMEOUT):\n  ${unlimited}")
endif()
string(REPLACE "," ";" slow_tests "${SLOW_TESTS}")
foreach(slow IN LISTS slow_tests)
  if(NOT slow IN_LIST labelled_slow)
    message(FATAL_ERROR "${slow}, named a slow test in tests/CMakeLists.txt, is not listed with the label slow")
  endif()
endforeach()
message(STATUS "each of the tests in ${BUILD_DIR} has a time limit")
