#!/usr/bin/env bash
# The real skim under real terminal multiplexers, each started detached with a
# socket and settings of its own in a temporary folder, and ended at the end:
#
# - GNU screen with altscreen on and with it off (its default, though its
#   terminfo entries claim an alternate screen): after Esc, screen's hardcopy
#   (with its scrollback) holds the shell's lines and the listing line, and no
#   line of the file shown;
# - tmux, which passes an Esc on glued to the keys typed after it: Esc, a blank
#   and "echo hi" with Enter in one burst end skim, and the shell runs echo hi.
#
#   multiplexer_test.sh SKIM
set -euo pipefail
skim=$(realpath "$1")
work=$(mktemp -d)
screens=()
cleanup() {
  for name in "${screens[@]}"; do
    SCREENDIR="$work/screens" screen -S "$name" -X quit >/dev/null 2>&1 || true
  done
  tmux -S "$work/tmux.sock" kill-server >/dev/null 2>&1 || true
  # The servers may still be removing their sockets as they end.
  for _ in $(seq 20); do
    rm -rf "$work" 2>/dev/null && return 0
    sleep 0.1
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "multiplexer_test: a command failed at line $LINENO" >&2' ERR
fail() {
  echo "multiplexer_test: $*" >&2
  exit 1
}
# Polls the command (up to 10 s) until its output has the text.
wait_for() {
  local text=$1
  shift
  for _ in $(seq 100); do
    if "$@" 2>/dev/null | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  return 1
}
for line in $(seq 1 60); do printf 'line %s of the text\r\n' "$line"; done >"$work/A.TXT"
# The shell of each session: bash without start-up files, a plain prompt, and
# nothing of the developer's own terminal (COLORTERM, SKIM_PALETTE, SKIM_CODEPAGE);
# TERM as the multiplexer sets it.
shell=(env -i "PATH=/usr/bin:/bin" "HOME=$work" "PS1=$ ")
bash=(bash --norc --noprofile -i)

mkdir -m 700 "$work/screens"
export SCREENDIR="$work/screens"
for altscreen in on off; do
  name="skimtest$$-$altscreen"
  screens+=("$name")
  printf 'startup_message off\naltscreen %s\nterm screen\ndefscrollback 200\n' "$altscreen" \
    >"$work/screenrc-$altscreen"
  (cd "$work" && screen -c "$work/screenrc-$altscreen" -S "$name" -d -m "${shell[@]}" TERM=screen STY="$name" "${bash[@]}")
  # What the window shows (with -h, its scrollback too), as screen's hardcopy
  # writes it, which it does a moment after it is asked.
  copy() {
    rm -f "$work/copy"
    screen -S "$name" -X hardcopy ${1:-} "$work/copy" || return 1
    for _ in $(seq 50); do
      [ -s "$work/copy" ] && break
      sleep 0.05
    done
    sleep 0.05
    cat "$work/copy"
  }
  wait_for '$' copy || fail "altscreen $altscreen: the shell did not start"
  screen -S "$name" -X stuff "echo the shell was here; $skim A.TXT"$'\r'
  wait_for 'line 20 of the text' copy || fail "altscreen $altscreen: no file shown: $(copy)"
  screen -S "$name" -X stuff $'\033'
  wait_for 'bytes' copy || fail "altscreen $altscreen: no listing line after Esc: $(copy)"
  sleep 0.3
  shown=$(copy)
  whole=$(copy -h)
  grep -qF 'the shell was here' <<<"$whole" || fail "altscreen $altscreen: the shell's lines are gone: $whole"
  grep -qE '^A\.TXT +[0-9]+ bytes' <<<"$shown" || fail "altscreen $altscreen: no listing line: $shown"
  if grep -qF 'of the text' <<<"$shown"; then fail "altscreen $altscreen: the picture stayed: $shown"; fi
  # The prompt comes below the listing line, not over the text.
  grep -A1 -E '^A\.TXT +[0-9]+ bytes' <<<"$shown" | grep -qF '$' ||
    fail "altscreen $altscreen: the prompt is not below the listing line: $shown"
  echo "GNU screen, altscreen $altscreen: given back with the shell's lines and the listing line"
done

tmux=(tmux -S "$work/tmux.sock" -f /dev/null)
"${tmux[@]}" new-session -d -x 80 -y 25 -c "$work" "${shell[@]}" TERM=tmux-256color TMUX=1 "${bash[@]}"
# tmux holds an Esc typed at its terminal this long; send-keys sends the burst at once.
"${tmux[@]}" set-option -g escape-time 500
wait_for '$' "${tmux[@]}" capture-pane -p || fail "tmux: the shell did not start"
"${tmux[@]}" send-keys "$skim A.TXT" Enter
wait_for 'line 20 of the text' "${tmux[@]}" capture-pane -p || fail "tmux: no file shown"
"${tmux[@]}" send-keys Escape ' echo hi' Enter
for _ in $(seq 100); do
  pane=$("${tmux[@]}" capture-pane -p)
  grep -qx 'hi' <<<"$pane" && break
  sleep 0.1
done
grep -qx 'hi' <<<"$pane" || fail "tmux: the shell did not run echo hi: $pane"
echo "tmux: Esc, a blank and echo hi in one burst ended skim, and the shell ran echo hi"
