#!/usr/bin/env python3
"""scripts/gcc_warnings.py on scratch compile databases: files gcc compiles
cleanly pass; a warning only gcc gives (an `else` that could belong to
either `if`, as around a test macro), a file that does not compile and a
build without a database fail, naming the file.

usage: gcc_warnings_test.py SOURCE_DIR
"""

import json
import os
import subprocess
import sys
import tempfile

CLEAN = "int twice(int x) { return 2 * x; }\n"
# What gcc's -Wdangling-else sees in `if (c) EXPECT_EQ(a, b);`.
DANGLING_ELSE = "void f(int a, int b, int* out)\n{\n\tif (a)\n\t\tif (b)\n\t\t\t*out = 1;\n\t\telse\n\t\t\t*out = 2;\n}\n"
BROKEN = "int f() { return missing; }\n"

# (case, {file: text}, status, the files named)
CASES = [
    ("clean files", {"a.cpp": CLEAN, "b.c": CLEAN}, 0, []),
    ("a dangling else beside a clean file", {"a.cpp": CLEAN, "tests/b.cpp": DANGLING_ELSE}, 1, ["tests/b.cpp"]),
    ("a file that does not compile", {"a.cpp": BROKEN}, 1, ["a.cpp"]),
]


def database(root, files):
    entries = []
    for name, text in files.items():
        path = os.path.join(root, "src", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        compiler = "gcc" if name.endswith(".c") else "g++"
        command = f"{compiler} -Wall -Wextra -Werror -o {name}.o -c {path}"
        entries.append({"directory": root, "command": command, "file": path})
    build = os.path.join(root, "build")
    os.makedirs(build)
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump(entries, f)
    return build


def main():
    script = os.path.join(sys.argv[1], "scripts", "gcc_warnings.py")
    failures = 0
    for case, files, status, named in CASES:
        with tempfile.TemporaryDirectory() as root:
            build = database(root, files)
            done = subprocess.run([sys.executable, script, build, "2"], capture_output=True, text=True)
            reported = sorted(
                os.path.relpath(line[3:], os.path.join(root, "src"))
                for line in done.stdout.splitlines()
                if line.startswith("== ")
            )
            left = [name for name in os.listdir(root) if name.endswith(".o")]
            if done.returncode != status or reported != sorted(named) or left:
                failures += 1
                print(f"FAIL: {case}: status {done.returncode}, named {reported}, objects {left};"
                      f" expected {status}, {sorted(named)}, none\n{done.stdout}{done.stderr}")
    with tempfile.TemporaryDirectory() as root:
        done = subprocess.run([sys.executable, script, root], capture_output=True, text=True)
        if done.returncode != 2 or "no compile database" not in done.stderr:
            failures += 1
            print(f"FAIL: a build without a database: {done.returncode} {done.stderr}")
    if failures:
        return 1
    print(f"gcc warnings check: {len(CASES)} cases and a missing database as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
