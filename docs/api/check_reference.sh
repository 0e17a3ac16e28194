#!/usr/bin/env bash
# check_reference.sh <doxygen> <Doxyfile> <output-dir>
# Generates the API reference and fails when Doxygen warned about anything:
# an undocumented class or member of a public header, a broken reference.
set -euo pipefail
doxygen=$1 doxyfile=$2 output=$3
if [ -z "$doxygen" ] || ! command -v "$doxygen" >/dev/null 2>&1; then
  echo "doxygen is not installed (Debian: doxygen; scripts/deps.sh installs it)" >&2
  exit 1
fi
rm -rf "$output"
mkdir -p "$output"
"$doxygen" "$doxyfile"
log=$output/warnings.log
if [ -s "$log" ]; then
  echo "The API reference has $(grep -c 'warning:' "$log") warning(s):" >&2
  cat "$log" >&2
  exit 1
fi
echo "API reference: no warning"
