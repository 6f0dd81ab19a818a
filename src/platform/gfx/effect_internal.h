#pragma once
// The parts of Effect its source files share: parameters, passes, techniques.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/effect.h"

namespace kelvo::gfx {

struct Effect::Param {
  std::string name;
  ParamType type = ParamType::Float;
  int elements = 1;
  std::vector<float> values;
  uint32_t version = 1;  // bumped by every setter; 0 never names a value
};

struct Effect::Pass {
  // Where one parameter lives in this pass's program, and which version it holds.
  struct Binding {
    int location = -1;
    int active = 0;  // elements the program keeps (arrays may be cut by the linker)
    uint32_t version = 0;
  };
  unsigned program = 0;
  std::vector<RenderSetting> states;
  std::vector<PassSamplerSetting> sampler_states;
  std::vector<Binding> bindings;  // one per parameter
};

struct Effect::Technique {
  std::string name;
  std::vector<Pass> passes;
};

}  // namespace kelvo::gfx
