# Checks that CTest reports a server-run test as skipped, not passed, when
# no server is there to run it on. Run with cmake -P and:
#   CTEST       the ctest program
#   BUILD_DIR   the build tree
#   TEST_NAME   one "<test>@server" test of that tree
# The test's command and its skip rule are read as CTest holds them; the
# command is run without PGPORT, and its output must match the skip rule.
foreach(var CTEST BUILD_DIR TEST_NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

execute_process(COMMAND "${CTEST}" --test-dir "${BUILD_DIR}" --show-only=json-v1
                        -R "^${TEST_NAME}$"
                OUTPUT_VARIABLE json RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ctest could not list ${TEST_NAME}")
endif()
string(JSON found LENGTH "${json}" tests)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "${TEST_NAME} is not registered (${found} matches)")
endif()

string(JSON argc LENGTH "${json}" tests 0 command)
set(command)
math(EXPR last "${argc} - 1")
foreach(i RANGE ${last})
  string(JSON arg GET "${json}" tests 0 command ${i})
  list(APPEND command "${arg}")
endforeach()

set(skipRules)
string(JSON propertyCount LENGTH "${json}" tests 0 properties)
math(EXPR last "${propertyCount} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" tests 0 properties ${i} name)
  if(name STREQUAL "SKIP_REGULAR_EXPRESSION")
    string(JSON ruleCount LENGTH "${json}" tests 0 properties ${i} value)
    math(EXPR lastRule "${ruleCount} - 1")
    foreach(j RANGE ${lastRule})
      string(JSON rule GET "${json}" tests 0 properties ${i} value ${j})
      list(APPEND skipRules "${rule}")
    endforeach()
  endif()
endforeach()
if(NOT skipRules)
  message(FATAL_ERROR "${TEST_NAME} has no skip rule: without a server it counts as passed")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=PGPORT QT_QPA_PLATFORM=offscreen
                        ${command}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE rc)
foreach(rule IN LISTS skipRules)
  if(output MATCHES "${rule}")
    message(STATUS "${TEST_NAME} without a server: skipped (${rule})")
    return()
  endif()
endforeach()
message(FATAL_ERROR "${TEST_NAME} without a server matched no skip rule; it would count as "
                    "passed. Output:\n${output}")
