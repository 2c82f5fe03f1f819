#!/usr/bin/env python3
"""gcc's warnings over every file of a configured build, without building it.

The host build compiles with clang; gcc builds the device's programs and the
ThreadSanitizer tests, with warnings as errors, and warns where clang does not
(an `if` without braces around a test macro, for one). This runs each compile
command of BUILD_DIR's compile_commands.json (a gcc configure) through gcc's
front end only (-fsyntax-only): seconds per file instead of a build. Warnings
that only the optimizer finds (-Wmaybe-uninitialized and its kind) are not
seen. Prints every file's messages and fails when any file has one. Given TARGETs,
only the files those targets compile are checked (what `ninja -t commands`
lists for them): the files a gcc build of those targets would compile.
With --only-under=DIR (before the targets), only those of them whose path
lies below DIR.

usage: scripts/gcc_warnings.py BUILD_DIR [JOBS [--only-under=DIR] [TARGET ...]]
"""

import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def syntax_only(command):
    """The compile command as a front-end run: no object file, no output."""
    args = shlex.split(command)
    out = [args[0], "-fsyntax-only"]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != "-c":
            out.append(arg)
    return out


def check(entry):
    args = entry["arguments"] if "arguments" in entry else None
    command = syntax_only(shlex.join(args) if args else entry["command"])
    done = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], done.returncode, done.stdout + done.stderr


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) >= 3 else os.cpu_count()
    targets = sys.argv[3:]
    under = None
    if targets and targets[0].startswith("--only-under="):
        under = os.path.abspath(targets.pop(0)[len("--only-under="):]) + os.sep
    try:
        with open(os.path.join(build, "compile_commands.json")) as f:
            entries = json.load(f)
    except (OSError, ValueError) as e:
        print(f"gcc_warnings: no compile database in {build}: {e}", file=sys.stderr)
        return 2
    if targets:
        listed = subprocess.run(["ninja", "-C", build, "-t", "commands", *targets], capture_output=True, text=True)
        if listed.returncode != 0:
            print(f"gcc_warnings: ninja cannot list {' '.join(targets)}: {listed.stderr.strip()}", file=sys.stderr)
            return 2
        words = set(listed.stdout.split())
        entries = [e for e in entries if e["file"] in words]
    if under:
        entries = [e for e in entries if os.path.abspath(e["file"]).startswith(under)]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for done in concurrent.futures.as_completed([pool.submit(check, e) for e in entries]):
            name, status, text = done.result()
            if status != 0 or text.strip():
                failed += 1
                print(f"== {name}", flush=True)
                print(text, end="", flush=True)
    print(f"gcc_warnings: {len(entries)} files, {failed} with warnings or errors")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
