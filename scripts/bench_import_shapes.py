#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes import sources of the shapes that once took unbounded memory or
# quadratic time (YAML aliases, "&" without ";", many tags, many entries on
# one day), imports each with the command line into a fresh diary, and
# prints the time, the peak memory and how the import ended.
#   scripts/bench_import_shapes.py [PROGRAM] [SHAPE...]
# PROGRAM defaults to build/app/quillory; each run is stopped after 180 s
# and its address space is limited to 8 GB, so a shape that still grows
# without end fails instead of taking the machine.
import json
import os
import re
import resource
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def rednotebook_alias_text(folder, aliases):
    text = "x" * (1 << 20)
    lines = ['1: {text: &a "%s"}' % text] + ["1: {text: *a}"] * aliases
    write(os.path.join(folder, "data", "2024-01.txt"), "\n".join(lines) + "\n")
    return folder, "rednotebook"


def rednotebook_alias_map(folder):
    keys = ", ".join("k%05d: 1" % i for i in range(40000))
    lines = ["1: &m {%s}" % keys] + ["1: *m"] * 10000
    write(os.path.join(folder, "data", "2024-01.txt"), "\n".join(lines) + "\n")
    return folder, "rednotebook"


def rednotebook_many_values(folder):
    write(os.path.join(folder, "data", "2024-01.txt"),
          "1: {text: x, t: [" + ",".join(["a"] * 2500000) + "]}\n")
    return folder, "rednotebook"


def journey_entry(text, tags=(), kind="html", when=1705361400000):
    return json.dumps({"id": "x", "date_journal": when, "timezone": "UTC", "type": kind,
                       "text": text, "tags": list(tags)})


def journey_ampersands(folder):
    write(os.path.join(folder, "a.json"), journey_entry("&" * 2000000))
    return folder, "journey"


def journey_tags(folder):
    write(os.path.join(folder, "a.json"),
          journey_entry("words", ["tag%d" % i for i in range(50000)], "markdown"))
    return folder, "journey"


def dayone_one_day(folder):
    entries = [{"creationDate": "2024-01-15T10:00:00Z", "timeZone": "UTC",
                "text": "Entry number %d of the day" % i} for i in range(110000)]
    write(os.path.join(folder, "Journal.json"), json.dumps({"metadata": {}, "entries": entries}))
    return folder, "dayone"


def quillory_lines_opening_no_day(folder):
    write(os.path.join(folder, "db2024.txt"), "|||| Monday 2024-01-15\n" + "|||| x\n" * 200000)
    return folder, "quillory"


SHAPES = {
    "rednotebook-2000-aliases-of-1MB-text": lambda f: rednotebook_alias_text(f, 2000),
    "rednotebook-20000-aliases-of-1MB-text": lambda f: rednotebook_alias_text(f, 20000),
    "rednotebook-aliases-of-a-40000-key-map": rednotebook_alias_map,
    "rednotebook-2500000-values": rednotebook_many_values,
    "journey-2M-ampersands": journey_ampersands,
    "journey-50000-tags": journey_tags,
    "dayone-110000-entries-one-day": dayone_one_day,
    "quillory-200000-lines-opening-no-day": quillory_lines_opening_no_day,
}


def size_of(path):
    total = 0
    for top, _, files in os.walk(path):
        total += sum(os.path.getsize(os.path.join(top, f)) for f in files)
    return total


def limit():
    resource.setrlimit(resource.RLIMIT_AS, (8 << 30, 8 << 30))


def main():
    args = sys.argv[1:]
    program = os.path.join(ROOT, "build", "app", "quillory")
    if args and args[0] not in SHAPES:
        program = args.pop(0)
    names = args or list(SHAPES)
    print("%-40s %9s %8s %10s  %s" % ("shape", "input", "seconds", "peak RSS", "outcome"))
    for name in names:
        with tempfile.TemporaryDirectory() as work:
            source, fmt = SHAPES[name](os.path.join(work, "source"))
            diary = os.path.join(work, "diary")
            os.makedirs(diary)
            command = ["/usr/bin/time", "-v", program, "--import", source, "--format", fmt, diary]
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
            start = time.monotonic()
            try:
                run = subprocess.run(command, capture_output=True, text=True, timeout=180,
                                     preexec_fn=limit, env=env)
                seconds = time.monotonic() - start
                rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr)
                peak = "%.0f MB" % (int(rss.group(1)) / 1024) if rss else "?"
                said = (run.stdout + run.stderr).strip().splitlines()
                said = [line for line in said if not line.startswith("\t")
                        and "Command exited" not in line and "Command terminated" not in line]
                # The first problem named, else the last line said.
                problems = [line.split('": ', 1)[1] for line in said if '": ' in line]
                told = problems[0] if problems else (said[-1] if said else "")
                outcome = "exit %d: %s" % (run.returncode, told[:100])
            except subprocess.TimeoutExpired:
                seconds, peak, outcome = time.monotonic() - start, "?", "stopped after 180 s"
            print("%-40s %7.2fMB %8.2f %10s  %s" % (name, size_of(source) / 1e6, seconds, peak,
                                                  outcome), flush=True)


if __name__ == "__main__":
    main()
