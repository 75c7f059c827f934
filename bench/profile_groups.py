#!/usr/bin/env python3
"""Shares of CPU of a sampled run, grouped by what the program does.

Usage:
  profile_groups.py PERF_DATA [TOP]     groups, then the TOP (default 15) functions
Record first, in a temporary folder holding the run's input, e.g. a day through TAVRIN:
  perf record -g -o /tmp/day.data build/tavrin/TAVRIN < /dev/null
  echo | perf record -g -o /tmp/scrub.data build/scrubber/scrubber    (it waits for a line at its limit)
Shares are of every sample of every thread (self time, children not added).
A function goes to the first group whose pattern it matches.
"""
import re
import subprocess
import sys
from collections import defaultdict

GROUPS = [
    ("window scan", r"scan_lanes|scan_group|form_prefixes"),
    ("copy into the scan", r"scan_interval|add_interval|CospectraScanner"),
    ("shift search", r"shifted_sums|shift_search|best_shift"),
    ("rendering cumulative rows", r"write_cumulative_rows|cumulative"),
    ("rendering cleaned records", r"render_cleaned_record|write_cleaned_series"),
    ("rendering, other", r"render|fixed_|write_fields|format"),
    ("parsing the input", r"read_plain_records|next_sample|end_record|record_space|plain_decimal|parse|free_read|read_free"),
    ("despiking", r"sweep|despik|fill_missing|oxygen_statistics|spike"),
    ("flux arithmetic", r"estimate_fluxes|interval_stats|running_mean|checked_sqrt|rotate"),
    ("C library copies and searches", r"^__mem|^mem|^__str|^str"),
]


def functions(perf_data):
    """[(share in %, kernel?, symbol)] of self time."""
    out = subprocess.run(["perf", "report", "-i", perf_data, "--no-children", "--sort", "sym", "--stdio", "-g", "none"],
                         capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        m = re.match(r"^\s*([\d.]+)%\s+\[(.)\]\s+(.*)$", line)
        if m:
            rows.append((float(m.group(1)), m.group(2) == "k", m.group(3).strip()))
    return rows


def group_of(kernel, symbol):
    if kernel:
        return "kernel (page cache, copies, scheduling)"
    for name, pattern in GROUPS:
        if re.search(pattern, symbol):
            return name
    return "other"


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    rows = functions(argv[1])
    top = int(argv[2]) if len(argv) > 2 else 15
    shares = defaultdict(float)
    for share, kernel, symbol in rows:
        shares[group_of(kernel, symbol)] += share
    print(f"{'group':<42} {'CPU %':>6}")
    for name, share in sorted(shares.items(), key=lambda x: -x[1]):
        print(f"{name:<42} {share:6.1f}")
    print(f"\ntop {top} functions (self):")
    for share, kernel, symbol in rows[:top]:
        # Lambdas and handlers print their whole signature: the enclosing function is enough.
        short = re.sub(r"std::_Function_handler<.*?, (flux::\w+)\(.*", r"\1 (lambda)", symbol)
        print(f"  {share:6.2f} %  {'[k]' if kernel else '   '} {short[:100]}")


if __name__ == "__main__":
    main(sys.argv)
