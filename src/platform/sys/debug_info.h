#pragma once
// This process's own call stack, symbols, source lines and variables, read from the ELF and
// DWARF data of its loaded modules through libdw. Made for the crash report: it walks the
// stack of a signal's context, and reads memory only through ReadMemory, so a bad pointer
// costs a value, not a second fault. It allocates and takes libdw's locks, so a handler
// uses it only once its report file is open. Nothing here throws.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct Dwfl;

namespace kelvo::sys {

// Registers kept per frame, by DWARF number (x86-64: 0-15 the general registers in DWARF's
// order, 16 the return address).
constexpr int kFrameRegisters = 32;

struct StackFrame {
  uint64_t pc = 0;         // the faulting instruction, or a return address further up
  uint64_t lookup_pc = 0;  // inside the instruction that faulted or made the call
  uint64_t cfa = 0;        // the canonical frame address (the caller's stack pointer); 0 unknown
  uint64_t registers[kFrameRegisters] = {};
  uint32_t known = 0;  // bit n: registers[n] holds the frame's value
};

// One variable, or one member of a structure shown before it.
struct VariableValue {
  enum class Role { kParameter, kLocal, kGlobal, kMember };
  // kNone: the value could not be read or has no simple form (arrays, bit fields...).
  enum class Kind { kNone, kInteger, kFloat, kPointer, kString, kStruct };
  Role role = Role::kLocal;
  int depth = 0;  // 0 a variable, 1 a member of it, 2 a member's member
  std::string name;
  Kind kind = Kind::kNone;
  size_t size = 0;    // bytes (kInteger, kFloat, kPointer)
  uint64_t bits = 0;  // the value, zero-extended (kInteger, kFloat, kPointer)
  std::string text;   // kString: the first characters pointed to; kStruct: the type's name
};
using VariableSink = std::function<void(const VariableValue&)>;

class ProcessDebugInfo {
 public:
  ProcessDebugInfo() = default;
  ~ProcessDebugInfo();
  ProcessDebugInfo(const ProcessDebugInfo&) = delete;
  ProcessDebugInfo& operator=(const ProcessDebugInfo&) = delete;

  // Reports the modules mapped into the process; false when libdw cannot.
  bool Open();
  // The calling thread's stack as it was at the signal (context: its ucontext_t), innermost
  // frame first; at most capacity frames. Returns how many it wrote.
  int Walk(const void* context, StackFrame* frames, int capacity);
  // The demangled name of the function symbol holding the frame's pc, and pc's distance
  // from its start.
  bool Symbol(const StackFrame& frame, std::string* name, uint64_t* displacement);
  bool SourceLine(const StackFrame& frame, std::string* file, int* line);
  // Parameters, then locals of the innermost function at the frame and of its blocks that
  // hold the pc. Members of structures follow their variable.
  void FrameVariables(const StackFrame& frame, const VariableSink& sink);
  // The global variables of the module that holds address: at most limit of them.
  void GlobalVariables(uint64_t address, int limit, const VariableSink& sink);

 private:
  Dwfl* dwfl_ = nullptr;
  bool attached_ = false;  // libdw's unwinder is attached once per session
  void* walk_ = nullptr;   // the walk under way, for the unwinder's callbacks
};

}  // namespace kelvo::sys
