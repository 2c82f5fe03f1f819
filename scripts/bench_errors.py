#!/usr/bin/env python3
"""Names the benchmarks of one program's Google Benchmark results that
reported an error (state.SkipWithError): the program still exits 0 and the
results carry "error_occurred" and "error_message". Exits 1 when there is
one, or when the results cannot be read.

usage: bench_errors.py PROGRAM RESULTS-JSON"""
import json
import sys


def main():
    if len(sys.argv) != 3:
        print("usage: bench_errors.py PROGRAM RESULTS-JSON", file=sys.stderr)
        return 2
    program, path = sys.argv[1:]
    try:
        with open(path) as f:
            benchmarks = json.load(f)["benchmarks"]
    except (OSError, ValueError, KeyError, TypeError) as error:
        print(f"bench: {program}: no results to read in {path}: {error}", file=sys.stderr)
        return 1
    errors = [b for b in benchmarks if isinstance(b, dict) and b.get("error_occurred")]
    for b in errors:
        print(f"bench: {program}: {b.get('name', '?')} failed: {b.get('error_message', 'no message')}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
