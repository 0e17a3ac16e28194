#!/usr/bin/env bash
# apt-deb-src.sh [apt-etc-dir]
# Prints, in apt's deb822 form, a deb-src entry for every deb entry the
# machine's apt already uses (sources.list, sources.list.d/*.list and
# sources.list.d/*.sources under apt-etc-dir, /etc/apt by default): the same
# URIs, suites, components and signing keys, so source packages come from the
# archive the machine already trusts (a site's mirror or proxy included).
# Entries that are commented out or disabled ("Enabled: no") are skipped.
set -euo pipefail
etc=${1:-/etc/apt}

# One-line entries: deb [options] URI suite [component...]
one_line() {
  local file=$1
  local line opts key value
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%%#*}
    read -r -a words <<<"$line" || true
    [ ${#words[@]} -ge 3 ] && [ "${words[0]}" = deb ] || continue
    words=("${words[@]:1}")
    local signed=""
    if [[ ${words[0]} == \[* ]]; then
      opts=""
      while :; do
        opts+=" ${words[0]}"
        local last=${words[0]}
        words=("${words[@]:1}")
        [[ $last == *\] ]] && break
        [ ${#words[@]} -gt 0 ] || break
      done
      opts=${opts//[\[\]]/}
      for pair in $opts; do
        key=${pair%%=*}
        value=${pair#*=}
        [ "$key" = signed-by ] && signed=$value
      done
    fi
    [ ${#words[@]} -ge 2 ] || continue
    echo "Types: deb-src"
    echo "URIs: ${words[0]}"
    echo "Suites: ${words[1]}"
    [ ${#words[@]} -gt 2 ] && echo "Components: ${words[*]:2}"
    [ -n "$signed" ] && echo "Signed-By: $signed"
    echo
  done <"$file"
}

# deb822 stanzas: the fields of each stanza whose Types include deb, with
# Types replaced; inline (multi-line) Signed-By keys are kept as they stand.
stanzas() {
  awk '
    function flush() {
      if (n > 0 && isdeb && enabled) {
        print "Types: deb-src"
        for (i = 1; i <= n; i++) print lines[i]
        print ""
      }
      n = 0; isdeb = 0; enabled = 1; field = ""
    }
    BEGIN { n = 0; isdeb = 0; enabled = 1 }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    /^[^[:space:]][^:]*:/ {
      field = tolower(substr($0, 1, index($0, ":") - 1))
      value = substr($0, index($0, ":") + 1)
      if (field == "types") {
        if (value ~ /(^|[[:space:]])deb([[:space:]]|$)/) isdeb = 1
        next
      }
      if (field == "enabled" && value ~ /no/) enabled = 0
      lines[++n] = $0
      next
    }
    { if (field != "types") lines[++n] = $0 }
    END { flush() }
  ' "$1"
}

[ -f "$etc/sources.list" ] && one_line "$etc/sources.list"
for f in "$etc"/sources.list.d/*.list; do
  [ -f "$f" ] && one_line "$f"
done
for f in "$etc"/sources.list.d/*.sources; do
  [ -f "$f" ] && stanzas "$f"
done
exit 0
