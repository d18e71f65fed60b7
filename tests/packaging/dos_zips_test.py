#!/usr/bin/env python3
"""The DOS packages that scripts/build-dos.sh writes, opened as a DOS user
would get them: SKIM20.ZIP (a utility as the 1990s had them) and SKIM.ZIP (a
FreeDOS package). Checks their entries' names (8.3), their texts (code page
437 with no UTF-8 sequence, CR LF, at most 79 columns), FILE_ID.DIZ, the LSM's
fields, SKIM.COM byte for byte the one built, the texts against their sources,
what the manual must speak of, and the sources' zip.

    dos_zips_test.py DOS_BUILD_DIR SOURCE_DIR
"""
import io
import os
import re
import sys
import zipfile

UTILITY = ["SKIM.COM", "SKIM.TXT", "LICENSE.TXT", "FILE_ID.DIZ"]
FREEDOS = ["APPINFO/SKIM.LSM", "BIN/SKIM.COM", "DOC/SKIM/SKIM.TXT", "DOC/SKIM/LICENSE.TXT",
           "SOURCE/SKIM/SOURCES.ZIP"]
LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Keywords", "Author",
              "Maintained-by", "Platforms", "Copying-policy"]
# A name or an extension of a DOS name: capitals, digits and these.
DOS_NAME = re.compile(r"[A-Z0-9!#$%&'()@^_`{}~-]{1,8}(\.[A-Z0-9!#$%&'()@^_`{}~-]{1,3})?")
# A UTF-8 sequence of two to four bytes.
UTF8_SEQUENCE = re.compile(rb"[\xC2-\xDF][\x80-\xBF]|[\xE0-\xEF][\x80-\xBF]{2}|"
                           rb"[\xF0-\xF4][\x80-\xBF]{3}")

problems = []


def fail(text):
    problems.append(text)


def check_text(where, data, width=79):
    """DOS text: code page 437 with no UTF-8 sequence, CR LF ends, every line
    at most `width` columns, the last one ended too. Gives the lines."""
    if UTF8_SEQUENCE.search(data):
        fail(f"{where}: holds a UTF-8 sequence")
    if re.search(rb"\r(?!\n)|(?<!\r)\n", data):
        fail(f"{where}: a line end that is not CR LF")
    if not data.endswith(b"\r\n"):
        fail(f"{where}: the last line has no CR LF")
    lines = data.decode("cp437").split("\r\n")[:-1]
    for n, line in enumerate(lines, 1):
        if len(line.expandtabs(8)) > width:
            fail(f"{where}: line {n} has {len(line.expandtabs(8))} columns (at most {width})")
    return lines


def dos_form(path):
    """The repository's text as the packages hold it: CR LF line ends."""
    return open(path, "rb").read().replace(b"\n", b"\r\n")


def main():
    out, top = sys.argv[1], sys.argv[2]
    version = re.search(r"project\(skim VERSION ([0-9.]+)",
                        open(os.path.join(top, "CMakeLists.txt")).read()).group(1)
    built = open(os.path.join(out, "SKIM.COM"), "rb").read()
    zips = {}
    for name, want in ((f"SKIM{version.replace('.', '')}.ZIP", UTILITY), ("SKIM.ZIP", FREEDOS)):
        if not DOS_NAME.fullmatch(name):
            fail(f"{name}: no 8.3 name")
        with zipfile.ZipFile(os.path.join(out, name)) as z:
            entries = {i.filename: z.read(i) for i in z.infolist()}
        if sorted(entries) != sorted(want):
            fail(f"{name} holds {sorted(entries)}, want {sorted(want)}")
        for entry in entries:
            for part in entry.split("/"):
                if not DOS_NAME.fullmatch(part):
                    fail(f"{name}: {entry}: {part} is no 8.3 name")
        zips[name] = entries
    utility = zips[f"SKIM{version.replace('.', '')}.ZIP"]
    freedos = zips["SKIM.ZIP"]

    for where, data in (("SKIM20.ZIP SKIM.COM", utility.get("SKIM.COM")),
                        ("SKIM.ZIP BIN/SKIM.COM", freedos.get("BIN/SKIM.COM"))):
        if data != built:
            fail(f"{where} is not the SKIM.COM built")

    texts = {f"SKIM20.ZIP {e}": d for e, d in utility.items() if not e.endswith(".COM")}
    texts.update({f"SKIM.ZIP {e}": d for e, d in freedos.items() if not e.endswith((".COM", ".ZIP"))})
    lines = {where: check_text(where, data) for where, data in texts.items()}

    manual = dos_form(os.path.join(top, "doc/dos/SKIM.TXT"))
    licence = dos_form(os.path.join(top, "LICENSE"))
    for where, data, want in (("SKIM20.ZIP SKIM.TXT", utility.get("SKIM.TXT"), manual),
                              ("SKIM.ZIP DOC/SKIM/SKIM.TXT", freedos.get("DOC/SKIM/SKIM.TXT"), manual),
                              ("SKIM20.ZIP LICENSE.TXT", utility.get("LICENSE.TXT"), licence),
                              ("SKIM.ZIP DOC/SKIM/LICENSE.TXT", freedos.get("DOC/SKIM/LICENSE.TXT"),
                               licence)):
        if data != want:
            fail(f"{where} is not its source with CR LF")

    diz = lines.get("SKIM20.ZIP FILE_ID.DIZ", [])
    if not 1 <= len(diz) <= 10 or any(len(line) > 45 for line in diz):
        fail(f"FILE_ID.DIZ: {len(diz)} lines, the longest {max(map(len, diz), default=0)} "
             "characters (at most 10 of 45)")
    if diz and not diz[0].startswith(f"SKIM {version} "):
        fail(f"FILE_ID.DIZ starts {diz[0]!r}, not with the name and version")
    for need in ("80386", "DOS 3.10", "KB"):
        if not any(need in line for line in diz):
            fail(f"FILE_ID.DIZ does not say what SKIM needs ({need})")

    lsm = lines.get("SKIM.ZIP APPINFO/SKIM.LSM", [])
    fields = [line.split(":", 1)[0] for line in lsm[1:-1]]
    values = dict(line.split(":", 1) for line in lsm[1:-1] if ":" in line)
    values = {k: v.strip() for k, v in values.items()}
    if lsm[:1] != ["Begin3"] or lsm[-1:] != ["End"] or fields != LSM_FIELDS:
        fail(f"SKIM.LSM: fields {fields} between {lsm[:1]} and {lsm[-1:]}, want "
             f"Begin3, {', '.join(LSM_FIELDS)}, End")
    if values.get("Version") != version:
        fail(f"SKIM.LSM: Version {values.get('Version')!r}, want {version}")
    if not re.fullmatch(r"\d{4}-\d\d-\d\d", values.get("Entered-date", "")):
        fail(f"SKIM.LSM: Entered-date {values.get('Entered-date')!r} is no YYYY-MM-DD")
    for field in ("Author", "Maintained-by"):
        if values.get(field) != "the SKIM developers":
            fail(f"SKIM.LSM: {field} {values.get(field)!r}, want the SKIM developers")
    if any(not v for v in values.values()):
        fail("SKIM.LSM: an empty field")

    # The manual speaks of every message the program writes, its switches,
    # its keys, its exit codes, what it needs, the line feeds, the listing's
    # sizes of more than 8 digits, and the licence.
    text = manual.decode("cp437")
    messages = re.findall(r'= "([^"]+)";', open(os.path.join(top, "src/common/messages.h")).read())
    refusals = re.findall(r'\.ascii \\"([^\\]+)\\\\r', open(os.path.join(top,
                          "src/platform/dos/dos_start.cpp")).read())
    if len(messages) < 5 or len(refusals) != 2:
        fail(f"the messages were not found in the sources: {messages} {refusals}")
    for need in [*messages, *refusals, "/T:", "/C:", "/M", "/?", "PgDn", "PgUp", "Home", "End",
                 "Enter", "Esc", "Space, b", "j, k", "q, Q", "Find:", "ERRORLEVEL", "80386",
                 "DOS 3.10", "MEM", "Largest executable program size", "SET SKIM_EXACT_DOS=1",
                 "line feed", "more than 8 digits", "MIT licence", "SKIM20.ZIP", "SKIM.ZIP"]:
        if need not in text:
            fail(f"SKIM.TXT does not speak of {need!r}")

    sources = freedos.get("SOURCE/SKIM/SOURCES.ZIP", b"")
    try:
        with zipfile.ZipFile(io.BytesIO(sources)) as z:
            held = set(z.namelist())
    except zipfile.BadZipFile:
        held = set()
        fail("SOURCES.ZIP is no zip")
    core = [line for line in open(os.path.join(top, "src/core_sources.txt")).read().splitlines()
            if line and not line.startswith("#")]
    for need in ["CMakeLists.txt", "LICENSE", "README.md", "scripts/build-dos.sh",
                 "src/core_sources.txt", "doc/dos/SKIM.TXT", *core]:
        if need not in held:
            fail(f"SOURCES.ZIP lacks {need}")

    for name, entries in (("SKIM20.ZIP", utility), ("SKIM.ZIP", freedos)):
        print(f"{name}: " + ", ".join(f"{e} {len(d):,}" for e, d in entries.items()))
    for p in problems:
        print("FAIL " + p)
    print("the DOS packages hold what they should" if not problems else
          f"{len(problems)} problems in the DOS packages")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
