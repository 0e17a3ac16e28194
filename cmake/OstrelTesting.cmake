# ostrel_add_test(<name> [SERVER] SOURCES <files...> LIBS <targets...>)
# Adds one GoogleTest binary, registered with CTest on the offscreen platform.
# SERVER registers its tests a second time, named "<test>@server", for the
# server run: the binary gets --server-run, which sets OSTREL_TEST_SERVER; every store on the PostgreSQL server the
# PG* variables name (see tests/support/testlocation.h). Without a server the
# binary skips every test (GoogleTest's skip, with the reason tests/testmain.cpp
# gives) and CTest reports them as skipped, not passed, so a run outside the
# throwaway cluster shows it. A test that skips itself is reported so too.
# Brackets are matched as bracket classes: a backslash would not survive
# gtest_discover_tests' generated script.
set(OSTREL_SKIPPED_MARKER "[[]  SKIPPED []]|no PostgreSQL server for the server run")
function(ostrel_add_test name)
  cmake_parse_arguments(ARG "SERVER" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ostreltestmain ${ARG_LIBS})
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      SKIP_REGULAR_EXPRESSION "${OSTREL_SKIPPED_MARKER}"
    DISCOVERY_TIMEOUT 60)
  if(ARG_SERVER)
    gtest_discover_tests(${name}
      TEST_SUFFIX "@server"
      EXTRA_ARGS --server-run
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS server
        SKIP_REGULAR_EXPRESSION "${OSTREL_SKIPPED_MARKER}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
