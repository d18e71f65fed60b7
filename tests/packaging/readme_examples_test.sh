#!/usr/bin/env bash
# Runs the examples of README.md as a reader would paste them, and compares what
# they write with what the README says they write.
#
# The examples are the fenced blocks between "<!-- examples -->" and
# "<!-- end of examples -->". Each ```sh block holds commands, one a line (blank
# lines and # comments are skipped); they all run in order in one shell, so a
# `cd` or a file made by one example carries on into the next. A ```text block
# that follows a ```sh block, with only prose between, is what the last command
# of that block writes on standard output (carriage returns aside): all of it
# when the block starts with the empty line that starts every run, and otherwise
# what follows the banner's three lines and the empty line after them, so that
# the README need not show the banner each time. Every command must exit 0.
#
# The run has no terminal, as from cron: skim lists every match and ends. The
# skim given is first on PATH, and TMPDIR is a scratch folder that goes at the end.
# Usage: readme_examples_test.sh SKIM README
set -uo pipefail
skim=$(readlink -f "$1") readme=$(readlink -f "$2")
if [ -z "${SKIM_EXAMPLES_DETACHED:-}" ]; then
  SKIM_EXAMPLES_DETACHED=1 exec setsid -w bash "$0" "$@" </dev/null
fi

scratch=$(mktemp -d)
trap 'cd /; rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/tmp" "$scratch/blocks"
ln -s "$skim" "$scratch/bin/skim"
export PATH="$scratch/bin:$PATH" TMPDIR="$scratch/tmp"

# Block N's commands go to blocks/N.sh, the text after it to blocks/N.out.
awk -v dir="$scratch/blocks" '
  /^<!-- examples -->/ { on = 1; next }
  /^<!-- end of examples -->/ { on = 0; next }
  !on { next }
  fence && /^```/ { fence = ""; next }
  fence == "sh" { if ($0 !~ /^[[:space:]]*(#|$)/) print > (dir "/" n ".sh"); next }
  fence == "out" { print > (dir "/" n ".out"); next }
  fence { next }
  /^```sh$/ { fence = "sh"; ++n; after = 1; printf "" > (dir "/" n ".sh"); next }
  /^```text$/ && after { fence = "out"; after = 0; printf "" > (dir "/" n ".out"); next }
  /^```/ { fence = "other"; after = 0; next }
' "$readme"

blocks=$(ls "$scratch/blocks" | grep -c '\.sh$')
if [ "$blocks" -eq 0 ]; then
  echo "no examples found in $readme"
  exit 1
fi

cd "$scratch/tmp"
failed=0 commands=0 compared=0
for ((n = 1; ; ++n)); do
  block=$scratch/blocks/$n.sh
  [ -f "$block" ] || break
  mapfile -t lines <"$block"
  for ((i = 0; i < ${#lines[@]}; ++i)); do
    command=${lines[i]}
    ((++commands))
    eval "$command" </dev/null >"$scratch/stdout" 2>"$scratch/stderr"
    rc=$?
    if [ $rc -ne 0 ]; then
      printf 'FAILED (exit %d): %s\n' "$rc" "$command"
      sed 's/^/  | /' "$scratch/stdout" "$scratch/stderr"
      failed=1
      continue
    fi
    expected=$scratch/blocks/$n.out
    if [ $i -eq $((${#lines[@]} - 1)) ] && [ -f "$expected" ]; then
      ((++compared))
      tr -d '\r' <"$scratch/stdout" >"$scratch/actual"
      if [ -n "$(head -c 1 "$expected")" ]; then
        tail -n +5 "$scratch/actual" >"$scratch/shown"
        mv "$scratch/shown" "$scratch/actual"
      fi
      if ! diff -u "$expected" "$scratch/actual" >"$scratch/diff"; then
        printf 'FAILED (output differs from the README): %s\n' "$command"
        sed '1,2d; s/^/  | /' "$scratch/diff"
        failed=1
      fi
    fi
  done
done
echo "$commands commands run, $compared outputs compared with the README"
exit $failed
