#pragma once
// What debug_info.cpp and debug_variables.cpp share: the compile unit that holds an
// address, DWARF location expressions as compilers write them for variables of a frame (in
// memory: addresses, frame-base, register or CFA relative; in a register; or computed,
// DW_OP_stack_value), and a frame's canonical frame address from its module's CFI.
// Pieces, entry values, thread-local storage and the like are not evaluated: the variable
// is then shown without a value.

#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

#include <cstddef>
#include <cstdint>

#include "platform/sys/debug_info.h"

namespace kelvo::sys::dwarf {

struct Location {
  enum class Kind { kMemory, kRegister, kValue };
  Kind kind = Kind::kMemory;
  uint64_t value = 0;  // the address, the DWARF register number or the value itself
};

// What an expression may refer to.
struct Scope {
  const StackFrame* frame = nullptr;  // null for globals
  uint64_t bias = 0;                  // the module's load bias, for DW_OP_addr
  uint64_t pc = 0;                    // the frame's pc as the module's DWARF sees it
  bool has_frame_base = false;
  uint64_t frame_base = 0;
};

// The unit whose code holds address, and its module's load bias.
Dwarf_Die* UnitAt(Dwfl* dwfl, uint64_t address, Dwarf_Addr* bias);

// attribute: the one the expression came from, which indexed addresses (DW_OP_addrx) are
// looked up through; null for CFI expressions.
bool Evaluate(const Dwarf_Op* ops, size_t count, const Scope& scope, Location* out,
              Dwarf_Attribute* attribute = nullptr);

// A frame's register; false when the walk could not recover it there.
bool RegisterValue(const StackFrame& frame, uint64_t number, uint64_t* value);

// From the CFI of the frame's module (.eh_frame, else .debug_frame) at the frame's pc.
bool FrameCfa(Dwfl* dwfl, const StackFrame& frame, uint64_t* cfa);

}  // namespace kelvo::sys::dwarf
