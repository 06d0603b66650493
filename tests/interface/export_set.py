#!/usr/bin/env python3
"""The shared library exports exactly the functions the public header
declares, each under the version node its version script gives it, and
nothing else.

usage: export_set.py HEADER LIBRARY VERSION_SCRIPT [READELF]
"""
import re
import subprocess
import sys


def declared(header_path):
    text = open(header_path, encoding="utf-8").read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    # VCOMMS_API <return type and calling convention> VCommsName(
    return set(re.findall(r"\bVCOMMS_API\b[^;{}()]*?\b(VComms\w+)\s*\(", text))


# "  12: 0000000000012f20   425 FUNC    GLOBAL DEFAULT   13 VCommsOpen@@NODE"
SYMBOL = re.compile(r"^\s*\d+:\s+[0-9a-fA-F]+\s+\S+\s+(\w+)\s+(\w+)\s+\S+\s+(\S+)\s+(\S+)")


def defined_symbols(library_path, readelf):
    """(type, section, name, version) of every global or weak symbol the
    library defines in its dynamic symbol table; version is "@@NODE" for a
    default version, "@NODE" for a hidden one, or None."""
    out = subprocess.run([readelf, "--dyn-syms", "--wide", library_path],
                         check=True, capture_output=True, text=True).stdout
    symbols = []
    for line in out.splitlines():
        match = SYMBOL.match(line)
        if not match:
            continue
        kind, bind, section, full_name = match.groups()
        if bind == "LOCAL" or section == "UND":
            continue
        name, at, version = full_name.partition("@")
        symbols.append((kind, section, name, at + version if at else None))
    return symbols


def nodes_of(script_path):
    """{export name: version node} from the linker version script."""
    text = re.sub(r"/\*.*?\*/", " ", open(script_path, encoding="utf-8").read(), flags=re.S)
    nodes = {}
    for node, body in re.findall(r"([A-Za-z0-9_.]+)\s*\{(.*?)\}", text, flags=re.S):
        globals_part = body.split("local:")[0].replace("global:", "")
        for name in re.findall(r"(VComms\w+)\s*;", globals_part):
            nodes[name] = node
    return nodes


def main():
    header, library, script = sys.argv[1], sys.argv[2], sys.argv[3]
    readelf = sys.argv[4] if len(sys.argv) > 4 else "readelf"
    wanted = declared(header)
    if not wanted:
        print("no exports found in the header", file=sys.stderr)
        return 1
    nodes = nodes_of(script)
    if not nodes:
        print(f"no exports found in {script}", file=sys.stderr)
        return 1
    problems = []
    exported = set()
    for kind, section, name, version in defined_symbols(library, readelf):
        # The linker defines each version node itself as an absolute symbol.
        if name in nodes.values() and section == "ABS":
            continue
        if name not in wanted:
            problems.append(f"exported but not declared: {name}")
            continue
        exported.add(name)
        if kind != "FUNC":
            problems.append(f"exported as {kind}, not as a function: {name}")
        node = nodes.get(name, "(none)")
        if version != "@@" + node:
            problems.append(f"exported without its version node {node}: "
                            f"{name}{version or ''}")
    for name in sorted(wanted - exported):
        problems.append(f"declared but not exported: {name}")
    for problem in problems:
        print(problem)
    for name in sorted(wanted - set(nodes)):
        problems.append(f"declared but under no version node: {name}")
    print(f"{len(wanted)} declared, {len(exported)} of them exported under "
          f"{', '.join(sorted(set(nodes.values())))}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
