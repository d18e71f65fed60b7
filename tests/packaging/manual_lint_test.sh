#!/usr/bin/env bash
# The manual page is clean for both formatters: no message from mandoc's lint
# (messages about the page name its path; the machine's own manual database
# may add notes of its own, which are not the page's) and none from groff.
# Usage: manual_lint_test.sh PAGE
set -uo pipefail
page=$1
command -v mandoc >/dev/null || { echo "mandoc is missing: run scripts/install-deps.sh test"; exit 1; }
status=0
lint=$(mandoc -T lint "$page" 2>&1)
rc=$?
messages=$(grep -F "$page:" <<<"$lint")
if [ $rc -ne 0 ] || [ -n "$messages" ]; then
  printf 'mandoc -T lint (exit %d):\n%s\n' "$rc" "$lint"
  status=1
fi
groff_out=$(groff -mdoc -ww -z "$page" 2>&1)
rc=$?
if [ $rc -ne 0 ] || [ -n "$groff_out" ]; then
  printf 'groff -mdoc -ww -z (exit %d):\n%s\n' "$rc" "$groff_out"
  status=1
fi
[ $status -eq 0 ] && echo "$page is clean"
exit $status
