# Start-up code: the stack, an empty .bss, main, then _exit, where the program stays.
	.set	noreorder
	.section .text.start, "ax"
	.globl	_start
	.ent	_start
_start:
	la	$sp, __stack_top
	la	$8, __bss_start
	la	$9, __bss_end
1:	beq	$8, $9, 2f
	nop
	sw	$0, 0($8)
	b	1b
	addiu	$8, $8, 4
2:	jal	main
	nop
	.globl	_exit
_exit:
	b	_exit
	nop
	.end	_start
