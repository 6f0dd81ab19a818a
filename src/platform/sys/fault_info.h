#pragma once
// What a fatal signal tells about the fault: its Windows-style exception code, the
// registers of the interrupted thread, and where in which loaded module an address lies.
// Everything here is safe to call from a signal handler once the report file is open:
// no allocation, no locks of ours, no exceptions.

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace kelvo::sys {

// The exception code and its name; a signal with no code of its own gets its number and
// its name ("SIGABRT").
struct FaultCode {
  uint32_t code = 0;
  const char* name = "";
};

// stack_pointer: the interrupted thread's; a kernel-raised SIGSEGV close to it is taken for
// a stack overflow.
FaultCode ClassifyFault(int signal, const siginfo_t& info, uint64_t stack_pointer);

// The interrupted thread's registers from a signal's context (a ucontext_t).
struct FaultRegisters {
  uint64_t pc = 0;
  uint64_t sp = 0;
#if defined(__x86_64__)
  uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0;
  uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
  uint32_t flags = 0;
  // Linux keeps no DS and ES for 64-bit processes: those stay 0.
  uint16_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
#endif
};
FaultRegisters ReadRegisters(const void* context);

// The loadable segment of a mapped module that holds an address.
struct ModuleSegment {
  int number = 0;       // 1-based among the module's PT_LOAD headers; 0: no module holds it
  uint64_t offset = 0;  // from the segment's start (the address itself when no module does)
  char path[512] = {};  // the module's file
};
bool FindModuleSegment(uint64_t address, ModuleSegment* out);

// Copies memory of this process, failing instead of faulting where nothing is mapped.
bool ReadMemory(uint64_t address, void* out, size_t size);

}  // namespace kelvo::sys
