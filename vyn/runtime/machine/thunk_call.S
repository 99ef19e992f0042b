// The template of the native-call thunks, and their common target.
        .intel_syntax noprefix

        .section .rodata
        .globl  vyn_thunk_template
        .type   vyn_thunk_template, @object
vyn_thunk_template:
        .byte   0xBB                            # mov ebx, data word
        .long   0xDEADC0DE
        .byte   0xB8                            # mov eax, target word
        .long   vyn_thunk_template_describe
        .byte   0xFF, 0xE0                      # jmp eax
        .size   vyn_thunk_template, . - vyn_thunk_template

        .data
        .globl  vyn_thunk_proxy
        .p2align 2
vyn_thunk_proxy:
        .long   0

        .text
// Entered from a thunk with EBX = its proxy and the native call's arguments on the stack: hands
// the proxy over and goes on in the signature's call routine (the proxy's first word).
        .globl  vyn_thunk_call
        .type   vyn_thunk_call, @function
vyn_thunk_call:
        mov     [vyn_thunk_proxy], ebx
        jmp     dword ptr [ebx]
        .size   vyn_thunk_call, . - vyn_thunk_call

        .section .note.GNU-stack,"",@progbits
