#!/usr/bin/env bash
# Builds SKIM (if needed) and runs it with the arguments given.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null; then
  "$top/scripts/install-deps.sh" >&2
fi
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKIM_BENCH=OFF >/dev/null
cmake --build "$top/build/release" --target skim >/dev/null
exec "$top/build/release/skim" "$@"
