// ProcessDebugInfo's variables: which DIEs are in scope at a frame's pc, where their values
// are, and what their types make of the bytes.
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "platform/sys/debug_info.h"
#include "platform/sys/dwarf_support.h"
#include "platform/sys/fault_info.h"

namespace kelvo::sys {
namespace {

using dwarf::Location;
using dwarf::Scope;
using Kind = VariableValue::Kind;
using Role = VariableValue::Role;

// A variable is depth 0, so its members (1) and their members (2) show; a structure at depth 2
// gets its own line only.
constexpr int kMaxDepth = 2;             // members of members, no deeper
constexpr int kMaxMembers = 32;          // per structure
constexpr int kFrameLines = 160;         // variables and members per frame
constexpr size_t kMaxStringLength = 31;  // characters shown of a string

// Every line handed out counts; the walk stops when the budget is spent.
struct Output {
  // One Output serves a whole frame or module, so nested members draw on the same budget as the
  // variables around them.
  const VariableSink& sink;
  int budget;
  bool Emit(const VariableValue& value) {
    if (budget <= 0) return false;
    --budget;
    sink(value);
    return true;
  }
};

// The type with typedefs and qualifiers taken off.
bool TypeOf(Dwarf_Die* die, Dwarf_Die* type) {
  // The integrating lookup follows a DIE to its abstract origin or specification, where an inlined
  // function's variables keep their type. False for void, which has no type DIE.
  Dwarf_Attribute attr;
  return dwarf_attr_integrate(die, DW_AT_type, &attr) != nullptr &&
         dwarf_formref_die(&attr, type) != nullptr && dwarf_peel_type(type, type) == 0;
}

uint64_t Unsigned(Dwarf_Die* die, unsigned name, uint64_t fallback) {
  Dwarf_Attribute attr;
  Dwarf_Word value = 0;
  if (dwarf_attr_integrate(die, name, &attr) == nullptr || dwarf_formudata(&attr, &value) != 0) {
    return fallback;
  }
  return value;
}

bool IsStructure(int tag) {
  return tag == DW_TAG_structure_type || tag == DW_TAG_class_type || tag == DW_TAG_union_type;
}

bool IsCharacter(Dwarf_Die* type) {
  // The encoding matters as well as the size: bool is one byte too, but not text. An int8_t or
  // uint8_t is usually a character type here, so a pointer to one is shown as a string.
  if (dwarf_tag(type) != DW_TAG_base_type || dwarf_bytesize(type) != 1) return false;
  const uint64_t encoding = Unsigned(type, DW_AT_encoding, 0);
  return encoding == DW_ATE_signed_char || encoding == DW_ATE_unsigned_char ||
         encoding == DW_ATE_UTF;
}

bool PointsToCharacters(Dwarf_Die* pointer) {
  Dwarf_Die target;
  return TypeOf(pointer, &target) && IsCharacter(&target);
}

// The location's bytes, at most 8 of them, zero-extended.
bool ReadBits(const Location& where, const Scope& scope, size_t size, uint64_t* bits) {
  *bits = 0;
  // Wider values, such as a 16-byte long double, do not fit in bits and stay Kind::kNone.
  if (size == 0 || size > sizeof *bits) return false;
  // For a register or a computed value the low bytes are kept: with size 4, 0xFFFFFFFF00000001
  // becomes 1. Size 8 takes the value whole, because shifting a 64-bit 1 by 64 is undefined.
  uint64_t value = where.value;
  switch (where.kind) {
    case Location::Kind::kMemory:
      return ReadMemory(where.value, bits, size);
    case Location::Kind::kRegister:
      if (scope.frame == nullptr || !dwarf::RegisterValue(*scope.frame, where.value, &value)) {
        return false;
      }
      break;
    case Location::Kind::kValue:
      break;
  }
  *bits = size == sizeof value ? value : value & ((uint64_t{1} << (8 * size)) - 1);
  return true;
}

// The first characters at address; what is mapped of them when the string runs to the
// end of the mapping.
bool ReadString(uint64_t address, std::string* text) {
  char buffer[kMaxStringLength] = {};
  size_t size = kMaxStringLength;
  // The full read fails if its last byte is unmapped, even when the string ends earlier. The
  // second try stops at the page's end: with 4096-byte pages, an address ending in 0xff0 gets 16
  // bytes instead of 31.
  if (!ReadMemory(address, buffer, size)) {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    size = std::min<uint64_t>(size, page - address % page);
    if (!ReadMemory(address, buffer, size)) return false;
  }
  // A string of 31 characters or more fills the buffer without a terminator, so the length must be
  // bounded by what was read.
  text->assign(buffer, strnlen(buffer, size));
  return true;
}

// A character pointer whose target cannot be read falls through to the pointer case, so its
// address still shows. A string keeps its address in bits too. Types not named here, arrays among
// them, leave the value at Kind::kNone.
void FillScalar(Dwarf_Die* type, uint64_t bits, size_t size, VariableValue* value) {
  const int tag = dwarf_tag(type);
  if (tag == DW_TAG_base_type) {
    value->kind = Unsigned(type, DW_AT_encoding, 0) == DW_ATE_float ? Kind::kFloat : Kind::kInteger;
  } else if (tag == DW_TAG_enumeration_type) {
    value->kind = Kind::kInteger;
  } else if (tag == DW_TAG_pointer_type && PointsToCharacters(type) &&
             ReadString(bits, &value->text)) {
    value->kind = Kind::kString;
  } else if (tag == DW_TAG_pointer_type || tag == DW_TAG_reference_type ||
             tag == DW_TAG_rvalue_reference_type || tag == DW_TAG_ptr_to_member_type) {
    value->kind = Kind::kPointer;
  } else {
    return;
  }
  value->size = size;
  value->bits = bits;
}

// Declared ahead because Describe and Members call each other; the depth limit and the budget
// bound what they show.
void Describe(Dwarf_Die* die, VariableValue value, const Location* where, const Scope& scope,
              Output* out);

bool MemberOffset(Dwarf_Die* member, uint64_t* offset) {
  // Static members are declarations; bit fields are not read.
  if (dwarf_hasattr(member, DW_AT_declaration) || dwarf_hasattr(member, DW_AT_bit_size)) {
    return false;
  }
  Dwarf_Attribute attr;
  if (dwarf_attr(member, DW_AT_data_member_location, &attr) == nullptr) {
    *offset = 0;  // a union's members
    return true;
  }
  Dwarf_Word constant = 0;
  // The offset is usually a plain constant. The other form accepted is an expression of one
  // DW_OP_plus_uconst; anything longer, as for a virtual base whose place is known only at run
  // time, is refused and the member left out.
  if (dwarf_formudata(&attr, &constant) == 0) {
    *offset = constant;
    return true;
  }
  Dwarf_Op* ops = nullptr;
  size_t count = 0;
  if (dwarf_getlocation(&attr, &ops, &count) != 0 || count != 1 ||
      ops[0].atom != DW_OP_plus_uconst) {
    return false;
  }
  *offset = ops[0].number;
  return true;
}

// address is where the structure starts in this process, and depth is the level its members get.
void Members(Dwarf_Die* type, uint64_t address, const Scope& scope, int depth, Output* out) {
  Dwarf_Die child;
  int shown = 0;
  // shown counts the lines of this structure alone. Skipped children do not use up the limit, and
  // an anonymous member's contents are counted by their own call.
  for (int rc = dwarf_child(type, &child); rc == 0 && shown < kMaxMembers;
       rc = dwarf_siblingof(&child, &child)) {
    const int tag = dwarf_tag(&child);
    uint64_t offset = 0;
    if ((tag != DW_TAG_member && tag != DW_TAG_inheritance) || !MemberOffset(&child, &offset)) {
      continue;
    }
    Dwarf_Die member_type;
    const bool typed = TypeOf(&child, &member_type);
    // A base class has no member name, so it is listed under its type's name, with its own members
    // one level deeper.
    const char* name = tag == DW_TAG_inheritance ? (typed ? dwarf_diename(&member_type) : nullptr)
                                                 : dwarf_diename(&child);
    // An anonymous union or structure: its members are the outer one's.
    if (name == nullptr && typed && IsStructure(dwarf_tag(&member_type))) {
      // The depth stays the same, since these members are named in the source as if they belonged
      // to the outer structure.
      Members(&member_type, address + offset, scope, depth, out);
      continue;
    }
    VariableValue value;
    value.role = Role::kMember;
    value.depth = depth;
    value.name = name != nullptr ? name : "";
    const Location where{Location::Kind::kMemory, address + offset};
    Describe(&child, std::move(value), &where, scope, out);
    ++shown;
  }
}

// where: null when the value cannot be found at this pc; the name still shows.
void Describe(Dwarf_Die* die, VariableValue value, const Location* where, const Scope& scope,
              Output* out) {
  Dwarf_Die type;
  const bool typed = TypeOf(die, &type);
  if (typed && IsStructure(dwarf_tag(&type))) {
    const char* name = dwarf_diename(&type);
    value.kind = Kind::kStruct;
    value.text = name != nullptr ? name : "<anonymous>";
  } else if (typed && where != nullptr) {
    const int size = dwarf_bytesize(&type);
    // Pointer and reference types may carry no size of their own, which comes back as -1; they are
    // read as pointer-sized. An array without a size also takes this path, and FillScalar then
    // gives it no value.
    const size_t bytes = size > 0 ? static_cast<size_t>(size) : sizeof(void*);
    uint64_t bits = 0;
    if (ReadBits(*where, scope, bytes, &bits)) FillScalar(&type, bits, bytes, &value);
  }
  const int depth = value.depth;
  if (!out->Emit(value)) return;
  // Members are found by adding offsets to an address, so a structure held in a register or
  // computed by its expression shows only its type name.
  if (value.kind == Kind::kStruct && where != nullptr && where->kind == Location::Kind::kMemory &&
      depth < kMaxDepth) {
    Members(&type, where->value, scope, depth + 1, out);
  }
}

// False when the variable has no location at this pc, as when the optimizer has dropped it: its
// location list then has no entry covering scope.pc. That pc is a link-time address, like the
// ranges in the list.
bool Locate(Dwarf_Die* die, const Scope& scope, Location* where) {
  Dwarf_Attribute attr;
  Dwarf_Op* ops = nullptr;
  size_t count = 0;
  return dwarf_attr_integrate(die, DW_AT_location, &attr) != nullptr &&
         dwarf_getlocation_addr(&attr, scope.pc, &ops, &count, 1) == 1 &&
         dwarf::Evaluate(ops, count, scope, where, &attr);
}

// The frame base of the subprogram among scopes[from..]. Inlined code has none of its own.
bool FrameBase(Dwarf_Die* scopes, int count, int from, const Scope& scope, uint64_t* base) {
  // scopes runs from the innermost outwards, so starting at an inlined function this reaches the
  // real function around it, whose frame the inlined code shares.
  for (int i = from; i < count; ++i) {
    if (dwarf_tag(&scopes[i]) != DW_TAG_subprogram) continue;
    Dwarf_Attribute attr;
    Dwarf_Op* ops = nullptr;
    size_t length = 0;
    Location where;
    if (dwarf_attr_integrate(&scopes[i], DW_AT_frame_base, &attr) == nullptr ||
        dwarf_getlocation_addr(&attr, scope.pc, &ops, &length, 1) != 1 ||
        !dwarf::Evaluate(ops, length, scope, &where, &attr)) {
      return false;
    }
    // DW_OP_reg6: the frame base is what rbp holds.
    if (where.kind == Location::Kind::kRegister) {
      return dwarf::RegisterValue(*scope.frame, where.value, base);
    }
    *base = where.value;
    // Without DW_OP_stack_value the evaluated result has kind kMemory; here it is the base address
    // itself, and nothing is read from it.
    return where.kind == Location::Kind::kMemory;
  }
  return false;
}

void ScopeVariables(Dwarf_Die* block, bool function, const Scope& scope, Output* out) {
  Dwarf_Die child;
  for (int rc = dwarf_child(block, &child); rc == 0 && out->budget > 0;
       rc = dwarf_siblingof(&child, &child)) {
    const int tag = dwarf_tag(&child);
    const bool parameter = tag == DW_TAG_formal_parameter;
    // Parameters are taken from the function's own DIE only, while variables are taken from each
    // block passed in. Nested blocks are not entered here: FrameVariables passes those that hold
    // the pc.
    if (!(parameter && function) && tag != DW_TAG_variable) continue;
    const char* name = dwarf_diename(&child);
    if (name == nullptr) continue;
    VariableValue value;
    value.role = parameter ? Role::kParameter : Role::kLocal;
    value.name = name;
    Location where;
    // A variable without a location is still handed on, so that the report lists its name.
    const bool located = Locate(&child, scope, &where);
    Describe(&child, std::move(value), located ? &where : nullptr, scope, out);
  }
}

// An unnamed namespace has a null name and is not a library's, so its variables are listed.
bool IsLibraryName(const char* name) {
  return name != nullptr && (std::strcmp(name, "std") == 0 || std::strcmp(name, "__gnu_cxx") == 0 ||
                             std::strncmp(name, "__", 2) == 0);
}

// Variables defined at namespace scope, inside namespaces too; the standard library's and
// the compiler's own (reserved names) are left out.
void NamespaceGlobals(Dwarf_Die* parent, const Scope& scope, std::set<uint64_t>* seen,
                      Output* out) {
  Dwarf_Die child;
  for (int rc = dwarf_child(parent, &child); rc == 0 && out->budget > 0;
       rc = dwarf_siblingof(&child, &child)) {
    const int tag = dwarf_tag(&child);
    const char* name = dwarf_diename(&child);
    if (tag == DW_TAG_namespace) {
      if (!IsLibraryName(name)) NamespaceGlobals(&child, scope, seen, out);
      continue;
    }
    Location where;
    // The insertion comes last, so an address is marked as seen only by a variable that is really
    // shown. Thread-local variables drop out in Locate, as Evaluate does not handle their
    // operations, and constants without storage fail the kMemory test.
    if (tag != DW_TAG_variable || name == nullptr || IsLibraryName(name) ||
        dwarf_hasattr(&child, DW_AT_declaration) || dwarf_hasattr(&child, DW_AT_artificial) ||
        !Locate(&child, scope, &where) || where.kind != Location::Kind::kMemory ||
        !seen->insert(where.value).second) {
      continue;
    }
    VariableValue value;
    value.role = Role::kGlobal;
    value.name = name;
    Describe(&child, std::move(value), &where, scope, out);
  }
}

}  // namespace

void ProcessDebugInfo::FrameVariables(const StackFrame& frame, const VariableSink& sink) {
  Dwarf_Addr bias = 0;
  Dwarf_Die* unit = dwarf::UnitAt(dwfl_, frame.lookup_pc, &bias);
  Dwarf_Die* scopes = nullptr;
  // count is 0 or negative when nothing holds the pc. The loop and the test after it then do
  // nothing, and scopes is null or safe to hand to free.
  const int count = unit != nullptr ? dwarf_getscopes(unit, frame.lookup_pc - bias, &scopes) : 0;
  int function = 0;
  // Stops at an inlined call as well, so the variables shown are those of the function whose
  // source line holds the pc, not of the one it was inlined into.
  while (function < count && dwarf_tag(&scopes[function]) != DW_TAG_subprogram &&
         dwarf_tag(&scopes[function]) != DW_TAG_inlined_subroutine) {
    ++function;
  }
  if (function < count) {
    Scope scope;
    scope.frame = &frame;
    scope.bias = bias;
    scope.pc = frame.lookup_pc - bias;
    // Set before any variable is located, because locals are commonly placed by DW_OP_fbreg, an
    // offset from this base.
    scope.has_frame_base = FrameBase(scopes, count, function, scope, &scope.frame_base);
    Output out{sink, kFrameLines};
    // The function's own first, then the blocks inside it that hold the pc.
    for (int i = function; i >= 0; --i) ScopeVariables(&scopes[i], i == function, scope, &out);
  }
  std::free(scopes);
}

void ProcessDebugInfo::GlobalVariables(uint64_t address, int limit, const VariableSink& sink) {
  Dwfl_Module* module = dwfl_ != nullptr ? dwfl_addrmodule(dwfl_, address) : nullptr;
  if (module == nullptr) return;
  Output out{sink, limit};
  // A variable of a header shows in every unit that includes it: once here.
  std::set<uint64_t> seen;
  Dwarf_Addr bias = 0;
  for (Dwarf_Die* unit = dwfl_module_nextcu(module, nullptr, &bias);
       unit != nullptr && out.budget > 0; unit = dwfl_module_nextcu(module, unit, &bias)) {
    // A global needs only the bias: link-time address 0x4010 in a module loaded at bias 0x10000 is
    // at 0x14010.
    Scope scope;
    scope.bias = bias;
    NamespaceGlobals(unit, scope, &seen, &out);
  }
}

}  // namespace kelvo::sys
