#!/usr/bin/env bash
# The script benchmarks: eleven programs in Vyn, C (gcc -m32 -O2), Lua 5.4 and LuaJIT 2.1 (Debian
# i386 packages), all i386 and in one run. Each program times its own run phase and prints
# "run <ms> ms" and then its checksum; the checksums must agree across languages. Then the guest
# instructions of each run phase under bench/icount (qemu-i386 with the counting plugin; the counts
# repeat exactly), Vyn also under `#pragma release(on)`, and the compile cost: an empty script's
# start-up and the instructions per line of a generated script of $BENCH_LINES lines (10,000).
# Usage: bench/run.sh [build folder] [program ...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
shift $(( $# > 0 ? 1 : 0 ))
programs=${*:-fib sieve bubble imatrix dmatrix nbody strings itable ttable methods tasks}
run="$build/run-i386"
if [ -z "${ORVEL_RUN_MODE:-}" ]; then
    if "$build/tools/i386-probe" >/dev/null 2>&1; then ORVEL_RUN_MODE=native; else ORVEL_RUN_MODE=qemu; fi
    export ORVEL_RUN_MODE
fi
vyn="$build/bin/vyn"
scripts="$here/scripts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lua=""; luajit=""
for l in /usr/bin/lua5.4; do [ -x "$l" ] && file -L "$l" | grep -q "32-bit" && lua=$l; done
for l in /usr/bin/luajit; do [ -x "$l" ] && file -L "$l" | grep -q "32-bit" && luajit=$l; done
[ -n "$lua" ] || echo "note: no i386 Lua 5.4 (Debian lua5.4:i386): its columns are n/a"
[ -n "$luajit" ] || echo "note: no i386 LuaJIT (Debian luajit:i386): its columns are n/a"

# The counting plugin is a host library.
icount=""
if cc -shared -fPIC -O2 -o "$work/icount.so" "$here/icount/icount.c" 2>"$work/icount.log"; then
    icount="$work/icount.so"
else
    echo "note: bench/icount not built (no host compiler?): instruction columns are n/a"
fi

# Runs a command once: "<run ms> <checksum>", or "- -" when it failed.
timed() {
    if ! "$@" > "$work/out" 2>/dev/null; then echo "- -"; return; fi
    ms=$(sed -n 's/^run \([0-9]*\) ms$/\1/p' "$work/out" | tail -n 1)
    echo "${ms:--} $(tail -n 1 "$work/out")"
}
# Guest instructions of a run: "<total> <run phase>" (the run phase lies between the last two clock
# reads), or "- -".
counted() {
    if [ -z "$icount" ] || ! qemu-i386 -plugin "$icount" "$@" > /dev/null 2> "$work/count"; then echo "- -"; return; fi
    total=$(sed -n 's/^icount total //p' "$work/count")
    phase=$(grep '^icount mark ' "$work/count" | tail -n 2 | awk '{ m[NR] = $4 } END { if (NR == 2) printf "%.0f\n", m[2] - m[1]; else print "-" }')
    echo "${total:--} ${phase:--}"
}
ratio() {
    case "$1$2" in *-*) echo "n/a"; return;; esac
    [ -n "$1" ] && [ -n "$2" ] || { echo "n/a"; return; }
    [ "$2" = 0 ] && { echo "n/a"; return; }
    echo "scale=2; $1 / $2" | bc -l | sed 's/^\./0./'
}
mega() { case "$1" in -|"") echo "-";; *) echo "scale=2; $1 / 1000000" | bc -l | sed 's/^\./0./';; esac; }

printf '%-8s %-11s | %-28s | %-32s | %-26s | %s\n' program checksum "run ms: vyn c lua luajit" \
    "Lua/Vyn LuaJIT/Vyn Vyn/gcc (time)" "Minstr: vyn rel lua jit c" "Lua/Vyn LuaJIT/Vyn rel/vyn (instr)"
for p in $programs; do
    gcc -m32 -O2 -I"$scripts" -o "$work/$p" "$scripts/$p.c" -lm || continue
    { echo "#pragma release(on)"; cat "$scripts/$p.vyn"; } > "$work/$p.release.vyn"
    read -r t_vyn c_vyn <<< "$(timed "$run" "$vyn" "$scripts/$p.vyn")"
    read -r t_c c_c <<< "$(timed "$run" "$work/$p")"
    t_lua=-; c_lua=-; t_jit=-; c_jit=-
    [ -n "$lua" ] && read -r t_lua c_lua <<< "$(timed "$run" "$lua" "$scripts/$p.lua")"
    [ -n "$luajit" ] && read -r t_jit c_jit <<< "$(timed "$run" "$luajit" "$scripts/$p.lua")"
    read -r _ i_vyn <<< "$(counted "$vyn" "$scripts/$p.vyn")"
    read -r _ i_rel <<< "$(counted "$vyn" "$work/$p.release.vyn")"
    read -r _ i_c <<< "$(counted "$work/$p")"
    i_lua=-; i_jit=-
    [ -n "$lua" ] && read -r _ i_lua <<< "$(counted "$lua" "$scripts/$p.lua")"
    [ -n "$luajit" ] && read -r _ i_jit <<< "$(counted "$luajit" "$scripts/$p.lua")"
    check=$c_vyn
    for c in "$c_c" "$c_lua" "$c_jit"; do [ "$c" = - ] || [ "$c" = "$c_vyn" ] || check="MISMATCH($c_vyn/$c_c/$c_lua/$c_jit)"; done
    printf '%-8s %-11s | %-28s | %-32s | %-26s | %s\n' "$p" "$check" "$t_vyn $t_c $t_lua $t_jit" \
        "$(ratio "$t_lua" "$t_vyn") $(ratio "$t_jit" "$t_vyn") $(ratio "$t_vyn" "$t_c")" \
        "$(mega "$i_vyn") $(mega "$i_rel") $(mega "$i_lua") $(mega "$i_jit") $(mega "$i_c")" \
        "$(ratio "$i_lua" "$i_vyn") $(ratio "$i_jit" "$i_vyn") $(ratio "$i_rel" "$i_vyn")"
done

# Compile cost: a generated script of globals, functions and loops, 10 lines a block.
lines=${BENCH_LINES:-10000}
gen="$work/big.vyn"
: > "$gen"
i=0
while [ $((i * 10)) -lt "$lines" ]; do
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
echo 'printf("ok\n");' >> "$gen"
echo 'printf("ok\n");' > "$work/empty.vyn"
read -r s_empty _ <<< "$(counted "$vyn" "$work/empty.vyn")"
read -r s_big _ <<< "$(counted "$vyn" "$gen")"
per_line=n/a
case "$s_empty$s_big" in *-*) ;; *) per_line=$(( (s_big - s_empty) / lines ));; esac
echo "start-up (empty script): $(mega "$s_empty") M instructions; compile: $per_line instructions a line ($lines lines)"
