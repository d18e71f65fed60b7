#!/usr/bin/env bash
# cmake --install into a fresh prefix puts skim in bin/ and skim(1) in
# share/man/man1/, and the installed binary runs on a file.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log"; exit 1; }

test -x "$prefix/bin/skim" || { echo "no executable $prefix/bin/skim"; exit 1; }
manual=$prefix/share/man/man1/skim.1.gz
test -f "$manual" || { echo "no manual page $manual"; exit 1; }
gzip -dc "$manual" | cmp - "$source/doc/skim.1" || { echo "installed manual differs"; exit 1; }
test -f "$prefix/share/doc/skim/copyright" || { echo "no copyright file"; exit 1; }

# Run from the installed place, with no terminal, so that skim lists and ends.
mkdir "$scratch/files"
printf 'one\ntwo\n' >"$scratch/files/notes.txt"
out=$(cd "$scratch/files" && setsid -w "$prefix/bin/skim" notes.txt </dev/null | tr -d '\r')
grep -qx 'NOTES.TXT           8 bytes' <<<"$out" || { printf 'unexpected output:\n%s\n' "$out"; exit 1; }
echo "installed and ran $prefix/bin/skim"
