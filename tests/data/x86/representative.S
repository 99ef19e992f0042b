# Representative IA-32 instructions of compiled script code and of the runtime's primitives.
	.intel_syntax noprefix
	.text
start:
	mov eax, [ebx]
	add ebx, 4
	sub ebx, 4
	mov [ebx], eax
	or eax, eax
	xor eax, eax
	xor ecx, ecx
	inc eax
	dec edx
	mov eax, 42
	mov esi, -2
	mov eax, [ebp-8]
	mov [ebp+12], ecx
	mov eax, [esi*4+ebp-16]
	mov eax, DWORD PTR ds:0x10203040
	mov DWORD PTR ds:0x10203040, eax
	mov al, BYTE PTR ds:0x10203044
	lea eax, [ebx+ecx*8+100]
	lea esp, [esp+0]
	movzx eax, BYTE PTR [ebx]
	movsx eax, WORD PTR [ebx+2]
	movzx ecx, al
	cdq
	cwde
	idiv ecx
	imul eax, [ebx], 10
	imul eax, ecx, 1000
	shl eax, 3
	sar DWORD PTR [ebx], cl
	shr ax, 1
	rol BYTE PTR [ecx], 2
	test eax, 0x80000000
	test BYTE PTR [eax], 1
	cmp DWORD PTR [ebx+4], 0
	cmp eax, ecx
	neg eax
	not DWORD PTR [ebx]
	sete al
	setl cl
	cmovge eax, ecx
	bswap eax
	bt eax, 5
	bts DWORD PTR [ebx], eax
	xchg eax, [ebx]
	push eax
	push 5
	push 0x12345678
	push DWORD PTR [ebp+8]
	pop ecx
	pushad
	popad
	pushfd
	popfd
	enter 16, 0
	leave
	call start
	call DWORD PTR ds:0x10203040
	call eax
	call DWORD PTR [eax+8]
	jmp DWORD PTR ds:0x10203040
	jmp DWORD PTR [eax*4+0x10203040]
	jmp eax
	jmp start
	jmp later
	je start
	jne later
	jg near_back
near_back:
	jb later
	loop near_back
	jecxz near_back
	ret
	ret 8
	retf
	int3
	int 0x80
	lock cmpxchg [ebx], ecx
	lock xadd [ebx], eax
	lock inc DWORD PTR [ebx]
	rep movsd
	rep stosb
	repne scasb
	repe cmpsb
	mov eax, fs:[0]
	mov eax, gs:0x14
	mov ax, cs
	mov ds, ax
	in al, dx
	out 0x60, al
	cpuid
	rdtsc
	hlt
	nop
	pause
	ud2
	# x87
	fld DWORD PTR [ebx]
	fld QWORD PTR [ebx]
	fld TBYTE PTR [ebx]
	fild DWORD PTR [ebx]
	fild QWORD PTR [ebx]
	fild WORD PTR [ebx]
	fstp QWORD PTR [ebx]
	fst DWORD PTR [ebx]
	fistp DWORD PTR [ebx]
	fisttp QWORD PTR [ebx]
	fadd st, st(1)
	fadd st(2), st
	faddp st(1), st
	fsub QWORD PTR [ebx]
	fsubr DWORD PTR [ebx]
	fmul st, st(3)
	fdivp st(1), st
	fdivrp st(1), st
	fcomp st(1)
	fcompp
	fucomip st, st(1)
	fcomi st, st(2)
	fxch st(1)
	fchs
	fabs
	fsqrt
	fsin
	fcos
	fld1
	fldz
	fldpi
	frndint
	fnstsw ax
	fstsw ax
	fnstcw WORD PTR [esp]
	fldcw WORD PTR [esp]
	fwait
	fnsave [ebx]
	frstor [ebx]
	fcmovb st, st(1)
	ffree st(7)
	# MMX, SSE, SSE2, SSE3
	movd mm0, eax
	movq mm1, QWORD PTR [ebx]
	paddd mm0, mm1
	emms
	movss xmm0, DWORD PTR [ebx]
	movsd xmm1, QWORD PTR [ebx]
	movsd QWORD PTR [ebx], xmm1
	movaps xmm2, xmm3
	movups xmm0, [ebx]
	movapd xmm0, [ebx]
	movdqa xmm4, xmm5
	movdqu [ebx], xmm4
	addss xmm0, xmm1
	addsd xmm0, QWORD PTR [ebx]
	mulpd xmm0, xmm1
	divsd xmm0, xmm1
	sqrtsd xmm0, xmm0
	cvtsi2sd xmm0, eax
	cvtsi2ss xmm0, DWORD PTR [ebx]
	cvttsd2si eax, xmm0
	cvtss2sd xmm0, xmm1
	cvtsd2ss xmm0, xmm1
	comisd xmm0, xmm1
	ucomiss xmm0, DWORD PTR [ebx]
	cmpltsd xmm0, xmm1
	cmpps xmm0, xmm1, 4
	andpd xmm0, xmm1
	xorps xmm0, xmm0
	pxor xmm1, xmm1
	pshufd xmm0, xmm1, 0x1b
	punpcklqdq xmm0, xmm1
	psrldq xmm0, 8
	pslld xmm1, 2
	psrlw mm0, 3
	movq xmm0, QWORD PTR [ebx]
	movq QWORD PTR [ebx], xmm0
	movd eax, xmm0
	pmovmskb eax, xmm0
	movhlps xmm0, xmm1
	movlps xmm0, QWORD PTR [ebx]
	movhpd xmm0, QWORD PTR [ebx]
	shufps xmm0, xmm1, 0x44
	unpcklps xmm0, xmm1
	haddps xmm0, xmm1
	addsubpd xmm0, xmm1
	movddup xmm0, xmm1
	lddqu xmm0, [ebx]
	pinsrw xmm0, eax, 3
	pextrw eax, xmm0, 3
	maskmovdqu xmm0, xmm1
	ldmxcsr DWORD PTR [esp]
	stmxcsr DWORD PTR [esp]
	mfence
	lfence
	sfence
	prefetchnta BYTE PTR [ebx]
	clflush BYTE PTR [ebx]
	# 16-bit operand and address forms
	mov ax, [bx+si]
	mov WORD PTR [bx+di+4], 7
	add ax, 0x1234
	lea ax, [bp-2]
	jmp later
	.p2align 4
later:
	ret
