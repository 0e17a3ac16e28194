#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing, and makes
# Debian's sqlcipher source package reachable for the engine's own SQLite
# (scripts/sqlcipher-source.sh), when its amalgamation is not made yet.
# apt-get update runs once, and only when something has to be installed or
# the source is not known to apt.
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
  libpwquality-dev cracklib-runtime
  libldap-dev slapd ldap-utils openssl
)
# The engine's SQLite: Debian 12's sqlcipher, built from its source package.
sqlcipher_version=3.4.1-2
sqlcipher_cache=${XDG_CACHE_HOME:-$HOME/.cache}/ostrel/sqlcipher-$sqlcipher_version
sources=/etc/apt/sources.list.d/ostrel-src.sources

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

source_known() {
  apt-cache showsrc sqlcipher 2>/dev/null | grep -qx "Version: $sqlcipher_version"
}

need_source=""
if [ ! -f "$sqlcipher_cache/sqlite3.c" ] && ! source_known; then
  need_source=1
  if [ ! -f "$sources" ]; then
    echo "Adding Debian's source packages to apt: $sources"
    $sudo tee "$sources" >/dev/null <<'EOF'
# Added by Ostrel's scripts/deps.sh: the engine builds its SQLCipher from
# Debian's source package (apt-get source sqlcipher).
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  fi
fi

[ ${#missing[@]} -eq 0 ] && [ -z "$need_source" ] && exit 0

$sudo apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ -n "$need_source" ] && ! source_known; then
  echo "apt does not know Debian's sqlcipher $sqlcipher_version source package;" \
       "add a deb-src entry for bookworm main" >&2
  exit 1
fi
