#!/usr/bin/env bash
# The Debian package that cpack makes: its name, its control fields, exactly
# the files it should hold, the copyright file, and a binary that runs.
# Usage: package_test.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build=$1 version=$2 source=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
deb=$scratch/skim_${version}_${arch}.deb
test -f "$deb" || fail "no $deb; made: $(ls "$scratch")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = skim ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
# A dynamic binary depends on the C library at least; a static one on nothing.
if [[ "$(readelf -l "$build/skim")" == *'program interpreter'* ]]; then
  grep -q 'libc6' <<<"$(field Depends)" || fail "Depends: $(field Depends)"
else
  [ -z "$(field Depends)" ] || fail "Depends of a static binary: $(field Depends)"
fi
description=$(field Description)
[ "$(head -1 <<<"$description")" = "full-screen viewer for plain text files, as on DOS" ] ||
  fail "Description: $description"
[ "$(wc -l <<<"$description")" -gt 5 ] || fail "no long description: $description"

# Every entry that is not a folder, with its mode and owner.
dpkg-deb -c "$deb" >"$scratch/contents"
actual=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' "$scratch/contents" | sort)
expected="-rw-r--r-- root/root ./usr/share/doc/skim/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/skim/copyright
-rw-r--r-- root/root ./usr/share/lintian/overrides/skim
-rw-r--r-- root/root ./usr/share/man/man1/skim.1.gz
-rwxr-xr-x root/root ./usr/bin/skim"
# SKIM.COM's zips, in a build that makes them
if grep -qx 'SKIM_DOS_ZIPS:BOOL=ON' "$build/CMakeCache.txt"; then
  expected+="
-rw-r--r-- root/root ./usr/share/skim/SKIM${version//./}.ZIP
-rw-r--r-- root/root ./usr/share/skim/SKIM.ZIP"
fi
expected=$(sort <<<"$expected")
[ "$actual" = "$expected" ] || fail "$(printf 'contents:\n%s\nexpected:\n%s' "$actual" "$expected")"

dpkg-deb -x "$deb" "$scratch/root"
copyright=$scratch/root/usr/share/doc/skim/copyright
grep -qx 'License: Expat' "$copyright" || fail "no Expat licence in the copyright file"
grep -qE '^Copyright: [0-9]{4}(-[0-9]{4})? the SKIM developers$' "$copyright" ||
  fail "no notice with its years in the copyright file"
gzip -dc "$scratch/root/usr/share/doc/skim/changelog.gz" | cmp - "$source/doc/changelog" ||
  fail "the changelog is not doc/changelog"
# The licence's text, indented by one blank, blank lines as " .".
sed 's/^$/./; s/^/ /' "$source/LICENSE" | cmp - <(sed -n '/^License: Expat$/,$p' "$copyright" | sed 1d) ||
  fail "the copyright file does not hold LICENSE"

mkdir "$scratch/files"
printf 'Hello\r\n' >"$scratch/files/hello.txt"
out=$(cd "$scratch/files" && setsid -w "$scratch/root/usr/bin/skim" hello.txt </dev/null | tr -d '\r')
grep -qx 'HELLO.TXT           7 bytes' <<<"$out" || fail "$(printf 'unexpected output:\n%s' "$out")"
echo "$(basename "$deb") holds what it should"
