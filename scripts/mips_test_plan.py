#!/usr/bin/env python3
"""Prints the steps of the mipsel test run, one per line: the step's name, a
tab, and a ctest -I argument naming its tests by number ("0,0,0," then the
numbers: an empty start, as in ",,,", would select every test). A test belongs to
the step of the folder its program lives in (tests/<folder>); tests named in
the skips file are left out of every step. A last line "skipped", a tab and
the skips file's patterns that left out a test of this run (separated by
blanks), so that the run names only its own skips.

A test program that was not built is an error (its tests would otherwise be
missing without a word).

Usage: mips_test_plan.py [--ci=PROGRAM,...] [--integration] BUILD_DIR SKIPS_FILE
  --ci=...       only the unit tests of these test programs (what make
                 test-mips-ci builds); the others need not be built
  --integration  also the integration tests, as a last step"""
import json
import os
import re
import subprocess
import sys

# In this order: the code written for the target's word size first, then the
# libraries from the bottom up, then everything else that is a unit test.
STEPS = [
    ("kernel modules", {"kernel"}),
    ("platform", {"platform", "bus", "talmord", "webhost"}),
    ("base, common and archive", {"base", "common", "archive"}),
    ("installer", {"installer"}),
    ("server", {"server"}),
    ("probe agent, web toolkit, kid-control and the rest", None),
]
NOT_BUILT = "_NOT_BUILT"


def skipped_names(path):
    names = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                names.append(line.split()[0])
    return names


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    ci = None
    for a in sys.argv[1:]:
        if a.startswith("--ci="):
            ci = set(a[len("--ci="):].split(","))
    integration = "--integration" in sys.argv and ci is None
    build, skips_file = args
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    skips = [re.compile(pattern) for pattern in skipped_names(skips_file)]
    tests_root = os.path.join(os.path.abspath(build), "tests")
    steps = {name: [] for name, _ in STEPS}
    integration_tests = []
    missing = []
    skipped = set()
    for number, test in enumerate(json.loads(listing)["tests"], start=1):
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        folder = os.path.relpath(props.get("WORKING_DIRECTORY", ""), tests_root).split(os.sep)[0]
        if test["name"].endswith(NOT_BUILT):
            program = test["name"][:-len(NOT_BUILT)]
            if ci is None or program in ci:
                missing.append(program)
            continue
        labels = props.get("LABELS", [])
        if ci is not None and not any(os.path.basename(c) in ci for c in test.get("command", [])):
            continue
        in_run = "unit" in labels or ("integration" in labels and integration)
        skip = next((s for s in skips if s.fullmatch(test["name"])), None)
        if skip is not None:
            if in_run:
                skipped.add(skip.pattern)
            continue
        if "integration" in labels and integration:
            integration_tests.append(number)
        if "unit" not in labels:
            continue
        for name, folders in STEPS:
            if folders is None or folder in folders:
                steps[name].append(number)
                break
    if missing:
        sys.exit("mips test plan: not built: " + ", ".join(sorted(missing)))
    for name, _ in STEPS:
        if steps[name]:
            print(f"{name}\t0,0,0,{','.join(map(str, steps[name]))}")
    if integration_tests:
        print(f"integration\t0,0,0,{','.join(map(str, integration_tests))}")
    print(f"skipped\t{' '.join(sorted(skipped))}")


if __name__ == "__main__":
    main()
