#!/usr/bin/env python3
"""One table of a benchmark run: each benchmark beside its reference.

Reads Google Benchmark JSON files. A benchmark names what it is compared with
in its label: "vs NAME[,NAME...]", where NAME is another benchmark of the same
program without its run suffixes (iterations:N, real_time, manual_time...).
A benchmark so named is a reference (fping, sqlite3, a Python receiver...)
unless it is ours too: it has a "vs" label of its own, or the label "ours"
(alone or followed by ", ..."), which marks ours compared with nothing (an
idle store, a warm start). Then its pair is shown as "(ours vs ours)", and
it gets rows of its own as any benchmark of ours without a reference.

For every pair the table has a row for the time and one for each counter that
both report (peak memory, CPU per request...); a few figures (peak memory,
bytes per object, notifications) get a row even without a reference, and
those that are ratios already (peak memory over the database's size) or
flags (a figure given only when readable: 1, else 0) a row with the
reference's own figure beside ours and no ratio of the two. The
ratio is ours / reference; "better" says which way is better for ours: lower
for times, CPU and memory, higher for rates. A benchmark that runs ours and
its reference by turns itself reports `ours_X` and `reference_X` and their
paired ratio `ours_vs_reference` (the median of the pairs' ratios): one row
"(paired in one run)", its label, when it has one, saying what each side is.
A benchmark that ran a reference of its own within its iterations under
other names reports the two figures and, mostly, their ratio: FIGURES_IN_RUN
names them, and each gets a row "(paired in one run)" beside its other rows,
the ratio the benchmark's own where it reports one, and then the row is named
after that ratio ("cpu_to_sqlite3 (cpu_ms vs sqlite3_cpu_ms)"). A benchmark
whose iteration lasts as long as it chose
(a flood bounded in time) reports that length as `fixed_run_s`: its time row
says "fixed by the run" and is no measure of speed. A reference whose pair is
missing is shown alone, marked "(reference)", its figures in the reference
column. A benchmark that failed gets a row with its error. The previous table
at the output path, when there is one, gives the previous figures beside the
new. A results file that cannot be read (its program died) is skipped with
a word on stderr.

usage: bench_table.py OUTPUT.md RUN.json...
"""
import json
import os
import re
import sys

RUN_SUFFIX = re.compile(r"^(iterations|repeats|min_time|min_warmup_time|threads):|^(real_time|manual_time|process_time)$")
# Whether a figure that a benchmark gives only when it can be read was given (1) or not (0).
READABLE_FLAGS = {"one_add_own_readable", "settled_one_add_own_readable"}
NOT_COMPARED = {"objects", "db_MiB", "in_flight", "pages", "items_per_second", "bytes_per_second", "peak_to_db",
                "fixed_run_s", "pairs", "stored_rows", "large_pages", "hold_s", "devices",
                "services_added"} | READABLE_FLAGS
# Figures shown even where the reference has none.
SHOWN_ALONE = {"notifications", "bytes_per_object", "peak_to_db", "peak_rss_MiB", "KiB_per_live_service",
               "above_idle_MiB", "remove_1st_half_cpu_s", "remove_2nd_half_cpu_s", "suite_KiB_per_live_device",
               "rss_at_running_MiB", "rss_after_hold_MiB", "peak_rss_in_hold_MiB", "hold_cpu_s",
               "one_add_own_cpu_ms", "settled_one_add_own_cpu_ms", "faults_to_running"} | READABLE_FLAGS
# Ours beside a reference the benchmark ran itself within its iterations: (our figure, the reference's, the
# ratio the benchmark reports or None); "time_ms" is the benchmark's own time.
FIGURES_IN_RUN = [
    ("walk_cpu_ms", "sqlite3_cpu_ms", "walk_to_sqlite3"),
    ("walk_cpu_ms", "bare_cpu_ms", "walk_to_bare"),
    ("bare_cpu_ms", "sqlite3_cpu_ms", "bare_to_sqlite3"),
    ("bare_large_cpu_ms", "sqlite3_cpu_ms", "bare_large_to_sqlite3"),
    ("bare_pipelined_cpu_ms", "sqlite3_cpu_ms", "bare_pipelined_to_sqlite3"),
    ("courierd_ns_per_byte", "relay_ns_per_byte", None),
    ("time_ms", "sqlite3_cold_ms", "time_to_sqlite3"),
    ("cpu_ms", "sqlite3_cpu_ms", "cpu_to_sqlite3"),
    ("time_ms", "reader_cold_ms", "time_to_reader"),
    ("cpu_ms", "reader_cpu_ms", "cpu_to_reader"),
]
# The label of a benchmark of ours compared with nothing.
OURS_ALONE = re.compile(r"^ours(,|$)")
ENTRY_KEYS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
              "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "label",
              "error_occurred", "error_message", "aggregate_name", "aggregate_unit"}
TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
COLUMNS = ["benchmark", "measure", "better", "ours", "reference", "ratio", "previous ours", "previous ratio"]
PAIRED = "ours_vs_reference"
# Which way is better for a measure, by its name: rates up; times, CPU, memory, sizes and losses down.
HIGHER = re.compile(r"per_s$|per_second$")
LOWER = re.compile(r"time|cpu|_ms$|_us|_ns|_s$|MiB|KiB|_mb$|bytes|rss|peak|dropped|late|gap|_to_")
HEADING = """Benchmarks of {date}, {cpus} CPUs, load average {load}.

- ratio: ours / reference; better: which way is better for ours (lower: times, CPU, memory; higher: rates).
- "A vs B": B is a reference outside Wardex; "(ours vs ours)": both sides are Wardex's.
- "(paired in one run)": one benchmark measured ours and its reference itself (by turns, or one after the other) and gave the ratio: for `ours_vs_reference`, the median of the pairs' ratios; after the colon, what each side is.
- "(reference)": a reference's own figures, its pair missing.
- "fixed by the run": the benchmark chose how much work an iteration is (a flood of a set length); its time is no speed, its rates are.
"""


def short_name(name):
    return "/".join(p for p in name.split("/") if not RUN_SUFFIX.search(p))


def counters(entry):
    return {k: v for k, v in entry.items() if k not in ENTRY_KEYS and isinstance(v, (int, float))}


def better(measure):
    if HIGHER.search(measure):
        return "higher"
    if LOWER.search(measure):
        return "lower"
    return "-"


def figure(value):
    """Four significant digits, whole numbers from 10,000 up (no exponent to misread)."""
    if value is None:
        return "-"
    return "%.0f" % value if abs(value) >= 1e4 else "%.4g" % value


def ratio(ours, reference):
    return ours / reference if ours is not None and reference else None


def cell(text):
    return text.replace("|", "/").replace("\n", " ")


def is_ours(entry):
    """A benchmark of ours: it names its references, or its label says it is ours alone."""
    return bool(references_of(entry)) or bool(OURS_ALONE.match(entry.get("label", "")))


def references_of(entry):
    label = entry.get("label", "")
    return [n.strip() for n in label[3:].split(",") if n.strip()] if label.startswith("vs ") else []


def time_ms(entry):
    return entry["real_time"] * TO_MS[entry.get("time_unit", "ns")]


class Row:
    def __init__(self, name, measure, ours=None, reference=None, ratio_=None, direction=None, formerly=None):
        self.name, self.measure = name, measure
        self.ours, self.reference, self.ratio = ours, reference, ratio_
        self.better = better(measure) if direction is None else direction
        # The measure's name in tables written before it was renamed, for the previous figures.
        self.formerly = formerly


def time_row(name, ours, reference):
    """The time of ours beside the reference's; neither or both may be None."""
    fixed = ours or reference
    if "fixed_run_s" in counters(fixed):
        return Row(name, "time_ms (fixed by the run)", ours and time_ms(ours), reference and time_ms(reference), None,
                   "-")
    o, r = ours and time_ms(ours), reference and time_ms(reference)
    return Row(name, "time_ms", o, r, ratio(o, r))


def alone_rows(name, entry, as_reference=False):
    """A benchmark without its pair: its time and the figures shown alone."""
    shown = [time_row(name, None, entry) if as_reference else time_row(name, entry, None)]
    for key in sorted(SHOWN_ALONE & set(counters(entry))):
        value = counters(entry)[key]
        shown.append(Row(name, key, None if as_reference else value, value if as_reference else None))
    return shown


def pair_rows(name, entry, ref_name, ref):
    ours_c, ref_c = counters(entry), counters(ref)
    shown = "%s vs %s" % (name, ref_name) + (" (ours vs ours)" if is_ours(ref) else "")
    rows = [time_row(shown, entry, ref)]
    for key in sorted(set(ours_c) - NOT_COMPARED - (set(ours_c) - set(ref_c) - SHOWN_ALONE)):
        rows.append(Row(shown, key, ours_c[key], ref_c.get(key), ratio(ours_c[key], ref_c.get(key))))
    # Figures that are ratios already (peak memory over the file's size) or flags: the reference's beside ours,
    # and no ratio of the two.
    for key in sorted(SHOWN_ALONE & NOT_COMPARED & set(ours_c)):
        rows.append(Row(shown, key, ours_c[key], ref_c.get(key)))
    return rows


def paired_in_run_rows(name, entry):
    """ours_X beside reference_X for each X; the paired ratio goes with the figure it pairs, when there is one."""
    c = counters(entry)
    label = entry.get("label", "")
    shown = name + " (paired in one run%s)" % (": " + cell(label) if label else "")
    figures = sorted(k[len("ours_"):] for k in c if k.startswith("ours_") and k != PAIRED and
                     "reference_" + k[len("ours_"):] in c)
    rows = [Row(shown, "time_ms per pair (both sides)", time_ms(entry), None, None, "-")]
    for f in figures:
        paired = c[PAIRED] if len(figures) == 1 else ratio(c["ours_" + f], c["reference_" + f])
        rows.append(Row(shown, f, c["ours_" + f], c["reference_" + f], paired))
    if len(figures) != 1:
        rows.append(Row(shown, PAIRED, None, None, c[PAIRED], "-"))
    return rows


def figures_in_run_rows(name, entry):
    """Ours beside the reference the benchmark ran within its own iterations, where it reports both."""
    c = dict(counters(entry), time_ms=time_ms(entry))
    shown = name + " (paired in one run)"
    rows = []
    for ours, reference, reported in FIGURES_IN_RUN:
        if ours in c and reference in c:
            paired = c[reported] if reported in c else ratio(c[ours], c[reference])
            measure = "%s vs %s" % (ours, reference)
            # Named as the benchmark reports its ratio, so that a reader finds the figure it documents.
            named = "%s (%s)" % (reported, measure) if reported else measure
            rows.append(Row(shown, named, c[ours], c[reference], paired, formerly=measure))
    return rows


def error_row(name, entry):
    return Row(name, "error: " + cell(entry.get("error_message") or "failed"), None, None, None, "-")


def rows_of(run):
    entries = {}
    for entry in run.get("benchmarks", []):
        if entry.get("run_type", "iteration") == "iteration":
            entries[short_name(entry["name"])] = entry
    working = {n: e for n, e in entries.items() if not e.get("error_occurred")}
    named = {r for e in entries.values() for r in references_of(e)}
    # References that some working benchmark of ours was shown beside.
    paired = {r for e in working.values() for r in references_of(e) if r in working}
    rows = []
    for name, entry in entries.items():
        is_reference = name in named and not is_ours(entry)
        shown = name + " (reference)" if is_reference else name
        if entry.get("error_occurred"):
            rows.append(error_row(shown, entry))
        elif PAIRED in counters(entry):
            rows += paired_in_run_rows(name, entry)
        elif is_reference:
            if name not in paired:
                rows += alone_rows(shown, entry, as_reference=True)
        else:
            references = [r for r in references_of(entry) if r in working]
            if not references:
                rows += alone_rows(name, entry)
            for ref_name in references:
                rows += pair_rows(name, entry, ref_name, working[ref_name])
            rows += figures_in_run_rows(name, entry)
    return run.get("context", {}), rows


def previous_rows(path):
    """(benchmark, measure) -> (ours, ratio) of the table last written there, by its header's columns."""
    previous = {}
    if not os.path.exists(path):
        return previous
    columns = None
    with open(path) as f:
        for line in f:
            if not line.startswith("|"):
                continue
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if cells[0] == "benchmark":
                columns = {c: i for i, c in enumerate(cells)}
            elif columns and not set(cells[0]) <= set("-") and len(cells) == len(columns):
                previous[(cells[columns["benchmark"]], cells[columns["measure"]])] = (
                    cells[columns["ours"]], cells[columns["ratio"]])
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
        try:
            with open(path) as f:
                run = json.load(f)
        except (OSError, ValueError) as e:
            # A program that died mid-run leaves no file or half of one; the others still make the table.
            print("bench_table: %s skipped: %s" % (path, e), file=sys.stderr)
            continue
        context, rows = rows_of(run)
        for row in rows:
            before = previous.get((row.name, row.measure)) or previous.get((row.name, row.formerly), ("-", "-"))
            cells = [row.name, row.measure, row.better, figure(row.ours), figure(row.reference), figure(row.ratio),
                     before[0], before[1]]
            lines.append("| " + " | ".join(cells) + " |")
    load = " ".join("%.2f" % x for x in context.get("load_avg", [])) or "?"
    heading = HEADING.format(date=context.get("date", "?"), cpus=context.get("num_cpus", "?"), load=load)
    table = heading + "\n" + "\n".join(lines) + "\n"
    with open(output, "w") as f:
        f.write(table)
    print(table, end="")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
