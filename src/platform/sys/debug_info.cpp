/*
 * Opens a libdwfl session on the running process, walks the stack saved in a signal's context and
 * names each frame's function and source line. Open comes first: it builds the module list that
 * the lookups search, and before it they find nothing. Walk passes a WalkState to libdw through
 * the walk_ member; the thread callbacks supply the starting registers from it, and OnFrame fills
 * the caller's array. Symbol and SourceLine then take those frames and search by lookup_pc, not
 * pc.
 */
#include "platform/sys/debug_info.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/sys/dwarf_support.h"
#include "platform/sys/fault_info.h"

namespace kelvo::sys {
namespace {

// Separate debug files only from the local build-id tree: the standard lookup may ask
// debuginfod servers, and a dying process must not wait on the network.
const Dwfl_Callbacks kCallbacks = {
    .find_elf = dwfl_linux_proc_find_elf,
    .find_debuginfo = dwfl_build_id_find_debuginfo,
    .section_address = nullptr,
    .debuginfo_path = nullptr,
};

// Lives on Walk's stack for one walk. count is both the number of frames written and the next free
// index.
struct WalkState {
  const void* context;
  StackFrame* frames;
  int capacity;
  int count;
};

// libdw's unwinder over our own thread: this one thread, its registers from the signal's
// context, its memory read in place.
pid_t NextThread(Dwfl*, void* dwfl_arg, void** thread_arg) {
  // Null on the first call; once set, the only thread has been given and 0 ends the list.
  if (*thread_arg != nullptr) return 0;
  *thread_arg = *static_cast<void**>(dwfl_arg);
  return gettid();
}

bool GetThread(Dwfl*, pid_t tid, void* dwfl_arg, void** thread_arg) {
  if (tid != gettid()) return false;
  *thread_arg = *static_cast<void**>(dwfl_arg);
  return true;
}

bool MemoryRead(Dwfl*, Dwarf_Addr address, Dwarf_Word* result, void*) {
  return ReadMemory(address, result, sizeof *result);
}

bool SetInitialRegisters(Dwfl_Thread* thread, void* thread_arg) {
  const auto* uc = static_cast<const ucontext_t*>(static_cast<WalkState*>(thread_arg)->context);
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  // DWARF's order: rax, rdx, rcx, rbx, rsi, rdi, rbp, rsp, r8-r15, return address.
  const int order[] = {REG_RAX, REG_RDX, REG_RCX, REG_RBX, REG_RSI, REG_RDI,
                       REG_RBP, REG_RSP, REG_R8,  REG_R9,  REG_R10, REG_R11,
                       REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
  Dwarf_Word registers[17];
  // The context has its own register order: through order, registers[7] becomes rsp and
  // registers[16] rip.
  for (int i = 0; i < 17; ++i) registers[i] = static_cast<Dwarf_Word>(g[order[i]]);
  return dwfl_thread_state_registers(thread, 0, 17, registers);
#else
  (void)uc;
  (void)thread;
  return false;
#endif
}

const Dwfl_Thread_Callbacks kThreadCallbacks = {
    .next_thread = NextThread,
    .get_thread = GetThread,
    .memory_read = MemoryRead,
    .set_initial_registers = SetInitialRegisters,
    .detach = nullptr,
    .thread_detach = nullptr,
};

int OnFrame(Dwfl_Frame* state, void* arg) {
  auto* walk = static_cast<WalkState*>(arg);
  Dwarf_Addr pc = 0;
  bool activation = false;
  if (!dwfl_frame_pc(state, &pc, &activation)) return DWARF_CB_ABORT;
  // There is room: Walk refuses a capacity below 1, and the return below stops the walk once the
  // array is full.
  StackFrame& frame = walk->frames[walk->count++];
  frame = StackFrame{};
  frame.pc = pc;
  // A return address is already past the call: look the caller up inside it.
  frame.lookup_pc = activation || pc == 0 ? pc : pc - 1;
  // A register the unwinder cannot recover keeps its bit in known clear, so its 0 is not taken for
  // a value.
  for (int r = 0; r < kFrameRegisters; ++r) {
    Dwarf_Word value = 0;
    if (dwfl_frame_reg(state, static_cast<unsigned>(r), &value) == 0) {
      frame.registers[r] = value;
      frame.known |= 1u << r;
    }
  }
  return walk->count < walk->capacity ? DWARF_CB_OK : DWARF_CB_ABORT;
}

std::string Demangled(const char* name) {
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || readable == nullptr) return name;
  std::string result(readable);
  std::free(readable);
  return result;
}

}  // namespace

ProcessDebugInfo::~ProcessDebugInfo() {
  if (dwfl_ != nullptr) dwfl_end(dwfl_);
}

bool ProcessDebugInfo::Open() {
  if (dwfl_ != nullptr) return true;
  dwfl_ = dwfl_begin(&kCallbacks);
  if (dwfl_ == nullptr) return false;
  dwfl_report_begin(dwfl_);
  const int status = dwfl_linux_proc_report(dwfl_, getpid());
  // A session with a partial module list is dropped, so Open can be tried again and the lookups
  // see no half-built one.
  if (dwfl_report_end(dwfl_, nullptr, nullptr) != 0 || status != 0) {
    dwfl_end(dwfl_);
    dwfl_ = nullptr;
    return false;
  }
  return true;
}

int ProcessDebugInfo::Walk(const void* context, StackFrame* frames, int capacity) {
  if (dwfl_ == nullptr || capacity <= 0) return 0;
  WalkState walk{context, frames, capacity, 0};
  walk_ = &walk;
  // libdw keeps the address of walk_, not of walk: a later Walk only changes the pointer, and the
  // first attachment still serves.
  if (!attached_ && !dwfl_attach_state(dwfl_, nullptr, getpid(), &kThreadCallbacks, &walk_)) {
    return 0;
  }
  attached_ = true;
  // It ends in an error at the outermost frame as often as not: the frames found count.
  dwfl_getthread_frames(dwfl_, gettid(), OnFrame, &walk);
  walk_ = nullptr;
  for (int i = 0; i < walk.count; ++i) dwarf::FrameCfa(dwfl_, frames[i], &frames[i].cfa);
  return walk.count;
}

// displacement counts from pc although the search uses lookup_pc: a return address 0x25 into a
// function is looked up at 0x24, and the missing 1 is added back.
bool ProcessDebugInfo::Symbol(const StackFrame& frame, std::string* name, uint64_t* displacement) {
  Dwfl_Module* module = dwfl_ != nullptr ? dwfl_addrmodule(dwfl_, frame.lookup_pc) : nullptr;
  if (module == nullptr) return false;
  GElf_Off offset = 0;
  GElf_Sym symbol;
  const char* raw =
      dwfl_module_addrinfo(module, frame.lookup_pc, &offset, &symbol, nullptr, nullptr, nullptr);
  if (raw == nullptr || raw[0] == '\0') return false;
  *name = Demangled(raw);
  *displacement = offset + (frame.pc - frame.lookup_pc);
  return true;
}

bool ProcessDebugInfo::SourceLine(const StackFrame& frame, std::string* file, int* line) {
  Dwarf_Addr bias = 0;
  Dwarf_Die* unit = dwarf::UnitAt(dwfl_, frame.lookup_pc, &bias);
  // Line records hold link-time addresses, so the load bias comes off first.
  Dwarf_Line* record = unit != nullptr ? dwarf_getsrc_die(unit, frame.lookup_pc - bias) : nullptr;
  const char* source = record != nullptr ? dwarf_linesrc(record, nullptr, nullptr) : nullptr;
  if (source == nullptr || dwarf_lineno(record, line) != 0) return false;
  *file = source;
  return true;
}

}  // namespace kelvo::sys
