// Arbitrary bytes as the media archive through the saver's calls: list, then extract the
// first listed names and a fixed one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/archive.h"

namespace {

constexpr size_t kNamesToExtract = 4;

void TryExtract(const char* name, const TArchiveBlock& block) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (ExtractFile(&data, &size, name, block, "") == 1) {
    // Touch both ends so a short buffer shows up under AddressSanitizer.
    if (size > 0) {
      volatile uint8_t sink = data[0];
      sink = data[size - 1];
      (void)sink;
    }
  } else if (data != nullptr || size != 0) {
    std::abort();  // a failed extraction must leave the outputs empty
  }
  std::free(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  TArchiveBlock block;
  block.data = size > 0 ? data : nullptr;
  block.size = static_cast<uint32_t>(size);

  TArchiveEntry* first = nullptr;
  int count = ListEntries(block, &first);
  std::vector<std::string> names;
  int seen = 0;
  for (const TArchiveEntry* e = first; e != nullptr; e = e->next) {
    ++seen;
    if (names.size() < kNamesToExtract && e->name != nullptr) names.emplace_back(e->name);
  }
  FreeEntries(first);
  if (seen != count) std::abort();  // the count must match the chain

  for (const std::string& name : names) TryExtract(name.c_str(), block);
  TryExtract("Data\\cfg\\settings.txt", block);
  return 0;
}
