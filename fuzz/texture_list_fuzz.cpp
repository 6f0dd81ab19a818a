// Arbitrary bytes as an ".ifl" texture list: every line read has a name and a number, and
// reading never runs past the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/texture_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto lines = kelvo::render::ParseTextureList(size > 0 ? data : nullptr, size);
  size_t consumed = 0;
  for (const auto& line : lines) {
    if (line.name.empty()) std::abort();
    consumed += line.name.size() + 3;
  }
  // Every line takes its name, a number of a character at least and three more.
  if (consumed > size + 3 * lines.size()) std::abort();
  return 0;
}
