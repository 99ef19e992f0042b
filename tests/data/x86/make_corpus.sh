#!/usr/bin/env bash
# Regenerates the decoder corpus: assembles and compiles the sources here for i386 and lists
# them with objdump (Intel syntax) into *.lst. Run from anywhere; needs gcc -m32 and binutils.
#
# A .lst line is "offset<TAB>bytes<TAB>objdump's text" with objdump's own column padding
# removed; "section NAME" starts each code section. Single-byte nops (0x90) are left out: they
# are the sweep's filler, and the test puts 0x90 wherever the listing has no instruction.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$here"

python3 make_sweep.py "$work/sweep.S"

list() {  # object listing
    objdump -d -z -w -M intel --insn-width=16 "$1" | awk '
        /^Disassembly of section / { name = $4; sub(":", "", name); print "section " name; next }
        /^ +[0-9a-f]+:\t/ {
            line = $0; sub(/^ +/, "", line)
            n = split(line, f, "\t")
            off = f[1]; sub(":", "", off)
            bytes = f[2]; sub(/ +$/, "", bytes)
            text = (n >= 3) ? f[3] : ""
            if (bytes == "90" && text == "nop") next
            print off "\t" bytes "\t" text
        }' > "$2"
}

gcc -m32 -c "$work/sweep.S" -o "$work/sweep.o"
list "$work/sweep.o" sweep.lst
gcc -m32 -c representative.S -o "$work/representative.o"
list "$work/representative.o" representative.lst
gcc -m32 -O2 -fno-pie -fno-asynchronous-unwind-tables -c compiled.c -o "$work/compiled_x87.o"
list "$work/compiled_x87.o" compiled_x87.lst
gcc -m32 -O3 -msse3 -mfpmath=sse -fno-pie -fno-asynchronous-unwind-tables -c compiled.c -o "$work/compiled_sse.o"
list "$work/compiled_sse.o" compiled_sse.lst
