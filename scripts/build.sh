#!/usr/bin/env bash
# Configures and builds one tree: build.sh <dir> [qt-major]
# Uses ccache when it is installed, so a second tree or a fresh clone
# recompiles only what changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
qt=${2:-6}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$dir" -G Ninja -DOSTREL_QT_MAJOR="$qt" "${launcher[@]}" >/dev/null
cmake --build "$dir"
