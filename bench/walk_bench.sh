#!/usr/bin/env bash
# SKIM's walks over folders of 20,000 and 70,000 small files beside wc -l over
# the same files, their system calls per file, and the first screen of an exact
# name in the big folder beside a folder of one file. The figures come from
# walk_bench, built beside the skim binary given.
#
#   bench/walk_bench.sh SKIM_BINARY [--quick]
set -euo pipefail
skim=${1:?usage: walk_bench.sh SKIM_BINARY [--quick]}
shift
bench=$(dirname "$skim")/bench/walk_bench
if [ ! -x "$bench" ]; then
  echo "walk_bench.sh: $bench was not built (it needs libvterm)" >&2
  exit 1
fi
exec "$bench" "$skim" "$@"
