# Every test that ctest runs in a build tree has a time limit of its own:
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<build tree> -P time_limits_check.cmake
# Without one, a test that blocks holds ctest for its default 1500 s. Fails
# naming each test that has no TIMEOUT, or a TIMEOUT of 0 (no limit).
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

# The time limit ctest would apply to the test at <index> of the listing,
# or "" without one.
function(time_limit_of index out_var)
  set(${out_var} "" PARENT_SCOPE)
  string(JSON property_count ERROR_VARIABLE missing LENGTH "${listing}" tests ${index} properties)
  if(missing OR property_count EQUAL 0)
    return()
  endif()
  math(EXPR last "${property_count} - 1")
  foreach(property RANGE ${last})
    string(JSON name GET "${listing}" tests ${index} properties ${property} name)
    if(name STREQUAL "TIMEOUT")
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
foreach(index RANGE ${last})
  string(JSON name GET "${listing}" tests ${index} name)
  time_limit_of(${index} limit)
  if(limit STREQUAL "" OR limit LESS_EQUAL 0)
    list(APPEND unlimited "${name}")
  endif()
endforeach()
if(unlimited)
  list(JOIN unlimited "\n  " unlimited)
  message(FATAL_ERROR "these tests have no time limit (TIMEOUT):\n  ${unlimited}")
endif()
message(STATUS "each of the tests in ${BUILD_DIR} has a time limit")
