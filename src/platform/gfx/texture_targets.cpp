// Render targets, depth surfaces and copies between surfaces. Texture targets are drawn
// through one framebuffer object whose attachments change only when the targets do;
// the back buffer keeps its own framebuffer.
#include "platform/gfx/texture_targets.h"

#include <epoxy/gl.h>

#include "platform/gfx/device.h"
#include "platform/gfx/texture_formats.h"

namespace kelvo::gfx {
namespace {

// D24S8 packs depth and stencil in one image, so it goes to the combined attachment point; D16 has
// no stencil to attach.
GLenum DepthAttachment(Format f) {
  return f == Format::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

// Attaches a texture level (or cube face) or a stand-alone renderbuffer; null detaches.
void Attach(GLuint fbo, GLenum attachment, const Surface* s) {
  if (s == nullptr) {
    // Texture 0 detaches whatever is there, a renderbuffer included.
    glNamedFramebufferTexture(fbo, attachment, 0, 0);
    return;
  }
  if (s->gl_renderbuffer() != 0) {
    glNamedFramebufferRenderbuffer(fbo, attachment, GL_RENDERBUFFER, s->gl_renderbuffer());
    return;
  }
  // From here the surface must belong to a texture. Back buffer surfaces have neither container
  // nor renderbuffer, so callers keep them away from this function.
  const BaseTexture* t = s->container();
  // Attaching a cube map without naming a layer would attach all six faces as a layered target.
  if (t->kind() == TextureKind::Cube)
    glNamedFramebufferTextureLayer(fbo, attachment, t->gl_name(), s->level(), s->face());
  else
    glNamedFramebufferTexture(fbo, attachment, t->gl_name(), s->level());
}

bool IsColorTarget(const Surface* s) {
  if (s == nullptr || IsDepthFormat(s->format())) return false;
  return s->is_back_buffer() || (s->container() && s->container()->is_render_target());
}

bool IsDepthSurface(const Surface* s) {
  return s != nullptr && IsDepthFormat(s->format());
}

// Empty rectangles and negative sizes fail too, so a blit cannot be mirrored through its
// rectangles.
bool RectInside(const Rect& r, const Surface* s) {
  return r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= s->width() &&
         r.y + r.height <= s->height();
}

}  // namespace

Surface::~Surface() {
  if (gl_renderbuffer_ != 0) glDeleteRenderbuffers(1, &gl_renderbuffer_);
}

// Needs back_buffer_ to exist. The two back surfaces only describe it with format, size and
// samples; they hold no GL object of their own.
bool Device::InitTargets(std::string* error) {
  targets_ = std::make_unique<TargetState>();
  TargetState& t = *targets_;
  t.back_color.reset(new Surface());
  t.back_color->format_ = params_.back_buffer_format;
  t.back_color->width_ = back_buffer_->width();
  t.back_color->height_ = back_buffer_->height();
  t.back_color->samples_ = back_buffer_->samples();
  t.back_color->back_buffer_ = true;
  // A depth format that is not one falls back to D24S8. Without automatic depth, back_depth and
  // the current depth surface stay null.
  if (params_.auto_depth_stencil) {
    t.back_depth.reset(new Surface());
    t.back_depth->format_ =
        IsDepthFormat(params_.depth_format) ? params_.depth_format : Format::D24S8;
    t.back_depth->width_ = back_buffer_->width();
    t.back_depth->height_ = back_buffer_->height();
    t.back_depth->samples_ = back_buffer_->samples();
    t.back_depth->back_buffer_ = true;
  }
  t.color = t.back_color.get();
  t.depth = t.back_depth.get();
  glCreateFramebuffers(1, &t.target_fbo);
  glCreateFramebuffers(1, &t.copy_read_fbo);
  glCreateFramebuffers(1, &t.copy_draw_fbo);
  t.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  if (t.target_fbo == 0 || t.copy_read_fbo == 0 || t.copy_draw_fbo == 0) {
    if (error) *error = "no framebuffer objects for render targets";
    return false;
  }
  return true;
}

// May be called twice, or after InitTargets failed: GL ignores framebuffer names that are 0.
void Device::ShutdownTargets() {
  if (!targets_) return;
  TargetState& t = *targets_;
  const GLuint fbos[3] = {t.target_fbo, t.copy_read_fbo, t.copy_draw_fbo};
  glDeleteFramebuffers(3, fbos);
  targets_.reset();
}

// Makes the next BindTargets bind again. The attachment records stay, because they describe
// target_fbo itself and not what is bound.
void Device::InvalidateTargets() {
  if (targets_) targets_->bound_valid = false;
}

// Brings GL in line with the targets recorded by SetRenderTarget and SetDepthStencilSurface,
// making calls just for what has changed.
void Device::BindTargets() {
  TargetState& t = *targets_;
  GLuint fbo = back_buffer_->draw_framebuffer();
  if (!t.color->is_back_buffer()) {
    fbo = t.target_fbo;
    // The back buffer's own depth cannot join a texture target; such a pair draws
    // without depth, as a missing depth surface would.
    Surface* depth = (t.depth && t.depth->is_back_buffer()) ? nullptr : t.depth;
    // Comparing pointers works only because ForgetTexture and Release clear these records before a
    // surface dies; otherwise a new surface at the same address would pass for one already
    // attached.
    if (t.attached_color != t.color) {
      Attach(fbo, GL_COLOR_ATTACHMENT0, t.color);
      t.attached_color = t.color;
      ++stats_.gl_state_calls;
    }
    if (t.attached_depth != depth) {
      // Clears depth and stencil together first. Going from D24S8 to D16 would otherwise leave the
      // old stencil attached.
      glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
      if (depth) Attach(fbo, DepthAttachment(depth->format()), depth);
      t.attached_depth = depth;
      stats_.gl_state_calls += 2;
      if (glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE &&
          depth != nullptr) {
        // Mismatched sample counts: keep drawing colour rather than nothing.
        glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        // With the record cleared, the next call that still has this depth surface set tries it
        // again.
        t.attached_depth = nullptr;
      }
    }
  }
  if (!t.bound_valid || t.bound_fbo != fbo) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    t.bound_fbo = fbo;
    t.bound_valid = true;
    ++stats_.gl_state_calls;
  }
}

// The caller owns the surface and frees it with Release(Surface*).
Result Device::CreateDepthStencilSurface(int width, int height, Format format, int samples,
                                         Surface** out) {
  if (out == nullptr) return kInvalidCall;
  *out = nullptr;
  const int max_edge = static_cast<int>(caps_.max_texture_width);
  if (!IsDepthFormat(format) || width < 1 || height < 1 || width > max_edge || height > max_edge)
    return kInvalidCall;
  // One sample means no multisampling, which is stored as 0.
  if (samples == 1) samples = 0;
  if (samples < 0 || samples > 16) return kInvalidCall;
  GlFormat gl;
  // The result needs no check: IsDepthFormat accepts only D16 and D24S8, and the table has both.
  GlFormatOf(format, &gl);
  std::unique_ptr<Surface> s(new Surface());
  s->format_ = format;
  s->width_ = width;
  s->height_ = height;
  s->samples_ = samples;
  glCreateRenderbuffers(1, &s->gl_renderbuffer_);
  while (glGetError() != GL_NO_ERROR) {
  }
  glNamedRenderbufferStorageMultisample(s->gl_renderbuffer_, samples, gl.internal, width, height);
  const GLenum e = glGetError();
  // On failure the unique_ptr destroys the surface, whose destructor deletes the renderbuffer.
  if (e != GL_NO_ERROR) return e == GL_OUT_OF_MEMORY ? kOutOfVideoMemory : kInvalidCall;
  *out = s.release();
  return kOk;
}

// Records the target and resets the viewport to cover it; GL's framebuffer changes at the next
// BindTargets. Index 0 is the one slot there is.
Result Device::SetRenderTarget(uint32_t index, Surface* surface) {
  if (index != 0 || !IsColorTarget(surface)) return kInvalidCall;
  targets_->color = surface;
  Viewport whole;
  whole.width = static_cast<uint32_t>(surface->width());
  whole.height = static_cast<uint32_t>(surface->height());
  return SetViewport(whole);
}

Result Device::GetRenderTarget(uint32_t index, Surface** out) const {
  if (out == nullptr) return kInvalidCall;
  *out = index == 0 ? targets_->color : nullptr;
  return index == 0 ? kOk : kNotAvailable;
}

// Null is allowed and means drawing without depth. The device does not take ownership.
Result Device::SetDepthStencilSurface(Surface* surface) {
  if (surface != nullptr && !IsDepthSurface(surface)) return kInvalidCall;
  targets_->depth = surface;
  return kOk;
}

Result Device::GetDepthStencilSurface(Surface** out) const {
  if (out == nullptr) return kInvalidCall;
  *out = targets_->depth;
  return targets_->depth ? kOk : kNotAvailable;
}

// The new buffer is created before the old one is replaced, so if creation fails the old one and
// its size remain.
Result Device::ResizeBackBuffer(int width, int height) {
  if (!context_->MakeCurrent()) return kFail;
  std::string why;
  std::unique_ptr<BackBuffer> buffer = BackBuffer::Create(width, height, back_buffer_->samples(),
                                                          &why);
  if (!buffer) return kOutOfVideoMemory;
  back_buffer_ = std::move(buffer);
  params_.width = width;
  params_.height = height;
  TargetState& t = *targets_;
  // The surface objects stay and take the new size, so pointers from GetBackBuffer remain valid.
  for (Surface* s : {t.back_color.get(), t.back_depth.get()}) {
    if (s == nullptr) continue;
    s->width_ = width;
    s->height_ = height;
  }
  back_buffer_->Clear(kClearColor | kClearDepth | kClearStencil, Rgba8{0, 0, 0, 255});
  InvalidateGlState();
  // Setting the same target again fits the viewport to the new size. A texture target keeps its
  // viewport.
  if (t.color == t.back_color.get()) return SetRenderTarget(0, t.color);
  return kOk;
}

Surface* Device::GetBackBuffer() const {
  return targets_->back_color.get();
}

// Before InitTargets has run, compressed formats count as unsupported.
Result Device::CheckDeviceFormat(uint32_t usage, ResourceType type, Format format) const {
  return CheckFormatSupport(usage, type, format, targets_ && targets_->s3tc);
}

// Drops every pointer the device holds to the texture or its surfaces; it must run while they
// still exist.
void Device::ForgetTexture(BaseTexture* texture) {
  for (uint32_t stage = 0; stage < static_cast<uint32_t>(kMaxSamplers); ++stage)
    if (GetTexture(stage) == texture) SetTexture(stage, nullptr);
  TargetState& t = *targets_;
  // Going through SetRenderTarget also resets the viewport to the back buffer's size.
  if (t.color && t.color->container() == texture) SetRenderTarget(0, t.back_color.get());
  if (t.depth && t.depth->container() == texture) t.depth = nullptr;
  // Checked apart from the current targets, because target_fbo can still hold a texture that is no
  // longer the target.
  if (t.attached_color && t.attached_color->container() == texture) {
    glNamedFramebufferTexture(t.target_fbo, GL_COLOR_ATTACHMENT0, 0, 0);
    t.attached_color = nullptr;
  }
  if (t.attached_depth && t.attached_depth->container() == texture) {
    glNamedFramebufferTexture(t.target_fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    t.attached_depth = nullptr;
  }
}

// Deletes only stand-alone surfaces; those of the back buffer and of textures belong to their
// owners, and the call does nothing for them.
void Device::Release(Surface* surface) {
  if (surface == nullptr || surface->is_back_buffer() || surface->container() != nullptr) return;
  TargetState& t = *targets_;
  if (t.depth == surface) t.depth = nullptr;
  if (t.attached_depth == surface) {
    glNamedFramebufferTexture(t.target_fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    t.attached_depth = nullptr;
  }
  delete surface;
}

// ---- copies -------------------------------------------------------------------------------

Result Device::StretchRect(Surface* src, const Rect* src_rect, Surface* dst, const Rect* dst_rect,
                           Filter filter) {
  // Two levels of one texture are different surfaces and pass this test.
  if (src == nullptr || dst == nullptr || src == dst) return kInvalidCall;
  if (IsDepthFormat(src->format()) || IsDepthFormat(dst->format())) return kInvalidCall;
  const Rect s = src_rect ? *src_rect : Rect{0, 0, src->width(), src->height()};
  const Rect d = dst_rect ? *dst_rect : Rect{0, 0, dst->width(), dst->height()};
  if (!RectInside(s, src) || !RectInside(d, dst)) return kInvalidCall;
  // A blit cannot write into a multisampled picture; the device never needs that.
  if (dst->is_back_buffer() && back_buffer_->samples() > 0) return kInvalidCall;
  if (!dst->is_back_buffer() && !IsColorTarget(dst)) return kInvalidCall;

  TargetState& t = *targets_;
  GLuint read = t.copy_read_fbo;
  if (src->is_back_buffer()) {
    // Must come before the blit, which reads the resolved picture.
    back_buffer_->Resolve();
    read = back_buffer_->resolve_framebuffer();
  } else {
    Attach(read, GL_COLOR_ATTACHMENT0, src);
  }
  // Copies use their own framebuffer objects, so the attachment records for target_fbo stay true.
  const GLuint draw = dst->is_back_buffer() ? back_buffer_->draw_framebuffer() : t.copy_draw_fbo;
  if (!dst->is_back_buffer()) Attach(draw, GL_COLOR_ATTACHMENT0, dst);

  // Blits honour the scissor test; a copy must not.
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  if (scissor) glDisable(GL_SCISSOR_TEST);
  // Blits take corners, not sizes: x 8 with width 16 becomes 8 to 24. Rectangles of different
  // sizes scale the picture. Naming both framebuffers leaves the current binding alone.
  glBlitNamedFramebuffer(read, draw, s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y,
                         d.x + d.width, d.y + d.height, GL_COLOR_BUFFER_BIT,
                         filter == Filter::Point ? GL_NEAREST : GL_LINEAR);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  // ForgetTexture looks only at target_fbo, so an attachment left here would keep a deleted
  // texture's storage alive.
  if (!src->is_back_buffer()) glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, 0, 0);
  if (!dst->is_back_buffer()) glNamedFramebufferTexture(draw, GL_COLOR_ATTACHMENT0, 0, 0);
  return kOk;
}

}  // namespace kelvo::gfx
