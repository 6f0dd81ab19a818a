#pragma once
// The fixed-function emulation: a small GLSL program per combination of what changes the
// shader (pre-transformed or transformed vertices, vertex colour present, and per texture
// stage up to the first disabled one: operations, arguments, coordinate set and texture
// kind), made on first use and cached by that key. Everything else (matrices, texture
// factor, alpha test, clip plane, pixel offset) is a uniform, shared with effect programs
// through ProgramInterface's prologues.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gfx/types.h"

namespace kelvo::gfx {

// The uniforms the device keeps current on every program it draws with. A program that
// lacks one simply does not get it.
enum class UniformSlot : uint8_t {
  PixelOffset,  // vec2: half a pixel in clip units per w
  ClipPlane,    // vec4: user clip plane 0 in clip space (effect programs)
  AlphaTest,    // ivec2: comparison, reference 0..255
  Viewport,     // vec4: x, y, width, height of the viewport (pre-transformed vertices)
  Wvp,          // mat4: world * view * projection
  World,        // mat4
  WorldPlane,   // vec4: user clip plane 0 in world space (fixed function)
  TFactor,      // vec4: the texture factor
  kCount
};

struct UniformValues {
  std::array<float, 2> pixel_offset{};
  std::array<float, 4> clip_plane{};
  std::array<int, 2> alpha_test{};
  std::array<float, 4> viewport{};
  std::array<float, 16> wvp{};
  std::array<float, 16> world{};
  std::array<float, 4> world_plane{};
  std::array<float, 4> tfactor{};
};

// Uniform locations of one program and the values it was last given.
class ProgramUniforms {
 public:
  void Find(unsigned program);
  // Uploads the values that differ from what this program holds; returns the GL calls made.
  int Upload(unsigned program, const UniformValues& values, bool force);

 private:
  std::array<int, static_cast<size_t>(UniformSlot::kCount)> location_{};
  UniformValues last_;
  uint32_t valid_ = 0;  // bit per slot: last_ holds what the program has
};

enum class TextureBinding : uint8_t { None, Texture2D, Cube, Volume };

struct StageKey {
  uint8_t color_op = 0, color_arg1 = 0, color_arg2 = 0;
  uint8_t alpha_op = 0, alpha_arg1 = 0, alpha_arg2 = 0;
  uint8_t tex_coord = 0;
  TextureBinding texture = TextureBinding::None;
};

struct FixedFunctionKey {
  bool pretransformed = false;
  bool diffuse = false;  // the vertices carry colour 0; opaque white otherwise
  uint8_t stage_count = 0;
  std::array<StageKey, kMaxTextureStages> stages{};

  std::string Bytes() const;
};

// GLSL 4.50 sources for a key (with the prologues included).
std::string FixedFunctionVertexSource(const FixedFunctionKey& key);
std::string FixedFunctionFragmentSource(const FixedFunctionKey& key);

struct FixedFunctionProgram {
  unsigned program = 0;
  ProgramUniforms uniforms;
};

class FixedFunctionCache {
 public:
  // Null with *error set when the program cannot be built (then not retried).
  FixedFunctionProgram* Get(const FixedFunctionKey& key, std::string* error);
  // Deletes the GL programs; needs the context current.
  void Clear();
  size_t size() const { return programs_.size(); }

 private:
  std::unordered_map<std::string, std::unique_ptr<FixedFunctionProgram>> programs_;
};

}  // namespace kelvo::gfx
