#!/usr/bin/env python3
"""Where a run of vyn spends its guest code under qemu-i386, step by step.

Under qemu the cost of a short run is mostly the translation of each distinct block of guest code
(done once per block), not the execution of the blocks. For each step of the run (entered at the
first execution of one of the step functions below) this prints the blocks translated, their
instructions, and the blocks executed; with --functions STEP, the functions whose blocks that step
translated first.

Usage: bench/startup_blocks.py [--build DIR] [--functions STEP] [vyn arguments...]
       (default arguments: -e '')
"""
import argparse
import bisect
import collections
import os
import re
import subprocess
import sys
import tempfile

STEPS = [
    "main", "machine_start", "primitive_words_start", "tasks_start", "compiler_start_",
    "builtin_text_compile", "persistence_hooks_install", "vocabulary_register",
    "system_modules_register", "builtin_module_import", "vynExecStr", "vynInclude", "vynDone",
]
LIBRARY_START = 0x3F000000   # qemu-i386 maps the shared libraries from here up


def symbols(binary):
    out = subprocess.run(["nm", "-C", "--defined-only", binary], capture_output=True, text=True).stdout
    table = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            table.append((int(parts[0], 16), parts[2]))
    table.sort()
    return table


def step_of(name):
    for step in STEPS:
        if re.search(r"(^|::)" + re.escape(step) + r"\(", name):
            return step
    return None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(here, "..", "build"))
    ap.add_argument("--functions", metavar="STEP")
    ap.add_argument("args", nargs=argparse.REMAINDER)
    opts = ap.parse_args()
    vyn = os.path.join(opts.build, "bin", "vyn")
    debug = vyn + ".debug" if os.path.exists(vyn + ".debug") else vyn
    table = symbols(debug)
    starts = [a for a, _ in table]
    steps = {a: step_of(n) for a, n in table if step_of(n)}

    def function_at(pc):
        if pc >= LIBRARY_START:
            return "<shared libraries>"
        i = bisect.bisect_right(starts, pc) - 1
        return table[i][1] if i >= 0 else "?"

    with tempfile.TemporaryDirectory() as work:
        log = os.path.join(work, "qemu.log")
        subprocess.run(["qemu-i386", "-d", "in_asm,exec,nochain", "-D", log, vyn] + (opts.args or ["-e", ""]),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rows = []                       # [step, blocks, instructions, executed]
        current = ["before main", 0, 0, 0]
        functions = collections.Counter()
        trace = re.compile(r"^Trace \d+: \S+ \[[0-9a-f]+/([0-9a-f]+)/")
        block_pc = None
        with open(log, errors="replace") as f:
            for line in f:
                if line.startswith("IN:"):
                    current[1] += 1
                    block_pc = None
                    continue
                if line.startswith("0x"):
                    current[2] += 1
                    if block_pc is None:
                        block_pc = int(line.split(":")[0], 16)
                        if current[0] == opts.functions:
                            functions[function_at(block_pc)] += 1
                    continue
                m = trace.match(line)
                if not m:
                    continue
                pc = int(m.group(1), 16)
                step = steps.get(pc)
                if step and step != current[0]:
                    rows.append(current)
                    current = [step, 0, 0, 0]
                current[3] += 1
        rows.append(current)

    print("%-28s %8s %12s %10s" % ("step", "blocks", "instructions", "executed"))
    total = [0, 0, 0]
    for step, blocks, instructions, executed in rows:
        print("%-28s %8d %12d %10d" % (step, blocks, instructions, executed))
        total = [total[0] + blocks, total[1] + instructions, total[2] + executed]
    print("%-28s %8d %12d %10d" % ("total", *total))
    for name, count in functions.most_common(40):
        print("%6d  %s" % (count, name[:100]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
