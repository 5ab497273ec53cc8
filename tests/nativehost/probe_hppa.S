; Checks the host's PA-RISC entry: the four register arguments, the fifth
; at -52 from the caller's stack pointer and $$dyncall in r22. It DISPLAYs
; the item of descriptor 0 through service 31 and returns 42 when entry 1
; of the indirection table (the fifth argument) holds the data segment
; (the fourth), else 43.
	.text
	.globl probe
probe:
	stw %rp,-20(%sp)
	ldo 64(%sp),%sp
	stw %r3,-60(%sp)
	stw %r4,-56(%sp)
	ldw -116(%sp),%r1
	ldw 4(%r1),%r1
	ldi 42,%r3
	comclr,= %r1,%r23,%r0
	ldi 43,%r3
	copy %r22,%r4
	ldw 124(%r26),%r22
	ldi 120,%r26
	ldi 0,%r25
	ble 0(%sr4,%r4)
	copy %r31,%rp
	copy %r3,%r28
	ldw -60(%sp),%r3
	ldw -56(%sp),%r4
	ldw -84(%sp),%rp
	bv %r0(%rp)
	ldo -64(%sp),%sp
