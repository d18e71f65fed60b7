#!/usr/bin/env bash
# SKIM.COM in DOSBox beside the floor of its first screen, in emulated time:
# builds SKIM.COM (or takes the one given), TIMER.COM and FLOOR.COM, and runs
# bench/dos_bench.py (three boots at each cycle setting). bench/run.sh runs it
# where DOSBox and nasm are installed.
#
#   bench/dos_bench.sh [BUILD_DIR] [SKIM.COM]     (default build/dosbench)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/dosbench}
mkdir -p "$build"
com=${2:-}
if [ -z "$com" ]; then
  "$top/scripts/build-dos.sh" "$build/dos" >&2
  com=$build/dos/SKIM.COM
fi
for program in timer floor; do
  nasm -f bin -Wall -I"$top/bench/dos/" -o "$build/${program^^}.COM" "$top/bench/dos/$program.asm"
done
exec python3 "$top/bench/dos_bench.py" --com "$com" --timer "$build/TIMER.COM" \
  --floor "$build/FLOOR.COM" --work "$build/boots"
