#!/usr/bin/env bash
# Compares the bytes two builds of SKIM send to a terminal: a base revision
# (default HEAD) and the current working tree, with the same files, the same
# terminal sizes and the same keys. Also feeds the same frames to both trees'
# painters directly. Prints "identical" or "different" per case and exits
# non-zero when any case differs. A developer tool, not part of the tests: a
# change to the painter or the screen that should send the same bytes is
# checked with it before terminal_bench counts them (bench/README.md).
#
#   scripts/compare-terminal-bytes.sh [base-revision]
#
# The base is checked out in a worktree under build/compare-base; both trees are
# built in release mode. Transcripts of every run are left in build/compare-out
# (base/<case> and current/<case>), so a difference can be read with cmp or a
# hex dump. SETTLE (seconds, default 0.3) is how long the output must stay quiet
# before the next key is typed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
base_rev=${1:-HEAD}
base_tree="$top/build/compare-base"
current_build="$top/build/compare-current"
out="$top/build/compare-out"
scratch="$top/build/compare-scratch"

# The base tree: a detached worktree at the revision asked for.
if [ -d "$base_tree" ]; then
  git -C "$base_tree" checkout --quiet --detach "$base_rev"
else
  git -C "$top" worktree add --quiet --detach "$base_tree" "$base_rev"
fi

build() {  # source folder, build folder
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKIM_BENCH=OFF >/dev/null
  cmake --build "$2" --target skim >/dev/null
}
echo "building $base_rev and the current tree" >&2
build "$base_tree" "$base_tree/build-release"
build "$top" "$current_build"

rm -rf "$out" "$scratch"
mkdir -p "$out/base" "$out/current" "$scratch"

# The files shown: CR LF text with tabs, a line wider than the screen, every
# byte of code page 437, and nothing at all.
python3 - "$scratch" <<'EOF'
import sys, os
d = sys.argv[1]
with open(os.path.join(d, "CRLF.TXT"), "wb") as f:
    for i in range(200):
        f.write(b"%03d\tcolumn\t%s\tend of line %d\r\n" % (i, b"x" * (i % 23), i * 7))
with open(os.path.join(d, "WIDE.TXT"), "wb") as f:
    for i in range(60):
        f.write(b"".join(b"%c" % (33 + (i + c) % 94) for c in range(300)) + b"\r\n")
with open(os.path.join(d, "HIGH.TXT"), "wb") as f:
    for lead in range(128, 256, 16):
        f.write(bytes(range(lead, lead + 16)) + b" " + bytes(range(lead, lead + 16)) + b"\r\n")
    f.write(bytes(range(1, 9)) + bytes(range(11, 13)) + bytes(range(14, 26)) + b"\r\n")
open(os.path.join(d, "EMPTY.TXT"), "wb").close()
EOF

# Each binary in turn, in a pseudo-terminal, one case after another.
status=0
python3 - "$base_tree/build-release/skim" "$current_build/skim" "$scratch" "$out" \
  "${SETTLE:-0.3}" <<'EOF' || status=$?
import errno, fcntl, os, pty, select, signal, struct, sys, termios, time

base, current, scratch, out, settle = sys.argv[1:6]
settle = float(settle)

PGDN, PGUP, DOWN, UP = b"\x1b[6~", b"\x1b[5~", b"\x1b[B", b"\x1b[A"
END, HOME, RIGHT, LEFT = b"\x1b[F", b"\x1b[H", b"\x1b[C", b"\x1b[D"
ENTER, ESC = b"\r", b"\x1b"
KEYS = [PGDN, PGDN, DOWN, UP, END, PGUP] + [RIGHT] * 5 + [LEFT, HOME, ENTER, ESC]

# name, arguments, terminal rows, columns, keys
CASES = [
    ("crlf-tabs", ["CRLF.TXT"], 25, 80, KEYS),
    ("wide", ["WIDE.TXT"], 25, 80, KEYS),
    ("cp437", ["HIGH.TXT"], 25, 80, KEYS),
    ("empty", ["EMPTY.TXT"], 25, 80, KEYS),
    ("every-file", ["*.TXT"], 25, 80, KEYS),
    ("help", [], 25, 80, []),
    ("lines-50", ["CRLF.TXT", "/M"], 50, 80, KEYS),
    ("switches", ["CRLF.TXT", "/T:4", "/C:30,27"], 25, 80, KEYS),
    ("small-terminal", ["WIDE.TXT"], 20, 60, KEYS),
    ("large-terminal", ["CRLF.TXT"], 30, 100, KEYS),
]


def drain(fd, quiet, limit=10.0):
    """Reads until nothing has come for `quiet` seconds (or the end)."""
    data = b""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError as e:
            if e.errno == errno.EIO:
                return data, True
            raise
        if not chunk:
            return data, True
        data += chunk
    return data, False


def run(binary, args, rows, columns, keys):
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        os.chdir(scratch)
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8"}
        os.execve(binary, [binary] + args, env)
    stream, ended = drain(fd, settle)
    for i, key in enumerate(keys):
        if ended or os.waitpid(pid, os.WNOHANG) != (0, 0):
            stream += b"\n[ended before key %d]\n" % i
            ended = True
            break
        os.write(fd, key)
        got, ended = drain(fd, settle)
        stream += got
    if not ended:
        got, ended = drain(fd, 1.0, limit=3.0)
        stream += got
    status = None
    for _ in range(30):
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        time.sleep(0.1)
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        stream += b"\n[killed: still running after the last key]\n"
        status = -1
    os.close(fd)
    return stream + b"\n[exit status %d]\n" % status


differ = 0
for name, args, rows, columns, keys in CASES:
    a = run(base, args, rows, columns, keys)
    b = run(current, args, rows, columns, keys)
    for which, data in (("base", a), ("current", b)):
        with open(os.path.join(out, which, name), "wb") as f:
            f.write(data)
    if a == b:
        print("%-16s identical (%d bytes)" % (name, len(a)))
    else:
        first = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
        print("%-16s different (%d and %d bytes, first at byte %d)" % (name, len(a), len(b), first))
        differ += 1
sys.exit(1 if differ else 0)
EOF

# The painters alone: the same frames through both trees' painters.
cat >"$out/paint_frames.cpp" <<'EOF'
// Paints a fixed series of frames and writes every byte the painter produced.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include PAINTER_HEADER

namespace {

uint32_t seed = 12345;
uint32_t Next() {
  seed = seed * 1103515245u + 12345u;
  return seed >> 8;
}

// A page of a made-up text, `top` lines down and `left` columns across, under
// a heading row; runs of blanks, tabs expanded to blanks, some high bytes.
std::vector<uint16_t> Page(int rows, int top, int left, uint8_t text, uint8_t heading) {
  std::vector<uint16_t> cells(static_cast<size_t>(rows) * 80, static_cast<uint16_t>(text << 8 | ' '));
  for (int c = 0; c < 80; ++c) {
    const char* title = " FILE.TXT  line and column ";
    const uint8_t ch = c < 27 ? static_cast<uint8_t>(title[c]) : static_cast<uint8_t>(0xC4);
    cells[c] = static_cast<uint16_t>(heading << 8 | ch);
  }
  for (int r = 1; r < rows; ++r) {
    const int line = top + r;
    for (int c = 0; c < 80; ++c) {
      const int x = c + left;
      const int word = (x + line * 3) % 11;
      uint8_t ch = word < 7 ? static_cast<uint8_t>('a' + (x * 7 + line) % 26) : ' ';
      if (line % 9 == 0 && x > 20) ch = ' ';
      if (line % 13 == 0 && x % 17 == 3) ch = static_cast<uint8_t>(0x80 + (x + line) % 128);
      if (line % 5 == 0 && x > 60) ch = 0;
      if (line % 7 == 3 && x >= 30 && x < 34 + line % 5) ch = ' ';  // runs of 4 to 8 blanks
      cells[static_cast<size_t>(r) * 80 + c] = static_cast<uint16_t>(text << 8 | ch);
    }
  }
  return cells;
}

// Words of 6 to 15 letters on blank rows, `at` columns from the left: moved
// sideways, each changes about as many cells as it is long.
std::vector<uint16_t> Words(int rows, int at) {
  std::vector<uint16_t> cells(static_cast<size_t>(rows) * 80, 0x0720);
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i < 6 + r % 10; ++i) {
      cells[static_cast<size_t>(r) * 80 + 10 + r % 7 + at + i] =
          static_cast<uint16_t>(0x0700 | ('a' + (i * 7 + r) % 26));
    }
  }
  return cells;
}

void Frame(term::Painter& painter, const std::vector<uint16_t>& cells, int rows, int cursorRow,
           int cursorColumn, int& number) {
  std::string out;
  painter.Paint(cells.data(), rows, cursorRow, cursorColumn, out);
  std::printf("\n-- frame %d: %zu bytes, scrolled %d --\n", number++, out.size(),
              painter.LastFrameScrolled() ? 1 : 0);
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int main() {
  const int sizes[][3] = {{25, 25, 80}, {25, 24, 80}, {50, 50, 80}, {25, 30, 100},
                          {25, 20, 60}, {43, 43, 80}, {25, 25, 79}, {25, 25, 81}};
  int number = 0;
  for (const auto& size : sizes) {
    const int rows = size[0];
    term::Painter painter;
    painter.Resize(size[1], size[2]);
    int top = 0, left = 0;
    auto page = [&](uint8_t text, uint8_t heading) { return Page(rows, top, left, text, heading); };
    Frame(painter, page(0x07, 0x70), rows, rows - 1, 0, number);
    Frame(painter, page(0x07, 0x70), rows, rows - 1, 0, number);  // nothing changed
    for (int step : {1, 1, 3, rows - 2, -1, -2, -(rows - 2), 40, -40}) {
      top += step;
      if (top < 0) top = 0;
      Frame(painter, page(0x07, 0x70), rows, rows - 1, 0, number);
    }
    for (int step : {1, 1, 1, 2, 3, 4, -1, -2, -3, -5, 8, -8}) {
      left += step;
      if (left < 0) left = 0;
      Frame(painter, page(0x07, 0x70), rows, -1, -1, number);
    }
    for (int at : {0, 1, 2, 0, 3, 1, 5, 2}) Frame(painter, Words(rows, at), rows, 0, 0, number);
    Frame(painter, page(0x1E, 0x4F), rows, 5, 79, number);  // colours, cursor at the edge
    Frame(painter, page(0x9E, 0xCF), rows, 5, 80, number);  // blinking, cursor out of sight
    std::vector<uint16_t> every(static_cast<size_t>(rows) * 80);
    for (size_t i = 0; i < every.size(); ++i) {
      every[i] = static_cast<uint16_t>((i * 37 % 256) << 8 | (i % 256));
    }
    Frame(painter, every, rows, 0, 0, number);
    for (int k = 0; k < 6; ++k) {
      std::vector<uint16_t> noise = every;
      for (int n = 0; n < 40 * (k + 1); ++n) {
        noise[Next() % noise.size()] = static_cast<uint16_t>(Next() & 0xFFFF);
      }
      Frame(painter, noise, rows, static_cast<int>(Next() % 30), static_cast<int>(Next() % 90),
            number);
    }
    painter.Invalidate();
    Frame(painter, page(0x07, 0x70), rows, 1, 1, number);
    painter.Resize(size[1] + 1, size[2] - 1);
    Frame(painter, page(0x07, 0x70), rows, 1, 1, number);
  }
  return 0;
}
EOF

painter_bytes() {  # tree, output
  local dir cp437
  dir=$(dirname "$(find "$1/src/platform" -name terminal_painter.cpp | head -n 1)")
  cp437=$(find "$1/src/platform" -name cp437.cpp | head -n 1)
  g++ -std=c++20 -O1 -I"$1/src" -DPAINTER_HEADER="\"$dir/terminal_painter.h\"" \
    "$out/paint_frames.cpp" "$dir/terminal_painter.cpp" "$cp437" -o "$2.bin"
  "$2.bin" >"$2"
}
if ! painter_bytes "$base_tree" "$out/base/painter" || ! painter_bytes "$top" "$out/current/painter"
then
  printf '%-16s not compared: the frames do not build against both painters\n' painter
elif cmp -s "$out/base/painter" "$out/current/painter"; then
  printf '%-16s identical (%d bytes)\n' painter "$(stat -c %s "$out/current/painter")"
else
  printf '%-16s different\n' painter
  status=1
fi
exit "$status"
