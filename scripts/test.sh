#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test.
# With SKIM_SANITIZE=1 the build uses the address and undefined-behaviour sanitizers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" test
dir="$top/build/test"
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DSKIM_BENCH=ON)
if [ "${SKIM_SANITIZE:-0}" = 1 ]; then
  dir="$top/build/sanitize"
  flags=(-DCMAKE_BUILD_TYPE=Debug -DSKIM_SANITIZE=ON -DBUILD_TESTING=ON)
fi
cmake -S "$top" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
cd "$dir"
ctest --output-on-failure -j"$(nproc)"
