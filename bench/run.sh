#!/usr/bin/env bash
# Vyn against C (gcc -m32 -O2 and -O0) and Lua 5.4 on fib and sieve, and the start-up plus
# compile time of a generated 10,000-line script against an empty one; all in one run, through
# build/run-i386. Usage: bench/run.sh [build folder]
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
run="$build/run-i386"
# Probe the run mode once, not at every timed run.
if [ -z "${ORVEL_RUN_MODE:-}" ]; then
    if "$build/tools/i386-probe" >/dev/null 2>&1; then ORVEL_RUN_MODE=native; else ORVEL_RUN_MODE=qemu; fi
    export ORVEL_RUN_MODE
fi
vyn="$build/bin/vyn"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds taken by a command, the best of $repeat runs, its output checked against the expected
# text ("-" when it failed).
repeat=${BENCH_REPEAT:-5}
# Every timed run is held to one CPU when taskset exists: the CPUs of a virtual machine can run
# at different speeds (seen here: 1.4 times), so all programs are timed on the same one.
pin=""
command -v taskset >/dev/null 2>&1 && pin="taskset -c 0"
timed() {
    expected=$1; shift
    best=""
    n=0
    while [ $n -lt "$repeat" ]; do
        start=$EPOCHREALTIME
        $pin "$@" > "$work/out" 2>/dev/null
        end=$EPOCHREALTIME
        if [ "$(tail -n 1 "$work/out")" != "$expected" ]; then echo "-"; return; fi
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
        n=$((n + 1))
    done
    echo "$best" | sed 's/^\./0./' | cut -c1-6
}
ratio() {
    if [ "$1" = "-" ] || [ "$2" = "-" ]; then echo "n/a"; return; fi
    echo "scale=2; $1 / $2" | bc -l | sed 's/^\./0./'
}

lua=""
for l in /usr/bin/lua5.4 /usr/bin/lua; do [ -x "$l" ] && file -L "$l" | grep -q "32-bit" && lua=$l && break; done

for b in fib:2178309 sieve:1899; do
    name=${b%%:*}; expected=${b#*:}
    gcc -m32 -O2 -o "$work/${name}_O2" "$here/scripts/$name.c"
    gcc -m32 -O0 -o "$work/${name}_O0" "$here/scripts/$name.c"
    t_vyn=$(timed "$expected" "$run" "$vyn" "$here/scripts/$name.vyn")
    t_o2=$(timed "$expected" "$run" "$work/${name}_O2")
    t_o0=$(timed "$expected" "$run" "$work/${name}_O0")
    if [ -n "$lua" ]; then t_lua=$(timed "$expected" "$run" "$lua" "$here/scripts/$name.lua"); else t_lua="-"; fi
    echo "$name: vyn $t_vyn s, gcc -O2 $t_o2 s, gcc -O0 $t_o0 s, lua $t_lua s"
    echo "  Vyn / gcc -O2 $(ratio "$t_vyn" "$t_o2"), Vyn / gcc -O0 $(ratio "$t_vyn" "$t_o0"), Lua / Vyn $(ratio "$t_lua" "$t_vyn")"
done
[ -n "$lua" ] || echo "note: no i386 Lua 5.4 (Debian lua5.4:i386): Lua ratios not measured"

# 10,000 lines: globals, functions and loops.
gen="$work/big.vyn"
: > "$gen"
i=0
while [ $i -lt 1000 ]; do
    cat >> "$gen" <<VYN
Int g$i = $i;
Int h$i = g$i * 2;
Int f$i(Int n)
{
    Int s = 0;
    for (Int k = 0; k < n; k++) { s += k + g$i; }
    return s;
}
Int r$i = f$i(3);

VYN
    i=$((i + 1))
done
: > "$work/empty.vyn"
echo 'printf("ok\n");' >> "$gen"
echo 'printf("ok\n");' >> "$work/empty.vyn"
t_big=$(timed ok "$run" "$vyn" "$gen")
t_empty=$(timed ok "$run" "$vyn" "$work/empty.vyn")
echo "10,000 lines: $t_big s, empty: $t_empty s, ratio $(ratio "$t_big" "$t_empty")"
