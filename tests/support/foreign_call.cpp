#include "support/foreign_call.h"

#include <cstddef>

namespace tarnvale_test {
static_assert(offsetof(foreign_call, function) == 0);
static_assert(offsetof(foreign_call, shift) == 4);
static_assert(offsetof(foreign_call, sse) == 8);
static_assert(offsetof(foreign_call, x87) == 12);
static_assert(offsetof(foreign_call, args) == 16);
static_assert(offsetof(foreign_call, result) == 32);
static_assert(offsetof(foreign_call, sse_after) == 36);
static_assert(offsetof(foreign_call, x87_after) == 40);
}  // namespace tarnvale_test

#if defined(_WIN32)
#define FOREIGN_CALL_NAME "_tarnvale_foreign_call"
#define FOREIGN_CALL_TYPE ""
#else
#define FOREIGN_CALL_NAME "tarnvale_foreign_call"
#define FOREIGN_CALL_TYPE ".type tarnvale_foreign_call, @function\n"
#endif

// cdecl, one argument: the call record. ebx holds the record and esi the
// caller's saved state across the call (both callee-saved); the export's four
// arguments are pushed right to left below the shifted, 16-byte aligned
// point, exactly as a caller with that alignment would.
asm(".text\n"
    ".globl " FOREIGN_CALL_NAME "\n" FOREIGN_CALL_TYPE FOREIGN_CALL_NAME
    ":\n"
    "    push %ebp\n"
    "    mov %esp, %ebp\n"
    "    push %ebx\n"
    "    push %esi\n"
    "    push %edi\n"
    "    mov 8(%ebp), %ebx\n"
    "    sub $8, %esp\n"
    "    stmxcsr (%esp)\n"
    "    fnstcw 4(%esp)\n"
    "    mov %esp, %esi\n"
    "    and $-16, %esp\n"
    "    sub 4(%ebx), %esp\n"
    "    pushl 28(%ebx)\n"
    "    pushl 24(%ebx)\n"
    "    pushl 20(%ebx)\n"
    "    pushl 16(%ebx)\n"
    "    ldmxcsr 8(%ebx)\n"
    "    fldcw 12(%ebx)\n"
    "    call *(%ebx)\n"
    "    mov %eax, 32(%ebx)\n"
    "    stmxcsr 36(%ebx)\n"
    "    fnstcw 40(%ebx)\n"
    "    ldmxcsr (%esi)\n"
    "    fldcw 4(%esi)\n"
    "    mov %esi, %esp\n"
    "    add $8, %esp\n"
    "    pop %edi\n"
    "    pop %esi\n"
    "    pop %ebx\n"
    "    pop %ebp\n"
    "    ret\n");
