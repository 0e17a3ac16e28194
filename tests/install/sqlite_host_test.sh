#!/usr/bin/env bash
# sqlite_host_test.sh <build-dir> <host-source> <qt-major> <package> <c++>
# Installs the build tree into a temporary prefix and checks that the package
# keeps its SQLite to itself:
# - no installed library or program exports or imports a sqlite3_* symbol,
#   or needs libsqlite3/libsqlcipher;
# - a host using the system's SQLite through Qt's QSQLITE driver logs in on a
#   store in the same process and runs SQL that SQLite 3.15 does not know,
#   host first and store first, and with the system libsqlite3 preloaded.
set -euo pipefail
build=$1 host=$2 qt=$3 package=$4 cxx=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
elves=()
while IFS= read -r f; do elves+=("$f"); done < <(
  find "$prefix" -type f \( -name '*.so*' -o -path "$prefix/bin/*" \) | sort)
[ ${#elves[@]} -gt 1 ] || { echo "nothing installed to check"; exit 1; }
# Output is caught whole, never cut short by grep -q: under pipefail a
# writer stopped early would make a match look like none.
for f in "${elves[@]}"; do
  # Names that are SQLite's own (the engine's C++ names may mention the
  # sqlite3_stmt type in their mangled form; they are not SQLite's).
  syms=$(nm -D -P "$f" 2>/dev/null | grep -E '^sqlite3_' || true)
  if [ -n "$syms" ]; then
    echo "$f has sqlite3_ symbols in its dynamic table:"
    echo "$syms" | head -n 5
    status=1
  fi
  needed=$(readelf -d "$f" 2>/dev/null | grep -E 'NEEDED.*lib(sqlite3|sqlcipher)' || true)
  if [ -n "$needed" ]; then
    echo "$f needs a system SQLite: $needed"
    status=1
  fi
done
[ $status = 0 ] || exit 1
echo "no sqlite3_ symbol in the dynamic tables of: ${elves[*]#"$prefix"/}"

# A store made by the installed setup program.
store=$work/store
mkdir -p "$store"
head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 10 >"$work/table-password"
head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 10 >"$work/master-password"
"$prefix/bin/ostrelsetup" --dir "$store" --password-file "$work/table-password" \
  --master-password-file "$work/master-password" >"$work/setup.log" 2>&1 \
  || { cat "$work/setup.log"; exit 1; }

cmake -S "$host" -B "$work/host" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_PREFIX_PATH="$prefix" -DOSTREL_QT_MAJOR="$qt" >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/host" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

# The host gets the system SQLite only through the driver plugin.
needed=$(readelf -d "$work/host/ostrelsqlitehost" | grep 'NEEDED.*libsqlite3' || true)
if [ -n "$needed" ]; then
  echo "the host links libsqlite3 itself; the test wants it from the driver"; exit 1
fi

run() {
  echo "== $*"
  "$@" "$store" "$work/table-password" "$work/master-password" "$work/host.db"
}
run "$work/host/ostrelsqlitehost" host-first
run "$work/host/ostrelsqlitehost" store-first
# Preloaded, the system SQLite comes first in the lookup order for every
# library of the process.
run env LD_PRELOAD=libsqlite3.so.0 "$work/host/ostrelsqlitehost" store-first
run env LD_PRELOAD=libsqlite3.so.0 "$work/host/ostrelsqlitehost" host-first
echo "package $package keeps its SQLite to itself"
