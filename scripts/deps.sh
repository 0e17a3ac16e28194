#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing, and makes
# the engine's own SQLite from Debian's sqlcipher source package
# (scripts/sqlcipher-source.sh), when its amalgamation is not made yet, so
# that configuring and building fetch nothing. apt-get update runs only when
# something has to be installed or the source is not known to apt.
set -euo pipefail

packages=(
  cmake ninja-build g++ gcc make pkg-config ccache
  qt6-base-dev qtbase5-dev libgl-dev
  libssl-dev dpkg-dev tcl
  libpq-dev postgresql-15 postgresql-common
  liboath-dev libqrencode-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libqt6sql6-sqlite libqt5sql5-sqlite
  clang-14 libclang-rt-14-dev
  fonts-dejavu-core
  qt6-translations-l10n qttranslations5-l10n
  doxygen qhelpgenerator-qt5 lintian
  libpwquality-dev cracklib-runtime libcrypt-dev
  libldap-dev slapd ldap-utils openssl
)
# The engine's SQLite: Debian 12's sqlcipher, built from its source package.
sqlcipher_version=3.4.1-2
sqlcipher_cache=${XDG_CACHE_HOME:-$HOME/.cache}/ostrel/sqlcipher-$sqlcipher_version
root=$(cd "$(dirname "$0")/.." && pwd)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  echo "Installing: ${missing[*]}"
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# An earlier version of this script left its deb-src entry behind.
legacy=/etc/apt/sources.list.d/ostrel-src.sources
if [ -f "$legacy" ] && grep -q "Added by Ostrel's scripts/deps.sh" "$legacy"; then
  $sudo rm -f "$legacy"
fi

# SQLCipher's amalgamation is made here, once per user, so that configuring
# and building never download anything. When apt does not know the source
# package, a deb-src entry for the archive the machine already uses (its own
# deb entries: a site's mirror or proxy works) is added for that one fetch
# and removed again.
[ -f "$sqlcipher_cache/sqlite3.c" ] && [ -f "$sqlcipher_cache/sqlite3.h" ] && exit 0

source_known() {
  apt-cache showsrc sqlcipher 2>/dev/null | grep -qx "Version: $sqlcipher_version"
}

added=""
cleanup() {
  if [ -n "$added" ]; then
    $sudo rm -f "$added"
    # Forget the source indexes the entry brought, quietly; a failure here
    # leaves only stale lists that the next update drops.
    $sudo apt-get update -qq >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT

if ! source_known; then
  added=/etc/apt/sources.list.d/ostrel-deps-src.sources
  echo "Adding deb-src entries for this machine's archive for one fetch: $added"
  "$root/scripts/apt-deb-src.sh" /etc/apt | $sudo tee "$added" >/dev/null
  $sudo apt-get update -qq
  if ! source_known; then
    echo "apt does not know Debian's sqlcipher $sqlcipher_version source package in" \
         "this machine's archive (bookworm main)" >&2
    exit 1
  fi
fi
"$root/scripts/sqlcipher-source.sh" "$sqlcipher_version" "$sqlcipher_cache"
