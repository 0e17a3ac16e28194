#!/usr/bin/env bash
# Builds everything and runs every test: the Qt 6 tree (package ostpack5)
# and the Qt 5 tree (package ostpack3) from the same sources. Each tree's
# tests run inside a throwaway PostgreSQL cluster (pg_virtualenv, removed
# afterwards): the file-store tests ignore it, the server run ("@server")
# puts every store on it. -t keeps the cluster's configuration in a
# temporary directory too, so a cluster another run left behind (or one
# running at the same moment) cannot stop this one. Then the Debian
# packages are built, installed, built against and purged
# (tests/package/package_test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
export QT_QPA_PLATFORM=offscreen
status=0
for qt in 6 5; do
  dir="$root/build"
  [ "$qt" = 5 ] && dir="$root/build-qt5"
  echo "== Qt $qt: building in $dir"
  "$root/scripts/build.sh" "$dir" "$qt"
  echo "== Qt $qt: testing (file store, then the same tests on a throwaway server)"
  (cd "$dir" && pg_virtualenv -t -v 15 ctest --output-on-failure -j2) || status=1
done
# The Debian packages: built (lintian must report no error), installed on
# this machine, examples/minimal built against them and run through a
# login, then purged.
echo "== Debian packages"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if ! "$root/scripts/package.sh"; then
  echo "== FAILED: building the Debian packages (scripts/package.sh)" >&2
  status=1
elif ! $sudo "$root/tests/package/package_test.sh" "$root/dist"; then
  echo "== FAILED: the Debian packages' test (tests/package/package_test.sh)" >&2
  status=1
fi
exit $status
