# Saved contexts of error frames: save the callee-saved registers, the stack and the resume address,
# and resume them later with a value (the error code) in place of the save's 0.
        .intel_syntax noprefix
        .text

# int rx_frame_save(RxJumpState* state)   ( state -- 0 ), later ( -- value ) from rx_frame_jump
        .globl  rx_frame_save
        .type   rx_frame_save, @function
rx_frame_save:
        mov     eax, [esp+4]
        mov     [eax], ebx
        mov     [eax+4], esi
        mov     [eax+8], edi
        mov     [eax+12], ebp
        lea     ecx, [esp+4]            # the caller's stack once this call has returned
        mov     [eax+16], ecx
        mov     ecx, [esp]
        mov     [eax+20], ecx
        xor     eax, eax
        ret
        .size   rx_frame_save, .-rx_frame_save

# void rx_frame_jump(const RxJumpState* state, int value)   ( state value -- ) does not return
        .globl  rx_frame_jump
        .type   rx_frame_jump, @function
rx_frame_jump:
        // AddressSanitizer builds: the frames the jump leaves lose their redzones.
        mov     eax, offset __asan_unpoison_memory_region
        test    eax, eax
        jz      2f
        mov     edx, [esp+4]
        mov     ecx, [edx+16]
        sub     ecx, esp                # the bytes from here up to the resumed stack, when it is
        jbe     2f                      # this stack (not another thread's or the machine's)
        cmp     ecx, 0x1000000
        jae     2f
        push    ecx
        lea     ecx, [esp+4]
        push    ecx
        call    eax
        add     esp, 8
2:      mov     edx, [esp+4]
        mov     eax, [esp+8]
        test    eax, eax                # a resumed save never answers 0
        jnz     1f
        inc     eax
1:      mov     ebx, [edx]
        mov     esi, [edx+4]
        mov     edi, [edx+8]
        mov     ebp, [edx+12]
        mov     esp, [edx+16]
        jmp     dword ptr [edx+20]
        .size   rx_frame_jump, .-rx_frame_jump
        .weak   __asan_unpoison_memory_region

        .section .note.GNU-stack,"",@progbits
