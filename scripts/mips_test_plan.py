#!/usr/bin/env python3
"""Prints the steps of the mipsel test run, one per line: the step's name, a
tab, and a ctest -I argument naming its tests by number. A test belongs to
the step of the folder its program lives in (tests/<folder>); tests named in
the skips file are left out of every step.

Usage: mips_test_plan.py BUILD_DIR SKIPS_FILE"""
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


def skipped_names(path):
    names = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                names.append(line.split()[0])
    return names


def main():
    build, skips_file = sys.argv[1], sys.argv[2]
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    skips = [re.compile(pattern) for pattern in skipped_names(skips_file)]
    tests_root = os.path.join(os.path.abspath(build), "tests")
    steps = {name: [] for name, _ in STEPS}
    for number, test in enumerate(json.loads(listing)["tests"], start=1):
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if "unit" not in props.get("LABELS", []):
            continue
        if any(s.fullmatch(test["name"]) for s in skips):
            continue
        folder = os.path.relpath(props.get("WORKING_DIRECTORY", ""), tests_root).split(os.sep)[0]
        for name, folders in STEPS:
            if folders is None or folder in folders:
                steps[name].append(number)
                break
    for name, _ in STEPS:
        if steps[name]:
            print(f"{name}\t,,,{','.join(map(str, steps[name]))}")


if __name__ == "__main__":
    main()
