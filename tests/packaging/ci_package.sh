#!/usr/bin/env bash
# CI: the Debian package from a release build, with SKIM.COM's zips, its
# contents listed and checked, lintian's report without an error or a warning,
# the zips opened and checked, and, as root, the package installed with apt-get
# as a user would, run, and removed again.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$top/build/package
"$top/scripts/install-deps.sh" package
# Only what the package holds is built: installing needs no tests.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKIM_BENCH=OFF \
  -DSKIM_DOS_ZIPS=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" --target skim skim_manual skim_changelog skim_dos
rm -f "$build"/skim_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/skim_*_"$(dpkg --print-architecture)".deb)
deb=${debs[0]}
echo "== dpkg-deb -c $(basename "$deb")"
dpkg-deb -c "$deb" | tee "$build/contents.txt"
for path in ./usr/bin/skim ./usr/share/man/man1/skim.1.gz ./usr/share/doc/skim/copyright \
  ./usr/share/doc/skim/changelog.gz ./usr/share/lintian/overrides/skim \
  ./usr/share/skim/SKIM20.ZIP ./usr/share/skim/SKIM.ZIP; do
  grep -q " $path\$" "$build/contents.txt" || { echo "the package lacks $path"; exit 1; }
done
echo "== lintian $(basename "$deb")"
clean=1
report=$(lintian --fail-on error,warning "$deb" 2>&1) || clean=0
grep -v '^running with root privileges' <<<"$report" || true
[ $clean = 1 ] || { echo "lintian: an error or a warning"; exit 1; }
echo "lintian: no error and no warning"
echo "== the DOS packages"
python3 "$top/tests/packaging/dos_zips_test.py" "$build/dos" "$top"

[ "$(id -u)" -eq 0 ] || { echo "not root: the package is not installed"; exit 0; }
had_skim=0
dpkg-query -W -f='${Status}' skim 2>/dev/null | grep -q "ok installed" && had_skim=1
(cd "$build" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$(basename "$deb")")
files=$(mktemp -d)
printf 'Installed.\n' >"$files/check.txt"
out=$(cd "$files" && setsid -w /usr/bin/skim check.txt </dev/null | tr -d '\r')
rm -rf "$files"
grep -qx 'CHECK.TXT          11 bytes' <<<"$out" || { printf 'installed skim wrote:\n%s\n' "$out"; exit 1; }
gzip -dc /usr/share/man/man1/skim.1.gz | cmp - "$top/doc/skim.1"
echo "installed with apt-get: /usr/bin/skim runs and skim(1) is in place"
[ $had_skim -eq 1 ] || DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq skim >/dev/null
