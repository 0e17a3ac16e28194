# ostrel_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Adds one GoogleTest binary, registered with CTest on the offscreen platform.
function(ostrel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ostreltestmain ${ARG_LIBS})
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
