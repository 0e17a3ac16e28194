# The API reference (docs/api): Doxygen over the public headers and the
# pages beside the Doxyfile.
#
# - The test api_reference_complete runs Doxygen over them and fails on any
#   warning: an undocumented class or member of a public header, a broken
#   reference in a page.
# - With OSTREL_BUILD_DOCS (the packaging trees) the target ostreldocs builds
#   the HTML and the Qt help file (.qch) as part of "all", and the "doc"
#   install component carries them.
include(GNUInstallDirs)
option(OSTREL_BUILD_DOCS "Build the API reference (HTML and .qch)" OFF)

find_program(OSTREL_DOXYGEN doxygen)
# Any Qt's help generator writes the same .qch format: Qt 6's when installed,
# else Qt 5's (Debian's qhelpgenerator-qt5, the smaller package).
find_program(OSTREL_QHELPGENERATOR qhelpgenerator
  PATHS /usr/lib/qt6/libexec /usr/lib/qt6/bin /usr/lib/qt5/bin NO_DEFAULT_PATH)
find_program(OSTREL_QHELPGENERATOR qhelpgenerator)

file(STRINGS ${PROJECT_SOURCE_DIR}/docs/api/public-headers.txt _ostrel_headers
     REGEX "^[^#]")
set(OSTREL_DOCS_INPUT)
foreach(header IN LISTS _ostrel_headers)
  string(APPEND OSTREL_DOCS_INPUT " \"${PROJECT_SOURCE_DIR}/${header}\"")
endforeach()
file(GLOB _ostrel_pages ${PROJECT_SOURCE_DIR}/docs/api/*.md)
foreach(page IN LISTS _ostrel_pages)
  string(APPEND OSTREL_DOCS_INPUT " \"${page}\"")
endforeach()
string(REPLACE "." "" OSTREL_DOCS_QHP_VERSION ${PROJECT_VERSION})

# ostrel_configure_doxyfile(<output-dir> <with-qch> <doxyfile>)
function(ostrel_configure_doxyfile output qhp doxyfile)
  set(OSTREL_DOCS_OUTPUT ${output})
  set(OSTREL_DOCS_QHP ${qhp})
  configure_file(${PROJECT_SOURCE_DIR}/docs/api/Doxyfile.in ${doxyfile} @ONLY)
endfunction()

# The completeness check: HTML only, into the build tree.
ostrel_configure_doxyfile(${PROJECT_BINARY_DIR}/docs/check NO
                          ${PROJECT_BINARY_DIR}/docs/Doxyfile.check)
if(OSTREL_BUILD_TESTS)
  add_test(NAME api_reference_complete
    COMMAND ${PROJECT_SOURCE_DIR}/docs/api/check_reference.sh
            "${OSTREL_DOXYGEN}" ${PROJECT_BINARY_DIR}/docs/Doxyfile.check
            ${PROJECT_BINARY_DIR}/docs/check)
  set_tests_properties(api_reference_complete PROPERTIES TIMEOUT 300)
endif()

if(OSTREL_BUILD_DOCS)
  if(NOT OSTREL_DOXYGEN OR NOT OSTREL_QHELPGENERATOR)
    message(FATAL_ERROR "OSTREL_BUILD_DOCS needs doxygen and qhelpgenerator "
                        "(Debian: doxygen, qhelpgenerator-qt5; scripts/deps.sh installs them)")
  endif()
  set(_ostrel_docs ${PROJECT_BINARY_DIR}/docs/reference)
  ostrel_configure_doxyfile(${_ostrel_docs} YES ${PROJECT_BINARY_DIR}/docs/Doxyfile)
  file(GLOB _ostrel_pictures ${PROJECT_SOURCE_DIR}/docs/pictures/*.png)
  set(_ostrel_doc_sources ${_ostrel_pages} ${_ostrel_pictures})
  foreach(header IN LISTS _ostrel_headers)
    list(APPEND _ostrel_doc_sources ${PROJECT_SOURCE_DIR}/${header})
  endforeach()
  # The same check as the test: a package is never built from a reference
  # with a gap.
  add_custom_command(OUTPUT ${_ostrel_docs}/ostrel.qch
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_ostrel_docs}
    COMMAND ${PROJECT_SOURCE_DIR}/docs/api/check_reference.sh
            ${OSTREL_DOXYGEN} ${PROJECT_BINARY_DIR}/docs/Doxyfile ${_ostrel_docs}
    DEPENDS ${_ostrel_doc_sources} ${PROJECT_BINARY_DIR}/docs/Doxyfile
            ${PROJECT_SOURCE_DIR}/docs/api/check_reference.sh
    COMMENT "API reference: HTML and ostrel.qch"
    VERBATIM)
  add_custom_target(ostreldocs ALL DEPENDS ${_ostrel_docs}/ostrel.qch)
  install(DIRECTORY ${_ostrel_docs}/html/
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/ostrel-doc/html COMPONENT doc)
  install(FILES ${_ostrel_docs}/ostrel.qch
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/ostrel-doc COMPONENT doc)
endif()
