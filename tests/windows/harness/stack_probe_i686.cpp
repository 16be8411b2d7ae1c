// On 32-bit x86 a caller bound to a stdcall prototype trusts the callee to
// pop exactly its arguments; a mismatch corrupts the caller's stack. So the
// call is made from assembly, which measures the stack pointer around it
// whatever the callee does.
#include "stack_probe.h"

extern "C" std::int32_t lanvik_probe_stdcall(FARPROC function, const void* args, std::uint32_t size,
                                             std::uint32_t* removed);

// cdecl: function at 8(%ebp), args 12, size 16, removed 20. %ebx keeps the
// stack pointer from before the arguments; the callee preserves it and %ebp.
asm(R"(
  .text
  .globl _lanvik_probe_stdcall
_lanvik_probe_stdcall:
  pushl %ebp
  movl %esp, %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl %esp, %ebx
  movl 16(%ebp), %ecx
  movl 12(%ebp), %esi
  subl %ecx, %esp
  movl %esp, %edi
  cld
  rep movsb
  call *8(%ebp)
  movl %esp, %ecx
  subl %ebx, %ecx
  addl 16(%ebp), %ecx
  movl 20(%ebp), %edx
  movl %ecx, (%edx)
  movl %ebx, %esp
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
)");

ProbedCall probe_call(FARPROC function, const void* args, std::uint32_t size) {
  std::uint32_t removed = 0;
  const std::int32_t result = lanvik_probe_stdcall(function, args, size, &removed);
  return {result, removed};
}
