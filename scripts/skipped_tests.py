#!/usr/bin/env python3
"""Lists the tests a ctest run skipped, each with its reason, from ctest's
JUnit results. In CI (CI=true) any skipped test makes the exit status 1.
Results without a single test make it 1 anywhere: ctest would call a run
that matched no test a pass."""
import os
import sys
import xml.etree.ElementTree as ET


def reason(output):
    """The reason a test gave: GoogleTest writes it on the line after
    "FILE:LINE: Skipped"; a script test's last line of output otherwise."""
    lines = [line.strip() for line in (output or "").splitlines() if line.strip()]
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") and i + 1 < len(lines):
            return lines[i + 1]
    return lines[-1] if lines else "no reason given"


def main():
    if len(sys.argv) != 2:
        print("usage: skipped_tests.py CTEST-JUNIT-XML", file=sys.stderr)
        return 2
    try:
        suite = ET.parse(sys.argv[1]).getroot()
    except (OSError, ET.ParseError) as error:
        print(f"skipped tests: cannot read {sys.argv[1]}: {error}", file=sys.stderr)
        return 1
    cases = list(suite.iter("testcase"))
    if not cases:
        print("no test ran: the run fails", file=sys.stderr)
        return 1
    skipped = []
    for case in cases:
        if case.find("skipped") is not None:
            skipped.append((case.get("name"), reason(case.findtext("system-out"))))
    print(f"{len(skipped)} tests skipped")
    for name, why in sorted(skipped):
        print(f"  skipped {name}: {why}")
    if skipped and os.environ.get("CI") == "true":
        print("a skipped test fails the run in CI: give it what its reason names (scripts/setup.sh installs the packages; a kernel feature, a locale or namespaces are the machine's)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
