#!/usr/bin/env python3
"""Where the run phase of a program spends its guest instructions, by function.

Runs the program under qemu-i386 with bench/icount/iprof.c (built here with the host compiler) and
attributes each block's instructions to the function of the vyn binary (symbols of vyn.debug), of
a shared library (its dynamic symbols, placed at the base the loader reports), or to generated code
(any other address; listed by block with --blocks). The counts repeat exactly run to run.

Usage: bench/icount/profile.py [--build DIR] [--top N] [--blocks N] [--whole] program [arguments...]
       e.g. bench/icount/profile.py bench/scripts/tasks.vyn   (a .vyn file runs under build/bin/vyn)
"""
import argparse
import bisect
import collections
import os
import re
import subprocess
import sys
import tempfile

LIBRARY_DIRS = ["/lib/i386-linux-gnu", "/usr/lib/i386-linux-gnu", "/lib", "/usr/lib"]


def symbols(binary, dynamic=False, base=0):
    args = ["nm", "-C", "--defined-only"] + (["-D"] if dynamic else []) + [binary]
    out = subprocess.run(args, capture_output=True, text=True).stdout
    table = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwWiI":
            table.append((int(parts[0], 16) + base, parts[2]))
    return table


def library_path(name):
    if os.path.isabs(name):
        return name
    for d in LIBRARY_DIRS:
        p = os.path.join(d, name)
        if os.path.exists(p):
            return p
    return None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    ap.add_argument("--top", type=int, default=40)
    ap.add_argument("--blocks", type=int, default=0, help="also list the N busiest blocks of generated code")
    ap.add_argument("--whole", action="store_true", help="the whole run (start-up, compiling), not the run phase")
    ap.add_argument("args", nargs=argparse.REMAINDER)
    opts = ap.parse_args()
    if not opts.args:
        ap.error("no program")
    vyn = os.path.join(opts.build, "bin", "vyn")
    program = opts.args
    if program[0].endswith(".vyn"):
        program = [vyn] + program
    binary = program[0]
    debug = binary + ".debug" if os.path.exists(binary + ".debug") else binary

    with tempfile.TemporaryDirectory() as work:
        plugin = os.path.join(work, "iprof.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", plugin, os.path.join(here, "iprof.c")], check=True)
        out = os.path.join(work, "iprof.out")
        run = subprocess.run(["qemu-i386", "-E", "LD_DEBUG=files", "-plugin", plugin + ",out=" + out + (",whole=on" if opts.whole else "")] + program,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
        rows = []
        with open(out) as f:
            for line in f:
                a, n = line.split()
                rows.append((int(a, 16), int(n)))

    table = symbols(debug)
    # The loader's report: "file=libc.so.6 [0];  generating link map" then "... base: 0x... size: ...".
    pending = None
    for line in run.stderr.splitlines():
        m = re.search(r"file=(\S+) \[\d+\];\s+generating link map", line)
        if m:
            pending = m.group(1)
            continue
        m = re.search(r"base: (0x[0-9a-f]+)", line)
        if m and pending:
            path = library_path(pending)
            if path:
                base = int(m.group(1), 16)
                table += [(a, "%s [%s]" % (n, os.path.basename(path))) for a, n in symbols(path, True, base)]
                table.append((base, "[%s]" % os.path.basename(path)))
            pending = None
    table.sort()
    starts = [a for a, _ in table]
    text_end = max((a for a, n in table if not n.startswith("[") and "[" not in n), default=0) + 0x10000

    functions = collections.Counter()
    generated = collections.Counter()
    total = 0
    for pc, n in rows:
        total += n
        i = bisect.bisect_right(starts, pc) - 1
        in_image = i >= 0 and (pc < text_end or "[" in table[i][1])
        if in_image and pc < 0x3F000000 and pc >= text_end:
            in_image = False
        if in_image and i >= 0:
            functions[table[i][1]] += n
        else:
            functions["<generated code>"] += n
            generated[pc] += n

    print("%s: %d instructions" % ("whole run" if opts.whole else "run phase", total))
    for name, n in functions.most_common(opts.top):
        print("%12d %5.1f%%  %s" % (n, 100.0 * n / max(total, 1), name[:110]))
    if opts.blocks:
        print("generated blocks:")
        for pc, n in generated.most_common(opts.blocks):
            print("%12d  0x%08x" % (n, pc))
    return 0


if __name__ == "__main__":
    sys.exit(main())
