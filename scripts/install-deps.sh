#!/usr/bin/env bash
# Installs what building and testing SKIM needs, from Debian's packages.
set -euo pipefail
packages=(
  cmake
  pkg-config
  ninja-build
  g++
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libvterm-dev
  less
  g++-multilib
  dosbox
  nasm
  xvfb
  xdotool
  mandoc
  groff-base
  dpkg-dev
  file
  strace
  clang
  libclang-rt-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
