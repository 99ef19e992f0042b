// 64 bytes of code linked ahead of the libraries: every routine of the padded host lies 64 bytes
// further on than in `vyn`, as in a build of other sources. Saves must load across such builds.
        .text
        .globl  vyn_code_pad
vyn_code_pad:
        .fill   64, 1, 0x90
        .section .note.GNU-stack,"",@progbits
