#!/usr/bin/env bash
# The real binary answers --help, -h and --version alone on its command line,
# exits 0, and leaves them to the program under SKIM_EXACT_DOS.
# Usage: host_options_test.sh SKIM
set -euo pipefail
skim=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
fail() { echo "$*"; exit 1; }
run() { setsid -w "$skim" "$@" </dev/null; }

version=$(run --version | od -An -c | tr -s ' ')
expected=$(printf '\nSKIM Version 2.0  January 1993\nFree software under the MIT licence: use it, copy it, share it.\n' |
  od -An -c | tr -s ' ')
[ "$version" = "$expected" ] || fail "$(printf -- '--version wrote:\n%s\nexpected:\n%s' "$version" "$expected")"

help=$(run --help)
[ "$(head -1 <<<"$help")" = 'Usage: skim [d:path\file] [/T:tab] [/C:heading,text] [/M]' ] ||
  fail "$(printf -- '--help wrote:\n%s' "$help")"
[ "$(run -h)" = "$help" ] || fail "-h differs from --help"

# Exactly as on DOS the option is a file specification like any other.
exact=$(SKIM_EXACT_DOS=1 run --version | tr -d '\r' || true)
grep -qx 'File not found.' <<<"$exact" || fail "$(printf 'SKIM_EXACT_DOS=1 --version wrote:\n%s' "$exact")"
echo "--help, -h and --version answered"
