#!/usr/bin/env python3
"""SKIM.COM's speed in DOSBox, in emulated time, beside the floor of what its
first screen can cost on the same machine.

    dos_bench.py --com SKIM.COM --timer TIMER.COM --floor FLOOR.COM --work DIR

Each boot of DOSBox (core=normal, machine=vgaonly, fixed cycles) runs, for texts
of 10 KB, 100 KB and 590 KB, FLOOR.COM (one REPNE SCASB pass over the text in
far memory, one REP MOVSW of a page into video memory and one of the screen
into a save area) and TIMER.COM, which starts SKIM.COM on the text, gives it
its keys and notes the PIT's time at each moment. The times are emulated
time, the same from boot to boot to a few milliseconds, so that the host's
load does not enter them; the table gives the medians over the boots.
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys

PIT_HZ = 1_193_182
SIZES = [("T10", 10_000), ("T100", 100_000), ("T590", 590_000)]
ESC = (0x1B, 0x01)
KEYS = {"PgDn": (0, 0x51), "End": (0, 0x4F), "PgUp": (0, 0x49), "Up": (0, 0x48),
        "Down": (0, 0x50)}
# The keys given after the first screen, in order, each with the row of the
# table it counts in; Esc ends the run. PgUp goes back over the pages that PgDn
# drew, and Down and Up move about the second page, so that they draw much the
# same lines as PgDn; after End, PgUp draws the last pages.
SCRIPT = ([("PgDn", "PgDn")] * 5 + [("PgUp", "PgUp")] * 4 + [("Down", "Down")] * 3 +
          [("Up", "Up")] * 3 + [("End", "End")] + [("PgUp", "PgUp after End")] * 2)
ROWS = ["first screen", "PgDn", "PgUp", "Down", "Up", "End", "PgUp after End",
        "Esc (end, screen restored)"]


def make_text(size, seed):
    """Prose-like lines of 0 to 100 characters, a few indented by a tab, CR LF ends."""
    words = ("the a of to and in that is was he for it with as his on be at by had not "
             "are but from or have an they which one you were her all she there would "
             "their we him been has when who will more no if out so said what up its "
             "about into than them can only other new some could time these two may "
             "then do first any my now such like our over man me even most made after "
             "also did many before must through back years where much your way well").split()
    rng = random.Random(seed)
    lines, total = [], 0
    while total < size:
        width = rng.randint(0, 100)
        line = "\t" if rng.random() < 0.05 else ""
        while len(line) < width:
            line += rng.choice(words) + " "
        line = line[:width].rstrip(" ")
        lines.append(line)
        total += len(line) + 2
    text = "\r\n".join(lines).encode() + b"\r\n"
    return text[:size]


def key_file(tail):
    data = bytearray(512)
    path = b"C:\\SKIM.COM\0"
    data[0:len(path)] = path
    tail = b" " + tail.encode()
    data[64] = len(tail)
    data[65:65 + len(tail)] = tail
    data[65 + len(tail)] = 13
    keys = [KEYS[key] for key, _ in SCRIPT] + [ESC]
    struct.pack_into("<H", data, 192, len(keys))
    for i, (ascii_, scan) in enumerate(keys):
        struct.pack_into("<BB", data, 194 + 2 * i, ascii_, scan)
    return bytes(data)


def config(cycles):
    auto = ["@echo off", "mount c .", "c:"]
    for base, _ in SIZES:
        auto.append(f"FLOOR.COM {base}")
        auto.append(f"TIMER.COM K{base[1:]}")
    auto.append("exit")
    return "\n".join([
        "[sdl]", "output=surface", "[dosbox]", "machine=vgaonly", "memsize=16",
        "[cpu]", "core=normal", "cputype=386", f"cycles=fixed {cycles}",
        "[mixer]", "nosound=true", "[speaker]", "pcspeaker=false", "[autoexec]", *auto, ""])


def ms(ticks, counts):
    return (ticks * 65536 + counts) * 1000.0 / PIT_HZ


def boot(args, texts, cycles, number):
    drive = os.path.join(args.work, f"c{cycles}-{number}")
    shutil.rmtree(drive, ignore_errors=True)
    os.makedirs(os.path.join(drive, "home"))
    for name, path in (("SKIM.COM", args.com), ("TIMER.COM", args.timer),
                       ("FLOOR.COM", args.floor)):
        shutil.copy(path, os.path.join(drive, name))
    for base, _ in SIZES:
        with open(os.path.join(drive, base + ".TXT"), "wb") as f:
            f.write(texts[base])
        with open(os.path.join(drive, f"K{base[1:]}.KEY"), "wb") as f:
            f.write(key_file(base + ".TXT"))
    with open(os.path.join(drive, "bench.conf"), "w") as f:
        f.write(config(cycles))
    env = dict(os.environ, HOME=os.path.join(drive, "home"), SDL_VIDEODRIVER="dummy",
               SDL_AUDIODRIVER="dummy")
    with open(os.path.join(drive, "dosbox.log"), "wb") as log:
        subprocess.run(["timeout", "300", "dosbox", "-conf", "bench.conf", "-exit"], cwd=drive,
                       env=env, stdout=log, stderr=subprocess.STDOUT)
    result = {}
    for base, _ in SIZES:
        result[base] = {"floor": read_floor(drive, base), "skim": read_timer(drive, base)}
        if result[base]["floor"]["crs"] != texts[base].count(b"\r"):
            raise SystemExit(f"{drive}: FLOOR counted {result[base]['floor']['crs']} CRs in {base}")
    return result


def read_floor(drive, base):
    with open(os.path.join(drive, base + ".FLR"), "rb") as f:
        data = f.read()
    t = [ms(*struct.unpack_from("<IH", data, 6 * i)) for i in range(5)]
    scan, page, save = t[1] - t[0], t[3] - t[2], t[4] - t[3]
    return {"scan": scan, "absent": t[2] - t[1], "page": page, "save": save,
            "floor": scan + page + save, "crs": struct.unpack_from("<I", data, 30)[0]}


def read_timer(drive, base):
    with open(os.path.join(drive, f"K{base[1:]}.TIM"), "rb") as f:
        data = f.read()
    events = [(chr(data[i]), ms(*struct.unpack_from("<IH", data, i + 2)))
              for i in range(0, len(data), 8)]
    kinds = "".join(k for k, _ in events)
    expected = "SA" + "GA" * len(SCRIPT) + "GE"
    if kinds != expected:
        raise SystemExit(f"{drive}: {base}: the events were {kinds}, not {expected}")
    t = [time for _, time in events]
    out = {name: [] for name in ROWS}
    out["first screen"].append(t[1] - t[0])
    for i, (_, row) in enumerate(SCRIPT):
        out[row].append(t[3 + 2 * i] - t[2 + 2 * i])
    out[ROWS[-1]].append(t[-1] - t[-2])
    result = {name: statistics.median(v) for name, v in out.items()}
    # Each key costs a redraw of its page, and what a redraw costs depends on the
    # page's lines, so keys are set beside PgDn drawing the same lines. PgDn
    # drew pages 2 to 6, PgUp pages 5 to 2: for each of pages 2 to 5 drawn by
    # both, the ratio, and their median. Down and Up move about page 2, which
    # the first PgDn drew.
    pgdn, pgup = out["PgDn"], out["PgUp"]
    result["PgUp / PgDn, same page"] = statistics.median(
        up / pgdn[len(pgup) - 1 - j] for j, up in enumerate(pgup))
    for key in ("Down", "Up"):
        result[f"{key} / PgDn, page 2"] = statistics.median(out[key]) / pgdn[0]
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--com", required=True)
    parser.add_argument("--timer", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--boots", type=int, default=3)
    parser.add_argument("--cycles", default="3000,20000")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    texts = {base: make_text(size, seed) for seed, (base, size) in enumerate(SIZES)}
    cycle_list = [int(c) for c in args.cycles.split(",")]
    jobs = [(c, n) for c in cycle_list for n in range(1, args.boots + 1)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(jobs)) as pool:
        done = dict(zip(jobs, pool.map(lambda j: boot(args, texts, *j), jobs)))

    print(f"SKIM.COM ({os.path.getsize(args.com)} bytes) in DOSBox, core=normal, "
          f"machine=vgaonly; emulated milliseconds, medians of {args.boots} boots")
    for base, _ in SIZES:
        lines = texts[base].count(b"\r\n")
        print(f"  {base}.TXT: {len(texts[base]):,} bytes, {lines:,} lines")
    for cycles in cycle_list:
        runs = [done[(cycles, n)] for n in range(1, args.boots + 1)]

        def med(base, part, name):
            return statistics.median(r[base][part][name] for r in runs)

        print(f"\ncycles=fixed {cycles}\n")
        print("| | " + " | ".join(b[1:] + " KB" for b, _ in SIZES) + " |")
        print("|---|" + "---:|" * len(SIZES))
        for name in ROWS:
            print(f"| {name} | " + " | ".join(f"{med(b, 'skim', name):,.1f}" for b, _ in SIZES)
                  + " |")
        for name, label in (("scan", "floor: REPNE SCASB counting the text's CRs"),
                            ("page", "floor: REP MOVSW of the page"),
                            ("save", "floor: REP MOVSW of the screen"),
                            ("floor", "floor: the three"),
                            ("absent", "(REPNE SCASB for a byte not there)")):
            print(f"| {label} | " + " | ".join(f"{med(b, 'floor', name):,.2f}"
                                               for b, _ in SIZES) + " |")
        first590 = med("T590", "skim", "first screen")
        floor590 = med("T590", "floor", "floor")
        pgdn = max(med(b, "skim", "PgDn") for b, _ in SIZES)
        # The targets hold at 3000 cycles, a 386SX; at other settings the
        # same ratios are printed for comparison.
        target = (lambda t: f" (target at most {t})") if cycles == 3000 else (lambda t: "")
        print()
        print(f"first screen of 590 KB / floor: {first590 / floor590:.2f}{target(2.5)}")
        print(f"first screen of 10 KB: {med('T10', 'skim', 'first screen'):.1f} ms{target(40)}")
        print(f"PgDn, slowest size: {pgdn:.1f} ms{target(20)}")
        for key, label in (("PgUp / PgDn, same page", "PgUp / PgDn drawing the same page, median "
                            "over pages 2 to 5"),
                           ("Down / PgDn, page 2", "Down / PgDn to page 2"),
                           ("Up / PgDn, page 2", "Up / PgDn to page 2")):
            worst = max(med(b, "skim", key) for b, _ in SIZES)
            print(f"{label}, largest over the sizes: {worst:.3f}{target(1)}")
        for key in ("End", "PgUp after End"):
            worst = max(med(b, "skim", key) / med(b, "skim", "PgDn") for b, _ in SIZES)
            note = target(1) if key == "End" else " (other pages: the last ones)"
            print(f"{key} / PgDn, largest over the sizes: {worst:.3f}{note}")

if __name__ == "__main__":
    sys.exit(main())
