// Applying the shadow at draw time: the shadow becomes GL values, and GL is called only for
// the values that differ from what it was last given (everything when forced or unknown).
#include <epoxy/gl.h>

#include "platform/gfx/device.h"
#include "platform/gfx/device_state.h"
#include "platform/gfx/device_vertex_format.h"

namespace kelvo::gfx {
namespace {

// Turns a scoped enum into an array subscript, since such enums do not convert to integers by
// themselves. There is no range check: the enumerator must lie inside the array it indexes.
template <typename E>
constexpr size_t Index(E e) {
  return static_cast<size_t>(e);
}

// Takes the raw shadow value rather than a Cmp, so numbers outside the enum can arrive here; they
// share the default with Cmp::Always and let the fragment pass.
GLenum CompareFunc(uint32_t cmp) {
  switch (static_cast<Cmp>(cmp)) {
    case Cmp::Never:
      return GL_NEVER;
    case Cmp::Less:
      return GL_LESS;
    case Cmp::Equal:
      return GL_EQUAL;
    case Cmp::LessEqual:
      return GL_LEQUAL;
    case Cmp::Greater:
      return GL_GREATER;
    case Cmp::NotEqual:
      return GL_NOTEQUAL;
    case Cmp::GreaterEqual:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

// Values without a case, Blend::One among them, become GL_ONE. The result goes to glBlendFunc, so
// one source and destination pair serves colour and alpha alike.
GLenum BlendFactor(uint32_t blend) {
  switch (static_cast<Blend>(blend)) {
    case Blend::Zero:
      return GL_ZERO;
    case Blend::SrcColor:
      return GL_SRC_COLOR;
    case Blend::InvSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha:
      return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha:
      return GL_DST_ALPHA;
    case Blend::InvDestAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor:
      return GL_DST_COLOR;
    case Blend::InvDestColor:
      return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat:
      return GL_SRC_ALPHA_SATURATE;
    case Blend::BlendFactor:
      return GL_CONSTANT_COLOR;
    case Blend::InvBlendFactor:
      return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
      return GL_ONE;
  }
}

// Addition is both the plain case and the fallback for unlisted values.
GLenum BlendEquation(uint32_t op) {
  switch (static_cast<BlendOp>(op)) {
    case BlendOp::Subtract:
      return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract:
      return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min:
      return GL_MIN;
    case BlendOp::Max:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

// Unlisted values fall back to solid triangles.
GLenum PolygonMode(uint32_t fill) {
  switch (static_cast<Fill>(fill)) {
    case Fill::Point:
      return GL_POINT;
    case Fill::Wireframe:
      return GL_LINE;
    default:
      return GL_FILL;
  }
}

// Used for all three texture axes; unlisted values repeat.
GLint Wrap(uint32_t address) {
  switch (static_cast<Address>(address)) {
    case Address::Mirror:
      return GL_MIRRORED_REPEAT;
    case Address::Clamp:
      return GL_CLAMP_TO_EDGE;
    case Address::Border:
      return GL_CLAMP_TO_BORDER;
    case Address::MirrorOnce:
      return GL_MIRROR_CLAMP_TO_EDGE;
    default:
      return GL_REPEAT;
  }
}

// Unpacks alpha from the top byte, then red, green and blue, into the RGBA order GL and the
// uniforms take. 0x80FF0000 gives {1, 0, 0, 0.502}: red is 255/255 and alpha 128/255.
std::array<float, 4> ColorOf(uint32_t argb) {
  return {static_cast<float>(argb >> 16 & 0xFF) / 255.0f,
          static_cast<float>(argb >> 8 & 0xFF) / 255.0f, static_cast<float>(argb & 0xFF) / 255.0f,
          static_cast<float>(argb >> 24) / 255.0f};
}

// Direct3D names the culled winding as seen on screen with y down. The context's top-left
// origin also turns GL's facing around, so GL sees the screen's winding: culling CCW
// (Direct3D's default) keeps clockwise triangles, which GL calls front with GL_CW.
// target_alpha: whether the colour target stores alpha. X8R8G8B8 and the other formats
// without it keep alpha at 1, as Direct3D's read-back and copies of them report.
GlRenderState DesiredRenderState(const Shadow& sh, int target_width, int target_height,
                                 bool target_alpha) {
  auto rs = [&sh](RS state) { return sh.render[Index(state)]; };
  GlRenderState g;
  g.depth_test = rs(RS::ZEnable) != 0;
  g.depth_mask = rs(RS::ZWriteEnable) != 0;
  g.depth_func = CompareFunc(rs(RS::ZFunc));
  g.blend = rs(RS::AlphaBlendEnable) != 0;
  g.blend_src = BlendFactor(rs(RS::SrcBlend));
  g.blend_dst = BlendFactor(rs(RS::DestBlend));
  g.blend_equation = BlendEquation(rs(RS::BlendOp));
  const auto cull = static_cast<Cull>(rs(RS::CullMode));
  // Any value other than the two windings turns culling off, so front_face then has no effect.
  g.cull = cull == Cull::CW || cull == Cull::CCW;
  // The culled side is chosen by moving the front winding; there is no glCullFace call here.
  // Cull::CW therefore makes counter-clockwise triangles the front ones.
  g.front_face = cull == Cull::CW ? GL_CCW : GL_CW;
  // Bits 0 to 3 are red, green, blue and alpha. A full mask of 0xF on a target without alpha
  // becomes 0x7, which keeps draws from writing alpha there.
  g.color_mask = rs(RS::ColorWriteEnable) & (target_alpha ? 0xFu : 0x7u);
  // Bit 0 stands for the first clip plane; the bits for further planes are ignored.
  g.clip_distance0 = (rs(RS::ClipPlaneEnable) & 1) != 0;
  g.polygon_mode = PolygonMode(rs(RS::FillMode));
  g.scissor = rs(RS::ScissorTestEnable) != 0;
  g.scissor_box = {0, 0, target_width, target_height};
  const Viewport& vp = sh.viewport;
  // x and y pass through unflipped because the context's origin is already top-left.
  g.viewport = {static_cast<int>(vp.x), static_cast<int>(vp.y), static_cast<int>(vp.width),
                static_cast<int>(vp.height)};
  g.depth_range = {vp.min_z, vp.max_z};
  return g;
}

void Enable(GLenum cap, bool on) {
  if (on) {
    glEnable(cap);
  } else {
    glDisable(cap);
  }
}

// Calls GL for each field of want that differs from have (or all when full); returns the
// number of calls. Values that do not matter while their feature is off are left alone.
int ApplyRenderState(const GlRenderState& want, GlRenderState& have, bool full) {
  int calls = 0;
  // Compares, calls, then records, so have ends up holding what GL was last given. Being generic,
  // it serves bools, enums and arrays with the same code.
  auto update = [&](auto& held, const auto& wanted, auto&& call) {
    if (!full && held == wanted) return;
    call();
    held = wanted;
    ++calls;
  };
  update(have.depth_test, want.depth_test, [&] { Enable(GL_DEPTH_TEST, want.depth_test); });
  update(have.depth_mask, want.depth_mask, [&] { glDepthMask(want.depth_mask); });
  // A function changed while the test is off is not lost: have keeps the old value, so the
  // difference is found once the test is on again. If Less becomes Greater with the test off,
  // glDepthFunc runs at the first draw that enables it. The blend, front-face and scissor values
  // below work the same way.
  if (want.depth_test) {
    update(have.depth_func, want.depth_func, [&] { glDepthFunc(want.depth_func); });
  }
  update(have.blend, want.blend, [&] { Enable(GL_BLEND, want.blend); });
  if (want.blend) {
    // Both factors travel in one GL call, so a change of either sends the pair and counts once;
    // two separate updates would call GL twice.
    if (full || have.blend_src != want.blend_src || have.blend_dst != want.blend_dst) {
      glBlendFunc(want.blend_src, want.blend_dst);
      have.blend_src = want.blend_src;
      have.blend_dst = want.blend_dst;
      ++calls;
    }
    update(have.blend_equation, want.blend_equation, [&] { glBlendEquation(want.blend_equation); });
  }
  update(have.cull, want.cull, [&] { Enable(GL_CULL_FACE, want.cull); });
  if (want.cull) update(have.front_face, want.front_face, [&] { glFrontFace(want.front_face); });
  update(have.color_mask, want.color_mask, [&] {
    const uint32_t m = want.color_mask;
    glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
  });
  update(have.clip_distance0, want.clip_distance0,
         [&] { Enable(GL_CLIP_DISTANCE0, want.clip_distance0); });
  update(have.polygon_mode, want.polygon_mode,
         [&] { glPolygonMode(GL_FRONT_AND_BACK, want.polygon_mode); });
  update(have.scissor, want.scissor, [&] { Enable(GL_SCISSOR_TEST, want.scissor); });
  if (want.scissor) {
    update(have.scissor_box, want.scissor_box, [&] {
      glScissor(want.scissor_box[0], want.scissor_box[1], want.scissor_box[2], want.scissor_box[3]);
    });
  }
  update(have.viewport, want.viewport, [&] {
    glViewport(want.viewport[0], want.viewport[1], want.viewport[2], want.viewport[3]);
  });
  update(have.depth_range, want.depth_range,
         [&] { glDepthRangef(want.depth_range[0], want.depth_range[1]); });
  return calls;
}

// Builds one sampler's GL values from its raw states without touching GL; ApplySampler does the
// sending.
GlSamplerState DesiredSampler(const std::array<uint32_t, Index(SS::kCount)>& ss,
                              float max_anisotropy) {
  GlSamplerState g;
  g.wrap_s = Wrap(ss[Index(SS::AddressU)]);
  g.wrap_t = Wrap(ss[Index(SS::AddressV)]);
  g.wrap_r = Wrap(ss[Index(SS::AddressW)]);
  g.border = ColorOf(ss[Index(SS::BorderColor)]);
  const auto mag = static_cast<Filter>(ss[Index(SS::MagFilter)]);
  const auto min = static_cast<Filter>(ss[Index(SS::MinFilter)]);
  const auto mip = static_cast<Filter>(ss[Index(SS::MipFilter)]);
  // GL has no anisotropic filter mode. It is linear filtering plus a separate anisotropy value, so
  // both filters count as linear here.
  const bool min_linear = min == Filter::Linear || min == Filter::Anisotropic;
  g.mag = mag == Filter::Linear || mag == Filter::Anisotropic ? GL_LINEAR : GL_NEAREST;
  // GL folds the minifying and mip filters into one enum. Linear min with point mip gives
  // GL_LINEAR_MIPMAP_NEAREST; with no mip filter, the plain modes sample the base level alone.
  if (mip == Filter::Point) {
    g.min = min_linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  } else if (mip == Filter::Linear || mip == Filter::Anisotropic) {
    g.min = min_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  } else {
    g.min = min_linear ? GL_LINEAR : GL_NEAREST;
  }
  if (min == Filter::Anisotropic || mag == Filter::Anisotropic) {
    const float wanted = static_cast<float>(ss[Index(SS::MaxAnisotropy)]);
    // Clamped to 1 up to the device's limit, because GL rejects values below 1. With a limit of 8,
    // a request for 0 gives 1 and one for 16 gives 8.
    g.anisotropy = wanted < 1 ? 1 : (wanted > max_anisotropy ? max_anisotropy : wanted);
  }
  g.lod_bias = BitsFloat(ss[Index(SS::MipLodBias)]);
  // NaN is the one value that differs from itself. Left in, it would also fail the held == wanted
  // test in ApplySampler each time and be sent again and again.
  if (!(g.lod_bias == g.lod_bias)) g.lod_bias = 0;  // NaN
  // Direct3D's MaxMipLevel is the most detailed level allowed, which in GL is the lowest LOD. A
  // value of 2 keeps levels 0 and 1 from being used.
  g.min_lod = static_cast<float>(ss[Index(SS::MaxMipLevel)] & 0xFFFF);
  return g;
}

// Sets the parameters on the sampler object by name, so it need not be bound. Returns the number
// of GL calls, and have is brought up to date with each one.
int ApplySampler(unsigned sampler, const GlSamplerState& want, GlSamplerState& have, bool full,
                 bool anisotropy) {
  int calls = 0;
  auto param_i = [&](int& held, int wanted, GLenum name) {
    if (!full && held == wanted) return;
    glSamplerParameteri(sampler, name, wanted);
    held = wanted;
    ++calls;
  };
  auto param_f = [&](float& held, float wanted, GLenum name) {
    if (!full && held == wanted) return;
    glSamplerParameterf(sampler, name, wanted);
    held = wanted;
    ++calls;
  };
  param_i(have.wrap_s, want.wrap_s, GL_TEXTURE_WRAP_S);
  param_i(have.wrap_t, want.wrap_t, GL_TEXTURE_WRAP_T);
  param_i(have.wrap_r, want.wrap_r, GL_TEXTURE_WRAP_R);
  param_i(have.mag, want.mag, GL_TEXTURE_MAG_FILTER);
  param_i(have.min, want.min, GL_TEXTURE_MIN_FILTER);
  if (full || have.border != want.border) {
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, want.border.data());
    have.border = want.border;
    ++calls;
  }
  // Without anisotropy support GL does not know this parameter and would raise an error, so it is
  // skipped even on a full pass.
  if (anisotropy) param_f(have.anisotropy, want.anisotropy, GL_TEXTURE_MAX_ANISOTROPY_EXT);
  param_f(have.lod_bias, want.lod_bias, GL_TEXTURE_LOD_BIAS);
  param_f(have.min_lod, want.min_lod, GL_TEXTURE_MIN_LOD);
  return calls;
}

// Whether a stage needs a texture bound. Arguments count even when the operation ignores them, so
// the answer can be true for a stage that does not sample.
bool UsesTexture(const StageKey& stage) {
  // The low four bits select the source; the bits above are modifiers such as complement. Masking
  // them off lets a modified texture argument still count as a read.
  auto reads = [](uint8_t arg) { return (arg & 0x0F) == TA::Texture; };
  const auto color = static_cast<TOP>(stage.color_op);
  const auto alpha = static_cast<TOP>(stage.alpha_op);
  // The texture-alpha blends take their factor from the texture without naming it in an argument,
  // so the operations are tested as well.
  return reads(stage.color_arg1) || reads(stage.color_arg2) || reads(stage.alpha_arg1) ||
         reads(stage.alpha_arg2) || color == TOP::BlendTextureAlpha ||
         color == TOP::BlendTextureAlphaPM || alpha == TOP::BlendTextureAlpha ||
         alpha == TOP::BlendTextureAlphaPM;
}

// An empty slot gives None. The switch has no default, which lets a compiler warn when a new kind
// is added without a case.
TextureBinding BindingOf(const BaseTexture* texture) {
  if (texture == nullptr) return TextureBinding::None;
  switch (texture->kind()) {
    case TextureKind::Cube:
      return TextureBinding::Cube;
    case TextureKind::Volume:
      return TextureBinding::Volume;
    case TextureKind::Texture2D:
      break;
  }
  return TextureBinding::Texture2D;
}

// Accepts 1 up to BlendCurrentAlpha; zero and the operations numbered above that are refused.
bool ValidOp(uint32_t op) {
  return op >= 1 && op <= static_cast<uint32_t>(TOP::BlendCurrentAlpha);
}

// Reduces the shadow to what the fixed-function program depends on, so that draws with equal keys
// can share a program. Fields that do not matter keep their defaults to avoid needless variants.
FixedFunctionKey KeyOf(const Shadow& sh, const DeclarationReach& reach) {
  FixedFunctionKey key;
  key.pretransformed = reach.pretransformed;
  key.diffuse = reach.diffuse;
  for (int s = 0; s < kMaxTextureStages; ++s) {
    const auto& st = sh.stage[s];
    const uint32_t color_op = st[Index(TSS::ColorOp)];
    // The first disabled or unsupported colour operation ends the cascade. With stages 0 and 1
    // active and 2 disabled, stage_count is 2, and whatever stage 3 holds does not reach the key.
    if (color_op == static_cast<uint32_t>(TOP::Disable) || !ValidOp(color_op)) break;
    uint32_t alpha_op = st[Index(TSS::AlphaOp)];
    // An unsupported alpha operation does not end the cascade; it just disables the stage's alpha
    // part.
    if (!ValidOp(alpha_op)) alpha_op = static_cast<uint32_t>(TOP::Disable);
    StageKey& k = key.stages[s];
    k.color_op = static_cast<uint8_t>(color_op);
    k.color_arg1 = static_cast<uint8_t>(st[Index(TSS::ColorArg1)] & 0x3F);
    k.color_arg2 = static_cast<uint8_t>(st[Index(TSS::ColorArg2)] & 0x3F);
    k.alpha_op = static_cast<uint8_t>(alpha_op);
    k.alpha_arg1 = static_cast<uint8_t>(st[Index(TSS::AlphaArg1)] & 0x3F);
    k.alpha_arg2 = static_cast<uint8_t>(st[Index(TSS::AlphaArg2)] & 0x3F);
    // The low 16 bits are the coordinate set and the high ones choose generated coordinates, which
    // are dropped. 0x00020003 gives set 3; a set of 8 or more falls back to 0.
    const uint32_t coord = st[Index(TSS::TexCoordIndex)] & 0xFFFF;
    k.tex_coord = static_cast<uint8_t>(coord < 8 ? coord : 0);
    // Must follow the operations and arguments above, which UsesTexture reads from k. A texture
    // bound to a stage that does not use it leaves the key unchanged.
    k.texture = UsesTexture(k) ? BindingOf(sh.texture[s]) : TextureBinding::None;
    key.stage_count = static_cast<uint8_t>(s + 1);
  }
  return key;
}

// Copies the 16 floats in storage order, without transposing.
void CopyMatrix(const math::Matrix& m, std::array<float, 16>& out) {
  const float* data = m.Data();
  for (size_t i = 0; i < 16; ++i) out[i] = data[i];
}

// Half a pixel moves Direct3D's integer centres onto GL's; the shift is one 1/128 pixel
// short of that so an edge through a row of centres passes just above (left of) them.
// The centres then fall inside for top and left edges and outside for bottom and right
// ones: Direct3D's top-left fill rule, whatever tie rule the rasterizer has.
constexpr float kPixelShift = 0.5f - 1.0f / 128.0f;

// Refills the CPU-side values from the shadow; UseProgram uploads them afterwards.
void UpdateUniformValues(const Shadow& sh, UniformValues& u) {
  const Viewport& vp = sh.viewport;
  // An empty viewport counts as one pixel, which keeps the divisions below finite.
  const float w = vp.width > 0 ? static_cast<float>(vp.width) : 1.0f;
  const float h = vp.height > 0 ? static_cast<float>(vp.height) : 1.0f;
  // Clip space is 2 units across, so one pixel is 2/w. At a width of 640 the shift of 0.4921875
  // pixel becomes about 0.001538. y is negated because clip y grows upwards and pixel y downwards.
  u.pixel_offset = {kPixelShift * 2.0f / w, -kPixelShift * 2.0f / h};
  u.viewport = {static_cast<float>(vp.x), static_cast<float>(vp.y), w, h};
  // Mesa's llvmpipe clips by a written distance even while GL_CLIP_DISTANCE0 is off; a
  // zero plane puts every vertex at distance 0, which is kept.
  const bool clipping = (sh.render[Index(RS::ClipPlaneEnable)] & 1) != 0;
  u.clip_plane = clipping ? sh.clip_plane : std::array<float, 4>{};
  u.world_plane = u.clip_plane;
  const bool alpha_test = sh.render[Index(RS::AlphaTestEnable)] != 0;
  // A disabled test is passed on as the Always function, so no separate on/off value is needed.
  // The reference keeps its low 8 bits, 0 to 255.
  u.alpha_test = {static_cast<int>(alpha_test ? sh.render[Index(RS::AlphaFunc)]
                                              : static_cast<uint32_t>(Cmp::Always)),
                  static_cast<int>(sh.render[Index(RS::AlphaRef)] & 0xFF)};
  u.tfactor = ColorOf(sh.render[Index(RS::TextureFactor)]);
  // Multiplied in Direct3D's row-vector order: world first, projection last.
  CopyMatrix(sh.world * sh.view * sh.projection, u.wvp);
  CopyMatrix(sh.world, u.world);
}

void ApplySamplers(StateCache& s, DeviceStats& stats, bool full) {
  for (int i = 0; i < kMaxSamplers; ++i) {
    if (!(s.dirty_samplers & 1u << i)) continue;
    // A sampler not yet written needs all its parameters sent, even when the pass as a whole is
    // not full.
    const bool unknown = full || !s.applied.sampler_known[i];
    stats.gl_state_calls += static_cast<uint64_t>(
        ApplySampler(s.gl_samplers[i], DesiredSampler(s.shadow.sampler[i], s.max_anisotropy),
                     s.applied.sampler[i], unknown, s.anisotropy_supported));
    s.applied.sampler_known[i] = true;
    // One binding is enough: each unit keeps its own sampler object, and later parameter changes
    // act through that binding.
    if (unknown || !s.applied.sampler_bound[i]) {
      glBindSampler(static_cast<GLuint>(i), s.gl_samplers[i]);
      s.applied.sampler_bound[i] = true;
      ++stats.gl_state_calls;
    }
  }
  s.dirty_samplers = 0;
}

// Walks all the units and compares GL names, so setting the same texture again costs no call.
void ApplyTextures(StateCache& s, DeviceStats& stats, bool full) {
  for (int i = 0; i < kMaxSamplers; ++i) {
    const BaseTexture* texture = s.shadow.texture[i];
    // Name 0 unbinds the unit.
    const unsigned name = texture ? texture->gl_name() : 0;
    if (!full && s.applied.texture_known[i] && s.applied.texture[i] == name) continue;
    glBindTextureUnit(static_cast<GLuint>(i), name);
    s.applied.texture[i] = name;
    s.applied.texture_known[i] = true;
    ++stats.gl_state_calls;
  }
}

// Makes the program for the draw current and brings its uniforms up to date. An external program
// in the shadow wins; otherwise a fixed-function one is fetched by key. Returns false when that
// one cannot be had.
bool UseProgram(StateCache& s, DeviceStats& stats, bool full) {
  unsigned program = s.shadow.program;
  ProgramUniforms* uniforms = nullptr;
  if (program != 0) {
    auto [it, added] = s.external_programs.try_emplace(program);
    // The uniforms are looked up once, when a program is first seen; later draws find the entry in
    // the map.
    if (added) it->second.Find(program);
    uniforms = &it->second;
  } else {
    // Building the key is skipped while nothing it depends on has been marked changed.
    if ((s.dirty & Dirty::Program) || s.current_fixed == nullptr) {
      const VertexDeclaration* decl = s.shadow.declaration;
      const DeclarationReach reach = decl ? ReachOf(decl->elements()) : DeclarationReach{};
      std::string error;
      s.current_fixed = s.fixed_function.Get(KeyOf(s.shadow, reach), &error);
      ReportOnce(s, error);
    }
    if (s.current_fixed == nullptr) return false;
    program = s.current_fixed->program;
    uniforms = &s.current_fixed->uniforms;
  }
  if (full || !s.applied.program_known || s.applied.program != program) {
    glUseProgram(program);
    s.applied.program = program;
    s.applied.program_known = true;
    ++stats.program_switches;
  }
  // The values are recomputed on change, but Upload below runs for each draw: uniforms belong to a
  // program, so one just switched to may still hold older values.
  if (full || (s.dirty & Dirty::Uniforms)) UpdateUniformValues(s.shadow, s.uniforms);
  stats.gl_state_calls += static_cast<uint64_t>(uniforms->Upload(program, s.uniforms, full));
  return true;
}

}  // namespace

// Brings GL in line with the shadow before a draw; on false the draw has no program and must not
// go ahead. The targets are bound first, since the render state derived below depends on the
// target's size and alpha.
bool Device::PrepareDraw() {
  StateCache& s = *state_;
  BindTargets();
  const bool full = s.force_full || !s.applied.known;
  // Sets the dirty bits as well as passing full on, because the steps below are gated by those
  // bits and would otherwise be skipped.
  if (full) {
    s.dirty = Dirty::All;
    s.dirty_samplers = 0xFFFF;
  }
  if (s.dirty & (Dirty::Render | Dirty::Viewport)) {
    int width = 0, height = 0;
    CurrentTargetSize(*this, &width, &height);
    const GlRenderState want =
        DesiredRenderState(s.shadow, width, height, CurrentTargetHasAlpha(*this));
    stats_.gl_state_calls += static_cast<uint64_t>(ApplyRenderState(want, s.applied.render, full));
  }
  if (s.dirty & Dirty::Samplers) ApplySamplers(s, stats_, full);
  if (s.dirty & Dirty::Textures) ApplyTextures(s, stats_, full);
  // Leaving here keeps the dirty bits, and known stays false if it was, so the next draw tries
  // again.
  if (!UseProgram(s, stats_, full)) return false;
  s.applied.known = true;
  // Vertex arrays are not set up here, so their bit stays set for the code that does it; the rest
  // has now been applied.
  s.dirty &= Dirty::Vertex;
  return true;
}

}  // namespace kelvo::gfx
