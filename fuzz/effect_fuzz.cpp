// Arbitrary text through the effect file parser (no GL): it must answer with a
// description or an error, and a description must hold together.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/gfx/effect_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kelvo::gfx::EffectError error;
  const std::optional<kelvo::gfx::EffectDesc> desc = kelvo::gfx::ParseEffect(text, &error);
  if (!desc) return 0;
  for (const kelvo::gfx::ParamDesc& p : desc->params) {
    const size_t want = static_cast<size_t>(p.Elements() * kelvo::gfx::ParamComponents(p.type));
    if (p.values.size() != want) std::abort();
  }
  for (const kelvo::gfx::TechniqueDesc& t : desc->techniques) {
    if (t.passes.empty()) std::abort();
    for (const kelvo::gfx::PassDesc& pass : t.passes) {
      if (pass.vertex < 0 || static_cast<size_t>(pass.vertex) >= desc->programs.size())
        std::abort();
      if (pass.fragment < 0 || static_cast<size_t>(pass.fragment) >= desc->programs.size())
        std::abort();
    }
  }
  return 0;
}
