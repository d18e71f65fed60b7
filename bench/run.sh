#!/usr/bin/env bash
# Builds a release of SKIM with its benchmarks and runs every benchmark, skim
# beside its peer in each, in one go.
#
#   bench/run.sh [BUILD_DIR]     (default build/bench)
#
# The figures go to standard output; bench/README.md says what each measures.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/bench}
say() { echo "bench/run.sh: $*" >&2; }

say "building a release into $build"
log=$(mktemp)
if ! { cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKIM_BENCH=ON &&
  cmake --build "$build"; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  say "the build failed"
  exit 1
fi
rm -f "$log"
skim=$build/skim
less=$(command -v less || true)
[ -n "$less" ] || { say "less is not installed (scripts/install-deps.sh bench installs it)"; exit 1; }

section() { printf '\n== %s ==\n\n' "$1"; }

if [ -x "$build/bench/text_bench" ]; then
  section "text engine: line count and page drawing beside memchr"
  "$build/bench/text_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
else
  say "text_bench was not built (Google Benchmark missing)"
fi

section "start-up with no terminal: skim beside less --version"
"$build/bench/startup_bench" "$skim" "$less"

if [ -x "$build/bench/terminal_bench" ]; then
  section "on a 200 KB file in an 80 x 25 terminal: skim beside less -S"
  "$build/bench/terminal_bench" "$skim" "$less"
else
  say "terminal_bench was not built (libvterm missing)"
fi

if [ -x "$build/bench/search_bench" ]; then
  grep=$(command -v grep)
  section "a find through 1,000,000 bytes that finds nothing: skim beside grep -ci"
  "$build/bench/search_bench" "$skim" "$grep"
else
  say "search_bench was not built (libvterm missing)"
fi

if [ -x "$build/bench/read_bench" ]; then
  section "reading Linux text: UTF-8 and piped text beside less -S, a CR LF text beside SKIM_EXACT_DOS=1"
  "$build/bench/read_bench" "$skim" "$less"
else
  say "read_bench was not built (libvterm missing)"
fi

# The walk over big folders, beside wc -l over the same files.
if [ -f "$top/bench/walk_bench.sh" ]; then
  section "walks over big folders: skim beside wc -l"
  bash "$top/bench/walk_bench.sh" "$skim"
fi

# SKIM.COM in DOSBox, in emulated time, beside the floor of its first screen.
if command -v dosbox >/dev/null && command -v nasm >/dev/null; then
  section "SKIM.COM in DOSBox: emulated time beside the floor of one string pass"
  bash "$top/bench/dos_bench.sh" "$build/dos"
else
  say "the DOSBox benchmark needs dosbox and nasm"
fi
