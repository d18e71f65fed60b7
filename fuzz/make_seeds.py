#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into fuzz/corpus/TARGET.

Each seed is laid out as its target reads its input (see the comment above each
target's LLVMFuzzerTestOneInput); the seeds are the cases the targets should
reach at once, from which the fuzzer mutates.
"""
import hashlib
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ESC = b"\x1b"


def keys_seed(*reads):
    """Reads for the key decoder: (bytes, pause after it)."""
    out = b""
    for data, pause in reads:
        for at in range(0, len(data), 32):
            part = data[at:at + 32]
            last = at + 32 >= len(data)
            out += bytes([(len(part) - 1) | (0x80 if pause and last else 0)]) + part
    return out


def counted(data):
    return bytes([len(data)]) + data


def textbuf_seed(text, tab=8, width=80, offset=0, first=1, anchor=0, step=0, count=1,
                 backwards=False):
    return (bytes([tab, width]) + struct.pack("<H", offset) + bytes([first]) +
            struct.pack("<IIH", anchor, step, count - 1) + bytes([int(backwards)]) + text)


MOVES = {"up": 0, "down": 1, "left": 2, "right": 3, "pgup": 4, "pgdn": 5, "home": 6,
         "end": 7, "f1": 8, "insert": 9}


def key(name, ctrl_break=False):
    brk = 1 if ctrl_break else 0
    if name in MOVES:
        return bytes([0, MOVES[name], brk])
    if name == "enter":
        return bytes([3, 1, brk])
    if name == "esc":
        return bytes([3, 0, brk])
    if name.startswith("ctrl-"):
        return bytes([4, ord(name[5]) - ord("a"), brk])
    return bytes([6, ord(name), brk])  # the key of that character


def program_seed(file, keys, adapter=7, dos=0, form=1, tail=b"", grow=0):
    return (bytes([adapter - 1, dos, form, grow]) + counted(tail) + bytes([len(keys)]) +
            b"".join(keys) + file)


def names_seed(clash, pattern, *names):
    return struct.pack("<I", clash - 1)[:3] + counted(pattern) + b"".join(map(counted, names))


LINES = b"".join(b"line %d\tof the text\r\n" % i for i in range(1, 60))

SEEDS = {
    "keys": [
        keys_seed((ESC + b"[A" + ESC + b"[B" + ESC + b"[C" + ESC + b"[D", True)),
        keys_seed((ESC + b"OA" + ESC + b"OH" + ESC + b"OF" + ESC + b"OP", True)),
        keys_seed((b"".join(ESC + b"[%d~" % n for n in (1, 2, 3, 4, 5, 6, 7, 8, 11, 15, 17, 21,
                                                          23)), True)),
        keys_seed((ESC + b"[1;5C" + ESC + b"[5;2~", True)),
        keys_seed((ESC, True), (ESC, False), (b"[A", True), (ESC + b"[", False), (b"6~", True)),
        keys_seed((ESC + b"[99999999999~" + ESC + b"[4294967302~", True)),
        keys_seed((ESC + b"[" + b"1;" * 20 + b"A" + b"q", True)),
        keys_seed(("é€☺".encode(), False), (b"\xc3(\xe2\x82", True)),
        keys_seed((b"\x03\x00\x7f\r\t\x1c\x1f hello", True)),
    ],
    "command_tail": [
        b"\x06readme.txt",
        b"\x06*.* /t:4",
        b"\x06/c:79,31 a.txt",
        b"\x04/m b.txt",
        b"\x06",
        b"\x06a b",
        b"\x06/T/M:3 x",
        b"\x06 \t/c:79 \x00",
        b"\x06" + b"/t:99999 " + b"x" * 118,
    ],
    "textbuf": [
        textbuf_seed(b"line one\r\nline\ttwo\r\n\x1atail"),
        textbuf_seed(b"a\tb\tc\td\r\n", tab=0, width=10, first=5, anchor=0, step=9,
                     backwards=True),
        textbuf_seed(b"\t\t\t" + b"x" * 300, tab=255, width=255, offset=400, first=200),
        textbuf_seed(b""),
        textbuf_seed(b"\r" * 100, step=50, count=65535),
        textbuf_seed(b"\r" * 100, step=101, count=65535, backwards=True),
    ],
    "program": [
        program_seed(LINES, [key(k) for k in ("down", "pgdn", "end", "pgup", "home", "right",
                                              "right", "left", "enter")]),
        program_seed(LINES, [key("pgdn"), key("end"), key("up"), key("esc")], adapter=5, form=2),
        program_seed(b"", [key("esc")], form=0),
        program_seed(b"a\tb\r\n\r\n\x1aafter the mark\r\n", [key("end"), key("pgdn"),
                                                            key("down", True), key("enter")],
                     form=3, tail=b"/t:3 /c:30,7"),
        program_seed(LINES, [key("down")], dos=5),
        program_seed(b"x" * 300 + b"\r\n", [key("right")] * 20 + [key("ctrl-c"), key("f1")],
                     adapter=2, form=5),
        program_seed(LINES, [key("enter")], adapter=11, form=4, tail=b"*.*"),
        program_seed(b"\r", [key(k) for k in ("end", "pgup", "down", "pgdn", "end", "home",
                                              "up")], grow=70),
        program_seed(b"a line\r\n", [key("end"), key("pgup"), key("pgdn")], form=2, grow=200),
        # 65,536 line ends: the end of text is the 65,535th, the stop byte a line on,
        # reached by a page down from just above the end.
        program_seed(b"\r", [key(k) for k in ("end", "up", "pgdn", "pgdn", "down", "up")],
                     grow=64),
    ],
    "dos_names": [
        names_seed(1, b"*.*", b"readme.txt", b"README.TXT", b"Makefile",
                   b"long file name.markdown"),
        names_seed(2, b"?E*.T*", b".profile", b"a.b.c", b"x" * 255),
        names_seed(1, b"*", "café.txt".encode(), b"AB1234~1.TXT", b"ctl\x07\x1b[2J.txt"),
        names_seed(9999999, b"*.?", b"a", b"A", b"a.", b"..."),
    ],
    # The number of names less two, each name counted, then a text of its own.
    "notes": [
        b"\x00" + counted(b"\x1b]2;pwned\x07/a.txt") + counted(b"\x1b]2;pwned\x07/b.txt") +
        b"TERM=dumb-\x1b]0;pwned\x07",
        b"\x00" + counted(b"a.\x1b[31m") + counted(b"b.\x1b[31m") + b"\xc2\x9b\xff\xed\xa0\x80",
        b"\x01" + counted("Straße/a.txt".encode()) + counted("Straße/b.txt".encode()) +
        counted(b"Stra\xdfe/c.txt") + "日本 😀".encode(),
    ],
    # The size of the reads (a byte), then the file.
    "read_filter": [
        bytes([7]) + "J\u00f6rg \u201cquoted\u201d \u2013 e\u0301\r\n\u6f22 \U0001f600\n".encode(),
        bytes([8]) + b"aaaaaaae" + "\u0301\u200b\ufeff\n\n\r".encode(),
        bytes([3]) + b"caf\xe9 \xc4\xc4\xb3\n\xed\xa0\x80\xf4\x90\x80\x80\xc0\xaf",
        # reads of 293 bytes over a text long enough for the reads' shortcuts,
        # a kana (which only may be a mark) just after a read's last byte
        bytes([140]) + ("x" * 292 + "r\u304b e\u0301 \u201cq\u201d \u00e9\u3099 \u6f22\n").encode() * 4,
    ],
    # One answer a byte: 0 poll interrupted, 1 time-out, 2 a signal, 3 a read of
    # nothing, 4 EINTR, 5 EAGAIN, 6 EIO, 7 keys (counted), 8 hang-up (a byte:
    # odd with bytes to read), 9 POLLERR, 10 POLLNVAL.
    "terminal_reader": [
        bytes([3, 7]) + counted(b"x") + bytes([3, 4, 5, 1, 3, 2, 0, 6]),
        bytes([7]) + counted(b"\x1b") + bytes([1, 7]) + counted(b"\x1b[A") + bytes([8, 1]),
        bytes([3] * 20 + [4, 5] * 10 + [9]),
        bytes([0, 2, 3, 10]),
    ],
}


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(HERE, "corpus", target)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for seed in seeds:
            name = hashlib.sha1(seed).hexdigest()
            with open(os.path.join(folder, name), "wb") as f:
                f.write(seed)


if __name__ == "__main__":
    main()
