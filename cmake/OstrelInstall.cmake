# Installation: the public headers under include/ostrel (keeping the source
# layout, so "component/ostrel.h" works), the package library with the static
# platform libraries its headers need, ostrelsetup and the designer, a CMake
# package (find_package(Ostrel) -> Ostrel::ostpack5 or Ostrel::ostpack3) and
# a pkg-config file.
#
# A Qt 6 tree and a Qt 5 tree may install into one prefix: the static
# libraries of each go into lib/<package>/ and each exports its own targets
# file; OstrelConfig.cmake picks one by OSTREL_QT_MAJOR (default: Qt 6 when
# installed).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(OSTREL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrel)
set(OSTREL_INSTALL_STATICDIR ${CMAKE_INSTALL_LIBDIR}/${OSTREL_PACKAGE})

# Install components, one per Debian package (cmake/OstrelPackaging.cmake):
#   runtime  the shared library
#   dev      its link name, the static libraries, the targets file, the .pc
#   headers  the headers and the package configuration, the same from both trees
#   tools    ostrelsetup, ostreladmin, the designer
#   doc      the API reference (when OSTREL_BUILD_DOCS is on)

# The shared library's ABI version is the number in the package's name:
# libostpack.so.5 (Qt 6) and libostpack.so.3 (Qt 5), each linked by its own
# name (-lostpack5, -lostpack3), so both can sit side by side in one libdir.
string(REGEX REPLACE "^ostpack" "" OSTREL_SOVERSION ${OSTREL_PACKAGE})
set_target_properties(${OSTREL_PACKAGE} PROPERTIES
  OUTPUT_NAME ostpack
  SOVERSION ${OSTREL_SOVERSION}
  VERSION ${OSTREL_SOVERSION}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(OSTREL_LINK_NAME ${PROJECT_BINARY_DIR}/linkname/lib${OSTREL_PACKAGE}.so)
add_custom_command(TARGET ${OSTREL_PACKAGE} POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/linkname
  COMMAND ${CMAKE_COMMAND} -E create_symlink
          libostpack.so.${OSTREL_SOVERSION} ${OSTREL_LINK_NAME}
  VERBATIM)

# Headers, by directory; the program-only parts (the designer, the setup
# program) stay out.
foreach(dir platform/db platform/dialogs platform/dbctrls platform/design
            texts store component admin)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ostrel/${dir}
          COMPONENT headers
          FILES_MATCHING PATTERN "*.h")
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/platform/exception.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ostrel/platform COMPONENT headers)
install(FILES ${PROJECT_SOURCE_DIR}/design/register.h ${PROJECT_SOURCE_DIR}/design/dirproperty.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ostrel/design COMPONENT headers)

# Every library of this project the package links, found by walking its link
# interface, so a library a subsystem adds later is exported without a
# change here. A library marked OSTREL_PRIVATE (the engine's SQLite) is bound
# inside the package and never installed.
function(ostrel_collect_libraries target out)
  set(seen ${${out}})
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libs ${target} ${prop})
    if(NOT libs)
      continue()
    endif()
    foreach(lib IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(NOT TARGET ${lib} OR lib IN_LIST seen)
        continue()
      endif()
      get_target_property(imported ${lib} IMPORTED)
      get_target_property(private ${lib} OSTREL_PRIVATE)
      if(imported OR private)
        continue()
      endif()
      # Dependencies first, then the library: reversed below, that is the
      # order a static link line needs.
      ostrel_collect_libraries(${lib} seen)
      if(NOT lib IN_LIST seen)
        list(APPEND seen ${lib})
      endif()
    endforeach()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

set(OSTREL_EXPORTED_LIBRARIES)
ostrel_collect_libraries(${OSTREL_PACKAGE} OSTREL_EXPORTED_LIBRARIES)
list(REMOVE_ITEM OSTREL_EXPORTED_LIBRARIES ${OSTREL_PACKAGE})
list(REVERSE OSTREL_EXPORTED_LIBRARIES)

# The library is not executable (Debian's rule for shared libraries); the
# CMake package names the versioned file, the link name is our own.
install(TARGETS ${OSTREL_PACKAGE} ${OSTREL_EXPORTED_LIBRARIES}
        EXPORT OstrelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_SKIP
                PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        ARCHIVE DESTINATION ${OSTREL_INSTALL_STATICDIR} COMPONENT dev
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ostrel)
install(FILES ${OSTREL_LINK_NAME} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(EXPORT OstrelTargets
        NAMESPACE Ostrel::
        FILE OstrelTargets-${OSTREL_PACKAGE}.cmake
        DESTINATION ${OSTREL_INSTALL_CMAKEDIR}
        COMPONENT dev)

# The programs. The designer and ostreladmin find the package next door in lib/.
set(OSTREL_INSTALL_PROGRAMS ostrelsetup)
if(TARGET ostreldesigner)
  list(APPEND OSTREL_INSTALL_PROGRAMS ostreldesigner)
  file(RELATIVE_PATH _ostrel_bin_to_lib
       ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(ostreldesigner PROPERTIES
    INSTALL_RPATH "$ORIGIN/${_ostrel_bin_to_lib}")
endif()
# ostreladmin, like the designer, finds the package in lib/.
if(TARGET ostreladmin)
  list(APPEND OSTREL_INSTALL_PROGRAMS ostreladmin)
  file(RELATIVE_PATH _ostrel_bin_to_lib
       ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(ostreladmin PROPERTIES
    INSTALL_RPATH "$ORIGIN/${_ostrel_bin_to_lib}")
endif()
install(TARGETS ${OSTREL_INSTALL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT tools)
# In the system prefix the package is on the loader's own path: the programs
# carry no search path there (Debian's rule against a custom RPATH).
foreach(program IN LISTS OSTREL_INSTALL_PROGRAMS)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}/usr/${CMAKE_INSTALL_BINDIR}/${program}\")
    endif()" COMPONENT tools)
endforeach()

# The package configuration is the same file from either tree.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/OstrelConfig.cmake @ONLY CONTENT [=[
# Ostrel: the user-security component package for Qt Widgets hosts.
#
#   find_package(Ostrel)            # the Qt 6 package when installed
#   set(OSTREL_QT_MAJOR 5) first    # for the Qt 5 package
#   target_link_libraries(app PRIVATE ${Ostrel_PACKAGE})  # Ostrel::ostpack5/3
include(CMakeFindDependencyMacro)

set(_ostrel_dir "${CMAKE_CURRENT_LIST_DIR}")
if(NOT DEFINED OSTREL_QT_MAJOR)
  if(EXISTS "${_ostrel_dir}/OstrelTargets-ostpack5.cmake")
    set(OSTREL_QT_MAJOR 6)
  else()
    set(OSTREL_QT_MAJOR 5)
  endif()
endif()
if(OSTREL_QT_MAJOR EQUAL 5)
  set(_ostrel_package ostpack3)
else()
  set(_ostrel_package ostpack5)
endif()
if(NOT EXISTS "${_ostrel_dir}/OstrelTargets-${_ostrel_package}.cmake")
  set(Ostrel_FOUND FALSE)
  set(Ostrel_NOT_FOUND_MESSAGE
      "Ostrel for Qt ${OSTREL_QT_MAJOR} (${_ostrel_package}) is not installed here")
  return()
endif()

# Qt is all a host needs besides the package: the package carries its own
# SQLite and needs no SQLCipher on the host's machine.
find_dependency(Qt${OSTREL_QT_MAJOR} COMPONENTS Core Gui Widgets)

if(NOT TARGET Ostrel::${_ostrel_package})
  include("${_ostrel_dir}/OstrelTargets-${_ostrel_package}.cmake")
endif()
set(Ostrel_PACKAGE Ostrel::${_ostrel_package})
]=])
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OstrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OstrelConfig.cmake
              ${PROJECT_BINARY_DIR}/OstrelConfigVersion.cmake
        DESTINATION ${OSTREL_INSTALL_CMAKEDIR}
        COMPONENT headers)

# pkg-config: ostrel.pc for the Qt 6 package, ostrel-qt5.pc for the Qt 5 one.
# The static libraries follow the package, in link order. A host must be
# compiled with -fPIC, as Qt's own CMake packages demand and its .pc files
# do not say: compiled as a position-independent executable (the
# compiler's default) it gets copies of Qt's and the package's
# meta-objects (copy relocations) that the libraries never see, and
# qobject_cast and findChild between host and library fail. Qt 5's headers
# refuse such a build outright; Qt 6's let it through.
if(OSTREL_QT_MAJOR EQUAL 5)
  set(OSTREL_PC_NAME ostrel-qt5)
else()
  set(OSTREL_PC_NAME ostrel)
endif()
# Their folder is named only when it holds one, so that no library folder
# that does not exist is passed to the host's linker.
set(OSTREL_PC_STATIC)
foreach(lib IN LISTS OSTREL_EXPORTED_LIBRARIES)
  get_target_property(type ${lib} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    string(APPEND OSTREL_PC_STATIC " -l${lib}")
  endif()
endforeach()
if(OSTREL_PC_STATIC)
  set(OSTREL_PC_STATIC " -L\${libdir}/${OSTREL_PACKAGE}${OSTREL_PC_STATIC}")
endif()
# Relative to the file itself, so that "cmake --install --prefix" elsewhere
# needs no other configuration.
file(RELATIVE_PATH OSTREL_PC_TO_PREFIX
     ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" OSTREL_PC_TO_PREFIX "${OSTREL_PC_TO_PREFIX}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/${OSTREL_PC_NAME}.pc @ONLY CONTENT [=[
prefix=${pcfiledir}/@OSTREL_PC_TO_PREFIX@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: Ostrel
Description: User-security component package for Qt @OSTREL_QT_MAJOR@ Widgets hosts (@OSTREL_PACKAGE@)
Version: @PROJECT_VERSION@
Requires: Qt@OSTREL_QT_MAJOR@Widgets
Libs: -L${libdir} -l@OSTREL_PACKAGE@@OSTREL_PC_STATIC@
Cflags: -I${includedir}/ostrel -fPIC
]=])
install(FILES ${PROJECT_BINARY_DIR}/${OSTREL_PC_NAME}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

include(${PROJECT_SOURCE_DIR}/cmake/OstrelPackaging.cmake)

# The test that installs this tree and builds a host against it.
if(OSTREL_BUILD_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/install ${PROJECT_BINARY_DIR}/tests/install)
endif()
