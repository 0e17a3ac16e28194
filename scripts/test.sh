#!/usr/bin/env bash
# Builds everything and runs every test: the Qt 6 tree (package ostpack5)
# and the Qt 5 tree (package ostpack3) from the same sources.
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
  echo "== Qt $qt: testing"
  (cd "$dir" && ctest --output-on-failure -j2) || status=1
done
exit $status
