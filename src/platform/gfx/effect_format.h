#pragma once
// The effect file format: a text file of parameters, samplers, named GLSL programs and
// techniques made of passes with their render and sampler states (docs/effects.md).
// ParseEffect turns the text into an EffectDesc, checking everything that does not need
// a GL driver: names, types, values, references between sections. It needs no context,
// never throws and reads nothing outside the text it is given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/types.h"

namespace kelvo::gfx {

enum class ParamType : uint8_t { Float, Vec2, Vec3, Vec4, Mat4 };

// Floats in one element of the type: 1, 2, 3, 4 or 16.
int ParamComponents(ParamType type);
// The GLSL name of the type ("float", "vec2", ... "mat4").
const char* ParamTypeName(ParamType type);

struct ParamDesc {
  std::string name;
  ParamType type = ParamType::Float;
  int array_size = 0;         // 0: not an array
  std::vector<float> values;  // every element's components in order (zeros by default)
  int line = 0;

  int Elements() const { return array_size > 0 ? array_size : 1; }
};

enum class SamplerKind : uint8_t { Texture2D, Cube, Volume };

struct SamplerSetting {
  SS state = SS::AddressU;
  uint32_t value = 0;
};

struct SamplerDesc {
  std::string name;
  SamplerKind kind = SamplerKind::Texture2D;
  int stage = 0;
  std::vector<SamplerSetting> settings;  // applied at every pass
  int line = 0;
};

enum class ProgramStage : uint8_t { Vertex, Fragment };

struct ProgramDesc {
  std::string name;
  ProgramStage stage = ProgramStage::Vertex;
  std::string source;  // the GLSL lines between the header and "end"
  int first_line = 0;  // file line of the source's first line
};

struct RenderSetting {
  RS state = RS::ZEnable;
  uint32_t value = 0;
};

// A sampler state one pass sets on top of the sampler's own settings.
struct PassSamplerSetting {
  int sampler = 0;  // index into EffectDesc::samplers
  SamplerSetting setting;
};

struct PassDesc {
  std::string name;  // may be empty
  int vertex = -1;   // indices into EffectDesc::programs
  int fragment = -1;
  std::vector<RenderSetting> states;  // in file order
  std::vector<PassSamplerSetting> sampler_states;
  int line = 0;
};

struct TechniqueDesc {
  std::string name;
  std::vector<PassDesc> passes;
  int line = 0;
};

struct EffectDesc {
  std::vector<ParamDesc> params;
  std::vector<SamplerDesc> samplers;
  std::vector<ProgramDesc> programs;
  std::vector<TechniqueDesc> techniques;
};

struct EffectError {
  int line = 0;  // 1-based; 0 when the error belongs to no line
  std::string message;

  // "line 12: message", or the message alone for line 0.
  std::string Text() const;
};

// Limits that keep a hostile file from asking for absurd amounts of memory.
inline constexpr int kMaxParamArraySize = 1024;
inline constexpr size_t kMaxEffectTextSize = 4u << 20;

// The description, or nothing with *error set (error may be null).
std::optional<EffectDesc> ParseEffect(std::string_view text, EffectError* error);

}  // namespace kelvo::gfx
