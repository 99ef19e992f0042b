#!/usr/bin/env python3
"""Folds an iprof profile (bench/icount/iprof.c) onto the function symbols of a binary.
Usage: bench/iprof.py <binary with symbols, e.g. build/bin/vyn.debug> <profile> [top N]
Blocks outside the binary's text are "(generated code or library)"."""
import bisect
import subprocess
import sys

def symbols(binary):
    out = subprocess.run(["nm", "-C", "-n", "--defined-only", binary], capture_output=True, text=True).stdout
    addrs, names = [], []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            addrs.append(int(parts[0], 16))
            names.append(parts[2])
    return addrs, names

def main():
    addrs, names = symbols(sys.argv[1])
    top = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    end = addrs[-1] + 0x10000 if addrs else 0
    totals, total = {}, 0
    with open(sys.argv[2]) as f:
        for line in f:
            if not line.startswith("iprof "):
                continue
            _, a, n = line.split()
            a, n = int(a, 16), int(n)
            total += n
            k = bisect.bisect_right(addrs, a) - 1
            name = names[k] if k >= 0 and a < end else "(generated code or library)"
            totals[name] = totals.get(name, 0) + n
    print(f"{total} instructions")
    for name, n in sorted(totals.items(), key=lambda x: -x[1])[:top]:
        print(f"{n:>12} {100.0 * n / max(total, 1):5.1f}%  {name[:110]}")

main()
