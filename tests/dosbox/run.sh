#!/usr/bin/env bash
# The DOSBox suite: builds SKIM.COM, the runner, the Linux skim and the tool that
# reads its terminal, then runs the same cases in DOSBox and on Linux and
# compares their screens and standard output. Fails on any difference.
#
#   tests/dosbox/run.sh [case,case,...]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="$top/build/dosbox"
"$top/scripts/install-deps.sh" dosbox
mkdir -p "$build"

"$top/scripts/build-dos.sh" "$build/dos"
nasm -f bin -Wall -o "$build/RUNNER.COM" "$top/tests/dosbox/runner/runner.asm"
cmake -S "$top" -B "$build/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKIM_BENCH=OFF >/dev/null
cmake --build "$build/linux" --target skim
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion \
  -I"$top/src" -I"$top/tests/support" \
  "$top/tests/dosbox/linux_screens.cpp" "$top/tests/support/pty_terminal.cpp" \
  "$top/src/platform/host/text/cp437.cpp" \
  $(pkg-config --cflags --libs vterm) -lutil -o "$build/linux_screens"

exec python3 "$top/tests/dosbox/suite.py" --com "$build/dos/SKIM.COM" \
  --package "$build/dos/SKIM.ZIP" --runner "$build/RUNNER.COM" --skim "$build/linux/skim" --screens "$build/linux_screens" \
  --work "$build/suite" ${1:+--only "$1"}
