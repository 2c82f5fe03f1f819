#!/usr/bin/env python3
"""bench/bench_table.py on a hand-written Google Benchmark run: pairs with a
reference, pairs of ours (one side ours alone), runs that pair inside
themselves (by ours_/reference_ counters, or by figures of their own), a run
of fixed length, failed benchmarks and the previous table beside the new one; and
scripts/bench.sh, with stand-in benchmark programs, writing the table when a
program fails, reports an error for a benchmark or does not end in time.

usage: bench_table_test.py SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = None
SCRIPT = None


def entry(name, real_time, label="", unit="ms", error=None, run_type="iteration", **counters):
    e = {"name": name, "run_name": name, "run_type": run_type, "repetitions": 1, "repetition_index": 0,
         "threads": 1, "iterations": 3, "real_time": real_time, "cpu_time": real_time / 2, "time_unit": unit}
    if label:
        e["label"] = label
    if error:
        e["error_occurred"] = True
        e["error_message"] = error
    e.update(counters)
    return e


RUN = {
    "context": {"date": "2026-12-15T20:00:00+00:00", "num_cpus": 8, "load_avg": [1.5, 1.25, 1.0]},
    "benchmarks": [
        # Ours beside a reference outside; the reference's own rows are folded into the pair.
        entry("BM_Ours/iterations:3/manual_time", 10, "vs BM_Ref", datagrams_per_s=25000.4, cpu_us_per_datagram=5,
              items_per_second=1000),
        entry("BM_Ours/iterations:3/manual_time", 10, "vs BM_Ref", run_type="aggregate"),
        entry("BM_Ref/iterations:3/manual_time", 20, "python3 re", datagrams_per_s=500, cpu_us_per_datagram=10,
              items_per_second=500),
        # Its reference failed: ours alone, and the reference's error.
        entry("BM_Broken", 7000, "vs BM_FailedRef", unit="us"),
        entry("BM_FailedRef", 0, error="rsyslogd | not installed"),
        # Ours and the reference by turns inside one benchmark.
        entry("BM_Pairs/1000/min_time:0.500/real_time", 4, ours_per_s=900, reference_per_s=1000,
              ours_vs_reference=0.92, pairs=11),
        # Its label says what each side is.
        entry("BM_WorkPairs/1000/250/real_time", 5, "the plain prober with 250 ns of work vs without",
              ours_per_s=800, reference_per_s=1000, ours_vs_reference=0.79, pairs=11),
        # Ours beside ours that compares with nothing: its own figures shown too.
        entry("BM_Live/10/iterations:1/real_time", 6, "vs BM_Idle/10", peak_rss_MiB=12, above_idle_MiB=2,
              KiB_per_live_service=204.8, suite_KiB_per_live_device=307.2, suite_cpu_pct_of_core=14, hold_s=120,
              services=10),
        entry("BM_Idle/10/iterations:1/real_time", 5, "ours", peak_rss_MiB=10, remove_1st_half_cpu_s=0.5,
              remove_2nd_half_cpu_s=1, suite_cpu_pct_of_core=1, hold_s=120, services=10),
        # A reference run within ours's own iterations; its ratios are the benchmark's own.
        entry("BM_Walk/iterations:1/manual_time", 30, "CPU of the walk vs the sqlite3 tool", walk_cpu_ms=60,
              sqlite3_cpu_ms=20, walk_to_sqlite3=3, bare_cpu_ms=40, walk_to_bare=1.6, bare_to_sqlite3=2,
              courierd_ns_per_byte=8, relay_ns_per_byte=4, pages=3),
        # Two of ours, one of them beside an outside tool.
        entry("BM_Warm/100", 2, "vs BM_Cold/100", peak_rss_MiB=30),
        entry("BM_Cold/100/manual_time", 8, "vs BM_Tool/100", peak_rss_MiB=40, sqlite3_cold_ms=5, time_to_sqlite3=1.6,
              cpu_ms=6, sqlite3_cpu_ms=2, cpu_to_sqlite3=2.9, rss_at_running_MiB=35, rss_after_hold_MiB=50,
              hold_cpu_s=4, hold_s=60, peak_to_db=2.2),
        entry("BM_Tool/100/manual_time", 4, "sqlite3", peak_rss_MiB=10, peak_to_db=0.5),
        # A figure given only when it can be read, with its flag: shown where either side has it.
        entry("BM_Drawn/16/manual_time", 9, "vs BM_NoMap/16", one_add_own_readable=0, settled_one_add_own_readable=1,
              settled_one_add_own_cpu_ms=3),
        entry("BM_NoMap/16/manual_time", 7, "ours", one_add_own_readable=1, one_add_own_cpu_ms=2,
              settled_one_add_own_readable=0),
        # Floods of a length the benchmark chose.
        entry("BM_Flood", 1001, "vs BM_FloodRef", fixed_run_s=1, datagrams_per_s=300),
        entry("BM_FloodRef", 1002, "rsyslogd", fixed_run_s=1, datagrams_per_s=100),
        # Nothing to compare with.
        entry("BM_Alone", 3, peak_rss_MiB=12, objects=5),
        # Ours failed after naming its reference: the reference's figures alone.
        entry("BM_Lonely", 0, "vs BM_LonelyRef", error="no reply"),
        entry("BM_LonelyRef", 6, "fping"),
    ],
}

# The table as written by earlier versions of the script: without "better", and with a measure named
# before its ratio was.
PREVIOUS = """Benchmarks of an earlier day.

| benchmark | measure | ours | reference | ratio | previous ours | previous ratio |
|---|---|---|---|---|---|---|
| BM_Ours vs BM_Ref | time_ms | 12 | 20 | 0.6 | - | - |
| BM_Alone | time_ms | 2.5 | - | - | - | - |
| BM_Cold/100 (paired in one run) | cpu_ms vs sqlite3_cpu_ms | 7 | 2 | 3.5 | - | - |
"""

MISSING = "-"
# (benchmark, measure): better, ours, reference, ratio, previous ours, previous ratio
EXPECTED = {
    ("BM_Ours vs BM_Ref", "time_ms"): ("lower", "10", "20", "0.5", "12", "0.6"),
    ("BM_Ours vs BM_Ref", "datagrams_per_s"): ("higher", "25000", "500", "50", "-", "-"),
    ("BM_Ours vs BM_Ref", "cpu_us_per_datagram"): ("lower", "5", "10", "0.5", "-", "-"),
    ("BM_Broken", "time_ms"): ("lower", "7", "-", "-", "-", "-"),
    ("BM_FailedRef (reference)", "error: rsyslogd / not installed"): ("-", "-", "-", "-", "-", "-"),
    ("BM_Pairs/1000 (paired in one run)", "per_s"): ("higher", "900", "1000", "0.92", "-", "-"),
    ("BM_Pairs/1000 (paired in one run)", "time_ms per pair (both sides)"): ("-", "4", "-", "-", "-", "-"),
    ("BM_WorkPairs/1000/250 (paired in one run: the plain prober with 250 ns of work vs without)", "per_s"): (
        "higher", "800", "1000", "0.79", "-", "-"),
    ("BM_WorkPairs/1000/250 (paired in one run: the plain prober with 250 ns of work vs without)",
     "time_ms per pair (both sides)"): ("-", "5", "-", "-", "-", "-"),
    ("BM_Live/10 vs BM_Idle/10 (ours vs ours)", "time_ms"): ("lower", "6", "5", "1.2", "-", "-"),
    ("BM_Live/10 vs BM_Idle/10 (ours vs ours)", "peak_rss_MiB"): ("lower", "12", "10", "1.2", "-", "-"),
    ("BM_Live/10 vs BM_Idle/10 (ours vs ours)", "above_idle_MiB"): ("lower", "2", "-", "-", "-", "-"),
    ("BM_Live/10 vs BM_Idle/10 (ours vs ours)", "KiB_per_live_service"): ("lower", "204.8", "-", "-", "-", "-"),
    ("BM_Live/10 vs BM_Idle/10 (ours vs ours)", "suite_KiB_per_live_device"): ("lower", "307.2", "-", "-", "-", "-"),
    ("BM_Live/10 vs BM_Idle/10 (ours vs ours)", "suite_cpu_pct_of_core"): ("lower", "14", "1", "14", "-", "-"),
    ("BM_Live/10 vs BM_Idle/10 (ours vs ours)", "services"): ("-", "10", "10", "1", "-", "-"),
    ("BM_Idle/10", "time_ms"): ("lower", "5", "-", "-", "-", "-"),
    ("BM_Idle/10", "peak_rss_MiB"): ("lower", "10", "-", "-", "-", "-"),
    ("BM_Idle/10", "remove_1st_half_cpu_s"): ("lower", "0.5", "-", "-", "-", "-"),
    ("BM_Idle/10", "remove_2nd_half_cpu_s"): ("lower", "1", "-", "-", "-", "-"),
    ("BM_Walk", "time_ms"): ("lower", "30", "-", "-", "-", "-"),
    ("BM_Walk (paired in one run)", "walk_to_sqlite3 (walk_cpu_ms vs sqlite3_cpu_ms)"): ("lower", "60", "20", "3", "-", "-"),
    ("BM_Walk (paired in one run)", "walk_to_bare (walk_cpu_ms vs bare_cpu_ms)"): ("lower", "60", "40", "1.6", "-", "-"),
    ("BM_Walk (paired in one run)", "bare_to_sqlite3 (bare_cpu_ms vs sqlite3_cpu_ms)"): ("lower", "40", "20", "2", "-", "-"),
    ("BM_Walk (paired in one run)", "courierd_ns_per_byte vs relay_ns_per_byte"): ("lower", "8", "4", "2", "-",
                                                                                   "-"),
    ("BM_Cold/100 (paired in one run)", "time_to_sqlite3 (time_ms vs sqlite3_cold_ms)"): ("lower", "8", "5", "1.6", "-", "-"),
    ("BM_Cold/100 (paired in one run)", "cpu_to_sqlite3 (cpu_ms vs sqlite3_cpu_ms)"): ("lower", "6", "2", "2.9", "7",
                                                                                          "3.5"),
    ("BM_Warm/100 vs BM_Cold/100 (ours vs ours)", "time_ms"): ("lower", "2", "8", "0.25", "-", "-"),
    ("BM_Warm/100 vs BM_Cold/100 (ours vs ours)", "peak_rss_MiB"): ("lower", "30", "40", "0.75", "-", "-"),
    ("BM_Cold/100 vs BM_Tool/100", "time_ms"): ("lower", "8", "4", "2", "-", "-"),
    ("BM_Cold/100 vs BM_Tool/100", "peak_rss_MiB"): ("lower", "40", "10", "4", "-", "-"),
    ("BM_Cold/100 vs BM_Tool/100", "rss_at_running_MiB"): ("lower", "35", "-", "-", "-", "-"),
    ("BM_Cold/100 vs BM_Tool/100", "rss_after_hold_MiB"): ("lower", "50", "-", "-", "-", "-"),
    ("BM_Cold/100 vs BM_Tool/100", "hold_cpu_s"): ("lower", "4", "-", "-", "-", "-"),
    ("BM_Cold/100 vs BM_Tool/100", "peak_to_db"): ("lower", "2.2", "0.5", "-", "-", "-"),
    ("BM_Drawn/16 vs BM_NoMap/16 (ours vs ours)", "time_ms"): ("lower", "9", "7", "1.286", "-", "-"),
    ("BM_Drawn/16 vs BM_NoMap/16 (ours vs ours)", "one_add_own_readable"): ("-", "0", "1", "-", "-", "-"),
    ("BM_Drawn/16 vs BM_NoMap/16 (ours vs ours)", "settled_one_add_own_readable"): ("-", "1", "0", "-", "-", "-"),
    ("BM_Drawn/16 vs BM_NoMap/16 (ours vs ours)", "settled_one_add_own_cpu_ms"): ("lower", "3", "-", "-", "-", "-"),
    ("BM_NoMap/16", "time_ms"): ("lower", "7", "-", "-", "-", "-"),
    ("BM_NoMap/16", "one_add_own_readable"): ("-", "1", "-", "-", "-", "-"),
    ("BM_NoMap/16", "one_add_own_cpu_ms"): ("lower", "2", "-", "-", "-", "-"),
    ("BM_NoMap/16", "settled_one_add_own_readable"): ("-", "0", "-", "-", "-", "-"),
    ("BM_Flood vs BM_FloodRef", "time_ms (fixed by the run)"): ("-", "1001", "1002", "-", "-", "-"),
    ("BM_Flood vs BM_FloodRef", "datagrams_per_s"): ("higher", "300", "100", "3", "-", "-"),
    ("BM_Alone", "time_ms"): ("lower", "3", "-", "-", "2.5", "-"),
    ("BM_Alone", "peak_rss_MiB"): ("lower", "12", "-", "-", "-", "-"),
    ("BM_Lonely", "error: no reply"): ("-", "-", "-", "-", "-", "-"),
    ("BM_LonelyRef (reference)", "time_ms"): ("lower", "-", "6", "-", "-", "-"),
}


def parse_table(text):
    """(benchmark, measure) -> the row's other cells, in the header's order; and the header."""
    lines = [l for l in text.splitlines() if l.startswith("|")]
    header = [c.strip() for c in lines[0].strip("|").split("|")]
    rows = {}
    for line in lines[2:]:
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        assert len(cells) == len(header), line
        key = (cells[0], cells[1])
        assert key not in rows, "row twice: %s" % (key,)
        rows[key] = tuple(cells[2:])
    return header, rows


class BenchTable(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="bench_table_test-")
        self.run_path = os.path.join(self.dir.name, "syslog_bench.json")
        self.table = os.path.join(self.dir.name, "bench-table.md")
        with open(self.run_path, "w") as f:
            json.dump(RUN, f)

    def tearDown(self):
        self.dir.cleanup()

    def write_table(self):
        done = subprocess.run([sys.executable, SCRIPT, self.table, self.run_path], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.table) as f:
            written = f.read()
        self.assertEqual(done.stdout, written)
        return written

    def test_rows_beside_the_previous_table(self):
        with open(self.table, "w") as f:
            f.write(PREVIOUS)
        header, rows = parse_table(self.write_table())
        self.assertEqual(header, ["benchmark", "measure", "better", "ours", "reference", "ratio", "previous ours",
                                  "previous ratio"])
        for key, cells in EXPECTED.items():
            with self.subTest(row=key):
                self.assertEqual(rows.get(key), cells)
        self.assertEqual(set(rows) - set(EXPECTED), set(), "rows nobody asked for")

    def test_a_second_run_reads_its_own_table_as_previous(self):
        self.write_table()
        _, rows = parse_table(self.write_table())
        for key, cells in EXPECTED.items():
            with self.subTest(row=key):
                self.assertEqual(rows[key][4:], cells[1:2] + cells[3:4])

    def test_a_run_cut_short_is_skipped(self):
        cut = os.path.join(self.dir.name, "crashed_bench.json")
        with open(cut, "w") as f:
            f.write('{"context": {}, "benchmarks": [{"name": "BM_Gone", "real_')
        gone = os.path.join(self.dir.name, "never_written_bench.json")
        done = subprocess.run([sys.executable, SCRIPT, self.table, cut, gone, self.run_path], capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("crashed_bench.json skipped", done.stderr)
        self.assertIn("never_written_bench.json skipped", done.stderr)
        _, rows = parse_table(done.stdout)
        self.assertEqual(set(rows), set(EXPECTED))

    def test_heading_tells_the_run_and_the_columns(self):
        text = self.write_table()
        self.assertIn("Benchmarks of 2026-12-15T20:00:00+00:00, 8 CPUs, load average 1.50 1.25 1.00.", text)
        self.assertIn("ratio: ours / reference", text)

    def test_without_runs_it_says_how_to_call_it(self):
        done = subprocess.run([sys.executable, SCRIPT, self.table], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn("usage: bench_table.py", done.stderr)
        self.assertFalse(os.path.exists(self.table))


# A benchmark program as bench.sh runs it: writes results where
# --benchmark_out says, or fails after half a file.
STAND_IN = """#!/bin/sh
for arg; do case "$arg" in --benchmark_out=*) out="${arg#--benchmark_out=}";; esac; done
%s
"""

# A run with no error: its rows.
GOOD_RUN = {"context": RUN["context"], "benchmarks": [entry("BM_Good", 3, peak_rss_MiB=12)]}
GOOD_ROWS = {("BM_Good", "time_ms"), ("BM_Good", "peak_rss_MiB")}


class BenchScript(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="bench_table_test-")
        os.mkdir(os.path.join(self.dir.name, "bench"))

    def tearDown(self):
        self.dir.cleanup()

    def add_program(self, name, body):
        path = os.path.join(self.dir.name, "bench", name)
        with open(path, "w") as f:
            f.write(STAND_IN % body)
        os.chmod(path, 0o755)

    def add_results(self, name, run):
        self.add_program(name, "cat > \"$out\" <<'JSON'\n%s\nJSON" % json.dumps(run))

    def run_bench(self, **environment):
        return subprocess.run(["bash", os.path.join(SOURCE_DIR, "scripts", "bench.sh"), self.dir.name, "smoke"],
                              capture_output=True, text=True, env=dict(os.environ, **environment))

    def table_rows(self):
        with open(os.path.join(self.dir.name, "bench-table-smoke.md")) as f:
            return parse_table(f.read())[1]

    def test_all_programs_ran(self):
        self.add_results("good_bench", GOOD_RUN)
        done = self.run_bench()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(set(self.table_rows()), GOOD_ROWS)

    def test_failed_programs_are_named_after_the_table(self):
        self.add_results("good_bench", GOOD_RUN)
        # Benchmarks that reported an error, in a program that exits 0.
        self.add_results("erring_bench", RUN)
        self.add_program("crashing_bench", "printf '{\"benchmarks\": [' > \"$out\"; exit 3")
        self.add_program("silent_bench", "exit 1")
        # Exits 0 without results.
        self.add_program("mute_bench", "exit 0")
        done = self.run_bench()
        self.assertEqual(done.returncode, 1)
        for line in ["bench: erring_bench: BM_FailedRef failed: rsyslogd | not installed",
                     "bench: erring_bench: BM_Lonely failed: no reply",
                     "bench: crashing_bench: ended with status 3",
                     "bench: silent_bench: ended with status 1",
                     "bench: mute_bench: no results to read in ",
                     "bench: failed: crashing_bench erring_bench mute_bench silent_bench"]:
            with self.subTest(line=line):
                self.assertIn(line, done.stderr)
        self.assertNotIn("good_bench", done.stderr)
        self.assertEqual(set(self.table_rows()), set(EXPECTED) | GOOD_ROWS)

    def test_a_program_that_does_not_end_is_stopped_and_named(self):
        # The program itself waits (exec), as a benchmark stuck on a peer would.
        self.add_program("hanging_bench", "exec sleep 600")
        done = self.run_bench(WARDEX_BENCH_TIMEOUT="1")
        self.assertEqual(done.returncode, 1)
        self.assertIn("bench: hanging_bench: stopped after its time-out of 1 s (WARDEX_BENCH_TIMEOUT)", done.stderr)
        self.assertIn("bench: failed: hanging_bench", done.stderr)

    def test_a_time_out_that_is_no_number_is_refused(self):
        self.add_results("good_bench", GOOD_RUN)
        done = self.run_bench(WARDEX_BENCH_TIMEOUT="10m")
        self.assertEqual(done.returncode, 2)
        self.assertIn("WARDEX_BENCH_TIMEOUT must be a number of seconds", done.stderr)


if __name__ == "__main__":
    SOURCE_DIR = sys.argv.pop(1)
    SCRIPT = os.path.join(SOURCE_DIR, "bench", "bench_table.py")
    unittest.main(verbosity=2)
