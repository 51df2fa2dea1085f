#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compares two Release builds on the targets measured against a floor, in
one run: start-up to the first paint (fresh processes) against a bare
window, the first opening of raw view at 10 MB against a bare QTextEdit,
the repeated search, export against reading the years twice and writing
the output, and the key press with spelling on against off. Each pair of
measurements takes turns, so a busy moment of the machine hits both alike.

    scripts/bench_targets.py BEFORE_BUILD AFTER_BUILD [FOLDER] [--rounds N]

BEFORE_BUILD and AFTER_BUILD are build trees with the benchmarks built
(cmake -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF, scripts/bench.sh
makes one in build-bench/). The floors come from AFTER_BUILD's probes. FOLDER
is where the year files are made (default: a fresh folder, removed after).
Prints a Markdown table and the machine's load before and after.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen")


def bench(build, name):
    return os.path.join(build, "bench", name)


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def probe(build, kind, folder):
    """Wall ms to the first paint, processor ms (None if the build's probe
    does not say) and the probe's other timings in ms."""
    start = time.monotonic_ns()
    out = subprocess.run([bench(build, "quillory_bench"), "--startup-probe", kind, folder],
                         env=ENV, capture_output=True, text=True, check=True).stdout
    fields = dict(f.split("=", 1) for f in out.split() if "=" in f)
    cpu = int(fields["shown_cpu_ns"]) / 1e6 if "shown_cpu_ns" in fields else None
    changes = [int(n) / 1e6 for n in fields.get("changes_ns", "").split(",") if n]
    return (int(fields["shown_ns"]) - start) / 1e6, cpu, changes


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def ratio(a, b):
    return f"{a / b:.2f}×" if a and b else "–"


def startup_rows(before, after, files, rounds):
    folders = [("new diary", "new"), ("0.1 MB", "0.1MB"), ("1 MB", "1MB"), ("10 MB", "10MB")]
    targets = {"new": "≤ 1.15×", "0.1MB": "≤ 1.2×", "1MB": "≤ 1.2×", "10MB": "≤ 1.4×"}
    bare, old, new = [], {}, {}
    for _ in range(rounds):
        bare.append(probe(after, "bare", os.path.join(files, "new"))[:2])
        for _, sub in folders:
            folder = os.path.join(files, sub)
            old.setdefault(sub, []).append(probe(before, "diary", folder)[:2])
            new.setdefault(sub, []).append(probe(after, "diary", folder)[:2])
    bare_wall, bare_cpu = median(w for w, _ in bare), median(c for _, c in bare)
    rows = []
    for label, sub in folders:
        ow, oc = median(w for w, _ in old[sub]), median(c for _, c in old[sub])
        nw, nc = median(w for w, _ in new[sub]), median(c for _, c in new[sub])
        rows.append((f"Start-up to first paint, {label}, wall (processor)",
                     f"bare window {bare_wall:.1f} ms ({bare_cpu:.1f})",
                     f"{ratio(ow, bare_wall)} ({ratio(oc, bare_cpu)})",
                     f"{ratio(nw, bare_wall)} ({ratio(nc, bare_cpu)})", targets[sub]))
    return rows


def raw_row(before, after, files, rounds):
    folder = os.path.join(files, "10MB")
    floor, old, new = [], [], []
    for _ in range(rounds):
        floor.append(probe(after, "bare-raw", folder)[2][0])
        old.append(probe(before, "diary-raw", folder)[2][0])
        new.append(probe(after, "diary-raw", folder)[2][0])
    f = median(floor)
    return [("Raw view of 10 MB, first opening in a fresh process",
             f"bare QTextEdit at the day's line {f:.0f} ms", ratio(median(old), f),
             ratio(median(new), f), "≤ 1.1×")]


def search_rows(before, after, files):
    def worst(build):
        out = subprocess.run([bench(build, "quillory_search_bench"), "--files", files],
                             env=ENV, capture_output=True, text=True, check=True).stdout
        first, repeats = [], []
        for line in out.splitlines():
            parts = line.split()
            # word, rg ms, first ms, first/rg, rg cpu, first cpu, repeat ms,
            # rep. cpu, [other cpu,] days
            if len(parts) in (9, 10) and re.fullmatch(r"[\d.]+", parts[1]):
                first.append(float(parts[3]))
                repeats.append(float(parts[7]))
        return (max(first) if first else None), (max(repeats) if repeats else None)
    (old_first, old_repeat), (new_first, new_repeat) = worst(before), worst(after)
    ms = lambda v: f"{v:.1f} ms" if v is not None else "–"
    times = lambda v: f"{v:.2f}×" if v is not None else "–"
    return [("Repeated search, 10 × 1 MB unchanged, processor time, worst word", "–",
             ms(old_repeat), ms(new_repeat), "≤ 10 ms"),
            ("First search, worst word, wall", "ripgrep's whole process (rg -c -i)",
             times(old_first), times(new_first), "≤ 1.0×")]


def export_rows(before, after, files, rounds):
    folder = os.path.join(files, "export")
    results = {}
    for _ in range(2):
        for name, build in (("before", before), ("after", after)):
            out = subprocess.run([bench(build, "quillory_export_bench"), folder, str(rounds),
                                  "--no-pdf"], env=ENV, capture_output=True, text=True,
                                 check=True).stdout
            for line in out.splitlines():
                m = re.match(r"(markdown|html)\s.*\s([\d.]+)\s*$", line)
                if m:
                    results.setdefault((m.group(1), name), []).append(float(m.group(2)))
    rows = []
    for fmt in ("markdown", "html"):
        show = lambda name: ", ".join(f"{v:.2f}×" for v in results.get((fmt, name), [])) or "–"
        rows.append((f"Export to {'Markdown' if fmt == 'markdown' else 'HTML'}, 10 × 1 MB (two runs)",
                     "read the years twice + flushed write", show("before"), show("after"),
                     "≤ 1.5×"))
    return rows


def spelling_rows(before, after, files):
    def ratios(build):
        out = subprocess.run([bench(build, "quillory_bench"), "--year-files", files,
                              "--benchmark_filter=spelling"], env=ENV, capture_output=True,
                             text=True).stdout
        found = {}
        for line in out.splitlines():
            m = re.match(r"\| (Key press, one-day view \(text in 7 languages\)|"
                         r"Key press, one-day view \(English text\)) \|[^|]*\|[^|]*\| ([\d.]+×)",
                         line)
            if m:
                found[m.group(1)] = m.group(2)
        return found
    old, new = ratios(before), ratios(after)
    rows = []
    for key, target in (("Key press, one-day view (text in 7 languages)", "≤ 1.1×"),
                        ("Key press, one-day view (English text)", "")):
        rows.append((f"{key}, spelling on ÷ off", "spelling off", old.get(key, "–"),
                     new.get(key, "–"), target))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("folder", nargs="?")
    parser.add_argument("--rounds", type=int, default=9)
    args = parser.parse_args()
    files = args.folder or tempfile.mkdtemp(prefix="quillory-targets.")
    try:
        os.makedirs(files, exist_ok=True)
        subprocess.run([bench(args.after, "quillory_bench"), "--make-year-files", files],
                       env=ENV, check=True, capture_output=True)
        search_files = os.path.join(files, "search")
        subprocess.run([bench(args.after, "quillory_search_bench"), "--make-files",
                        search_files], env=ENV, check=True, capture_output=True)
        began = load()
        rows = startup_rows(args.before, args.after, files, args.rounds)
        rows += raw_row(args.before, args.after, files, max(3, args.rounds // 2))
        rows += search_rows(args.before, args.after, search_files)
        rows += export_rows(args.before, args.after, files, 7)
        rows += spelling_rows(args.before, args.after, files)
        print("| Target | floor | before | after | target |")
        print("|---|---|---:|---:|---|")
        for row in rows:
            print("| " + " | ".join(row) + " |")
        print(f"\nLoad average at the start {began}, at the end {load()}; {os.cpu_count()} cores.")
    finally:
        if not args.folder:
            shutil.rmtree(files, ignore_errors=True)


if __name__ == "__main__":
    main()
