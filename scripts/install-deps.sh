#!/usr/bin/env bash
# Installs from Debian's packages what the named steps of building and testing
# SKIM need, and only what is missing. Each step's script names its own step;
# with no step named, everything every step needs is installed.
#
#   scripts/install-deps.sh [step...]
#
#   build     skim itself (scripts/run.sh)
#   test      the tests, and the benchmarks they build (scripts/test.sh)
#   package   the Debian package (tests/packaging/ci_package.sh)
#   fuzz      the fuzz targets (fuzz/run.sh)
#   dos       SKIM.COM (scripts/build-dos.sh)
#   dosbox    SKIM.COM in DOSBox against the Linux build (tests/dosbox/run.sh)
#   bench     the benchmarks' runs beside their peers (bench/run.sh)
set -euo pipefail
declare -A needs=(
  [build]="cmake pkg-config ninja-build g++ libutf8proc-dev locales"
  # the manual page's lint (mandoc, groff), the package test (dpkg-dev and file,
  # which cpack uses to find the libraries skim links), the traced walk (strace),
  # a pager's input read as text (git log, man) and the runs in real terminal
  # multiplexers (GNU screen, tmux)
  [test]="libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev mandoc groff-base dpkg-dev file strace git man-db screen tmux"
  # the package with SKIM.COM's zips in it, and Debian's own check of it
  [package]="dpkg-dev file lintian g++-multilib zip python3"
  [fuzz]="clang libclang-rt-dev libgtest-dev"
  [dos]="g++-multilib zip"
  # the runner's assembler, DOSBox in an X server of its own, the Linux side's
  # terminal emulator, and the suite itself
  [dosbox]="g++-multilib zip nasm dosbox xvfb xdotool libvterm-dev python3"
  [bench]="libbenchmark-dev libvterm-dev less strace"
)
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(build test package fuzz dos dosbox bench)
packages=()
for step in "${steps[@]}"; do
  [ -n "${needs[$step]+set}" ] || { echo "install-deps.sh: no step $step (steps: ${!needs[*]})" >&2; exit 2; }
  read -ra more <<<"${needs[$step]}"
  # every step but the DOS build itself builds skim or part of it with CMake
  if [ "$step" != dos ]; then
    read -ra build <<<"${needs[build]}"
    more+=("${build[@]}")
  fi
  packages+=("${more[@]}")
done
missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
