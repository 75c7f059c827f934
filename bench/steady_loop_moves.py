#!/usr/bin/env python3
"""Counts the memory moves in the innermost loops of one function of a binary.

Usage:
  steady_loop_moves.py BINARY FUNCTION                    every innermost loop
  steady_loop_moves.py BINARY FUNCTION --perf PERF_DATA   and each loop's share of the function's samples
  steady_loop_moves.py BINARY FUNCTION -- COMMAND ...     records COMMAND with perf first (temporary folder)
Example:
  bench/steady_loop_moves.py build/bench/vector_peak_bench scan_lanes_avx512f -- build/bench/vector_peak_bench

A loop is a backward jump inside the function; an innermost loop holds no
other. With samples, the steady loop is the innermost loop holding the most of
them. Memory operands (lea and nop excluded) are counted as
  stack: (%rsp) or (%rbp), i.e. spills (stores) and reloads (loads, also
         folded into arithmetic); vector when a ymm/zmm register or a packed
         xmm operation takes part, scalar otherwise;
  const: constants read relative to %rip;
  data:  every other memory operand (the series, the tables), loads and stores.
Only objdump (binutils) and, for samples, perf are needed.
"""
import os
import re
import subprocess
import sys
import tempfile
from collections import Counter

ARITHMETIC = re.compile(r"v?(add|sub|mul|div|fmadd|fmsub|fnmadd|fnmsub)\w*p[sd]$")
# The same on one lane: a lane-by-lane loop the compiler did not vectorise.
SCALAR_ARITHMETIC = re.compile(r"v?(add|sub|mul|div|fmadd|fmsub|fnmadd|fnmsub)\w*s[sd]$")
PACKED = re.compile(r"(p[sd]|dq[au]?\d*|q)$")


def instructions(binary, function):
    """[(address, mnemonic, operands)] of the first symbol named FUNCTION, and its start."""
    text = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-C", binary],
                          capture_output=True, text=True, check=True).stdout
    found, inside, start = [], False, None
    for line in text.splitlines():
        head = re.match(r"^([0-9a-f]+) <(.*)>:$", line)
        if head:
            if found:
                break
            name = head.group(2)
            inside = name.startswith(function + "(") or ("::" + function + "(") in name
            start = int(head.group(1), 16) if inside else start
            continue
        if inside:
            m = re.match(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*?)\s*(#.*)?$", line)
            if m:
                # A jump's target symbol may hold parentheses: keep the address alone.
                found.append((int(m.group(1), 16), m.group(2), re.sub(r"\s*<.*>$", "", m.group(3))))
    if not found:
        sys.exit(f"no function {function} in {binary}")
    return found, start


def operands(text):
    """AT&T operands split at the commas outside parentheses."""
    parts, depth, cur = [], 0, ""
    for ch in text:
        depth += ch == "("
        depth -= ch == ")"
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


def innermost_loops(code):
    first, last = code[0][0], code[-1][0]
    loops = set()
    for address, mnemonic, ops in code:
        m = re.match(r"([0-9a-f]+)\b", ops)
        if mnemonic.startswith("j") and m and first <= int(m.group(1), 16) <= address:
            loops.add((int(m.group(1), 16), address))
    return sorted(l for l in loops
                  if not any(o != l and l[0] <= o[0] and o[1] <= l[1] for o in loops))


def classify(mnemonic, ops):
    """('stack', 'const' or 'data', 'vector' or 'scalar', 'load' or 'store') or None."""
    parts = operands(ops)
    memory = [i for i, p in enumerate(parts) if "(" in p]
    if not memory or mnemonic.startswith(("lea", "nop", "prefetch")):
        return None
    where = parts[memory[0]]
    place = "stack" if re.search(r"\(%(rsp|rbp)[,)]", where) else "const" if "(%rip)" in where else "data"
    wide = re.search(r"%[yz]mm", ops) or (re.search(r"%xmm", ops) and PACKED.search(mnemonic))
    # AT&T: the destination comes last; a compare or test writes no memory.
    store = memory[0] == len(parts) - 1 and len(parts) > 1 and not mnemonic.startswith(("cmp", "test"))
    return place, "vector" if wide or mnemonic.startswith("vbroadcast") else "scalar", "store" if store else "load"


def samples(perf_data, function, start):
    """Counter of addresses sampled in FUNCTION."""
    out = subprocess.run(["perf", "script", "-i", perf_data, "-F", "ip,sym,symoff"],
                         capture_output=True, text=True, check=True).stdout
    hits = Counter()
    for line in out.splitlines():
        m = re.search(r"(\S*)\+0x([0-9a-f]+)$", line.strip())
        if m and (m.group(1) == function or m.group(1).endswith("::" + function)):
            hits[start + int(m.group(2), 16)] += 1
    return hits


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    binary, function, rest = argv[1], argv[2], argv[3:]
    code, start = instructions(binary, function)
    hits = None
    if rest[:1] == ["--perf"] and len(rest) == 2:
        hits = samples(rest[1], function, start)
    elif rest[:1] == ["--"] and len(rest) > 1:
        with tempfile.TemporaryDirectory() as folder:
            data = os.path.join(folder, "perf.data")
            subprocess.run(["perf", "record", "-q", "-o", data, "--"] + rest[1:],
                           check=True, stdout=subprocess.DEVNULL)
            hits = samples(data, function, start)
    elif rest:
        sys.exit(__doc__)

    total = sum(hits.values()) if hits else 0
    rows = []
    for first, last in innermost_loops(code):
        body = [(a, m, o) for a, m, o in code if first <= a <= last]
        kinds = Counter(filter(None, (classify(m, o) for _, m, o in body)))
        arithmetic = sum(1 for _, m, _ in body if ARITHMETIC.match(m))
        share = sum(n for a, n in hits.items() if first <= a <= last) / total if total else None
        rows.append((first, last, len(body), arithmetic, kinds, share))

    print(f"{function} in {binary}: {len(code)} instructions, {len(rows)} innermost loops"
          + (f", {total} samples" if hits is not None else ""))
    print(f"{'loop':>17} {'instr':>5} {'vec ops':>7} | {'stack: vector ld/st':>19} {'scalar ld/st':>12} "
          f"| {'const':>5} | {'data: vector ld/st':>18} {'scalar ld/st':>12}" + (" | samples" if hits is not None else ""))
    for first, last, n, arithmetic, k, share in rows:
        if arithmetic == 0 and not share:
            continue
        cell = lambda p, w: f"{k[(p, w, 'load')]}/{k[(p, w, 'store')]}"
        print(f"{first:8x}-{last:8x} {n:5d} {arithmetic:7d} | {cell('stack', 'vector'):>19} "
              f"{cell('stack', 'scalar'):>12} | {sum(v for key, v in k.items() if key[0] == 'const'):5d} "
              f"| {cell('data', 'vector'):>18} {cell('data', 'scalar'):>12}"
              + (f" | {100 * share:6.1f} %" if share is not None else ""))
    if total:
        first, last, n, arithmetic, k, share = max(rows, key=lambda r: r[5])
        body = [(m, o) for a, m, o in code if first <= a <= last]
        stack = Counter((c[1], m.startswith(("mov", "vmov"))) for m, o in body
                        for c in [classify(m, o)] if c and c[0] == "stack")
        data = sum(v for key, v in k.items() if key[0] == "data")
        constants = sum(v for key, v in k.items() if key[0] == "const")
        summary = ", ".join(f"{stack[(w, True)] + stack[(w, False)]} {w} ({stack[(w, True)]} moves, "
                            f"{stack[(w, False)]} folded into arithmetic)" for w in ("vector", "scalar"))
        lanes = sum(1 for m, _ in body if SCALAR_ARITHMETIC.match(m))
        print(f"steady loop {first:x}-{last:x} ({100 * share:.1f} % of the samples): {arithmetic} vector operations, "
              f"{lanes} scalar ones; "
              f"{sum(stack.values())} stack operands: {summary}; {constants} constants; {data} other memory operands")


if __name__ == "__main__":
    main(sys.argv)
