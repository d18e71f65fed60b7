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
# What both formatters make of it, in words a reader sees: neither names a BSD in
# the header or footer, a word that is also a macro's name stays a word, and the
# colour table's header keeps its columns apart.
for formatter in "groff -mdoc" mandoc; do
  text=$($formatter -Tutf8 "$page" 2>/dev/null | sed 's/.\x08//g')
  for line in "$(head -1 <<<"$text")" "$(tail -1 <<<"$text")"; do
    [[ "$line" != *BSD* ]] || { echo "$formatter: $line"; status=1; }
  done
  grep -q 'No space left' <<<"$text" || { echo "$formatter: the word No is lost"; status=1; }
  grep -Eq '^ +number +colour +used as$' <<<"$text" ||
    { echo "$formatter: $(grep 'used as' <<<"$text")"; status=1; }
done
[ $status -eq 0 ] && echo "$page is clean"
exit $status
