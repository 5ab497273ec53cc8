! Checks the host's SPARC entry: the five arguments in %o0..%o4. It
! DISPLAYs the item of descriptor 0 through service 31 and returns 42 when
! entry 1 of the indirection table (the fifth argument) holds the data
! segment (the fourth), else 43. Built for SPARC and, with __arch64__,
! for SPARC v9 (pointer-sized table entries).
	.text
	.globl probe
probe:
#ifdef __arch64__
	save %sp,-192,%sp
	ldx [%i4+8],%l0
	ldx [%i0+248],%g1
#else
	save %sp,-96,%sp
	ld [%i4+4],%l0
	ld [%i0+124],%g1
#endif
	mov 42,%l1
	cmp %l0,%i3
#ifdef __arch64__
	be %xcc,1f
#else
	be 1f
#endif
	nop
	mov 43,%l1
1:	mov 120,%o0
	call %g1
	mov 0,%o1
	ret
	restore %l1,0,%o0
