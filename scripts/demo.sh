#!/usr/bin/env bash
# Builds everything and runs the demo host on an embedded store.
#
# First run: creates the store in .demo/store with ostrelsetup's command line,
# choosing a table password and a superuser password (printed once, and kept
# in .demo/ with mode 600), adds the restricted demo user "demo", and writes
# the host's stored settings (.demo/ostreldemo.ini).
# With a display the demo window opens and asks for a login; without one an
# offscreen tour saves pictures into .demo/tour. --tour runs the same tour
# into docs/pictures: it regenerates the README's pictures.
#
# --server URI runs the same demo on a store in a PostgreSQL database
# (postgresql://user@host:port/dbname): the table password is that user's
# password, asked once on the terminal (or read from the file named by
# OSTREL_SERVER_PASSWORD_FILE); its state is kept in .demo/server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

mode=""
server=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tour) mode=--tour; shift ;;
    --server) server=${2:?--server needs a postgresql:// URI}; shift 2 ;;
    *) echo "usage: $0 [--tour] [--server URI]" >&2; exit 2 ;;
  esac
done

"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build" 6

bin="$root/build"
demo="$root/.demo"
store="$demo/store"
[ -n "$server" ] && { demo="$root/.demo/server"; store="$server"; }
ini="$demo/ostreldemo.ini"
umask 077
mkdir -p "$demo"

newsecret() { head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16; }

# A server demo keeps to one URI: another one starts a new demo state.
if [ -n "$server" ] && [ -f "$demo/uri" ] && [ "$(cat "$demo/uri")" != "$server" ]; then
  rm -f "$demo"/*
fi

if [ ! -f "$demo/table-password" ]; then
  if [ -n "$server" ]; then
    echo "$server" >"$demo/uri"
    if [ -n "${OSTREL_SERVER_PASSWORD_FILE:-}" ]; then
      cat "$OSTREL_SERVER_PASSWORD_FILE" >"$demo/table-password"
    else
      read -rsp "Password of the server user (the table password): " secret; echo
      printf '%s' "$secret" >"$demo/table-password"
    fi
  else
    newsecret >"$demo/table-password"
  fi
  newsecret >"$demo/master-password"
  newsecret >"$demo/demo-password"
fi

created=""
if { [ -z "$server" ] && [ ! -f "$store/ostrel.db" ]; } || { [ -n "$server" ] && [ ! -f "$demo/created" ]; }; then
  [ -z "$server" ] && mkdir -p "$store"
  "$bin/setup/ostrelsetup" --dir "$store" \
    --password-file "$demo/table-password" \
    --master-password-file "$demo/master-password"
  touch "$demo/created"
  created=1
fi

if [ ! -f "$ini" ]; then
  cat >"$ini" <<INI
[Ostrel1]
UseAppDir=false
AutoLogin=true
DatabaseName=dbDemo
DatabaseDir=$store
Password=$(cat "$demo/table-password")
Menu=MainMenu
INI
  chmod 600 "$ini"
fi

# Seeding needs no window; it is safe to repeat, so a run that stopped half
# way completes it next time.
if [ ! -f "$demo/seeded" ]; then
  QT_QPA_PLATFORM=offscreen "$bin/examples/demo/ostreldemo" --settings "$ini" \
    --master-password-file "$demo/master-password" \
    --seed-demo-user demo --user-password-file "$demo/demo-password"
  touch "$demo/seeded"
fi

if [ -n "$created" ]; then
  echo
  echo "Demo store created in $store"
  echo "  table password:     $(cat "$demo/table-password")"
  echo "  superuser:          master / $(cat "$demo/master-password")"
  echo "  restricted user:    demo / $(cat "$demo/demo-password")"
  echo "(kept in $demo, readable only by you)"
  echo
fi

if [ "$mode" != "--tour" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$bin/examples/demo/ostreldemo" --settings "$ini"
fi

out="$demo/tour"
if [ "$mode" = "--tour" ] && [ -z "$server" ]; then
  out="$root/docs/pictures"
  # The committed pictures are readable by everyone, unlike the secrets.
  umask 022
  mkdir -p "$out"
  rm -f "$out"/*.png
fi

QT_QPA_PLATFORM=offscreen "$bin/examples/demo/ostreldemo" --settings "$ini" \
  --tour "$out" \
  --master-password-file "$demo/master-password" \
  --user demo --user-password-file "$demo/demo-password"
