#!/usr/bin/env bash
# Builds SKIM.COM, the program for DOS on a PC with a 386 or later, from the same
# core sources as the Linux build and the DOS machine of src/platform/dos, and
# the two zips a DOS user gets it in:
#
#   scripts/build-dos.sh [output folder]     (default: build/dos)
#
#   SKIM.COM     the program
#   SKIM20.ZIP   SKIM.COM, SKIM.TXT, LICENSE.TXT and FILE_ID.DIZ, as a utility
#                of the 1990s came
#   SKIM.ZIP     the FreeDOS package: APPINFO/SKIM.LSM, BIN/SKIM.COM,
#                DOC/SKIM/SKIM.TXT, DOC/SKIM/LICENSE.TXT, SOURCE/SKIM/SOURCES.ZIP
#
# g++ compiles for real mode (-m16: 16-bit segments, 32-bit registers), ld lays
# the objects out as one image at offset 100h, and objcopy writes it as a .COM.
# The texts (doc/dos and LICENSE) go into the zips as DOS text, with CR LF.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$top/build/dos}" && cd "${1:-$top/build/dos}" && pwd)

# -m16 needs the 32-bit C headers of g++-multilib; the zips need zip.
if ! echo '#include <cstdint>' | g++ -m16 -ffreestanding -E -x c++ - >/dev/null 2>&1 ||
  ! command -v zip >/dev/null; then
  "$top/scripts/install-deps.sh" dos >&2
fi

flags=(
  -std=c++20 -m16 -march=i386 -Os -ffreestanding -nostdlib
  -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-pic -fno-pie -fno-stack-protector
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  # a loop must stay a loop, not become a call of the memset it may be part of
  -fno-tree-loop-distribute-patterns
  -mpreferred-stack-boundary=2
  -ffunction-sections -fdata-sections
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror=return-type
  -I"$top/src"
)

# The core's sources as the CMake build lists them, then the DOS machine's.
sources=()
while read -r source; do
  sources+=("$top/$source")
done < <(grep -v '^#' "$top/src/core_sources.txt")
sources+=("$top"/src/platform/dos/*.cpp)

mkdir -p "$out/obj"
rm -f "$out"/obj/*.o
pids=()
objects=()
for source in "${sources[@]}"; do
  name=${source#"$top/src/"}
  object="$out/obj/${name//\//_}"
  object="${object%.cpp}.o"
  objects+=("$object")
  g++ "${flags[@]}" -c "$source" -o "$object" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ "$failed" = 0 ] || exit 1

# One segment that is code and data at once, as a .COM is.
ld -m elf_i386 -T "$top/src/platform/dos/skim_com.ld" --gc-sections --no-warn-rwx-segments \
  -Map="$out/SKIM.MAP" \
  -o "$out/SKIM.ELF" "${objects[@]}"
objcopy -O binary "$out/SKIM.ELF" "$out/SKIM.COM"

kept=$((16#$(nm "$out/SKIM.ELF" | awk '$3 == "__stack_top" { print $1 }')))
echo "$out/SKIM.COM: $(stat -c %s "$out/SKIM.COM") bytes; keeps $kept bytes of memory, program prefix included"

# The packages. The version is the project's (CMakeLists.txt), the date the
# last commit's, so that the same sources give the same texts.
version=$(sed -n 's/^project(skim VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
[ -n "$version" ] || { echo "build-dos.sh: no version in CMakeLists.txt" >&2; exit 1; }
date=$(git -C "$top" log -1 --format=%cs 2>/dev/null || date +%F)
stage=$out/package
rm -rf "$stage" "$out/SKIM${version//./}.ZIP" "$out/SKIM.ZIP"
mkdir -p "$stage/utility" "$stage/freedos/APPINFO" "$stage/freedos/BIN" \
  "$stage/freedos/DOC/SKIM" "$stage/freedos/SOURCE/SKIM"
# A text of the repository (LF) as DOS text (CR LF), the version and date filled in.
dos_text() {
  sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date/g" -e 's/$/\r/' "$1" >"$2"
}
dos_text "$top/doc/dos/SKIM.TXT" "$stage/utility/SKIM.TXT"
dos_text "$top/LICENSE" "$stage/utility/LICENSE.TXT"
dos_text "$top/doc/dos/FILE_ID.DIZ" "$stage/utility/FILE_ID.DIZ"
cp "$out/SKIM.COM" "$stage/utility/SKIM.COM"
dos_text "$top/doc/dos/SKIM.LSM" "$stage/freedos/APPINFO/SKIM.LSM"
cp "$out/SKIM.COM" "$stage/freedos/BIN/"
cp "$stage/utility/SKIM.TXT" "$stage/utility/LICENSE.TXT" "$stage/freedos/DOC/SKIM/"
# The sources: the files git keeps, or without git every file but the builds'.
(
  cd "$top"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z | while IFS= read -r -d '' file; do [ -f "$file" ] && echo "$file"; done
  else
    find . -type f ! -path './build/*' ! -path './.git/*' | sed 's|^\./||'
  fi | LC_ALL=C sort | zip -X -q -@ "$stage/freedos/SOURCE/SKIM/SOURCES.ZIP"
)
touch -d "$date" "$stage"/utility/* "$stage"/freedos/*/* "$stage"/freedos/*/*/*
(cd "$stage/utility" && zip -X -D -q "$out/SKIM${version//./}.ZIP" SKIM.COM SKIM.TXT LICENSE.TXT FILE_ID.DIZ)
(cd "$stage/freedos" && zip -X -D -q "$out/SKIM.ZIP" APPINFO/SKIM.LSM BIN/SKIM.COM \
  DOC/SKIM/SKIM.TXT DOC/SKIM/LICENSE.TXT SOURCE/SKIM/SOURCES.ZIP)
echo "$out/SKIM${version//./}.ZIP, $out/SKIM.ZIP: the DOS packages"
