#!/usr/bin/env bash
# Configures and builds one tree: build.sh <dir> [qt-major]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
qt=${2:-6}
cmake -S "$root" -B "$dir" -G Ninja -DOSTREL_QT_MAJOR="$qt" >/dev/null
cmake --build "$dir"
