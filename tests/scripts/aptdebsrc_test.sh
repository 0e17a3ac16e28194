#!/usr/bin/env bash
# scripts/apt-deb-src.sh against apt configurations in a temporary folder:
# every deb entry (one-line or deb822, with its signing key) gets its
# deb-src twin from the same archive; deb-src, commented and disabled
# entries give nothing.
set -euo pipefail
script=$1
etc=$(mktemp -d)
trap 'rm -rf "$etc"' EXIT
mkdir -p "$etc/sources.list.d"

cat >"$etc/sources.list" <<'SRC'
# deb http://commented.example/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/site.gpg] http://mirror.example/debian bookworm main contrib
deb-src http://mirror.example/debian bookworm main
deb http://proxy.example:3142/debian-security bookworm-security main # trailing
SRC
cat >"$etc/sources.list.d/debian.sources" <<'SRC'
Types: deb
# a comment inside the stanza
URIs: http://deb.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb-src
URIs: http://src-only.example/debian
Suites: bookworm
Components: main
SRC

expected='Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm
Components: main contrib
Signed-By: /usr/share/keyrings/site.gpg

Types: deb-src
URIs: http://proxy.example:3142/debian-security
Suites: bookworm-security
Components: main

Types: deb-src
URIs: http://deb.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
'
actual=$("$script" "$etc")
if [ "$actual" != "$(printf '%s' "$expected")" ]; then
  echo "unexpected deb-src entries:" >&2
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2 || true
  exit 1
fi

# A machine without any apt source gives nothing, and no error.
empty=$(mktemp -d)
trap 'rm -rf "$etc" "$empty"' EXIT
[ -z "$("$script" "$empty")" ] || { echo "entries from an empty configuration" >&2; exit 1; }
echo "apt-deb-src: ok"
