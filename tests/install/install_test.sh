#!/usr/bin/env bash
# install_test.sh <build-dir> <host-source> <qt-major> <package> <c++>
# Installs the build tree into a temporary prefix, then builds and runs the
# host there: with CMake's find_package(Ostrel), and with pkg-config.
set -euo pipefail
build=$1 host=$2 qt=$3 package=$4 cxx=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

# The headers keep the source layout, the package and the programs are there.
for f in include/ostrel/component/ostrel.h include/ostrel/platform/exception.h \
         include/ostrel/design/register.h bin/ostrelsetup bin/ostreldesigner \
         bin/ostreladmin; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
ls "$prefix"/lib*/lib"$package".so* >/dev/null 2>&1 \
  || ls "$prefix"/lib/*/lib"$package".so* >/dev/null 2>&1 \
  || { echo "missing after install: lib$package.so"; exit 1; }

# find_package(Ostrel)
cmake -S "$host" -B "$work/host" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_PREFIX_PATH="$prefix" -DOSTREL_QT_MAJOR="$qt" \
      -DOSTREL_EXPECTED_PACKAGE="$package" >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/host" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
"$work/host/ostrelhost"

# pkg-config
pc=ostrel
[ "$qt" = 5 ] && pc=ostrel-qt5
pcdir=$(dirname "$(find "$prefix" -name "$pc.pc" | head -n1)")
export PKG_CONFIG_PATH=$pcdir
flags=$(pkg-config --cflags --libs "$pc")
case " $flags " in
  *" -l$package "*) ;;
  *) echo "pkg-config $pc does not link $package: $flags"; exit 1 ;;
esac
# shellcheck disable=SC2086
"$cxx" -std=c++17 -o "$work/pchost" "$host/main.cpp" $flags \
       -Wl,-rpath,"$(pkg-config --variable=libdir "$pc")"
"$work/pchost"
echo "installed package $package: find_package and pkg-config hosts ran"
