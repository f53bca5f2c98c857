#!/usr/bin/env python3
"""Builds the installer once more with a fake signing command, from copies of
the staged files, and checks what the command was given and when:

- every shipped program and library, and close-running.exe, before they are
  packed (the copies inside the installer carry the fake's mark);
- the uninstaller as it is written (the one inside carries the mark too);
- the installer itself, last.

Data files are not given to it. The tree's own staged files stay as they are
(the contents test checks that the installer without a signing command
carries them byte for byte).
"""
import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile

MARK = b"\nsigned-by-fake\n"

# Records the path it was given and marks the file, as a signer changes it.
FAKE = """#!/bin/sh
printf '%s\\n' "$1" >> "{record}"
printf '\\nsigned-by-fake\\n' >> "$1"
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--makensis", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--closer", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--file-list", required=True)
    parser.add_argument("--signed-list", required=True)
    parser.add_argument("--arch", required=True)
    parser.add_argument("shipped", nargs="+")
    args = parser.parse_args()
    problems = []
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        dist = work / "dist"
        dist.mkdir()
        for name in args.shipped:
            shutil.copy2(pathlib.Path(args.dist) / name, dist / name)
        closer = work / "close-running.exe"
        shutil.copy2(args.closer, closer)
        record = work / "record.txt"
        fake = work / "fake-sign.sh"
        fake.write_text(FAKE.format(record=record))
        signing = work / "signing.nsh"
        signing.write_text(f"!define SIGN_COMMAND `sh {fake}`\n")
        setup = work / "MXT52-Setup-signed.exe"
        subprocess.run([args.makensis, "-V2", "-WX", "-INPUTCHARSET", "UTF8",
                        "-DVERSION_TEXT=0.0", "-DVERSION_NUMERIC=0.0.0.0", f"-DARCH={args.arch}",
                        f"-DDIST_DIR={dist}", f"-DFILE_LIST={args.file_list}",
                        f"-DSIGNED_LIST={args.signed_list}", f"-DSIGNING={signing}",
                        f"-DCLOSER={closer}", f"-DICON={args.icon}", f"-DOUTFILE={setup}",
                        args.script], check=True)
        given = record.read_text().splitlines()
        print("the signing command was given:", *given, sep="\n  ")

        programs = [n for n in args.shipped if n.lower().endswith((".exe", ".dll"))]
        expected_first = sorted([str(dist / n) for n in programs] + [str(closer)])
        if sorted(given[:len(expected_first)]) != expected_first:
            problems.append(f"the programs and libraries were not signed first: {given}")
        rest = given[len(expected_first):]
        if len(rest) != 2 or rest[-1] != str(setup):
            problems.append(f"expected the uninstaller, then the installer, after them: {rest}")
        if not setup.read_bytes().endswith(MARK):
            problems.append("the installer does not carry the mark")

        unpacked = work / "unpacked"
        subprocess.run(["7z", "x", "-y", f"-o{unpacked}", str(setup)], check=True,
                       capture_output=True)
        for name in programs + ["Uninstall.exe", "$PLUGINSDIR/close-running.exe"]:
            packed = unpacked / name
            if not packed.is_file() or not packed.read_bytes().endswith(MARK):
                problems.append(f"{name} was packed unsigned")
        for name in set(args.shipped) - set(programs):
            if (unpacked / name).read_bytes() != (pathlib.Path(args.dist) / name).read_bytes():
                problems.append(f"{name}: a data file was changed")
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
