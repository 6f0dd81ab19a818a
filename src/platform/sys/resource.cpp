/*
 * Finds an embedded resource by id and type name in a table linked into the program; the first
 * match wins, and no table or no match gives an empty blob.
 */
#include "platform/sys/resource.h"

#include <cstdint>

// Defined only in programs that embed resources; in the others the weak reference is null.
extern "C" {
__attribute__((weak)) extern const kelvo::sys::ResourceTable kelvo_resource_table;
}

namespace kelvo::sys {
namespace {

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Ignores ASCII case but needs equal lengths: "bmp" matches "BMP", not "BMPX".
bool SameType(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0' || Upper(a[i]) != Upper(b[i])) return false;
  }
  return b[i] == '\0';
}

}  // namespace

ResourceBlob FindResource(std::string_view type, int id) {
  const ResourceTable* table = &kelvo_resource_table;
  if (table == nullptr) return {};
  for (size_t i = 0; i < table->count; ++i) {
    const ResourceRecord& r = table->records[i];
    if (r.id != id || !SameType(type, r.type)) continue;
    // Subtracts as integers, giving the byte count between begin and the exclusive end.
    auto size = reinterpret_cast<uintptr_t>(r.end) - reinterpret_cast<uintptr_t>(r.begin);
    return {r.begin, static_cast<size_t>(size)};
  }
  return {};
}

}  // namespace kelvo::sys
