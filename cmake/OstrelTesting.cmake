# ostrel_add_test(<name> [SERVER] SOURCES <files...> LIBS <targets...>)
# Adds one GoogleTest binary, registered with CTest on the offscreen platform.
# SERVER registers its tests a second time, named "<test>@server", for the
# server run: the binary gets --server-run, which sets OSTREL_TEST_SERVER; every store on the PostgreSQL server the
# PG* variables name (see tests/support/testlocation.h; skipped without one).
function(ostrel_add_test name)
  cmake_parse_arguments(ARG "SERVER" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ostreltestmain ${ARG_LIBS})
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
  if(ARG_SERVER)
    gtest_discover_tests(${name}
      TEST_SUFFIX "@server"
      EXTRA_ARGS --server-run
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS server
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
