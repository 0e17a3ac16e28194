# Debian packages with CPack's DEB generator, one per install component
# (cmake/OstrelInstall.cmake). scripts/package.sh configures a tree for
# /usr and runs cpack in it.
#
#   Qt 6 tree: libostpack5 libostpack5-dev ostrel-tools
#              libostrel-dev-common, ostrel-doc (Architecture: all)
#   Qt 5 tree: libostpack3 libostpack3-dev ostrel-tools-qt5
#
# The headers, the CMake package configuration and the reference are the
# same from either tree, so one package of each serves both Qt majors.
set(OSTREL_MAINTAINER "Ostrel developers <packaging@ostrel.example>")
if(OSTREL_QT_MAJOR EQUAL 5)
  set(_ostrel_tools ostrel-tools-qt5)
  set(_ostrel_qt_translations qttranslations5-l10n)
  set(_ostrel_components runtime dev tools)
else()
  set(_ostrel_tools ostrel-tools)
  set(_ostrel_qt_translations qt6-translations-l10n)
  set(_ostrel_components runtime dev tools headers)
  if(OSTREL_BUILD_DOCS)
    list(APPEND _ostrel_components doc)
  endif()
endif()
set(_ostrel_names_runtime lib${OSTREL_PACKAGE})
set(_ostrel_names_dev lib${OSTREL_PACKAGE}-dev)
set(_ostrel_names_tools ${_ostrel_tools})
set(_ostrel_names_headers libostrel-dev-common)
set(_ostrel_names_doc ostrel-doc)

# Every package carries its copyright and changelog in
# /usr/share/doc/<package>; the changelog compressed as Debian wants it
# (gzip -9n: no name, no time stamp, so the bytes never change).
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in
               ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
               ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nf -k ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog VERBATIM)
# The programs' manual pages, compressed the same way.
set(_ostrel_manpages)
foreach(program ostrelsetup ostreladmin ostreldesigner)
  set(page ${PROJECT_BINARY_DIR}/packaging/${program}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/${program}.1 > ${page}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${program}.1)
  list(APPEND _ostrel_manpages ${page})
endforeach()
add_custom_target(ostrelpackagingfiles ALL
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz ${_ostrel_manpages})
install(FILES ${_ostrel_manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT tools)

foreach(component IN LISTS _ostrel_components)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright
                ${PROJECT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_ostrel_names_${component}}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
# lintian's one override, with the reason it stays: the pkg-config file
# asks for -fPIC.
set(_ostrel_overrides_dev pkgconfig-fpic.lintian-overrides.in)
set(OSTREL_PC_FILE ${OSTREL_PC_NAME}.pc)
foreach(component dev)
  set(OSTREL_DEB_PACKAGE ${_ostrel_names_${component}})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${_ostrel_overrides_${component}}
                 ${PROJECT_BINARY_DIR}/packaging/${OSTREL_DEB_PACKAGE}.lintian-overrides @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${OSTREL_DEB_PACKAGE}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME ${OSTREL_DEB_PACKAGE}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VENDOR "Ostrel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${OSTREL_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${_ostrel_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OSTREL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The tools link the package built beside them: dpkg-shlibdeps finds it
# there, and the component dependency names its package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})

set(_ostrel_qt "Qt ${OSTREL_QT_MAJOR}")
foreach(component IN LISTS _ostrel_components)
  string(TOUPPER ${component} C)
  set(CPACK_DEBIAN_${C}_PACKAGE_NAME ${_ostrel_names_${component}})
endforeach()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# Besides what dpkg-shlibdeps finds, the library loads files no linker
# sees: Qt's translations and the password check's cracklib dictionary
# (libpwquality's library only recommends it; without it every password
# check with the dictionary fails).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${_ostrel_qt_translations}, cracklib-runtime")
# The shlibs file lets dpkg-shlibdeps of other packages depend on this one;
# the loader's cache is refreshed by dpkg's ldconfig trigger (CPack's own
# postinst/postrm calling ldconfig are taken out by scripts/package.sh).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"user security for ${_ostrel_qt} Widgets applications - library
Ostrel is a user-security component for Qt desktop database applications.
A host puts one TOstrel on its main window: it logs users in, enforces
account expiry and password ageing, restricts the menu bar to what each
user may use, and opens an administration window for users, profiles and
per-menu-item rights. The security store is an encrypted file or a
PostgreSQL database.
.
This package holds the shared library for ${_ostrel_qt} (${OSTREL_PACKAGE}).")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "libostrel-dev-common (= ${PROJECT_VERSION}), qt${OSTREL_QT_MAJOR}-base-dev")
if(OSTREL_QT_MAJOR EQUAL 5)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
      "libostrel-dev-common (= ${PROJECT_VERSION}), qtbase5-dev")
endif()
set(CPACK_DEBIAN_DEV_DESCRIPTION
"user security for ${_ostrel_qt} Widgets applications - development files
Ostrel is a user-security component for Qt desktop database applications.
.
This package holds what a ${_ostrel_qt} host links against: the link name of
lib${OSTREL_PACKAGE}, the static platform libraries its headers need, the
CMake targets (find_package(Ostrel)) and the pkg-config file.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
if(OSTREL_QT_MAJOR EQUAL 5)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_CONFLICTS ostrel-tools)
else()
  set(CPACK_DEBIAN_TOOLS_PACKAGE_CONFLICTS ostrel-tools-qt5)
endif()
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
"user security for ${_ostrel_qt} Widgets applications - tools
Ostrel is a user-security component for Qt desktop database applications.
.
This package holds its programs, built with ${_ostrel_qt}: ostrelsetup
creates and rebuilds a security store, ostreladmin administers one from
the command line, and ostreldesigner edits a host's stored settings.")

# Not Architecture: all, though the headers are: the CMake package
# configuration sits in the multiarch library folder beside the targets
# files of each Qt major, where CMake looks for them together.
set(CPACK_DEBIAN_HEADERS_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_HEADERS_DESCRIPTION
"user security for Qt Widgets applications - headers
Ostrel is a user-security component for Qt desktop database applications.
.
This package holds the headers and the CMake package configuration that
the Qt 6 and the Qt 5 development packages share.")

set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DOC_DESCRIPTION
"user security for Qt Widgets applications - API reference
Ostrel is a user-security component for Qt desktop database applications.
.
This package holds the API reference as HTML and as a Qt help file
(ostrel.qch) for Qt Creator and Qt Assistant: a getting-started page, one
page per extension and every public class of the component and its engine.")

include(CPack)
