#!/usr/bin/env bash
# sqlcipher-source.sh <debian-version> <out-dir>
# Produces SQLCipher's amalgamation (sqlite3.c and sqlite3.h, one C file the
# engine compiles into its own static library) in <out-dir>, from Debian's
# source package of that exact version with Debian's patches applied.
# Nothing happens when <out-dir> already holds it, so a second build or a
# second tree fetches nothing.
#
# Needs a deb-src entry that apt knows (scripts/deps.sh adds one), dpkg-dev
# (which unpacks the source and applies the patches), tcl (which writes the
# amalgamation), a C compiler and make. apt checks the source files against
# the signed Sources index; no root is needed here.
set -euo pipefail
version=$1
out=$2

[ -f "$out/sqlite3.c" ] && [ -f "$out/sqlite3.h" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/log

fail() {
  echo "sqlcipher-source: $1" >&2
  tail -n 20 "$log" >&2 || true
  exit 1
}

cd "$work"
echo "sqlcipher-source: fetching Debian's sqlcipher $version source" >&2
apt-get source -qq "sqlcipher=$version" >"$log" 2>&1 \
  || fail "apt-get source sqlcipher=$version failed (run scripts/deps.sh, which adds a deb-src entry)"
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'sqlcipher-*' | head -n1)
[ -n "$src" ] || fail "the source package did not unpack"
[ -f "$src/.pc/applied-patches" ] || fail "Debian's patches were not applied (is dpkg-dev installed?)"

# The options and feature flags of Debian's debian/rules: the flags also
# shape the generated parser (UPDATE/DELETE ... LIMIT), so they are given
# here as well as to the compile (cmake/OstrelSqlite.cmake). Only the
# amalgamation is built.
flags=(
  -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
  -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1
  -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1
  -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_MAX_SCHEMA_RETRY=25
  -DSQLITE_HAS_CODEC -DHAVE_USLEEP=1
)
mkdir "$work/build"
cd "$work/build"
"$src/configure" --enable-threadsafe --enable-load-extension --enable-tempstore \
  --disable-tcl CFLAGS="-O2 -fno-strict-aliasing ${flags[*]}" >>"$log" 2>&1 \
  || fail "configure failed"
make sqlite3.c >>"$log" 2>&1 || fail "make sqlite3.c failed (is tcl installed?)"

# Into place whole or not at all: a partly written folder is never seen, and
# of two builds that raced, the first one's folder stays.
mkdir -p "$(dirname "$out")"
stage=$(mktemp -d "$out.XXXXXX")
cp sqlite3.c sqlite3.h "$stage/"
cp "$src/LICENSE" "$src/debian/copyright" "$stage/"
cp "$src/.pc/applied-patches" "$stage/debian-patches"
echo "sqlcipher $version (Debian source package), amalgamation of SQLite $(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' sqlite3.h)" \
  >"$stage/SOURCE"
chmod 755 "$stage"
mv -T "$stage" "$out" 2>/dev/null || rm -rf "$stage"
[ -f "$out/sqlite3.c" ] || fail "could not write $out"
echo "sqlcipher-source: amalgamation written to $out" >&2
