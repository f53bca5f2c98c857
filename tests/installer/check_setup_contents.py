#!/usr/bin/env python3
"""Checks what an MXT52-Setup installer carries without running it (the
32-bit one cannot run here): 7-Zip lists and unpacks NSIS installers.

- The files it installs are exactly the shipped ones plus the uninstaller,
  byte for byte as staged in the dist folder.
- It carries close-running.exe, which asks a running program to exit, and
  the programs a user calls (--require: the program and mxt52ctl.exe).
- The installer and every program in it are built for the tree's
  architecture, and no program has debug information inside; each names
  its FILE.debug through .gnu_debuglink.
- Every program's sections lie at page-aligned file offsets (a loader maps
  them from the file; Wine copies any other section into private memory),
  and none binds at load time a library that only one feature needs and
  that is loaded when the feature is first used (LOADED_ON_FIRST_USE).

Prints the listing, so that the test log shows the contents.
"""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile

PE_FORMATS = {32: "pei-i386", 64: "pei-x86-64"}
# The protected MQTT password's crypt32 and the alarm sound's winmm.
LOADED_ON_FIRST_USE = {"crypt32.dll", "winmm.dll"}


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def listing(setup):
    """The archive's properties and the paths it holds, from `7z l -slt`."""
    text = run("7z", "l", "-slt", setup)
    print(run("7z", "l", setup).split("\n\n", 2)[-1])
    header, _, entries = text.partition("----------")
    paths = [line[len("Path = "):] for line in entries.splitlines()
             if line.startswith("Path = ")]
    return header, paths


def check_program(objdump, path, bits, problems):
    name = path.name
    fmt = run(objdump, "-f", str(path))
    if f"file format {PE_FORMATS[bits]}" not in fmt:
        problems.append(f"{name}: not {PE_FORMATS[bits]}")
    sections = re.findall(r"^\s*\d+\s+(\S+)", run(objdump, "-h", str(path)), re.MULTILINE)
    debug = [s for s in sections if s.startswith(".debug")]
    if debug:
        problems.append(f"{name}: debug sections inside: {' '.join(debug)}")
    if ".gnu_debuglink" not in sections:
        problems.append(f"{name}: no .gnu_debuglink")
    headers = run(objdump, "-p", str(path))
    alignment = re.search(r"^FileAlignment\s+([0-9a-fA-F]+)", headers, re.MULTILINE)
    if alignment is None or int(alignment.group(1), 16) % 4096 != 0:
        problems.append(f"{name}: sections not at page-aligned file offsets")
    imports = {m.lower() for m in re.findall(r"DLL Name: (\S+)", headers)}
    for library in sorted(imports & LOADED_ON_FIRST_USE):
        problems.append(f"{name}: binds {library} at load time")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--setup", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--bits", type=int, choices=(32, 64), required=True)
    parser.add_argument("--require", nargs="*", default=[],
                        help="files the installer must install whatever the list says")
    parser.add_argument("shipped", nargs="+", help="the names of the shipped files")
    args = parser.parse_args()
    dist = pathlib.Path(args.dist)
    problems = []

    header, paths = listing(args.setup)
    subtype = next((line for line in header.splitlines() if line.startswith("SubType")), "")
    if ("64-bit" in subtype) != (args.bits == 64):
        problems.append(f"installer of the wrong architecture: {subtype}")

    shipped = sorted(args.shipped)
    installed = sorted(p for p in paths if not p.startswith("$PLUGINSDIR/"))
    if installed != sorted(shipped + ["Uninstall.exe"]):
        problems.append(f"installs {installed}, expected {shipped} and Uninstall.exe")
    for name in args.require:
        if name not in installed:
            problems.append(f"{name} is not installed")
    if "$PLUGINSDIR/close-running.exe" not in paths:
        problems.append("close-running.exe is missing")

    with tempfile.TemporaryDirectory() as unpacked:
        run("7z", "x", "-y", f"-o{unpacked}", args.setup)
        root = pathlib.Path(unpacked)
        for name in shipped:
            got = root / name
            if not got.is_file() or got.read_bytes() != (dist / name).read_bytes():
                problems.append(f"{name}: differs from the staged file")
        programs = [root / n for n in shipped if n.lower().endswith((".exe", ".dll"))]
        programs.append(root / "$PLUGINSDIR" / "close-running.exe")
        for program in programs:
            if program.is_file():
                check_program(args.objdump, program, args.bits, problems)

    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
