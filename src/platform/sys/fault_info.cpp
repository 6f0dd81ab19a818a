/*
 * Turns a fatal signal into an exception code, a register snapshot and the module segment an
 * address falls in, and copies memory that may not be mapped. ClassifyFault picks the code from
 * the signal number and si_code, with the stack pointer deciding one SIGSEGV case.
 * FindModuleSegment walks the loaded modules and lets its callback fill the caller's struct.
 * ReadMemory asks the kernel to do the copy, so a bad address comes back as an error, and falls
 * back to a pipe where that call is refused.
 */
#include "platform/sys/fault_info.h"

#include <fcntl.h>
#include <link.h>
#include <sys/ucontext.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvo::sys {
namespace {

// A kernel-raised SIGSEGV this close to the stack pointer is the stack running into its
// guard area: nothing else faults there, the frames around the pointer being mapped.
constexpr uint64_t kStackOverflowReach = 64 * 1024;

struct SignalName {
  int signal;
  const char* name;
};
constexpr SignalName kSignalNames[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"},
    {SIGABRT, "SIGABRT"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"}, {SIGTERM, "SIGTERM"}};

// Uses the signal number itself as the code, so SIGABRT gives 6 on Linux. The names are string
// literals, which the result can point to without owning them.
FaultCode BySignal(int signal) {
  for (const SignalName& s : kSignalNames) {
    if (s.signal == signal) return {static_cast<uint32_t>(signal), s.name};
  }
  return {static_cast<uint32_t>(signal), "SIGNAL"};
}

// Compares before subtracting because the values are unsigned and the wrong order would wrap to a
// huge distance. Both sides of sp count, and a distance of exactly 64 KiB still matches.
bool NearStackPointer(uint64_t address, uint64_t sp) {
  return address >= sp ? address - sp <= kStackOverflowReach : sp - address <= kStackOverflowReach;
}

FaultCode ClassifySegv(const siginfo_t& info, uint64_t sp) {
  // A SIGSEGV sent by kill or raise has another si_code and no fault address in si_addr, so the
  // distance test is made only for these two codes.
  const bool kernel_fault = info.si_code == SEGV_MAPERR || info.si_code == SEGV_ACCERR;
  if (kernel_fault && NearStackPointer(reinterpret_cast<uint64_t>(info.si_addr), sp)) {
    return {0xC00000FD, "STACK_OVERFLOW"};
  }
  return {0xC0000005, "ACCESS_VIOLATION"};
}

FaultCode ClassifyFpe(const siginfo_t& info) {
  switch (info.si_code) {
    case FPE_INTDIV:
      return {0xC0000094, "INT_DIVIDE_BY_ZERO"};
    case FPE_INTOVF:
      return {0xC0000095, "INT_OVERFLOW"};
    case FPE_FLTDIV:
      return {0xC000008E, "FLT_DIVIDE_BY_ZERO"};
    case FPE_FLTOVF:
      return {0xC0000091, "FLT_OVERFLOW"};
    case FPE_FLTUND:
      return {0xC0000093, "FLT_UNDERFLOW"};
    case FPE_FLTRES:
      return {0xC000008F, "FLT_INEXACT_RESULT"};
    case FPE_FLTINV:
      return {0xC0000090, "FLT_INVALID_OPERATION"};
    default:
      return BySignal(SIGFPE);
  }
}

// The main program's dl_phdr_info has an empty name.
void ProgramPath(char* out, size_t size) {
  // readlink adds no terminator, hence the byte held back for it. On failure n is -1 and the path
  // becomes empty.
  const ssize_t n = readlink("/proc/self/exe", out, size - 1);
  out[n > 0 ? n : 0] = '\0';
}

// Cuts text that does not fit and always terminates it, so size must be at least 1.
void CopyText(const char* text, char* out, size_t size) {
  size_t i = 0;
  for (; text[i] != '\0' && i + 1 < size; ++i) out[i] = text[i];
  out[i] = '\0';
}

struct SegmentSearch {
  uint64_t address;
  ModuleSegment* out;
};

// Called by dl_iterate_phdr for each module; returning 1 ends the walk and becomes its result, 0
// moves on to the next module.
int VisitModule(dl_phdr_info* info, size_t, void* arg) {
  auto* search = static_cast<SegmentSearch*>(arg);
  int number = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    // Counted before the address test, so a hit in the first PT_LOAD header reports 1, and headers
    // of other types leave no gaps.
    ++number;
    const uint64_t start = info->dlpi_addr + header.p_vaddr;
    // The end is exclusive and tested by subtraction, so start + p_memsz cannot overflow. With
    // start 0x3000 and p_memsz 0x500, 0x34FF matches at offset 0x4FF and 0x3500 does not.
    if (search->address < start || search->address - start >= header.p_memsz) continue;
    search->out->number = number;
    search->out->offset = search->address - start;
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
      CopyText(info->dlpi_name, search->out->path, sizeof search->out->path);
    } else {
      ProgramPath(search->out->path, sizeof search->out->path);
    }
    return 1;
  }
  return 0;
}

// Where process_vm_readv is not allowed: a pipe's write fails with EFAULT, not a fault.
bool ReadThroughPipe(uint64_t address, void* out, size_t size) {
  // The pipe is made on first use and kept open for later calls. If pipe2 fails the descriptors
  // stay -1 and the next call tries again.
  static int fds[2] = {-1, -1};
  if (fds[0] < 0 && pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  auto* bytes = static_cast<char*>(out);
  while (size > 0) {
    // One thread both fills and empties the pipe, so each chunk must fit in it and is read back
    // before the next is written. O_NONBLOCK makes a full or empty pipe an error instead of a
    // hang.
    const size_t chunk = size < 4096 ? size : 4096;
    const ssize_t n = write(fds[1], reinterpret_cast<const void*>(address), chunk);
    // A short write is drained so the next read starts clean.
    if (n > 0 && read(fds[0], bytes, static_cast<size_t>(n)) != n) return false;
    // Covers both EFAULT and a chunk that runs into an unmapped page; chunks copied earlier stay
    // in out.
    if (n != static_cast<ssize_t>(chunk)) return false;
    address += chunk;
    bytes += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace

FaultCode ClassifyFault(int signal, const siginfo_t& info, uint64_t stack_pointer) {
  switch (signal) {
    case SIGSEGV:
      return ClassifySegv(info, stack_pointer);
    case SIGFPE:
      return ClassifyFpe(info);
    case SIGILL:
      if (info.si_code == ILL_PRVOPC || info.si_code == ILL_PRVREG) {
        return {0xC0000096, "PRIV_INSTRUCTION"};
      }
      return {0xC000001D, "ILLEGAL_INSTRUCTION"};
    case SIGBUS:
      if (info.si_code == BUS_ADRALN) return {0x80000002, "DATATYPE_MISALIGNMENT"};
      return {0xC0000006, "IN_PAGE_ERROR"};
    case SIGTRAP:
      if (info.si_code == TRAP_TRACE || info.si_code == TRAP_HWBKPT) {
        return {0x80000004, "SINGLE_STEP"};
      }
      return {0x80000003, "BREAKPOINT"};
    default:
      // Signals without a case here, such as SIGABRT and SIGTERM, keep their own number.
      return BySignal(signal);
  }
}

FaultRegisters ReadRegisters(const void* context) {
  FaultRegisters r;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  auto reg = [g](int i) { return static_cast<uint64_t>(g[i]); };
  r.pc = reg(REG_RIP);
  r.sp = reg(REG_RSP);
  r.rax = reg(REG_RAX), r.rbx = reg(REG_RBX), r.rcx = reg(REG_RCX), r.rdx = reg(REG_RDX);
  r.rsi = reg(REG_RSI), r.rdi = reg(REG_RDI), r.rbp = reg(REG_RBP);
  r.r8 = reg(REG_R8), r.r9 = reg(REG_R9), r.r10 = reg(REG_R10), r.r11 = reg(REG_R11);
  r.r12 = reg(REG_R12), r.r13 = reg(REG_R13), r.r14 = reg(REG_R14), r.r15 = reg(REG_R15);
  r.flags = static_cast<uint32_t>(reg(REG_EFL));
  // cs, gs, fs and (since Linux 4.6) ss, 16 bits each.
  const uint64_t segments = reg(REG_CSGSFS);
  // For example 0x002B000000000033 gives cs 0x33, gs 0, fs 0 and ss 0x2B.
  r.cs = static_cast<uint16_t>(segments);
  r.gs = static_cast<uint16_t>(segments >> 16);
  r.fs = static_cast<uint16_t>(segments >> 32);
  r.ss = static_cast<uint16_t>(segments >> 48);
#elif defined(__aarch64__)
  r.pc = uc->uc_mcontext.pc;
  r.sp = uc->uc_mcontext.sp;
#else
  (void)uc;
#endif
  return r;
}

bool FindModuleSegment(uint64_t address, ModuleSegment* out) {
  *out = ModuleSegment{};
  SegmentSearch search{address, out};
  // Nonzero means VisitModule has already filled out; otherwise it still holds the defaults, with
  // number 0 and an empty path.
  if (dl_iterate_phdr(VisitModule, &search) != 0) return true;
  out->offset = address;
  return false;
}

bool ReadMemory(uint64_t address, void* out, size_t size) {
  const iovec local{out, size};
  const iovec remote{reinterpret_cast<void*>(address), size};
  const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (n == static_cast<ssize_t>(size)) return true;
  // Only a refused or absent system call goes to the pipe. Any other error, or a partial copy,
  // already means the range is not fully readable.
  if (n < 0 && (errno == EPERM || errno == ENOSYS)) return ReadThroughPipe(address, out, size);
  return false;
}

}  // namespace kelvo::sys
