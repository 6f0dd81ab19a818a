/*
 * Turns DWARF location expressions into a place or a value, and finds the compilation unit and the
 * canonical frame address for a pc. Evaluate runs the operations over a small stack, taking
 * registers, frame base and load bias from the Scope; an operation it does not handle fails the
 * whole expression, so the caller gets no answer instead of a wrong one. FrameCfa uses the same
 * evaluator on the unwind tables' rules, and its result must be in the frame before an expression
 * with DW_OP_call_frame_cfa can succeed.
 */
#include "platform/sys/dwarf_support.h"

#include <dwarf.h>

#include <cstdlib>

#include "platform/sys/fault_info.h"

namespace kelvo::sys::dwarf {
namespace {

// Of fixed size, so evaluating allocates nothing for it. An expression that needs more than 16
// entries, or pops an empty stack, fails.
class Stack {
 public:
  bool Push(uint64_t value) {
    if (size_ == kCapacity) return false;
    values_[size_++] = value;
    return true;
  }
  bool Pop(uint64_t* value) {
    if (size_ == 0) return false;
    *value = values_[--size_];
    return true;
  }
  bool Top(uint64_t* value) const {
    if (size_ == 0) return false;
    *value = values_[size_ - 1];
    return true;
  }

 private:
  static constexpr size_t kCapacity = 16;
  uint64_t values_[kCapacity] = {};
  size_t size_ = 0;
};

bool PushRegisterPlus(const Scope& scope, uint64_t number, uint64_t offset, Stack* stack) {
  uint64_t value = 0;
  return scope.frame != nullptr && RegisterValue(*scope.frame, number, &value) &&
         stack->Push(value + offset);
}

bool Binary(uint8_t atom, Stack* stack) {
  // The top entry is the right operand: pushing 100, then 30, then DW_OP_minus leaves 70.
  uint64_t right = 0, left = 0;
  if (!stack->Pop(&right) || !stack->Pop(&left)) return false;
  switch (atom) {
    case DW_OP_plus:
      return stack->Push(left + right);
    case DW_OP_minus:
      return stack->Push(left - right);
    case DW_OP_and:
      return stack->Push(left & right);
    case DW_OP_or:
      return stack->Push(left | right);
    default:
      return false;
  }
}

// DWARF 5 keeps addresses in a table and the expression only their index.
bool PushIndexedAddress(const Dwarf_Op& op, const Scope& scope, Dwarf_Attribute* attribute,
                        Stack* stack) {
  // The index means something only together with the unit the attribute belongs to, so without an
  // attribute the operation fails. The table holds link-time addresses, hence the bias.
  Dwarf_Attribute entry;
  Dwarf_Addr address = 0;
  return attribute != nullptr && dwarf_getlocation_attr(attribute, &op, &entry) == 0 &&
         dwarf_formaddr(&entry, &address) == 0 && stack->Push(address + scope.bias);
}

bool Deref(Stack* stack) {
  uint64_t address = 0, value = 0;
  return stack->Pop(&address) && ReadMemory(address, &value, sizeof value) && stack->Push(value);
}

// Signed operands (offsets, DW_OP_consts) come sign-extended in the unsigned fields, so
// plain unsigned arithmetic gives the right address.
bool Apply(const Dwarf_Op& op, const Scope& scope, Dwarf_Attribute* attribute, Stack* stack) {
  const uint8_t atom = op.atom;
  if (atom >= DW_OP_lit0 && atom <= DW_OP_lit31) return stack->Push(atom - DW_OP_lit0);
  if (atom >= DW_OP_breg0 && atom <= DW_OP_breg31) {
    return PushRegisterPlus(scope, atom - DW_OP_breg0, op.number, stack);
  }
  switch (atom) {
    case DW_OP_addr:
      return stack->Push(op.number + scope.bias);
    case DW_OP_addrx:
    case DW_OP_GNU_addr_index:
      return PushIndexedAddress(op, scope, attribute, stack);
    case DW_OP_const1u:
    case DW_OP_const1s:
    case DW_OP_const2u:
    case DW_OP_const2s:
    case DW_OP_const4u:
    case DW_OP_const4s:
    case DW_OP_const8u:
    case DW_OP_const8s:
    case DW_OP_constu:
    case DW_OP_consts:
      return stack->Push(op.number);
    case DW_OP_bregx:
      return PushRegisterPlus(scope, op.number, op.number2, stack);
    case DW_OP_fbreg:
      // With frame base 0x7ffe1000 and offset -20 the sum wraps round to 0x7ffe0fec.
      return scope.has_frame_base && stack->Push(scope.frame_base + op.number);
    case DW_OP_call_frame_cfa:
      // 0 stands for an unknown CFA, and an address computed from it would be meaningless.
      return scope.frame != nullptr && scope.frame->cfa != 0 && stack->Push(scope.frame->cfa);
    case DW_OP_plus_uconst: {
      uint64_t top = 0;
      return stack->Pop(&top) && stack->Push(top + op.number);
    }
    case DW_OP_plus:
    case DW_OP_minus:
    case DW_OP_and:
    case DW_OP_or:
      return Binary(atom, stack);
    case DW_OP_deref:
      return Deref(stack);
    case DW_OP_nop:
      return true;
    default:
      return false;
  }
}

bool IsRegisterLocation(const Dwarf_Op& op) {
  return (op.atom >= DW_OP_reg0 && op.atom <= DW_OP_reg31) || op.atom == DW_OP_regx;
}

}  // namespace

// libdw 0.188 finds a unit through .debug_aranges alone, and then takes an address in a
// gap after a unit for that unit's; clang writes no .debug_aranges by default. So the
// answer is checked against the unit's own ranges, and without one every unit is asked.
Dwarf_Die* UnitAt(Dwfl* dwfl, uint64_t address, Dwarf_Addr* bias) {
  Dwfl_Module* module = dwfl != nullptr ? dwfl_addrmodule(dwfl, address) : nullptr;
  if (module == nullptr) return nullptr;
  // bias is filled in by this call and again by each step of the loop, so the subtraction must use
  // the value from the latest one.
  Dwarf_Die* unit = dwfl_module_addrdie(module, address, bias);
  if (unit != nullptr && dwarf_haspc(unit, address - *bias) > 0) return unit;
  for (unit = dwfl_module_nextcu(module, nullptr, bias); unit != nullptr;
       unit = dwfl_module_nextcu(module, unit, bias)) {
    if (dwarf_haspc(unit, address - *bias) > 0) return unit;
  }
  return nullptr;
}

bool Evaluate(const Dwarf_Op* ops, size_t count, const Scope& scope, Location* out,
              Dwarf_Attribute* attribute) {
  if (count == 0) return false;
  // A register operation names the place where the value lives and pushes nothing, so it is
  // settled before the stack is used. DW_OP_breg0 and its kin differ: they push a register's
  // contents plus an offset.
  if (IsRegisterLocation(ops[0])) {
    // A value split over registers comes in pieces: not read.
    if (count != 1) return false;
    const uint64_t number = ops[0].atom == DW_OP_regx ? ops[0].number : ops[0].atom - DW_OP_reg0;
    *out = {Location::Kind::kRegister, number};
    return true;
  }
  Stack stack;
  Location::Kind kind = Location::Kind::kMemory;
  for (size_t i = 0; i < count; ++i) {
    if (ops[i].atom == DW_OP_stack_value) {
      // DW_OP_stack_value says that the result is the value itself, not its address. More
      // operations after it would mean a value in pieces, which is refused.
      if (i + 1 != count) return false;
      kind = Location::Kind::kValue;
    } else if (!Apply(ops[i], scope, attribute, &stack)) {
      return false;
    }
  }
  uint64_t value = 0;
  if (!stack.Top(&value)) return false;
  *out = {kind, value};
  return true;
}

bool RegisterValue(const StackFrame& frame, uint64_t number, uint64_t* value) {
  // The range test comes first: it keeps the shift below 32 and the index inside the array.
  if (number >= kFrameRegisters || (frame.known & (1u << number)) == 0) return false;
  *value = frame.registers[number];
  return true;
}

bool FrameCfa(Dwfl* dwfl, const StackFrame& frame, uint64_t* cfa) {
  Dwfl_Module* module = dwfl_addrmodule(dwfl, frame.lookup_pc);
  if (module == nullptr) return false;
  // Tries .eh_frame first, then .debug_frame. If neither has a usable rule for the pc, cfa is left
  // untouched, which in a frame from OnFrame means 0, unknown.
  for (int pass = 0; pass < 2; ++pass) {
    Dwarf_Addr bias = 0;
    Dwarf_CFI* cfi =
        pass == 0 ? dwfl_module_eh_cfi(module, &bias) : dwfl_module_dwarf_cfi(module, &bias);
    Dwarf_Frame* rules = nullptr;
    if (cfi == nullptr || dwarf_cfi_addrframe(cfi, frame.lookup_pc - bias, &rules) != 0) continue;
    Dwarf_Op* ops = nullptr;
    size_t count = 0;
    Scope scope;
    scope.frame = &frame;
    Location where;
    const bool ok = dwarf_frame_cfa(rules, &ops, &count) == 0 &&
                    Evaluate(ops, count, scope, &where) && where.kind == Location::Kind::kMemory;
    // Freed only after Evaluate, because ops may point into rules.
    std::free(rules);
    if (ok) {
      *cfa = where.value;
      return true;
    }
  }
  return false;
}

}  // namespace kelvo::sys::dwarf
