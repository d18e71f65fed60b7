#!/usr/bin/env bash
# Builds the fuzz targets with clang++ (address and undefined-behaviour
# sanitizers, libFuzzer) in build/fuzz and runs each for a bounded time, all at
# once, each on its committed seeds. Fails when any target finds anything.
#
#   fuzz/run.sh                   every target for 30 seconds (what CI runs)
#   fuzz/run.sh -t 3600           every target for an hour
#   fuzz/run.sh -t 600 program    the named targets only
#
# New inputs that reach new code are kept in build/fuzz/corpus/TARGET, so a
# later run starts from where the last one got; findings are written to
# build/fuzz/findings/TARGET, and each is replayed by passing its file to the
# target's binary: build/fuzz/fuzz_TARGET FILE.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=30
if [ "${1:-}" = -t ]; then
  seconds=$2
  shift 2
fi
all=(keys command_tail textbuf program dos_names notes terminal_reader read_filter)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

"$top/scripts/install-deps.sh" fuzz
build="$top/build/fuzz"
echo "fuzz: building the targets in $build"
mkdir -p "$build"
if ! cmake -S "$top/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/build.log" 2>&1; then
  cat "$build/build.log"
  exit 1
fi
names=()
for t in "${targets[@]}"; do
  case " ${all[*]} " in
    *" $t "*) names+=("fuzz_$t") ;;
    *) echo "fuzz: no target $t (targets: ${all[*]})" >&2; exit 2 ;;
  esac
done
if ! cmake --build "$build" -j"$(nproc)" --target "${names[@]}" >>"$build/build.log" 2>&1; then
  cat "$build/build.log"
  exit 1
fi

# The drive targets make their folders here, so a run that is stopped leaves
# nothing behind outside the build folder.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

stamp="$build/findings/.started"
mkdir -p "$build/findings"
touch "$stamp"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  seeds=("$top/fuzz/corpus/$t")
  [ -d "$top/fuzz/crashes/$t" ] && seeds+=("$top/fuzz/crashes/$t")
  (cd "$build/findings/$t" &&
    exec "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
      "$build/corpus/$t" "${seeds[@]}" >"$build/fuzz_$t.log" 2>&1) &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  log="$build/fuzz_$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  found=$(find "$build/findings/$t" -type f -newer "$stamp" | wc -l)
  if [ "$rc" -eq 0 ] && [ "$found" -eq 0 ]; then
    echo "fuzz_$t: ${runs:-0} executions in ${seconds} s, 0 findings"
  else
    failed=1
    echo "fuzz_$t: FINDING after ${runs:-?} executions (exit $rc); the end of $log:"
    grep -v '^#[0-9]\|^INFO:\|NEW_FUNC' "$log" | tail -n 40
    find "$build/findings/$t" -type f -newer "$stamp" -printf '  reproduce: %p\n'
  fi
done
exit $failed
