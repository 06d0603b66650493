#!/usr/bin/env python3
"""A linked binary carries no code that belongs elsewhere.

usage: foreign_symbols.py --binary FILE [--nm NM] [--archives A ...]
                          [--forbid REGEX ...]

Reads the binary's whole symbol table (nm -C, not only the dynamic one) and
fails when it defines
  - a corvane:: symbol that one of the archives defines strongly (T, D, R, B),
    that is a second copy of code that lives in those archives, or
  - a symbol whose demangled name matches one of the --forbid expressions.
An archive that defines no corvane:: symbol at all is an error too, so that a
wrong path or an empty list cannot make the check pass.
"""
import argparse
import re
import subprocess
import sys

# "<address> <type> <name>"; undefined symbols have no address.
LINE = re.compile(r"^(?:[0-9a-fA-F]+)?\s+([A-Za-z?])\s+(.+)$")
# The library's own names, also as the subject of "vtable for ", "typeinfo for ", ...
OURS = re.compile(r"^(?:[A-Za-z ]+ for )?corvane::")
STRONG = set("TDRB")


def symbols(nm, path):
    """(type, demangled name) of every symbol `path` defines."""
    proc = subprocess.run([nm, "-C", "--defined-only", path], capture_output=True, text=True)
    if proc.returncode != 0:
        raise SystemExit(f"{nm} failed on {path}:\n{proc.stderr}")
    found = []
    for line in proc.stdout.splitlines():
        match = LINE.match(line)
        if match:
            found.append((match.group(1), match.group(2)))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--archives", nargs="*", default=[])
    parser.add_argument("--forbid", action="append", default=[])
    args = parser.parse_args()
    if not args.archives and not args.forbid:
        print("nothing to look for: give --archives or --forbid", file=sys.stderr)
        return 2

    theirs = set()
    for archive in args.archives:
        defined = {name for kind, name in symbols(args.nm, archive)
                   if kind in STRONG and OURS.match(name)}
        if not defined:
            print(f"{archive} defines no corvane:: symbol", file=sys.stderr)
            return 2
        theirs |= defined
    forbidden = [re.compile(expression) for expression in args.forbid]

    copies, matches = set(), set()
    for _, name in symbols(args.nm, args.binary):
        if name in theirs:
            copies.add(name)
        if any(expression.search(name) for expression in forbidden):
            matches.add(name)

    for name in sorted(copies):
        print("copied from an archive:", name)
    for name in sorted(matches):
        print("forbidden:", name)
    if copies or matches:
        print(f"{args.binary}: {len(copies)} copied, {len(matches)} forbidden symbols",
              file=sys.stderr)
        return 1
    print(f"{args.binary}: none of {len(theirs)} archive symbols, nothing forbidden")
    return 0


if __name__ == "__main__":
    sys.exit(main())
