#!/usr/bin/env bash
# Builds SKIM.COM, the program for DOS on a PC with a 386 or later, from the same
# core sources as the Linux build and the DOS machine of src/platform/dos.
#
#   scripts/build-dos.sh [output folder]     (default: build/dos)
#
# g++ compiles for real mode (-m16: 16-bit segments, 32-bit registers), ld lays
# the objects out as one image at offset 100h, and objcopy writes it as a .COM.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$top/build/dos}" && cd "${1:-$top/build/dos}" && pwd)

# -m16 needs the 32-bit C headers of g++-multilib.
if ! echo '#include <cstdint>' | g++ -m16 -ffreestanding -E -x c++ - >/dev/null 2>&1; then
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
