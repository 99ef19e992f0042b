// Words of the word_loop benchmark, shaped as the runtime's inlinable primitives: they start with
// the top's load into EAX (or ECX) and the pop, or with the push, and end with the store of EAX.
// They keep ESI, which holds the address of the local the local words use.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

.macro WORD name
        PRIMS
        PRIM \name
.endm
.macro WEND name, flags=0x8302
\name\()_end:
        ret
        .data
        .p2align 2
        .globl  \name\()_desc
\name\()_desc:
        .long   \flags, \name, \name\()_end - \name, 0, 0
.endm

// ( a b -- a+b )
WORD bench_add
        mov     eax, [ebx]
        add     ebx, 4
        add     eax, [ebx]
        mov     [ebx], eax
WEND bench_add
// ( a b -- a*b )
WORD bench_mul
        mov     eax, [ebx]
        add     ebx, 4
        imul    eax, [ebx]
        mov     [ebx], eax
WEND bench_mul
// ( a b -- a^b )
WORD bench_xor
        mov     eax, [ebx]
        add     ebx, 4
        xor     eax, [ebx]
        mov     [ebx], eax
WEND bench_xor
// ( a n -- a>>n )
WORD bench_sar
        mov     ecx, [ebx]
        add     ebx, 4
        mov     eax, [ebx]
        sar     eax, cl
        mov     [ebx], eax
WEND bench_sar
// ( a b -- a<b ) -1 or 0
WORD bench_less
        mov     eax, [ebx]
        add     ebx, 4
        cmp     [ebx], eax
        setl    al
        movzx   eax, al
        neg     eax
        mov     [ebx], eax
WEND bench_less

// ( -- x ) x = the local at ESI
WORD bench_fetch
        sub     ebx, 4
        mov     eax, [esi]
        mov     [ebx], eax
WEND bench_fetch, 0x8202
// ( x -- ) into the local at ESI
WORD bench_store
        mov     eax, [ebx]
        add     ebx, 4
        mov     [esi], eax
WEND bench_store, 0x8302

        .section .note.GNU-stack,"",@progbits
