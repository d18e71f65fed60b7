#!/usr/bin/env python3
"""SKIM.COM in DOSBox against the Linux skim: the same cases, the same keys,
and the screens (characters, attributes, cursor) and standard output compared.

    suite.py --com SKIM.COM --runner RUNNER.COM --skim skim --screens linux_screens --work DIR

Every case runs twice on each side: once with standard output on the console,
so that the listing lines stand on the screen that each file's restore puts
back, and once with standard output in a file, which is compared byte for
byte. DOS runs in three DOSBox boots: a VGA, an EGA, and a VGA in an Xvfb
server whose window gets real keys typed; Linux runs in a pseudo-terminal of
the case's rows, read by libvterm, with SKIM_EXACT_DOS=1. A screen is taken
whenever a script says D, and once more when the program has ended. On DOS
alone the runner also reports the vectors 9, 1Bh and 24h, the memory that
SKIM.COM kept and the keystrokes that the keyboard steps delivered.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile
from dataclasses import dataclass, field

# BIOS keystrokes: (ASCII byte, scan code).
ENTER, ESC = (0x0D, 0x1C), (0x1B, 0x01)
HOME, UP, PGUP, LEFT = (0, 0x47), (0, 0x48), (0, 0x49), (0, 0x4B)
RIGHT, END, DOWN, PGDN = (0, 0x4D), (0, 0x4F), (0, 0x50), (0, 0x51)

# The keystrokes of printable characters on a US keyboard, and Backspace.
_SCANS = {**{c: 0x02 + i for i, c in enumerate("1234567890-=")},
          **{c: 0x10 + i for i, c in enumerate("qwertyuiop")},
          **{c: 0x1E + i for i, c in enumerate("asdfghjkl")},
          **{c: 0x2C + i for i, c in enumerate("zxcvbnm,./")}, " ": 0x39}
BACKSPACE = (0x08, 0x0E)


def typed(text):
    return [(ord(c), _SCANS[c.lower()]) for c in text]


# The largest file that the Linux build holds is 1,048,542 bytes; DOSBox leaves
# about 630 KB. A file above both is "File too large." on both sides.
BIG_BYTES = 1_100_000
MIDDLE_BYTES = 700_000  # too large for DOS, shown on Linux: on DOS alone

VERSION_REFUSED = b"DOS vesion 3.10 or higher required.\r\n"
BANNER = (b"\r\nSKIM Version 2.0  January 1993\r\n"
          b"Free software under the MIT licence: use it, copy it, share it.\r\n")
C_TEXT = b"C.TXT: a short file.\r\n\r\n\tindented\r\nlast line, no line end"


PLACE_STEPS = ["D", PGDN, "D", *typed("/A045"), ENTER, "D", END, "D", PGUP, UP, "D", ENTER]


@dataclass
class Case:
    name: str  # at most 6 characters: the DOS file names add a mode letter
    tail: str
    steps: list = field(default_factory=list)
    machine: str = "vga"  # or "ega", "herc" (a Hercules card), or "keys": a VGA in an X server
    rows: int = 25  # the terminal's rows on Linux
    dos_version: str = ""  # "3 0" for `ver set 3 0`
    linux: bool = True  # compared with Linux, or checked on DOS alone
    screen_rows: list = None  # the rows each DOS screen must have, when it matters
    check: object = None  # a further check of the DOS run: (Run) -> error text or None
    # SKIM_EXACT_DOS on both sides ("" leaves it unset); unset or 0, both read
    # line feeds as line ends, and Linux writes LF where DOS writes CR LF into
    # a file
    exact: str = "1"
    code: int = 0  # the exit code (DOS's ERRORLEVEL) on both sides
    lines: bool = False  # a console of 43 or 50 lines, filled, before the program runs
    program: str = "C:\\SKIM.COM"  # or the one of the FreeDOS package, C:\FDOS\BIN\SKIM.COM
    # the keyboard interrupt raised on a stack not SKIM's in every INT 21h and
    # INT 16h call, and the depth of SKIM's interrupt stack read at its end
    keys_everywhere: bool = False
    upper: str = ""  # "1": the runner answers AX=6502h with 437's table; "0": refuses it


def stdout_check(has=(), lacks=()):
    def check(run):
        if run.stdout is None:
            return None
        for text in has:
            if text not in run.stdout:
                return f"standard output lacks {text!r}"
        for text in lacks:
            if text in run.stdout:
                return f"standard output has {text!r}"
        return None

    return check


def console_check(rows):
    """The console of `rows` lines that the runner filled comes back whole: its
    rows, its text (with what the program wrote on it, the listing line of
    C.TXT) and its cursor in the last row."""
    def check(run):
        if not run.screens:
            return None
        written = b"" if run.stdout is not None else (
            BANNER + f"\r\n{'C.TXT':<13}{len(C_TEXT):>8} bytes\r\n".encode())
        console = [f"console row {k:02d}" for k in range(1, rows)] + [""]
        for n, piece in enumerate(written.decode().split("\r\n")):
            if n:
                console.append("")
            console[-1] += piece
        want = console[-rows:]
        last = run.screens[-1]
        got = [last.row_text(r) for r in range(last.rows)]
        if last.rows_byte + 1 != rows or got != want:
            return f"the console after: {last.rows_byte + 1} rows {got!r}, want {rows} rows {want!r}"
        if last.cursor != (rows - 1, 0):
            return f"the cursor after: row {last.cursor[0] + 1} col {last.cursor[1] + 1}, want row {rows}"
        return None

    return check


def place_check(*places):
    """The heading's columns 77 to 80 of each screen, in turn, read as given."""
    def check(run):
        for n, (screen, want) in enumerate(zip(run.screens, places), 1):
            got = bytes(screen.cells[2 * c] for c in range(76, 80)).decode("cp437")
            if got != want:
                return f"screen {n}: the heading ends in {got!r}, not {want!r}"
        return None

    return check


def row_check(row, text):
    """The first screen's row (from 0) reads as given."""
    def check(run):
        if not run.screens:
            return None  # missing screens are reported on their own
        cells = run.screens[0].cells[row * 160:(row + 1) * 160]
        got = bytes(cells[0::2]).decode("cp437").rstrip()
        return None if got == text else f"screen 1, row {row}: {got!r}, not {text!r}"

    return check


def colour_check(heading, text):
    """The first screen's heading and text in their colours, and the match of
    the find on the second screen (the n of "needle") in the heading's."""
    def check(run):
        if len(run.screens) < 2:
            return None
        first, found = run.screens[0], run.screens[1]
        got = (first.cell(0, 0)[1], first.cell(1, 0)[1])
        if got != (heading, text):
            return f"heading and text in {got[0]:02X}h and {got[1]:02X}h, want {heading:02X}h and {text:02X}h"
        for r in range(1, found.rows):
            at = found.row_text(r).find("needle")
            if at >= 0 and found.cell(r, at)[1] != heading:
                return f"the match in {found.cell(r, at)[1]:02X}h, want {heading:02X}h"
        return None

    return check


def stack_check(run):
    """The interrupt stack was used (the keys came on a foreign stack) and the
    deepest use left most of it untouched."""
    used, size = (int(v, 16) for v in run.results.get("stack", ["0 0"])[0].split())
    keys = int(run.results.get("foreign", ["0"])[0], 16)
    STACK_DEPTHS.append((used, size, keys))
    if keys == 0 or used == 0:
        return f"the interrupt stack was not used ({keys} keys raised, {used} bytes used)"
    if used > size // 2:
        return f"the interrupt stack was used {used} bytes deep of its {size}"
    return None


STACK_DEPTHS = []


def unchanged_check(*pairs):
    """The screens of each pair (numbered from 1) are alike, cursor included."""
    def check(run):
        for a, b in pairs:
            if len(run.screens) < b:
                return None  # missing screens are reported on their own
            x, y = run.screens[a - 1], run.screens[b - 1]
            if (x.cells, x.cursor) != (y.cells, y.cursor):
                return f"screen {b} differs from screen {a} on DOS"
        return None

    return check


CASES = [
    Case("help", ""),
    # A, BIG and C in directory order: A shown, BIG too large, C shown.
    Case("walk", "*.TXT", ["D", ENTER, "D", ENTER], code=2,
         check=stdout_check(has=[f"{'BIG.TXT':<13}{BIG_BYTES:>8} bytes  File too large.\r\n"
                                 .encode()])),
    Case("esc", "*.TXT", ["D", ESC], check=stdout_check(lacks=[b"BIG.TXT"])),
    # Paging down and up, End, then to column 160 and back: the refused keys
    # (PgUp at the top, Right at 160, Left at 1, a letter) change nothing.
    Case("page", "A.TXT",
         ["D", PGDN, "D", PGDN, "D", END, "D", PGUP, "D", UP, "D", DOWN, DOWN, "D",
          HOME, "D", PGUP, "D"]
         + [RIGHT] * 159 + ["D", RIGHT, "D"] + [LEFT] * 159 + ["D", LEFT, "D"]
         + [RIGHT, DOWN, "D", HOME, "D", (0x61, 0x1E), "D", ESC]),
    Case("switch", "A.TXT /T:4 /C:112,14", ["D", RIGHT, RIGHT, "D", PGDN, "D", ENTER]),
    # Lower case; a text colour of 0 (no comma) and a tab width of 0.
    Case("zeros", "a.txt /c:79 /t:", ["D", ENTER]),
    Case("vga50", "*.TXT /M", ["D", PGDN, "D", END, PGUP, "D", ENTER, "D", ENTER],
         machine="vga", rows=50, screen_rows=[50, 50, 50, 50, 25], code=2),
    Case("ega43", "*.TXT /M", ["D", PGDN, "D", END, PGUP, "D", ENTER, "D", ENTER],
         machine="ega", rows=43, screen_rows=[43, 43, 43, 43, 25], code=2),
    Case("egahlp", "/M", machine="ega", rows=43),
    # Ctrl-Break raised by the runner and Ctrl-C typed change nothing: the
    # screens before and after must be alike, and Down still works.
    Case("break", "A.TXT", ["D", "B", "D", "C", "D", "B", "C", DOWN, "D", ESC],
         check=unchanged_check((1, 2), (2, 3))),
    # Ctrl-C, Alt with keypad 3 and x typed on the emulated keyboard (under an X
    # server, into DOSBox's window): the guard swallows the Ctrl-C and the
    # character 3 and passes the x on.
    Case("keys", "A.TXT", ["D", "W", "D", DOWN, "D", "W", "D", ESC], machine="keys",
         check=unchanged_check((1, 2), (3, 4))),
    # A text of about 300 KB, read into far memory across four 64 KB marks:
    # its count, End and the pages before it, a line at a time over a mark.
    Case("far", "F.DAT",
         ["D", END, "D", PGUP, "D", UP, "D", PGUP, PGUP, PGUP, "D"]
         + [PGDN] * 40 + ["D"] + [DOWN] * 30 + ["D", RIGHT, RIGHT, "D", ESC]),
    # The pager letters: Space, j, b, k, G, g, then q ends the run as Esc does.
    Case("letter", "*.TXT",
         ["D", *typed(" "), "D", *typed("j"), "D", *typed("b"), "D", *typed("k"), "D",
          *typed("G"), "D", *typed("g"), "D", *typed("q")],
         check=stdout_check(lacks=[b"BIG.TXT"])),
    # The find: in capitals, n to nothing more, a tab line, a match beyond
    # column 80 and far right, N, Backspace and Esc in the find line, an empty
    # Enter, and letters typed as text.
    Case("find", "A.TXT",
         [*typed("/A017"), "D", ENTER, "D", *typed("n"), "D", DOWN, "D",
          *typed("/tab"), ENTER, "D", *typed("/ 045"), ENTER, "D", *typed("N"), "D",
          HOME, *typed("/far right"), ENTER, "D", *typed("/x"), BACKSPACE, *typed("qgj"), "D",
          ESC, "D", *typed("/"), ENTER, "D", ESC]),
    # Across the 64 KB marks of a text of about 400 KB: found far below, nothing
    # below that, then backwards over the marks, then a search through all of it
    # that finds nothing.
    Case("farfnd", "F.DAT",
         [*typed("/f04000"), ENTER, "D", *typed("/f0010"), ENTER, "D", *typed("N"), "D",
          *typed("N"), "D", HOME, *typed("/no such text"), ENTER, "D", ESC]),
    # DOS's rules for names: a byte the full-name service refuses, a second dot
    # and a colon past the drive are "Path not found."; each component of a
    # folder path is cut to 8.3.
    Case("semi", "A;B", code=1),
    Case("dots", "*.*.*", code=1),
    Case("colon", "A.TXT:", code=1),
    Case("nofile", "NOPE.TXT", code=1),
    Case("cut8", "DATA\\BCDEFGHIJ", ["D", ESC]),
    Case("cutdot", "DATA\\B.", ["D", ESC]),
    Case("cutext", "DATA\\D.EXTX\\INNER.TXT", ["D", ESC]),
    # Letters of either case: forwards through capitals, small letters and a
    # mix, to the end, then backwards; a rare letter that is a capital first.
    Case("caps", "W.DAT",
         [*typed("/zebra"), ENTER, "D", *typed("n"), "D", *typed("n"), "D",
          *[step for _ in range(4) for step in (*typed("n"),)], "D", *typed("N"), "D",
          *typed("/quiz"), ENTER, "D", *typed("N"), "D", END, *typed("N"), "D", ESC]),
    # The find's pairs of letters beyond ASCII come from DOS's upper-case table
    # (AX=6502h): with code page 437's, übung finds Übung as on Linux; with the
    # call refused, only ASCII's letters pair, and it finds nothing. (On the EGA
    # boot: with two more cases, DOSBox 0.74 aborts the VGA boot at its start.)
    Case("fold", "U.DAT", [*typed("/"), (0x81, 0), *typed("bung"), ENTER, "D", ESC], upper="1",
         machine="ega", check=row_check(1, "\u00dcbung macht den Meister")),
    Case("nofold", "U.DAT", [*typed("/"), (0x81, 0), *typed("bung"), ENTER, "D", ESC], upper="0",
         machine="ega", linux=False, check=row_check(0, "Not found.")),
    Case("dos310", "C.TXT", ["D", ENTER], dos_version="3 10"),
    Case("dos300", "A.TXT", dos_version="3 0", linux=False, code=1),
    Case("memory", "M.DAT", linux=False, code=2),
    # Without SKIM_EXACT_DOS both read a line feed that follows no carriage
    # return as a line end: Linux text, DOS text and a mix of them, and a text
    # whose line ends fall across SKIM.COM's reads of 32 KB (a CR LF and an
    # LF LF split between two reads); with it, the LF text is one line.
    Case("lf", "LF.DAT", ["D", DOWN, "D", END, "D", ENTER], exact=""),
    Case("crlf", "A.TXT", ["D", PGDN, "D", ENTER], exact=""),
    Case("mixed", "MIXED.DAT", ["D", ENTER], exact=""),
    Case("span", "SPAN.DAT",
         ["D", *typed("/split1"), ENTER, "D", *typed("/split2"), ENTER, "D", END, "D", ENTER],
         exact=""),
    Case("lfexct", "LF.DAT", ["D", RIGHT, RIGHT, "D", ENTER]),
    Case("lfzero", "LF.DAT", ["D", ENTER], exact="0"),  # set to 0 it is as unset
    # A console of 50 lines (43 on the EGA), as MODE CON LINES=50 leaves it,
    # with /M and without: it comes back with all its rows, its line mode and
    # its cursor. DOS alone: the console's own lines are the runner's.
    Case("con50", "C.TXT /M", ["D", ENTER], rows=50, linux=False, lines=True,
         screen_rows=[50, 50], check=console_check(50)),
    Case("con50n", "C.TXT", ["D", ENTER], rows=50, linux=False, lines=True,
         screen_rows=[50, 50], check=console_check(50)),
    # On a Hercules card the default colours are reverse and normal, the find's
    # match in the heading's reverse; under SKIM_EXACT_DOS they are 4Fh and 1Fh.
    Case("herc", "N.DAT", ["D", *typed("/needle"), ENTER, "D", ENTER], machine="herc",
         linux=False, exact="", check=colour_check(0x70, 0x07)),
    Case("hercex", "N.DAT", ["D", *typed("/needle"), ENTER, "D", ENTER], machine="herc",
         linux=False, check=colour_check(0x4F, 0x1F)),
    # The manual, SKIM.TXT, shown by the SKIM.COM of the FreeDOS package, both
    # taken out of SKIM.ZIP: its first pages, its last page.
    Case("manual", "DOC\\SKIM.TXT", ["D", PGDN, "D", PGDN, "D", END, PGUP, "D", ENTER],
         program="C:\\FDOS\\BIN\\SKIM.COM"),
    # Keys arrive in every DOS and keyboard call SKIM makes, on a stack not its
    # own, as they would inside DOS: the guard runs the BIOS's handler on the
    # program's interrupt stack, whose depth is read at the end.
    Case("stack", "*.TXT",
         ["D", PGDN, END, PGUP, UP, DOWN, HOME, *typed("/fox"), ENTER, *typed("n"), "D", ENTER, "D",
          ENTER], code=2, keys_everywhere=True, check=stack_check),
    Case("con43", "C.TXT /M", ["D", ENTER], machine="ega", rows=43, linux=False, lines=True,
         screen_rows=[43, 43], check=console_check(43)),
    # The page's place at the heading's end (121 lines): Top, a page down, a
    # find, End's blank page, a page and a line up from it; under
    # SKIM_EXACT_DOS=1 the heading is blank there.
    Case("place", "A.TXT", PLACE_STEPS, exact="",
         check=place_check(" Top", " 19%", " 36%", " Bot", " 79%")),
    Case("noplce", "A.TXT", PLACE_STEPS, check=place_check(*["    "] * 5)),
    # "/?" is the help screen, wherever it stands.
    Case("query", "/?"),
    Case("query2", "A.TXT /?"),
]


def text_files(folder):
    """The files the cases view, in DOS text (CR LF), with fixed dates."""
    os.makedirs(folder, exist_ok=True)
    lines = []
    for n in range(1, 121):
        line = f"A{n:03d} The quick brown fox jumps over the lazy dog."
        if n % 10 == 3:
            line += "\tTab\tstops\there." + "".join(f" {k:03d}" for k in range(60))
        if n == 7:
            line = "\t" * 25 + "far right, from column 201"
        lines.append(line)
    files = {
        "A.TXT": ("\r\n".join(lines) + "\r\n").encode(),
        "C.TXT": C_TEXT,
    }
    row = b"BIG " + b"x" * 64 + b"\r\n"
    files["BIG.TXT"] = (row * (BIG_BYTES // len(row) + 1))[:BIG_BYTES]
    files["M.DAT"] = (row * (MIDDLE_BYTES // len(row) + 1))[:MIDDLE_BYTES]
    files["DATA/BCDEFGHI/X.TXT"] = b"X.TXT in the folder BCDEFGHI\r\n"
    files["DATA/B/X.TXT"] = b"X.TXT in the folder B\r\n"
    files["DATA/D.EXT/INNER.TXT"] = b"INNER.TXT in the folder D.EXT\r\n"
    far = [f"F{n:05d} " + "".join(chr(0x61 + (n * k) % 26) for k in range(n * 37 % 150))
           for n in range(1, 5001)]
    files["F.DAT"] = ("\r\n".join(far) + "\r\n").encode()
    # Words in both cases, for finds whose rarest letter stands as a capital.
    words = ["plain words here", "ZEBRA in capitals", "nothing at all", "a zebra in small letters",
             "mixed ZeBrA case", "QUIZ and quiz", "last line"]
    files["W.DAT"] = ("\r\n".join(words * 3) + "\r\n").encode()
    # A word with a capital beyond ASCII, in code page 437's bytes (9Ah is Ü).
    files["U.DAT"] = b"".join(b"line %d\r\n" % n for n in range(1, 9)) + b"\x9Abung macht den Meister\r\n"
    files["N.DAT"] = b"line one\r\na needle here\r\n"
    # Linux text, and every mix of line ends. (None of the files the later cases
    # added is a .TXT, so that the walks over *.TXT stay as they were.)
    files["LF.DAT"] = "".join(f"L{n:03d} a line of Linux text\n" for n in range(1, 61)).encode()
    files["MIXED.DAT"] = (b"CR LF\r\nLF\nLF LF\n\nCR alone\rLF CR\n\rCR LF LF\r\n\n"
                          b"CR CR LF\r\r\nLF at the end, no line end\n")
    # Line ends across SKIM.COM's reads, which end at the file's bytes 32,768
    # and 65,535: a CR LF and an LF LF split between two reads.
    span = bytearray("".join(f"S{n:05d} text\n" for n in range(1, 8001)).encode())
    span[32767:32769] = b"\r\n"
    span[32769:32775] = b"split1"
    span[65534:65536] = b"\n\n"
    span[65536:65542] = b"split2"
    files["SPAN.DAT"] = bytes(span)
    stamp = time.mktime((1993, 1, 5, 14, 7, 32, 0, 0, -1))
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (stamp, stamp))


def handler_stack(com):
    """The offset and size of SKIM.COM's interrupt stack, as its map file gives them."""
    text = open(os.path.join(os.path.dirname(com), "SKIM.MAP")).read()
    found = re.search(r"\.bss\.dos_handler_stack\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", text)
    return (int(found.group(1), 16), int(found.group(2), 16)) if found else (0, 0)


def script_text(case, stack=(0, 0)):
    lines = ["P " + case.program, "T " + case.tail if case.tail else "T"] + (["L"] if case.lines else [])
    if case.keys_everywhere:
        lines += ["I", f"S {stack[0]:04X} {stack[1]:04X}"]
    if case.upper:
        lines.append("U " + case.upper)
    for step in case.steps:
        lines.append(step if isinstance(step, str) else f"K {step[0]:02X} {step[1]:02X}")
    return "\r\n".join(lines) + "\r\n"


def dump_count(case):
    return sum(1 for s in case.steps if s == "D") + 1


def dosbox_config(drive, machine, cases):
    auto = ["@echo off", f"mount c {drive}", "c:", "cd \\T"]
    out = OUT_FOLDER[machine]
    for case in cases:
        auto.append(f"set SKIM_EXACT_DOS={case.exact}")
        if case.dos_version:
            auto.append(f"ver set {case.dos_version}")
        for mode in "CR":
            base = f"C:\\{out}\\{case.name.upper()}{mode}"
            auto.append(f"C:\\RUNNER.COM {base}" + (f" > {base}.OUT" if mode == "R" else ""))
        if case.dos_version:
            auto.append("ver set 5 0")
    if machine == "vga":
        auto += errorlevel_probes(f"C:\\{out}\\{LEVELS}")
    auto.append("exit")
    return "\n".join([
        "[sdl]", "output=surface", "[dosbox]", f"machine={DOSBOX_MACHINE.get(machine, 'vgaonly')}",
        "memsize=16", "[cpu]", "core=normal", "cputype=386", "cycles=fixed 50000",
        "[mixer]", "nosound=true", "[speaker]", "pcspeaker=false", "[autoexec]", *auto, ""])


OUT_FOLDER = {"vga": "V", "ega": "E", "herc": "H", "keys": "K"}
DOSBOX_MACHINE = {"ega": "ega", "herc": "hercules"}  # else vgaonly

# SKIM.COM run straight from the batch file, which then tests its ERRORLEVEL
# as a batch file would: (name, command tail, the level wanted).
# None may wait for a key: the batch file's SKIM.COM has no runner to answer it.
ERRORLEVEL_PROBES = [("nofile", "NOPE.TXT", 1), ("query", "/?", 0), ("large", "M.DAT", 2)]
LEVELS = "LEVELS.TXT"


def errorlevel_probes(levels):
    """Batch lines that run each probe and write a line "name n" for each level
    n up to the one it ended with: IF ERRORLEVEL n holds for n and below."""
    lines = ["set SKIM_EXACT_DOS=1"]
    for name, tail, _ in ERRORLEVEL_PROBES:
        lines.append(f"C:\\SKIM.COM {tail} > NUL")
        lines += [f"IF ERRORLEVEL {n} ECHO {name} {n} >> {levels}" for n in range(3)]
    return lines


def errorlevel_problems(levels):
    if not os.path.exists(levels):
        return [f"no {LEVELS}: the ERRORLEVEL probes did not run"]
    reached = {}
    words = open(levels, errors="replace").read().split()
    for name, level in zip(words[::2], words[1::2]):
        reached[name] = max(reached.get(name, -1), int(level))
    return [f"SKIM {tail}: ERRORLEVEL {reached.get(name)} (want {want})"
            for name, tail, want in ERRORLEVEL_PROBES if reached.get(name) != want]


class KeyTyper:
    """An X server for DOSBox's window, and a watcher that types Ctrl-C, Alt with
    keypad 3 and x into it whenever the runner signals a W step with a file
    base.Wnn."""

    def __init__(self, folder, log):
        self.folder = folder
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "800x600x24"],
            stdout=subprocess.PIPE, stderr=log)
        self.display = ":" + self.server.stdout.readline().decode().strip()
        env = dict(os.environ, DISPLAY=self.display)
        # Until the server takes clients; -noreset keeps it from starting
        # over, and refusing clients meanwhile, when this first one leaves.
        for _ in range(100):
            if subprocess.run(["xdotool", "getmouselocation"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.1)
        log.write(f"X server {self.display}\n".encode())
        log.flush()
        self.done = False
        self.typed = set()
        self.thread = concurrent.futures.ThreadPoolExecutor(max_workers=1)
        self.watching = self.thread.submit(self.watch)

    def watch(self):
        env = dict(os.environ, DISPLAY=self.display)
        while not self.done:
            for name in sorted(os.listdir(self.folder)):
                if name[-4:-2] == ".W" and name not in self.typed:
                    self.typed.add(name)
                    subprocess.run(["xdotool", "mousemove", "20", "20"], env=env)
                    subprocess.run(["xdotool", "key", "--delay", "30", "ctrl+c"], env=env)
                    # Alt with 3 on the keypad: the BIOS makes a character 3 of it
                    # when Alt is released, with no C key in port 60h.
                    subprocess.run(["xdotool", "keydown", "--delay", "30", "alt", "key", "--delay",
                                    "30", "KP_3", "keyup", "--delay", "30", "alt"], env=env)
                    subprocess.run(["xdotool", "key", "--delay", "30", "x"], env=env)
            time.sleep(0.05)

    def close(self):
        self.done = True
        self.watching.result()
        self.thread.shutdown()
        self.server.terminate()
        self.server.wait()


def run_dosbox(work, drive, machine, cases):
    home = os.path.join(work, "home-" + machine)
    os.makedirs(home, exist_ok=True)
    conf = os.path.join(work, f"dosbox-{machine}.conf")
    with open(conf, "w") as f:
        f.write(dosbox_config(drive, machine, cases))
    env = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    with open(os.path.join(work, f"dosbox-{machine}.log"), "wb") as log:
        typer = None
        if machine == "keys":
            typer = KeyTyper(os.path.join(drive, OUT_FOLDER[machine]), log)
            del env["SDL_VIDEODRIVER"]
            env["DISPLAY"] = typer.display
        started = time.monotonic()
        try:
            result = subprocess.run(["timeout", "90", "dosbox", "-conf", conf, "-exit"],
                                    env=env, stdout=log, stderr=subprocess.STDOUT)
        finally:
            if typer:
                typer.close()
    return result.returncode, time.monotonic() - started


def run_linux(args, folder, out, dos_base, case, mode):
    base = os.path.join(out, case.name.upper() + mode)
    command = [args.screens, os.path.abspath(args.skim), folder, str(case.rows),
               base + ".STP", base]
    if mode == "R":
        command.append(base + ".OUT")
    env = dict(os.environ, SKIM_SCREENS_EXPECT=dos_base)
    env.pop("SKIM_EXACT_DOS", None)
    if case.exact:
        env["SKIM_EXACT_DOS"] = case.exact
    return subprocess.run(["timeout", "60", *command], capture_output=True, env=env).returncode


@dataclass
class Screen:
    mode: int
    rows_byte: int
    cursor: tuple
    vectors: bytes
    cells: bytes
    rows: int

    @staticmethod
    def read(path):
        data = open(path, "rb").read()
        rows = (len(data) - 32) // 160
        return Screen(data[0], data[2], (data[4], data[3]), data[8:20], data[32:], rows)

    def cell(self, r, c):
        i = (r * 80 + c) * 2
        char, attribute = self.cells[i], self.cells[i + 1]
        return (0x20 if char == 0 else char), attribute

    def row_text(self, r):
        return bytes(self.cell(r, c)[0] for c in range(80)).decode("cp437").rstrip()


@dataclass
class Run:
    screens: list
    stdout: bytes
    results: dict


def read_run(base, screens, with_stdout):
    shots = []
    for n in range(1, screens + 1):
        path = f"{base}.{n:03d}"
        if os.path.exists(path):
            shots.append(Screen.read(path))
    stdout = None
    if with_stdout and os.path.exists(base + ".OUT"):
        stdout = open(base + ".OUT", "rb").read()
    results = {}
    if os.path.exists(base + ".RES"):
        for line in open(base + ".RES", errors="replace").read().splitlines():
            if line.strip():
                word, _, rest = line.partition(" ")
                results.setdefault(word, []).append(rest.strip())
    return Run(shots, stdout, results)


def compare_screens(n, dos, linux):
    """Differences of one screen: the DOS screen's rows against the terminal's;
    terminal rows below the DOS screen must be blank."""
    problems = []
    cells = []
    for r in range(max(dos.rows, linux.rows)):
        for c in range(80):
            d = dos.cell(r, c) if r < dos.rows else (0x20, 0x07)
            lx = linux.cell(r, c) if r < linux.rows else None
            if lx is None:
                if r < dos.rows:
                    cells.append((r, c, d, None))
                continue
            if d != lx:
                cells.append((r, c, d, lx))
    if cells:
        shown = ", ".join(f"row {r + 1} col {c + 1}: DOS {d[0]:02X}/{d[1]:02X} Linux "
                          + (f"{lx[0]:02X}/{lx[1]:02X}" if lx else "none")
                          for r, c, d, lx in cells[:6])
        problems.append(f"screen {n}: {len(cells)} cells differ ({shown})")
        for r in sorted({r for r, *_ in cells})[:4]:
            problems.append(f"    DOS   row {r + 1:2}: {dos.row_text(r) if r < dos.rows else ''!r}")
            problems.append(f"    Linux row {r + 1:2}: {linux.row_text(r) if r < linux.rows else ''!r}")
    if dos.cursor != linux.cursor:
        problems.append(f"screen {n}: cursor DOS row {dos.cursor[0] + 1} col {dos.cursor[1] + 1}, "
                        f"Linux row {linux.cursor[0] + 1} col {linux.cursor[1] + 1}")
    return problems


def vector_bytes(text):
    """SSSS:OOOO as the vector table holds it: offset, then segment."""
    segment, offset = (int(part, 16) for part in text.split(":"))
    return offset.to_bytes(2, "little") + segment.to_bytes(2, "little")


def vector_problems(run):
    """The vectors 9, 1Bh and 24h: hooked while SKIM runs, and back as they were
    before it when it ends and after it."""
    problems = []
    before = run.results.get("before", [""])[0]
    for label in ("exit-vectors", "after"):
        got = run.results.get(label, [None])[0]
        if got != before:
            problems.append(f"vectors {label}: {got} (before: {before})")
    before_bytes = b"".join(vector_bytes(v) for v in before.split())
    for n, screen in enumerate(run.screens[:-1], 1):
        for k, name in enumerate(("9", "1Bh", "24h")):
            if screen.vectors[4 * k:4 * k + 4] == before_bytes[4 * k:4 * k + 4]:
                problems.append(f"screen {n}: vector {name} not hooked while SKIM runs")
    if run.screens and run.screens[-1].vectors != before_bytes:
        problems.append("the last screen: vectors not back")
    return problems


def dos_problems(case, run, mode):
    problems = []
    if run.results.get("exec", ["?"])[0] != "0000":
        problems.append(f"EXEC failed: {run.results.get('exec')}")
    want = f"00{case.code:02X}"
    if run.results.get("exit", ["?"])[0] != want:
        problems.append(f"exit code and type {run.results.get('exit')} (want {want})")
    problems += vector_problems(run)
    kept = run.results.get("kept", ["0"])[0]
    if run.results.get("exit-vectors") and not 0 < int(kept, 16) <= 0x1000:
        problems.append(f"SKIM.COM kept {kept}h paragraphs: more than its 64 KB segment")
    probes = run.results.get("probe", [])
    if len(probes) > 1 and probes[0] == "0001 0231":
        for p in probes[1:]:
            if p != "0001 0231":
                problems.append(f"keyboard probe while SKIM runs: {p} (want the key 1, 0231)")
    typed = run.results.get("typed", [])
    if any(s == "W" for s in case.steps):
        # Without a guard Ctrl-C (2E03h) and Alt with 3 on the keypad (0003h)
        # reach the BIOS before the x (2D78h); with SKIM's guard only the x does.
        if not typed or typed[0] != "0003 2E03 0003 2D78":
            problems.append(f"typed keys without SKIM: {typed[:1]} (want 0003 2E03 0003 2D78)")
        for t in typed[1:]:
            if t != "0001 2D78":
                problems.append(f"typed keys while SKIM runs: {t} (want the x alone, 0001 2D78)")
    if case.screen_rows:
        got = [s.rows_byte + 1 for s in run.screens]
        if got != case.screen_rows:
            problems.append(f"rows of the DOS screens {got}, want {case.screen_rows}")
    return problems


def dos_alone_problems(case, run, mode):
    if case.name == "dos300":
        if mode == "R" and not (run.stdout or b"").endswith(b"\r\n\r\n" + VERSION_REFUSED):
            return [f"standard output {run.stdout!r} does not end in the version message"]
        if mode == "R" and b"bytes" in (run.stdout or b""):
            return ["a file was listed under DOS 3.00"]
    if case.name == "memory" and mode == "R":
        want = f"{'M.DAT':<13}{MIDDLE_BYTES:>8} bytes  File too large.\r\n".encode()
        if want not in (run.stdout or b""):
            return [f"standard output {run.stdout!r} lacks {want!r}"]
    return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--com", required=True)
    parser.add_argument("--runner", required=True)
    parser.add_argument("--package", required=True, help="SKIM.ZIP, the FreeDOS package")
    parser.add_argument("--skim", required=True)
    parser.add_argument("--screens", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    cases = [c for c in CASES if not args.only or c.name in args.only.split(",")]

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    drive = os.path.join(work, "dos")
    folder = os.path.join(drive, "T")
    text_files(folder)
    shutil.copy(args.com, os.path.join(drive, "SKIM.COM"))
    with zipfile.ZipFile(args.package) as package:
        os.makedirs(os.path.join(drive, "FDOS", "BIN"))
        with open(os.path.join(drive, "FDOS", "BIN", "SKIM.COM"), "wb") as f:
            f.write(package.read("BIN/SKIM.COM"))
        os.makedirs(os.path.join(folder, "DOC"))
        with open(os.path.join(folder, "DOC", "SKIM.TXT"), "wb") as f:
            f.write(package.read("DOC/SKIM/SKIM.TXT"))
    shutil.copy(args.runner, os.path.join(drive, "RUNNER.COM"))
    linux_out = os.path.join(work, "linux")
    for out in OUT_FOLDER.values():
        os.makedirs(os.path.join(drive, out))
    os.makedirs(linux_out)
    for case in cases:
        for mode in "CR":
            for where in (os.path.join(drive, OUT_FOLDER[case.machine]), linux_out):
                with open(os.path.join(where, f"{case.name.upper()}{mode}.STP"), "w",
                          newline="") as f:
                    f.write(script_text(case, handler_stack(args.com)))

    # DOS first, so that each Linux screen can be given time to come right
    # (see linux_screens); the boots run side by side, and so do the Linux runs.
    started = time.monotonic()
    workers = max(2, min(8, os.cpu_count() or 2))
    failed_boots = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        boots = {m: pool.submit(run_dosbox, work, drive, m, [c for c in cases if c.machine == m])
                 for m in OUT_FOLDER if any(c.machine == m for c in cases)}
        for machine, boot in boots.items():
            code, seconds = boot.result()
            print(f"DOSBox ({machine}): exit {code}, {seconds:.1f} s")
            failed_boots += code != 0
        linux_runs = [
            pool.submit(run_linux, args, folder, linux_out,
                        os.path.join(drive, OUT_FOLDER[c.machine], c.name.upper() + mode), c, mode)
            for c in cases if c.linux for mode in "CR"]
        for run in linux_runs:
            run.result()
    print(f"all runs: {time.monotonic() - started:.1f} s")

    passed, failed = 0, failed_boots
    memory = None
    for case in cases:
        out = os.path.join(drive, OUT_FOLDER[case.machine])
        for mode in "CR":
            label = f"{case.name} ({'console' if mode == 'C' else 'redirected'}, {case.machine})"
            want = dump_count(case)
            dos = read_run(os.path.join(out, case.name.upper() + mode), want, mode == "R")
            problems = []
            if len(dos.screens) != want:
                problems.append(f"DOS wrote {len(dos.screens)} screens of {want}")
            problems += dos_problems(case, dos, mode)
            if memory is None and dos.results.get("kept"):
                memory = (int(dos.results["free"][0], 16), int(dos.results["kept"][0], 16))
            if case.linux:
                lx = read_run(os.path.join(linux_out, case.name.upper() + mode), want, mode == "R")
                if lx.results.get("status", ["?"])[0] != str(case.code << 8):
                    problems.append(f"Linux skim ended with status {lx.results.get('status')}")
                if len(lx.screens) != want:
                    problems.append(f"Linux gave {len(lx.screens)} screens of {want}")
                for n, (d, lxs) in enumerate(zip(dos.screens, lx.screens), 1):
                    problems += compare_screens(n, d, lxs)
                # Linux writes LF where DOS writes CR LF into a file, unless exact
                dos_stdout = dos.stdout
                if dos_stdout is not None and case.exact in ("", "0"):
                    dos_stdout = dos_stdout.replace(b"\r\n", b"\n")
                if mode == "R" and dos_stdout != lx.stdout:
                    problems.append(f"standard output differs:\n    DOS   {dos.stdout!r}\n"
                                    f"    Linux {lx.stdout!r}")
            else:
                problems += dos_alone_problems(case, dos, mode)
            if case.check:
                error = case.check(dos)
                if error:
                    problems.append(error)
            if problems:
                failed += 1
                print(f"FAIL {label}")
                for p in problems:
                    print("    " + p)
            else:
                passed += 1
                print(f"ok   {label}: {want} screens"
                      + (f", {len(dos.stdout)} bytes of standard output" if dos.stdout else ""))
    if any(c.machine == "vga" for c in cases):
        problems = errorlevel_problems(os.path.join(drive, OUT_FOLDER["vga"], LEVELS))
        if problems:
            failed += 1
            print("FAIL errorlevel (batch file)")
            for p in problems:
                print("    " + p)
        else:
            passed += 1
            print("ok   errorlevel (batch file): " +
                  ", ".join(f"SKIM {tail} gives {want}" for _, tail, want in ERRORLEVEL_PROBES))
    probes = []
    for case in cases:
        out = os.path.join(drive, OUT_FOLDER[case.machine])
        probes += read_run(os.path.join(out, case.name.upper() + "C"), 0, False).results.get("probe", [])
    if probes and probes[0] != "0001 0231":
        print(f"note: the keyboard probe delivers nothing in this DOSBox ({probes[0]}): "
              "only the vectors show the keyboard guard")
    size = os.path.getsize(args.com)
    if memory:
        print(f"SKIM.COM: {size} bytes; keeps {memory[1] * 16} bytes ({memory[1]} paragraphs); "
              f"DOSBox left {memory[0] * 16} bytes free before it")
    for used, size, keys in STACK_DEPTHS:
        print(f"interrupt stack: {used} of its {size} bytes used, {keys} keys raised on a foreign stack")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
