#!/usr/bin/env python3
"""One table of a benchmark run: each benchmark beside its reference.

Reads Google Benchmark JSON files. A benchmark names its references in its
label: "vs NAME[,NAME...]", where NAME is another benchmark of the same
program without its run suffixes (iterations:N, real_time, manual_time...).
For every such pair the table has a row for the time and one for each counter
that both report (peak memory, CPU per request...); a few figures (peak
memory, bytes per object, notifications, the ratio of paired batches) get a row even without a reference. The ratio is ours / reference, so above 1
means slower or larger. The previous table at the output path, when there is
one, gives the previous figures beside the new.

usage: bench_table.py OUTPUT.md RUN.json...
"""
import json
import os
import re
import sys

RUN_SUFFIX = re.compile(r"^(iterations|repeats|min_time|min_warmup_time|threads):|^(real_time|manual_time|process_time)$")
NOT_COMPARED = {"objects", "db_MiB", "in_flight", "pages", "items_per_second", "bytes_per_second", "peak_to_db"}
# Figures shown even where the reference has none.
SHOWN_ALONE = {"notifications", "bytes_per_object", "peak_to_db", "peak_rss_MiB", "ours_vs_reference"}
ENTRY_KEYS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
              "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "label",
              "error_occurred", "error_message", "aggregate_name", "aggregate_unit"}
TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
COLUMNS = ["benchmark", "measure", "ours", "reference", "ratio", "previous ours", "previous ratio"]


def short_name(name):
    return "/".join(p for p in name.split("/") if not RUN_SUFFIX.search(p))


def counters(entry):
    return {k: v for k, v in entry.items() if k not in ENTRY_KEYS and isinstance(v, (int, float))}


def figure(value):
    return "%.4g" % value if value is not None else "-"


def rows_of(path):
    with open(path) as f:
        run = json.load(f)
    entries = {}
    for entry in run.get("benchmarks", []):
        if entry.get("run_type", "iteration") == "iteration" and not entry.get("error_occurred"):
            entries[short_name(entry["name"])] = entry
    rows = []
    for name, entry in entries.items():
        label = entry.get("label", "")
        references = label[3:].split(",") if label.startswith("vs ") else []
        ours_ms = entry["real_time"] * TO_MS[entry.get("time_unit", "ns")]
        ours_c = counters(entry)
        if not references:
            rows.append((name, "time_ms", ours_ms, None, None))
            rows += [(name, key, ours_c[key], None, None) for key in sorted(SHOWN_ALONE & set(ours_c))]
        for ref_name in references:
            ref = entries.get(ref_name.strip())
            if ref is None:
                rows.append((name, "time_ms", ours_ms, None, None))
                continue
            ref_ms = ref["real_time"] * TO_MS[ref.get("time_unit", "ns")]
            shown = "%s vs %s" % (name, ref_name.strip())
            rows.append((shown, "time_ms", ours_ms, ref_ms, ours_ms / ref_ms if ref_ms else None))
            ref_c = counters(ref)
            for key in sorted(set(ours_c) - NOT_COMPARED - (set(ours_c) - set(ref_c) - SHOWN_ALONE)):
                ref_value = ref_c.get(key)
                ratio = ours_c[key] / ref_value if ref_value else None
                rows.append((shown, key, ours_c[key], ref_value, ratio))
    return run.get("context", {}), rows


def previous_rows(path):
    previous = {}
    if not os.path.exists(path):
        return previous
    with open(path) as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) >= 5 and cells[0] not in ("benchmark", "") and not set(cells[0]) <= set("-"):
                previous[(cells[0], cells[1])] = (cells[2], cells[4])
    return previous


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    output, inputs = argv[1], argv[2:]
    previous = previous_rows(output)
    lines = ["| " + " | ".join(COLUMNS) + " |", "|" + "---|" * len(COLUMNS)]
    context = {}
    for path in inputs:
        context, rows = rows_of(path)
        for name, measure, ours, ref, ratio in rows:
            before = previous.get((name, measure), ("-", "-"))
            cells = [name, measure, figure(ours), figure(ref), figure(ratio), before[0], before[1]]
            lines.append("| " + " | ".join(cells) + " |")
    load = context.get("load_avg", [])
    heading = "Benchmarks of %s, %s CPUs, load average %s. Ratio: ours / reference (above 1: slower or larger).\n" % (
        context.get("date", "?"), context.get("num_cpus", "?"), " ".join("%.2f" % x for x in load) or "?")
    table = heading + "\n" + "\n".join(lines) + "\n"
    with open(output, "w") as f:
        f.write(table)
    print(table, end="")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
