# The engine's own SQLite: SQLCipher built from Debian's source package of
# the version Debian 12 ships, compiled into the static library ostrelsqlite
# with every symbol hidden.
#
# Why not link the system's libsqlcipher.so.0: it exports the same
# unversioned sqlite3_* names as libsqlite3.so.0, so in a host that also uses
# SQLite (Qt's QSQLITE driver does) one library takes over the other's
# calls: the host's queries run on SQLite 3.15 and fail on newer syntax, or
# the store's connection is opened by one library and keyed by the other.
# Debian's libsqlcipher.a cannot be linked into a shared library (it is
# compiled as PIE, not PIC). So the package carries its own copy, bound
# inside the package: libostpack5/libostpack3 export no sqlite3_* symbol and
# import none.
#
# The amalgamation (sqlite3.c, sqlite3.h) is made once by scripts/deps.sh
# (through scripts/sqlcipher-source.sh) into a folder outside the build tree,
# shared by every tree and build of the user: ${XDG_CACHE_HOME:-~/.cache}/ostrel/.
set(OSTREL_SQLCIPHER_VERSION 3.4.1-2)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_ostrel_cache "$ENV{XDG_CACHE_HOME}/ostrel")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(_ostrel_cache "$ENV{HOME}/.cache/ostrel")
else()
  set(_ostrel_cache "${PROJECT_BINARY_DIR}/_cache")
endif()
set(OSTREL_SQLCIPHER_SOURCE_DIR "${_ostrel_cache}/sqlcipher-${OSTREL_SQLCIPHER_VERSION}"
    CACHE PATH "Folder holding SQLCipher's amalgamation (made when missing)")

# Configuring never downloads: scripts/deps.sh makes the amalgamation.
if(NOT EXISTS "${OSTREL_SQLCIPHER_SOURCE_DIR}/sqlite3.c")
  message(FATAL_ERROR "SQLCipher ${OSTREL_SQLCIPHER_VERSION}'s amalgamation is not in "
                      "${OSTREL_SQLCIPHER_SOURCE_DIR}: run scripts/deps.sh, which makes it "
                      "from Debian's source package")
endif()

find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)

add_library(ostrelsqlite STATIC "${OSTREL_SQLCIPHER_SOURCE_DIR}/sqlite3.c")
target_include_directories(ostrelsqlite SYSTEM PUBLIC "${OSTREL_SQLCIPHER_SOURCE_DIR}")
# sqlite3.h declares sqlite3_key() and its kin only with this.
target_compile_definitions(ostrelsqlite PUBLIC SQLITE_HAS_CODEC)
# Debian's feature flags (debian/rules), then what its configure adds, then
# the functions its config.h finds on Linux (malloc_usable_size left out, as
# Debian's patch 10-665363 does).
target_compile_definitions(ostrelsqlite PRIVATE
  SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA
  SQLITE_ENABLE_FTS3 SQLITE_ENABLE_RTREE=1 SQLITE_SOUNDEX=1
  SQLITE_ENABLE_UNLOCK_NOTIFY SQLITE_OMIT_LOOKASIDE=1
  SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 SQLITE_MAX_SCHEMA_RETRY=25
  HAVE_USLEEP=1
  SQLCIPHER_CRYPTO_OPENSSL SQLITE_OS_UNIX=1 SQLITE_THREADSAFE=1 SQLITE_TEMP_STORE=2
  NDEBUG
  HAVE_FDATASYNC=1 HAVE_GMTIME_R=1 HAVE_ISNAN=1 HAVE_LOCALTIME_R=1 HAVE_STRCHRNUL=1
  HAVE_UTIME=1 HAVE_PREAD=1 HAVE_PREAD64=1 HAVE_PWRITE=1 HAVE_PWRITE64=1
  HAVE_STDINT_H=1 HAVE_INTTYPES_H=1 HAVE_MALLOC_H=1)
# Hidden: the names stay inside whatever links this. PIC: it goes into the
# shared package. Optimised like Debian's build in every build type; its own
# warnings are upstream's, not ours.
set_target_properties(ostrelsqlite PROPERTIES
  C_VISIBILITY_PRESET hidden
  POSITION_INDEPENDENT_CODE ON
  AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
target_compile_options(ostrelsqlite PRIVATE -O2 -fno-strict-aliasing -w)
target_link_libraries(ostrelsqlite PRIVATE OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
# Never installed or exported: the package carries it (cmake/OstrelInstall.cmake).
set_target_properties(ostrelsqlite PROPERTIES OSTREL_PRIVATE ON)
