# The entry of a .COM program: DOS has set every segment register to the program's segment and
# given it the whole of it. The start-up clears the upper halves of the 32-bit registers that the
# compiler's code uses for addresses, resets the coprocessor, zeroes the uninitialised data, runs the constructors of static
# objects, calls main and ends the program with main's value as the exit status.
        .code16gcc
        .section .startup, "ax"
        .globl _start
_start:
        cld
        fninit
        movl    $0xFFFC, %esp
        xorl    %ebp, %ebp
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xorl    %eax, %eax
        rep stosb
        movl    $__init_array_start, %ebx
1:      cmpl    $__init_array_end, %ebx
        jae     2f
        calll   *(%ebx)
        addl    $4, %ebx
        jmp     1b
2:      calll   main
        movb    $0x4C, %ah
        int     $0x21
