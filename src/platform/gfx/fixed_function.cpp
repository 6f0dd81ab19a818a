// GLSL for the fixed-function emulation and the prologues effect programs share with it.
#include "platform/gfx/fixed_function.h"

#include <string_view>

#include "platform/gfx/device.h"

namespace kelvo::gfx {
namespace {

// Direct3D centres pixels on integer coordinates, GL half a pixel further on; the offset
// moves every vertex by that half pixel (x right, y down on the top-left origin).
constexpr const char* kVertexPrologue = R"(
uniform vec2 kelvo_pixel_offset;
uniform vec4 kelvo_clip_plane;
void kelvo_position_clipped(vec4 clip, float distance) {
  gl_Position = vec4(clip.xy + kelvo_pixel_offset * clip.w, clip.zw);
  gl_ClipDistance[0] = distance;
}
void kelvo_position(vec4 clip) { kelvo_position_clipped(clip, dot(clip, kelvo_clip_plane)); }
)";

// The comparison numbers are Direct3D's: 1 never ... 8 always (also what 0 falls to).
constexpr const char* kFragmentPrologue = R"(
uniform ivec2 kelvo_alpha_test;
bool kelvo_alpha_passes(int a) {
  int r = kelvo_alpha_test.y;
  switch (kelvo_alpha_test.x) {
    case 1: return false;
    case 2: return a < r;
    case 3: return a == r;
    case 4: return a <= r;
    case 5: return a > r;
    case 6: return a != r;
    case 7: return a >= r;
    default: return true;
  }
}
vec4 kelvo_fragment(vec4 c) {
  if (!kelvo_alpha_passes(int(round(clamp(c.a, 0.0, 1.0) * 255.0)))) discard;
  return c;
}
)";

// Names the varying for a coordinate set. The vertex output and the fragment input both take their
// name from here, since the two must match for the program to link.
std::string TexCoordName(int set) {
  return "v_tex" + std::to_string(set);
}

// Which coordinate sets any stage reads, as a bit mask.
unsigned UsedCoordSets(const FixedFunctionKey& key) {
  // Stages that share a set are merged: textured stages reading sets 0, 0 and 2 give binary 101.
  // Sets must stay below 8, because both source functions declare only sets 0 to 7.
  unsigned sets = 0;
  for (int s = 0; s < key.stage_count; ++s) {
    if (key.stages[s].texture != TextureBinding::None) sets |= 1u << key.stages[s].tex_coord;
  }
  return sets;
}

// The GLSL expression that fills a stage's tex variable. Without a texture it is opaque white, so
// the variable still exists for arguments and blend factors that name it, and modulating by it
// changes nothing.
std::string Sample(const StageKey& stage, int index) {
  const std::string coord = TexCoordName(stage.tex_coord);
  const std::string sampler = "kelvo_tex" + std::to_string(index);
  switch (stage.texture) {
    case TextureBinding::Texture2D:
      return "texture(" + sampler + ", " + coord + ".xy)";
    case TextureBinding::Cube:
    case TextureBinding::Volume:
      return "texture(" + sampler + ", " + coord + ".xyz)";
    case TextureBinding::None:
      break;
  }
  return "vec4(1.0)";
}

// The default serves Texture2D. None does not get this far, as the caller skips stages without a
// texture.
std::string_view SamplerType(TextureBinding binding) {
  switch (binding) {
    case TextureBinding::Cube:
      return "samplerCube";
    case TextureBinding::Volume:
      return "sampler3D";
    default:
      return "sampler2D";
  }
}

// One argument as a vec4, with its modifiers.
std::string Argument(uint32_t arg, int stage) {
  std::string value;
  // The low four bits choose the source and the higher bits are modifiers. Texture with both
  // modifiers at stage 1 becomes "(vec4(1.0) - vec4((tex1).a))".
  switch (arg & 0x0F) {
    case TA::Diffuse:
      value = "diffuse";
      break;
    case TA::Current:
      value = "current";
      break;
    case TA::Texture:
      value = "tex" + std::to_string(stage);
      break;
    case TA::TFactor:
      value = "kelvo_tfactor";
      break;
    default:  // specular and anything else: not emulated, black
      value = "vec4(0.0)";
      break;
  }
  if (arg & TA::AlphaReplicate) value = "vec4((" + value + ").a)";
  if (arg & TA::Complement) value = "(vec4(1.0) - " + value + ")";
  return value;
}

// The operation on arguments a and b already narrowed to the channels (".rgb" or ".a").
std::string Operation(uint32_t op, const std::string& a, const std::string& b, int stage) {
  const std::string tex_alpha = "tex" + std::to_string(stage) + ".a";
  // The factor weighs towards a: mix returns b at 0 and a at 1.
  const auto blend = [&](const std::string& f) { return "mix(" + b + ", " + a + ", " + f + ")"; };
  switch (static_cast<TOP>(op)) {
    case TOP::SelectArg1:
      return a;
    case TOP::SelectArg2:
      return b;
    case TOP::Modulate:
      return a + " * " + b;
    case TOP::Modulate2x:
      return a + " * " + b + " * 2.0";
    case TOP::Modulate4x:
      return a + " * " + b + " * 4.0";
    case TOP::Add:
      return a + " + " + b;
    case TOP::AddSigned:
      return a + " + " + b + " - 0.5";
    case TOP::AddSigned2x:
      return "(" + a + " + " + b + " - 0.5) * 2.0";
    case TOP::Subtract:
      return a + " - " + b;
    case TOP::AddSmooth:
      // Adds without passing 1 for inputs from 0 to 1: 0.5 and 0.5 give 0.5 + 0.5 - 0.25 = 0.75.
      return a + " + " + b + " - " + a + " * " + b;
    case TOP::BlendDiffuseAlpha:
      return blend("diffuse.a");
    case TOP::BlendTextureAlpha:
      return blend(tex_alpha);
    case TOP::BlendFactorAlpha:
      return blend("kelvo_tfactor.a");
    case TOP::BlendCurrentAlpha:
      return blend("current.a");
    case TOP::BlendTextureAlphaPM:
      return a + " + " + b + " * (1.0 - " + tex_alpha + ")";
    case TOP::Disable:
      break;
  }
  // An empty string marks Disable or an operation without a case, and StageCode tests for it on
  // the alpha side.
  return "";
}

std::string StageCode(const StageKey& stage, int index) {
  const std::string tex = "tex" + std::to_string(index);
  std::string code = "  vec4 " + tex + " = " + Sample(stage, index) + ";\n";
  const std::string c1 = "(" + Argument(stage.color_arg1, index) + ").rgb";
  const std::string c2 = "(" + Argument(stage.color_arg2, index) + ").rgb";
  const std::string a1 = "(" + Argument(stage.alpha_arg1, index) + ").a";
  const std::string a2 = "(" + Argument(stage.alpha_arg2, index) + ").a";
  std::string alpha = Operation(stage.alpha_op, a1, a2, index);
  if (alpha.empty()) alpha = "current.a";  // alpha disabled: passes through
  // The right-hand side is evaluated before the assignment, so colour and alpha both read the
  // previous stage's current. The clamp limits what the next stage receives. The colour operation
  // has no fallback, so a stage within stage_count needs one that yields an expression.
  code += "  current = clamp(vec4(" + Operation(stage.color_op, c1, c2, index) + ", " + alpha +
          "), 0.0, 1.0);\n";
  return code;
}

}  // namespace

// The same text that opens the fixed-function vertex shader. It holds no #version line, which GLSL
// wants ahead of it, so the caller puts that first.
const char* ProgramInterface::VertexPrologue() {
  return kVertexPrologue;
}
// The alpha test runs only inside kelvo_fragment, so a program must pass its final colour through
// that function for the test to apply.
const char* ProgramInterface::FragmentPrologue() {
  return kFragmentPrologue;
}

// Flattens the key to three header bytes and eight per active stage, so two stages give 19 bytes.
// Stages past stage_count are left out and cannot make equal setups differ. Whatever the source
// functions read from the key must be here too, or different shaders would share the same bytes.
// The result can contain zero bytes, so its length matters.
std::string FixedFunctionKey::Bytes() const {
  std::string bytes;
  bytes.reserve(3 + sizeof(StageKey) * stage_count);
  bytes.push_back(pretransformed ? 'p' : 't');
  bytes.push_back(diffuse ? 'd' : 'w');
  bytes.push_back(static_cast<char>(stage_count));
  for (int s = 0; s < stage_count; ++s) {
    const StageKey& k = stages[s];
    // A braced list in a range-for needs one common type, hence the cast of the texture enum.
    for (uint8_t b : {k.color_op, k.color_arg1, k.color_arg2, k.alpha_op, k.alpha_arg1,
                      k.alpha_arg2, k.tex_coord, static_cast<uint8_t>(k.texture)}) {
      bytes.push_back(static_cast<char>(b));
    }
  }
  return bytes;
}

std::string FixedFunctionVertexSource(const FixedFunctionKey& key) {
  std::string s = "#version 450 core\n";
  s += kVertexPrologue;
  s += "layout(location = 0) in vec4 a_position;\n";
  if (key.diffuse) s += "layout(location = 2) in vec4 a_color0;\n";
  s += "uniform mat4 kelvo_wvp;\nuniform mat4 kelvo_world;\n";
  s += "uniform vec4 kelvo_world_plane;\nuniform vec4 kelvo_viewport;\n";
  s += "out vec4 v_diffuse;\n";
  const unsigned sets = UsedCoordSets(key);
  std::string copies;
  for (int set = 0; set < 8; ++set) {
    // Attribute locations follow the set number and are not packed: sets 0 and 2 use locations 4
    // and 6.
    if (!(sets & 1u << set)) continue;
    const std::string n = std::to_string(set);
    s += "layout(location = " + std::to_string(4 + set) + ") in vec4 a_tex" + n + ";\n";
    s += "out vec4 " + TexCoordName(set) + ";\n";
    copies += "  " + TexCoordName(set) + " = a_tex" + n + ";\n";
  }
  s += "void main() {\n";
  // v_diffuse is written in both cases because the fragment shader always reads it. Vertices
  // without a colour count as opaque white.
  s += key.diffuse ? "  v_diffuse = a_color0;\n" : "  v_diffuse = vec4(1.0);\n";
  s += copies;
  // With a viewport at x 0 and 800 wide, x = 400 maps to 400 / 800 * 2 - 1 = 0, the centre. y is
  // flipped because pixels count downwards. An rhw of 0.25 gives w = 4, which multiplies the whole
  // position and is divided out again by the GPU; an rhw of zero or less uses w = 1.
  if (key.pretransformed) {
    // Screen pixels of the target; never clipped by the user plane. 1/rhw becomes w only
    // so that attributes interpolate with perspective, as Direct3D does with rhw.
    s += "  vec2 ndc = vec2((a_position.x - kelvo_viewport.x) / kelvo_viewport.z * 2.0 - 1.0,\n"
         "                  1.0 - (a_position.y - kelvo_viewport.y) / kelvo_viewport.w * 2.0);\n"
         "  float w = a_position.w > 0.0 ? 1.0 / a_position.w : 1.0;\n"
         "  kelvo_position_clipped(vec4(ndc, a_position.z, 1.0) * w, 1.0);\n";
  } else {
    // The user plane is measured in world space here, so this path hands over its own distance
    // instead of calling kelvo_position, which tests the clip-space plane.
    s += "  vec4 p = vec4(a_position.xyz, 1.0);\n"
         "  kelvo_position_clipped(kelvo_wvp * p, dot(kelvo_world * p, kelvo_world_plane));\n";
  }
  s += "}\n";
  return s;
}

std::string FixedFunctionFragmentSource(const FixedFunctionKey& key) {
  std::string s = "#version 450 core\n";
  s += kFragmentPrologue;
  s += "in vec4 v_diffuse;\nuniform vec4 kelvo_tfactor;\n";
  // Computed from the key just as in the vertex source, so both shaders of a program must be built
  // from equal keys for their varyings to agree.
  const unsigned sets = UsedCoordSets(key);
  for (int set = 0; set < 8; ++set) {
    if (sets & 1u << set) s += "in vec4 " + TexCoordName(set) + ";\n";
  }
  for (int st = 0; st < key.stage_count; ++st) {
    if (key.stages[st].texture == TextureBinding::None) continue;
    // The texture unit is the stage number even when earlier stages have no texture: with textures
    // on stages 0 and 2, the bindings are 0 and 2.
    s += "layout(binding = " + std::to_string(st) + ") uniform " +
         std::string(SamplerType(key.stages[st].texture)) + " kelvo_tex" + std::to_string(st) +
         ";\n";
  }
  s += "layout(location = 0) out vec4 kelvo_color;\n";
  // current starts as the diffuse colour, so stage 0 can read it as its previous result, and a key
  // without stages outputs plain diffuse.
  s += "void main() {\n  vec4 diffuse = v_diffuse;\n  vec4 current = diffuse;\n";
  for (int st = 0; st < key.stage_count; ++st) s += StageCode(key.stages[st], st);
  // The alpha test sees the result of the last stage, not the alpha of a single texture.
  s += "  kelvo_color = kelvo_fragment(current);\n}\n";
  return s;
}

}  // namespace kelvo::gfx
