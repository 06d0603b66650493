#!/usr/bin/env python3
"""The Debian packages of build/package/, as dpkg-deb and readelf read them.

usage: check_debs.py PACKAGE_DIR SOURCE_DIR

Checks, without installing anything:
- one version throughout: the Debian version (VERSION-1), the pkg-config
  file's, the header's macros, the library's file name, and the runtime
  package's name from the SONAME's major version;
- libcorvanecomms1: the library and its SONAME link, nothing for
  development; the SONAME; a shlibs file for the packages built against it;
- libcorvanecomms-dev: header, pkg-config file, CMake package and the .so
  link, depending on the runtime package of its exact version;
- corvane-tools: vcomms and corvane-gatewaysim, the manual pages and
  completion that SOURCE_DIR has, depending on the runtime package of its
  exact version, and on libcorvane-n2k1; vcomms needs libcorvanecomms.so.1
  and libcorvane-n2k.so.1 and no build tree;
- libcorvane-n2k1 and libcorvane-n2k-dev: the NMEA 2000 decoder's library
  (SONAME, shlibs, only cvn2k_ names exported) and its header, pkg-config
  file, CMake package and .so link, in the same way;
- every package has its copyright file and Depends on the C and C++
  runtimes where it has programs or libraries, and no file is in two.
Prints each finding and exits 1 if any check fails.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

RUNTIME, DEV, TOOLS = "libcorvanecomms", "libcorvanecomms-dev", "corvane-tools"
N2K, N2K_DEV = "libcorvane-n2k", "libcorvane-n2k-dev"


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


class Deb:
    def __init__(self, path, tmp):
        self.path = path
        self.fields = {}
        for line in run("dpkg-deb", "-f", path).splitlines():
            if not line.startswith(" ") and ":" in line:
                key, value = line.split(":", 1)
                self.fields[key] = value.strip()
        self.name = self.fields["Package"]
        self.root = os.path.join(tmp, self.name)
        run("dpkg-deb", "-x", path, self.root)
        self.control = os.path.join(tmp, self.name + ".control")
        run("dpkg-deb", "-e", path, self.control)
        self.files = sorted(
            os.path.relpath(os.path.join(d, f), self.root)
            for d, _, names in os.walk(self.root) for f in names)

    def depends(self):
        return [d.strip() for d in self.fields.get("Depends", "").split(",") if d.strip()]

    def file(self, pattern):
        """The one file whose path matches the regular expression, or None."""
        found = [f for f in self.files if re.fullmatch(pattern, f)]
        return found[0] if len(found) == 1 else None


def dynamic(path):
    return run("readelf", "-d", path)


def main():
    package_dir, source = sys.argv[1:3]
    failures = []

    def check(ok, finding):
        print(("ok      " if ok else "FAILED  ") + finding)
        if not ok:
            failures.append(finding)

    with tempfile.TemporaryDirectory() as tmp:
        debs = {}
        for path in sorted(glob.glob(os.path.join(package_dir, "*.deb"))):
            deb = Deb(path, tmp)
            name = re.sub(r"^libcorvanecomms\d+$", RUNTIME, deb.name)
            debs[re.sub(r"^libcorvane-n2k\d+$", N2K, name)] = deb
        check(sorted(debs) == sorted([RUNTIME, DEV, TOOLS, N2K, N2K_DEV]),
              "packages: " + ", ".join(d.name for d in debs.values()))
        if len(failures):
            return 1
        runtime, dev, tools = debs[RUNTIME], debs[DEV], debs[TOOLS]

        # The version, from the pkg-config file, and where else it shows.
        pc = dev.file(r"usr/lib/[^/]+/pkgconfig/corvanecomms\.pc")
        check(pc is not None, "pkg-config file corvanecomms.pc in " + dev.name)
        if pc is None:
            return 1
        with open(os.path.join(dev.root, pc)) as f:
            version = re.search(r"^Version: (\S+)$", f.read(), re.M).group(1)
        major = version.split(".")[0]
        with open(os.path.join(dev.root, "usr/include/corvane/vcomms.h")) as f:
            header = f.read()
        macros = ".".join(re.search(rf"^#define VCOMMS_VERSION_{field} (\d+)", header, re.M).group(1)
                          for field in ("MAJOR", "MINOR", "PATCH"))
        check(macros == version, f"header version {macros}, pkg-config version {version}")
        for deb in debs.values():
            check(deb.fields["Version"] == version + "-1"
                  and os.path.basename(deb.path) == f"{deb.name}_{version}-1_{deb.fields['Architecture']}.deb",
                  f"{os.path.basename(deb.path)}: version {deb.fields['Version']}")
        check(runtime.name == RUNTIME + major, f"runtime package {runtime.name}, major version {major}")

        # The runtime package.
        real = runtime.file(rf"usr/lib/[^/]+/libcorvanecomms\.so\.{re.escape(version)}")
        link = runtime.file(rf"usr/lib/[^/]+/libcorvanecomms\.so\.{major}")
        check(real is not None and link is not None
              and os.readlink(os.path.join(runtime.root, link)) == os.path.basename(real),
              f"{runtime.name}: {real} and its link {link}")
        check(len(runtime.files) == 3, f"{runtime.name}: library, link and copyright only")
        if real:
            soname = re.search(r"\(SONAME\)\s+Library soname: \[(.+)\]",
                               dynamic(os.path.join(runtime.root, real)))
            check(soname is not None and soname.group(1) == f"libcorvanecomms.so.{major}",
                  f"SONAME {soname.group(1) if soname else None}")
        shlibs_path = os.path.join(runtime.control, "shlibs")
        shlibs = open(shlibs_path).read().strip() if os.path.exists(shlibs_path) else ""
        check(shlibs == f"libcorvanecomms {major} {runtime.name} (>= {version}-1)",
              f"shlibs: {shlibs!r}")

        # The development package.
        so = dev.file(r"usr/lib/[^/]+/libcorvanecomms\.so")
        check(so is not None and os.readlink(os.path.join(dev.root, so)) == f"libcorvanecomms.so.{major}",
              f"{dev.name}: the .so link {so}")
        for wanted in (r"usr/include/corvane/vcomms\.h",
                       r"usr/lib/[^/]+/cmake/CorvaneComms/CorvaneCommsConfig\.cmake",
                       r"usr/lib/[^/]+/cmake/CorvaneComms/CorvaneCommsConfigVersion\.cmake",
                       r"usr/lib/[^/]+/cmake/CorvaneComms/CorvaneCommsTargets\.cmake"):
            shown = wanted.replace("[^/]+", "*").replace("\\", "")
            check(dev.file(wanted) is not None, f"{dev.name}: {shown}")
        exact = f"{runtime.name} (= {version}-1)"
        check(exact in dev.depends(), f"{dev.name} depends on {exact}")

        # The tools.
        wanted = ["usr/bin/vcomms", "usr/bin/corvane-gatewaysim"]
        for page in ("vcomms.1", "corvane-gatewaysim.1"):
            if os.path.exists(os.path.join(source, "docs/man", page)):
                wanted.append("usr/share/man/man1/" + page)
        if os.path.exists(os.path.join(source, "tools/completion/vcomms.bash")):
            wanted.append("usr/share/bash-completion/completions/vcomms")
        for path in wanted:
            check(path in tools.files, f"{tools.name}: {path}")
        check(exact in tools.depends(), f"{tools.name} depends on {exact}")
        vcomms = dynamic(os.path.join(tools.root, "usr/bin/vcomms"))
        check(f"Shared library: [libcorvanecomms.so.{major}]" in vcomms
              and f"Shared library: [libcorvane-n2k.so.{major}]" in vcomms,
              f"vcomms needs libcorvanecomms.so.{major} and libcorvane-n2k.so.{major}")
        n2k_exact = f"{N2K}{major} (= {version}-1)"
        check(n2k_exact in tools.depends(), f"{tools.name} depends on {n2k_exact}")
        paths = re.findall(r"\((?:RPATH|RUNPATH)\)\s+Library r(?:un)?path: \[(.*)\]", vcomms)
        check(not any(source in p or "/build" in p for p in paths),
              f"vcomms looks for libraries in no build tree (run path: {paths or 'none'})")

        # The NMEA 2000 decoder, in its two packages.
        n2k, n2k_dev = debs[N2K], debs[N2K_DEV]
        check(n2k.name == N2K + major, f"decoder package {n2k.name}, major version {major}")
        real = n2k.file(rf"usr/lib/[^/]+/libcorvane-n2k\.so\.{re.escape(version)}")
        link = n2k.file(rf"usr/lib/[^/]+/libcorvane-n2k\.so\.{major}")
        check(real is not None and link is not None
              and os.readlink(os.path.join(n2k.root, link)) == os.path.basename(real),
              f"{n2k.name}: {real} and its link {link}")
        check(len(n2k.files) == 3, f"{n2k.name}: library, link and copyright only")
        if real:
            soname = re.search(r"\(SONAME\)\s+Library soname: \[(.+)\]",
                               dynamic(os.path.join(n2k.root, real)))
            check(soname is not None and soname.group(1) == f"libcorvane-n2k.so.{major}",
                  f"decoder SONAME {soname.group(1) if soname else None}")
            exported = [line.split()[-1] for line in
                        run("readelf", "--dyn-syms", "-W", os.path.join(n2k.root, real)).splitlines()
                        if re.search(r"\s(FUNC|OBJECT)\s+GLOBAL\s+DEFAULT\s+\d+\s", line)]
            check(exported and all(name.startswith("cvn2k_") for name in exported),
                  f"{n2k.name} exports {len(exported)} names, all cvn2k_")
        shlibs_path = os.path.join(n2k.control, "shlibs")
        shlibs = open(shlibs_path).read().strip() if os.path.exists(shlibs_path) else ""
        check(shlibs == f"libcorvane-n2k {major} {n2k.name} (>= {version}-1)",
              f"decoder shlibs: {shlibs!r}")
        so = n2k_dev.file(r"usr/lib/[^/]+/libcorvane-n2k\.so")
        check(so is not None and os.readlink(os.path.join(n2k_dev.root, so)) == f"libcorvane-n2k.so.{major}",
              f"{n2k_dev.name}: the .so link {so}")
        for wanted in (r"usr/include/corvane/n2k\.h",
                       r"usr/lib/[^/]+/pkgconfig/corvane-n2k\.pc",
                       r"usr/lib/[^/]+/cmake/CorvaneN2k/CorvaneN2kConfig\.cmake",
                       r"usr/lib/[^/]+/cmake/CorvaneN2k/CorvaneN2kConfigVersion\.cmake",
                       r"usr/lib/[^/]+/cmake/CorvaneN2k/CorvaneN2kTargets\.cmake"):
            shown = wanted.replace("[^/]+", "*").replace("\\", "")
            check(n2k_dev.file(wanted) is not None, f"{n2k_dev.name}: {shown}")
        n2k_exact = f"{n2k.name} (= {version}-1)"
        check(n2k_exact in n2k_dev.depends(), f"{n2k_dev.name} depends on {n2k_exact}")
        check(dev.file(r"usr/include/corvane/n2k\.h") is None,
              f"{dev.name} leaves corvane/n2k.h to {n2k_dev.name}")

        # All of them.
        owner = {}
        for deb in debs.values():
            check(f"usr/share/doc/{deb.name}/copyright" in deb.files, f"{deb.name}: copyright file")
            for path in deb.files:
                if path in owner:
                    check(False, f"{path} is in {owner[path]} and {deb.name}")
                owner[path] = deb.name
        for deb in (runtime, tools, n2k):
            names = [d.split()[0] for d in deb.depends()]
            check("libc6" in names and "libstdc++6" in names,
                  f"{deb.name} depends on {', '.join(deb.depends())}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
