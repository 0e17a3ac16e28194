#!/usr/bin/env bash
# Builds the Debian packages of both Qt majors into dist/:
#   Qt 6: libostpack5 libostpack5-dev ostrel-tools
#         libostrel-dev-common, ostrel-doc (Architecture: all)
#   Qt 5: libostpack3 libostpack3-dev ostrel-tools-qt5
# Each Qt major builds in its own tree (build-deb-qt6, build-deb-qt5),
# configured for /usr without tests and benchmarks but with the compiler
# options of scripts/build.sh, so ccache serves the objects the test trees
# compiled. The trees sit beside build/ and build-qt5/, at the same depth:
# ccache rewrites the paths under the source tree relative to the tree it
# compiles in, so only trees at the same depth share cache entries. CPack's DEB generator makes the packages (dpkg-shlibdeps computes
# their dependencies); lintian then checks them and any error fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=$root/dist
"$root/scripts/deps.sh"

fail() { echo "package.sh: $*" >&2; exit 1; }

launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# CPack gives a package with a shared library a postinst and a postrm that
# call ldconfig; Debian refreshes the loader's cache through the ldconfig
# trigger instead (the package's triggers file), so those two scripts go.
use_ldconfig_trigger() {
  local deb=$1 tree
  dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -q '^\./triggers$' || return 0
  tree=$(mktemp -d)
  dpkg-deb -R "$deb" "$tree/pkg"
  for script in postinst postrm; do
    local f=$tree/pkg/DEBIAN/$script
    [ -f "$f" ] || continue
    local other
    other=$(grep -vE '^(#!/bin/sh|set -e|if \[ "\$1" = "(configure|remove)" \]; then|[[:space:]]*ldconfig|fi|)$' "$f" || true)
    [ -z "$other" ] || fail "$deb: $script does more than call ldconfig: $other"
    rm -f "$f"
  done
  dpkg-deb --root-owner-group -Zxz --build "$tree/pkg" "$deb" >/dev/null
  rm -rf "$tree"
}

rm -rf "$dist"
mkdir -p "$dist"
for qt in 6 5; do
  dir=$root/build-deb-qt$qt
  docs=OFF
  [ "$qt" = 6 ] && docs=ON
  echo "== Qt $qt: configuring $dir"
  mkdir -p "$dir"
  cmake -S "$root" -B "$dir" -G Ninja -DOSTREL_QT_MAJOR="$qt" "${launcher[@]}" \
        -DCMAKE_INSTALL_PREFIX=/usr -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF \
        -DOSTREL_BUILD_DOCS=$docs >"$dir/ostrel-configure.log" 2>&1 \
    || { cat "$dir/ostrel-configure.log" >&2; fail "configuring the Qt $qt tree failed"; }
  echo "== Qt $qt: building"
  cmake --build "$dir" || fail "building the Qt $qt tree failed"
  echo "== Qt $qt: packaging"
  rm -f "$dir"/*.deb
  (cd "$dir" && cpack -G DEB) >"$dir/ostrel-cpack.log" 2>&1 \
    || { cat "$dir/ostrel-cpack.log" >&2; fail "cpack failed in the Qt $qt tree"; }
  debs=("$dir"/*.deb)
  [ -e "${debs[0]}" ] || fail "cpack made no package in the Qt $qt tree"
  for deb in "${debs[@]}"; do use_ldconfig_trigger "$deb"; done
  cp "${debs[@]}" "$dist/"
done

echo "== lintian"
lintian --fail-on error "$dist"/*.deb \
  | tee "$dist/lintian.txt" || fail "lintian reports errors (see $dist/lintian.txt)"
echo "== packages in $dist:"
(cd "$dist" && ls -1 *.deb)
