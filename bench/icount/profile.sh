#!/usr/bin/env bash
# Where a program's guest instructions go, by the program's own functions: runs it once under
# qemu-i386 with bench/icount/profile.c and names each translation block's address with the
# program's symbols (its .debug file when there is one beside it) and those of the shared libraries
# it loaded (their exported symbols: an internal function counts under the export before it). Code
# generated at run time is one line.
# Usage: bench/icount/profile.sh [-n lines] program [arguments ...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=40
if [ "${1:-}" = -n ]; then top=$2; shift 2; fi
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -shared -fPIC -O2 -o "$work/profile.so" "$here/profile.c"
qemu-i386 -strace -plugin "$work/profile.so,out=$work/blocks" "$@" > /dev/null 2> "$work/strace" || true
symbols=$program
[ -f "$program.debug" ] && symbols=$program.debug
nm -C --defined-only "$symbols" | awk '$2 ~ /^[tTwW]$/ { print "0", $0 }' > "$work/symbols"
# A library's base: the first mapping of the file after it was opened.
sed -n 's/.*openat([^"]*"\([^"]*\.so[^"]*\)".*) = \([0-9]*\)$/open \1 \2/p; s/.*mmap2(NULL,[0-9]*,[^,]*,[^,]*DENYWRITE,\([0-9]*\),0) = \(0x[0-9a-f]*\)$/map \1 \2/p' \
    "$work/strace" | awk '$1 == "open" { file[$3] = $2 } $1 == "map" && ($2 in file) { print file[$2], $3; delete file[$2] }' |
while read -r lib base; do
    nm -D --defined-only "$lib" 2>/dev/null | awk -v base="$base" -v lib="$(basename "$lib")" \
        '$2 ~ /^[tTwWiI]$/ { print base, $1, $2, lib ":" $3 }' >> "$work/symbols"
done
python3 - "$work/symbols" "$work/blocks" "$top" <<'PY'
import bisect, collections, sys
starts, names = [], []
for line in open(sys.argv[1]):
    base, address, _, name = line.rstrip("\n").split(" ", 3)
    starts.append(int(base, 16) + int(address, 16))
    names.append(name)
order = sorted(range(len(starts)), key=lambda i: starts[i])
starts = [starts[i] for i in order]
names = [names[i] for i in order]
end = starts[-1] + 0x100000 if starts else 0
# Generated code lies between the program and its libraries: past a symbol's reach it is not named.
totals = collections.Counter()
for line in open(sys.argv[2]):
    address, count = line.split()
    a, n = int(address, 16), int(count)
    i = bisect.bisect_right(starts, a) - 1
    near = i >= 0 and a - starts[i] < 0x40000 and a < end
    totals[names[i] if near else "[generated code]"] += n
whole = sum(totals.values())
print(f"{whole} instructions")
for name, n in totals.most_common(int(sys.argv[3])):
    print(f"{n:>14} {100.0 * n / whole:6.2f}%  {name}")
PY
