// Random words: they step the support library's combined generator (rx_random_state) inline, so
// that scripts, the library and the game draw from one sequence. The two states are combined by
// bit selection.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// s1 := s1 * 40014 mod 2147483563, s2 := s2 * 40692 mod 2147483399 (64-bit products, unsigned);
// leaves EAX = (s1 AND mask) << 1 OR (s2 sar 14) AND 0xFFFF. ECX and EDX are clobbered.
.macro RANDOM_STEP mask
        mov     eax, [rx_random_state]
        mov     ecx, 40014
        mul     ecx
        mov     ecx, 2147483563
        div     ecx
        mov     [rx_random_state], edx
        mov     eax, [rx_random_state+4]
        mov     ecx, 40692
        mul     ecx
        mov     ecx, 2147483399
        div     ecx
        mov     [rx_random_state+4], edx
        mov     eax, [rx_random_state]
        and     eax, \mask
        shl     eax, 1
        sar     edx, 14
        and     edx, 0xFFFF
        or      eax, edx
.endm

// ( -- r )  32 random bits
PRIM _vy_URand
        RANDOM_STEP 0xFFFF8000
        sub     ebx, 4
        mov     [ebx], eax
        INLINE_END _vy_URand
        ret
// ( -- r )  0 <= r < 2^31
PRIM _vy_Rand
        RANDOM_STEP 0x3FFF8000
        sub     ebx, 4
        mov     [ebx], eax
        INLINE_END _vy_Rand
        ret
// ( n -- r )  rand modulo n (unsigned); n = 0 is a division by zero, the generator untouched
PRIM _vy_RandN
        cmp     dword ptr [ebx], 0
        jne     1f
        jmp     dword ptr [vyn_trap_divide_vector]
1:      RANDOM_STEP 0x3FFF8000
        xor     edx, edx
        div     dword ptr [ebx]
        mov     [ebx], edx
        INLINE_END _vy_RandN
        ret
// ( -- float )  uniform in [0, 1) with 23 random bits
PRIM _vy_rRand
        RANDOM_STEP 0x3FFF8000
        and     eax, 0x7FFFFF
        or      eax, 0x3F800000
        sub     ebx, 4
        mov     [ebx], eax
        fld     dword ptr [ebx]
        fld1
        fsubp   st(1), st
        fstp    dword ptr [ebx]
        INLINE_END _vy_rRand
        ret

        PRIMS_END
