// The device core: creation and teardown, capabilities, scenes, clears, viewport,
// transforms and the user clip plane.
#include "platform/gfx/device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>

#include "platform/gfx/device_state.h"
#include "platform/gfx/present_pass.h"
#include "platform/gfx/texture_targets.h"

namespace kelvo::gfx {
namespace {

// Gives 0 when the answer is not positive, and also when GL rejects the name, since value then
// keeps its initial 0.
uint32_t GlLimit(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value > 0 ? static_cast<uint32_t>(value) : 0;
}

// Mixes fixed answers with limits read from the current context. The anisotropy comes from state_,
// so Create can call this only after InitState has succeeded. The single clip plane matches
// SetClipPlane, which accepts index 0 alone.
DeviceCaps QueryCaps(float max_anisotropy) {
  DeviceCaps caps;
  caps.dev_caps = kDevCapsHwTransformAndLight;
  caps.vertex_shader_version = ShaderVersion(3, 0);
  caps.pixel_shader_version = ShaderVersion(3, 0);
  caps.max_vertex_blend_matrices = 4;
  caps.max_texture_width = caps.max_texture_height = GlLimit(GL_MAX_TEXTURE_SIZE);
  caps.max_volume_extent = GlLimit(GL_MAX_3D_TEXTURE_SIZE);
  caps.max_simultaneous_textures = 8;
  caps.max_user_clip_planes = 1;
  caps.max_anisotropy = static_cast<uint32_t>(max_anisotropy);
  return caps;
}

// The clear area: the viewport, cut by the rectangle when there is one. False when empty.
bool ClearBox(const Viewport& vp, const Rect* rect, std::array<int, 4>* box) {
  // Edges are added in 64 bits so that large positions and sizes cannot overflow. A viewport at
  // 100 with width 200 and a rectangle at 50 with width 100 meet in 100..150, giving a box at 100
  // with width 50.
  long long x0 = vp.x, y0 = vp.y;
  long long x1 = x0 + vp.width, y1 = y0 + vp.height;
  if (rect != nullptr) {
    x0 = std::max<long long>(x0, rect->x);
    y0 = std::max<long long>(y0, rect->y);
    x1 = std::min<long long>(x1, static_cast<long long>(rect->x) + rect->width);
    y1 = std::min<long long>(y1, static_cast<long long>(rect->y) + rect->height);
  }
  if (x1 <= x0 || y1 <= y0) return false;
  *box = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
          static_cast<int>(y1 - y0)};
  return true;
}

// Acts on the bound draw framebuffer inside the current scissor box, so Device::Clear has to set
// up both first. The colour's bytes are reordered from ARGB to RGBA: 0x80FF0000 becomes 1, 0, 0
// and about 0.5.
void ClearBuffers(unsigned flags, uint32_t argb, float z, uint32_t stencil) {
  if (flags & kClearColor) {
    const GLfloat c[4] = {static_cast<float>(argb >> 16 & 0xFF) / 255.0f,
                          static_cast<float>(argb >> 8 & 0xFF) / 255.0f,
                          static_cast<float>(argb & 0xFF) / 255.0f,
                          static_cast<float>(argb >> 24) / 255.0f};
    glClearBufferfv(GL_COLOR, 0, c);
  }
  const GLint s = static_cast<GLint>(stencil & 0xFF);
  const bool depth = (flags & kClearDepth) != 0;
  const bool sten = (flags & kClearStencil) != 0;
  if (depth && sten) {
    glClearBufferfi(GL_DEPTH_STENCIL, 0, z, s);
  } else if (depth) {
    glClearBufferfv(GL_DEPTH, 0, &z);
  } else if (sten) {
    glClearBufferiv(GL_STENCIL, 0, &s);
  }
}

}  // namespace

// Without a target to ask, the answer is true, which makes Clear pass the colour's alpha through
// unchanged.
bool CurrentTargetHasAlpha(Device& device) {
  Surface* target = nullptr;
  if (Failed(device.GetRenderTarget(0, &target)) || target == nullptr) return true;
  return FormatHasAlpha(target->format());
}

// Falls back to the back buffer's size when no render target can be had, so SetViewport has bounds
// to check against.
void CurrentTargetSize(Device& device, int* width, int* height) {
  Surface* target = nullptr;
  if (!Failed(device.GetRenderTarget(0, &target)) && target != nullptr) {
    *width = target->width();
    *height = target->height();
    return;
  }
  *width = device.back_buffer().width();
  *height = device.back_buffer().height();
}

// The flag covers all problems together: once one has been printed, a different one is dropped too
// while reported stays set.
void ReportOnce(StateCache& state, const std::string& problem) {
  if (problem.empty() || state.reported) return;
  state.reported = true;
  std::fprintf(stderr, "graphics device: %s\n", problem.c_str());
}

Device::Device() = default;

// GL objects can be deleted only with their context current. The test on targets_ matters because
// Create also destroys devices that failed early, for example when the back buffer could not be
// made. context_ is declared first and so destroyed last, after the back buffer, whose destructor
// still calls GL.
Device::~Device() {
  if (context_ && context_->MakeCurrent()) {
    if (targets_) ShutdownTargets();
    ShutdownState();
  }
}

// Takes over the context whatever the outcome, so on failure it is destroyed as well. The order of
// the steps counts: the context must be current before the back buffer is made, and the caps need
// the finished state.
std::unique_ptr<Device> Device::Create(std::unique_ptr<GlContext> context,
                                       const PresentParams& params, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = "device: " + why;
    return nullptr;
  };
  if (!context) return fail("no GL context");
  if (!context->MakeCurrent()) return fail("the GL context cannot be made current");
  std::unique_ptr<Device> device(new Device());
  device->context_ = std::move(context);
  device->decode_compressed_ = IsSoftwareRenderer(device->context_->info().renderer);
  device->params_ = params;
  std::string why;
  device->back_buffer_ = BackBuffer::Create(params.width, params.height, params.samples, &why);
  if (!device->back_buffer_) return fail(why);
  if (!device->InitState(&why)) return fail(why);
  device->caps_ = QueryCaps(device->state_->max_anisotropy);
  if (!device->InitTargets(&why)) return fail(why.empty() ? "render targets unavailable" : why);
  return device;
}

// Scenes do not nest: a second BeginScene without an EndScene between them fails and leaves the
// scene open.
Result Device::BeginScene() {
  if (state_->in_scene) return kInvalidCall;
  state_->in_scene = true;
  return kOk;
}

Result Device::EndScene() {
  if (!state_->in_scene) return kInvalidCall;
  state_->in_scene = false;
  return kOk;
}

// Clears go through the scissor box with every write mask open. What that leaves in GL is
// recorded as applied, so the next draw puts the shadowed masks back.
Result Device::Clear(uint32_t rect_count, const Rect* rects, unsigned flags, uint32_t color,
                     float z, uint32_t stencil) {
  if (rect_count > 0 && rects == nullptr) return kInvalidCall;
  // Flags that name no buffer succeed without a GL call, but a null rects with a nonzero count has
  // already failed above.
  if ((flags & (kClearColor | kClearDepth | kClearStencil)) == 0) return kOk;
  StateCache& s = *state_;
  // The clear calls work on whatever framebuffer is bound, so the current targets must be bound
  // first.
  BindTargets();
  GlRenderState& have = s.applied.render;
  // When the record of what GL holds is not known, its fields cannot be compared and each state is
  // sent regardless.
  const bool known = s.applied.known;
  auto state_call = [this](auto&& call) {
    call();
    ++stats_.gl_state_calls;
  };
  if (!known || !have.scissor) state_call([] { glEnable(GL_SCISSOR_TEST); });
  if (!known || have.color_mask != 0xF) {
    state_call([] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); });
  }
  if (!known || !have.depth_mask) state_call([] { glDepthMask(GL_TRUE); });
  // True whether or not the calls above were needed. known is left as it is, since only a few
  // fields of the record have been established here.
  have.scissor = true;
  have.color_mask = 0xF;
  have.depth_mask = true;
  const bool alpha = CurrentTargetHasAlpha(*this);
  // With no rectangles the loop runs once with a null one, which clears the whole viewport.
  const uint32_t count = rect_count > 0 ? rect_count : 1;
  for (uint32_t i = 0; i < count; ++i) {
    std::array<int, 4> box{};
    if (!ClearBox(s.shadow.viewport, rect_count > 0 ? &rects[i] : nullptr, &box)) continue;
    if (!known || have.scissor_box != box) {
      state_call([&box] { glScissor(box[0], box[1], box[2], box[3]); });
    }
    have.scissor_box = box;
    // A target format without alpha is cleared as opaque, so 0x00112233 is used as 0xFF112233.
    ClearBuffers(flags, alpha ? color : color | 0xFF000000u, z, stencil);
  }
  s.dirty |= Dirty::Render;
  return kOk;
}

Result Device::SetViewport(const Viewport& viewport) {
  int width = 0, height = 0;
  CurrentTargetSize(*this, &width, &height);
  // Summed in 64 bits: x 0xFFFFFFFF with width 2 would wrap to 1 in 32 bits and pass the check.
  const uint64_t right = static_cast<uint64_t>(viewport.x) + viewport.width;
  const uint64_t bottom = static_cast<uint64_t>(viewport.y) + viewport.height;
  const bool depth_ok = viewport.min_z >= 0.0f && viewport.max_z <= 1.0f &&
                        viewport.min_z <= viewport.max_z;  // false for NaNs too
  // A viewport that sticks out is refused, not clipped. On a target 800 wide, x 700 with width 200
  // ends at 900 and fails, leaving the old viewport in force.
  if (viewport.width == 0 || viewport.height == 0 || right > static_cast<uint64_t>(width) ||
      bottom > static_cast<uint64_t>(height) || !depth_ok) {
    return kInvalidCall;
  }
  state_->shadow.viewport = viewport;
  state_->dirty |= Dirty::Viewport | Dirty::Uniforms;
  return kOk;
}

Result Device::GetViewport(Viewport* viewport) const {
  if (viewport == nullptr) return kInvalidCall;
  *viewport = state_->shadow.viewport;
  return kOk;
}

// Only stores the matrix and marks the uniforms as stale, with no GL call. An unknown kind returns
// before the mark, so nothing changes.
Result Device::SetTransform(TransformKind kind, const math::Matrix& m) {
  Shadow& sh = state_->shadow;
  switch (kind) {
    case TransformKind::World:
      sh.world = m;
      break;
    case TransformKind::View:
      sh.view = m;
      break;
    case TransformKind::Projection:
      sh.projection = m;
      break;
    default:
      return kInvalidCall;
  }
  state_->dirty |= Dirty::Uniforms;
  return kOk;
}

// Answers from the shadow, so it gives the last matrix set even when no draw has used it yet.
Result Device::GetTransform(TransformKind kind, math::Matrix* m) const {
  if (m == nullptr) return kInvalidCall;
  const Shadow& sh = state_->shadow;
  switch (kind) {
    case TransformKind::World:
      *m = sh.world;
      return kOk;
    case TransformKind::View:
      *m = sh.view;
      return kOk;
    case TransformKind::Projection:
      *m = sh.projection;
      return kOk;
  }
  return kInvalidCall;
}

Result Device::SetClipPlane(uint32_t index, const float plane[4]) {
  if (index != 0 || plane == nullptr) return kInvalidCall;
  // Copies the four coefficients, so the caller's array need not outlive the call.
  std::copy(plane, plane + 4, state_->shadow.clip_plane.begin());
  state_->dirty |= Dirty::Uniforms;
  return kOk;
}

}  // namespace kelvo::gfx
