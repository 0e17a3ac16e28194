#!/usr/bin/env bash
# package_test.sh <dist-dir>
# Installs the Debian packages of dist/ on this machine (root needed), one Qt
# major at a time, and for each:
# - builds examples/minimal against the installed files, once with
#   find_package(Ostrel) and once with pkg-config;
# - makes a store with the installed ostrelsetup and runs both builds
#   offscreen through a real login (tests/package/logindriver.cpp, preloaded);
# - purges the packages and checks that they left nothing behind: no package
#   still known to dpkg, no file or folder under /usr or /etc that was not
#   there before.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(cd "${1:-$root/dist}" && pwd)
export QT_QPA_PLATFORM=offscreen

fail() { echo "package test: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "installs packages: run it as root"

all_packages=(libostpack5 libostpack5-dev ostrel-tools libostpack3 libostpack3-dev
              ostrel-tools-qt5 libostrel-dev-common ostrel-doc)
# The packages of this project dpkg knows in any state (installed, or only
# configuration files left).
known_packages() {
  local p
  for p in "${all_packages[@]}"; do
    if dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^[a-z][^n]'; then
      echo "$p"
    fi
  done
}
purge_all() {
  local known
  mapfile -t known < <(known_packages)
  [ ${#known[@]} -eq 0 ] || dpkg --purge "${known[@]}" >/dev/null
}
snapshot() { find /usr /etc -xdev 2>/dev/null | grep -v '^/etc/ld.so.cache$' | sort; }

# The machine is left as it was found: packages already there are someone's
# own, not this test's to replace or purge.
already=$(known_packages | tr '\n' ' ')
[ -z "$already" ] || fail "already installed here: $already- purge them (dpkg --purge) before the test"

work=$(mktemp -d)
# Whatever ends the test (a failed step, an interrupt), what it installed goes.
trap 'purge_all || echo "package test: could not purge the packages it installed" >&2; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

deb() {
  local f=("$dist/$1"_*.deb)
  [ -e "${f[0]}" ] || fail "no package $1 in $dist"
  echo "${f[0]}"
}

# A store made by the installed setup program, and the example's settings.
make_store() {
  local store=$1
  mkdir -p "$store"
  # Sixteen random characters: well inside the default password policy
  # the setup program checks the superuser's password against.
  head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16 >"$work/table.pwd"
  head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16 >"$work/master.pwd"
  /usr/bin/ostrelsetup --dir "$store" --password-file "$work/table.pwd" \
    --master-password-file "$work/master.pwd" >"$work/setup.log" 2>&1 \
    || { cat "$work/setup.log" >&2; fail "the installed ostrelsetup made no store"; }
  cat >"$work/host.ini" <<INI
[Ostrel1]
AutoLogin=true
DatabaseName=dbHost
DatabaseDir=$store
Password=$(cat "$work/table.pwd")
Menu=MainMenu
INI
  chmod 600 "$work/host.ini"
}

run_example() {
  local program=$1 driver=$2 how=$3
  OSTREL_DRIVER_USER=master OSTREL_DRIVER_PASSWORD_FILE="$work/master.pwd" \
    LD_PRELOAD="$driver" timeout 120 "$program" "$work/host.ini" >"$work/run.log" 2>&1 \
    || { cat "$work/run.log" >&2; fail "the minimal example ($how) did not log in"; }
  grep -h "login driver" "$work/run.log"
}

for qt in 6 5; do
  if [ "$qt" = 6 ]; then
    packages=(libostpack5 libostpack5-dev ostrel-tools) pc=ostrel pcqt=Qt6Widgets
  else
    packages=(libostpack3 libostpack3-dev ostrel-tools-qt5) pc=ostrel-qt5 pcqt=Qt5Widgets
  fi
  packages+=(libostrel-dev-common ostrel-doc)
  files=()
  for p in "${packages[@]}"; do files+=("$(deb "$p")"); done

  echo "== Qt $qt: installing ${packages[*]}"
  snapshot >"$work/before"
  dpkg -i "${files[@]}" >"$work/dpkg.log" 2>&1 \
    || { cat "$work/dpkg.log" >&2; fail "dpkg -i of the Qt $qt packages failed"; }
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" | grep -qx "install ok installed" \
      || fail "$p is not installed cleanly"
  done
  [ -s /usr/share/doc/ostrel-doc/ostrel.qch ] || fail "ostrel-doc has no ostrel.qch"
  [ -s /usr/share/doc/ostrel-doc/html/index.html ] || fail "ostrel-doc has no HTML"

  make_store "$work/store-qt$qt"

  # The login driver, against the same Qt.
  # shellcheck disable=SC2046
  c++ -std=c++17 -fPIC -shared -o "$work/driver-qt$qt.so" "$root/tests/package/logindriver.cpp" \
      $(pkg-config --cflags --libs "$pcqt") || fail "the login driver did not build"

  echo "== Qt $qt: examples/minimal with find_package(Ostrel)"
  cmake -S "$root/examples/minimal" -B "$work/cmake-qt$qt" -G Ninja \
        -DOSTREL_QT_MAJOR="$qt" >"$work/configure.log" 2>&1 \
    || { cat "$work/configure.log" >&2; fail "find_package(Ostrel) failed for Qt $qt"; }
  cmake --build "$work/cmake-qt$qt" >"$work/build.log" 2>&1 \
    || { cat "$work/build.log" >&2; fail "examples/minimal did not build with CMake (Qt $qt)"; }
  run_example "$work/cmake-qt$qt/ostrelminimal" "$work/driver-qt$qt.so" "CMake, Qt $qt"

  echo "== Qt $qt: examples/minimal with pkg-config $pc"
  # shellcheck disable=SC2046
  c++ -std=c++17 -o "$work/pc-qt$qt" "$root/examples/minimal/main.cpp" \
      $(pkg-config --cflags --libs "$pc") >"$work/build.log" 2>&1 \
    || { cat "$work/build.log" >&2; fail "examples/minimal did not build with pkg-config (Qt $qt)"; }
  run_example "$work/pc-qt$qt" "$work/driver-qt$qt.so" "pkg-config, Qt $qt"

  echo "== Qt $qt: purging"
  dpkg --purge "${packages[@]}" >"$work/dpkg.log" 2>&1 \
    || { cat "$work/dpkg.log" >&2; fail "dpkg --purge of the Qt $qt packages failed"; }
  for p in "${packages[@]}"; do
    if dpkg -L "$p" >/dev/null 2>&1; then fail "$p is still known to dpkg after the purge"; fi
  done
  snapshot >"$work/after"
  if ! diff "$work/before" "$work/after" >"$work/left"; then
    cat "$work/left" >&2
    fail "the purge of the Qt $qt packages left files behind (or removed some)"
  fi
done
echo "packages installed, built against, run through a login and purged cleanly"
