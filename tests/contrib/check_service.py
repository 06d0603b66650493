#!/usr/bin/env python3
"""Checks the systemd unit and the udev rule in contrib/ against what their
comments promise: systemd itself accepts the unit (systemd-analyze verify,
with the built vcomms in place of /usr/bin/vcomms), the unit does not stop
when the device goes away (the server keeps its clients through a pulled
cable), and the rule starts the unit when the gateway is plugged in."""
import argparse
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile


def unit_dependencies(text):
    """The [Unit] settings that tie a unit's life to another unit's."""
    binding = re.compile(r"^(BindsTo|Requires|Requisite|PartOf|StopWhenUnneeded)=(.*)$", re.M)
    return binding.findall(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, type=pathlib.Path)
    parser.add_argument("--vcomms", required=True)
    args = parser.parse_args()
    unit_path = args.source / "contrib/systemd/vcomms-serve.service"
    rule_path = args.source / "contrib/udev/99-corvane-gateway.rules"
    unit = unit_path.read_text()
    rule = rule_path.read_text()
    failures = []

    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        failures.append("systemd-analyze is not installed")
    else:
        with tempfile.TemporaryDirectory() as folder:
            copy = pathlib.Path(folder) / unit_path.name
            copy.write_text(unit.replace("/usr/bin/vcomms", args.vcomms))
            run = subprocess.run([analyze, "verify", str(copy)], capture_output=True, text=True)
            # verify warns about other units on the machine too; only lines
            # naming this unit are about it.
            own = [line for line in (run.stdout + run.stderr).splitlines()
                   if unit_path.name in line]
            if run.returncode != 0 or own:
                failures.append("systemd-analyze verify: exit %d\n%s" %
                                (run.returncode, "\n".join(own) or run.stderr))

    ties = unit_dependencies(unit)
    if ties:
        failures.append("the unit stops with another unit (%s); a pulled cable would drop "
                        "every client" % ", ".join("=".join(t) for t in ties))
    if "WantedBy=multi-user.target" not in unit:
        failures.append("the unit is not started at boot when enabled")

    # Continuation lines join one rule; the assignment must be on the rule that
    # matches the adapter, and must name this unit.
    joined = rule.replace("\\\n", " ")
    rules = [line for line in joined.splitlines() if line.strip() and not line.startswith("#")]
    wants = [r for r in rules if 'SYMLINK+="corvane-gateway"' in r]
    if len(wants) != 1:
        failures.append("expected one rule that names /dev/corvane-gateway, found %d" % len(wants))
    else:
        match = re.search(r'ENV\{SYSTEMD_WANTS\}\+?="([^"]+)"', wants[0])
        if not match or unit_path.name not in match.group(1).split():
            failures.append("the udev rule does not start %s" % unit_path.name)
        if 'TAG+="systemd"' not in wants[0]:
            failures.append("the udev rule does not tag the device for systemd")
    if "/dev/corvane-gateway" not in unit:
        failures.append("the unit does not serve the device the rule names")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
