# int sys_call(int function, unsigned argument): the debugger's system calls. Register 1
# holds 0xFE00 + the function, register 2 the argument; the debugger keeps a breakpoint
# on velda_syscall (a NOP), serves the call there and returns the result in register 2.
	.set	noreorder
	.set	noat
	.text
	.globl	sys_call
	.ent	sys_call
sys_call:
	ori	$1, $4, 0xFE00
	move	$2, $5
	.globl	velda_syscall
velda_syscall:
	nop
	jr	$31
	nop
	.end	sys_call
