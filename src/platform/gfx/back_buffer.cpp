/*
 * Builds an offscreen draw surface out of GL objects through direct state access calls, then
 * clears it, resolves it and copies its pixels to memory. Creation checks size and sample count
 * before it allocates anything, and the finished object exists only if GL accepts every
 * attachment. Without multisampling one framebuffer serves for both drawing and reading, and
 * equality of the two framebuffer names is the test for that case. With multisampling, drawing
 * goes to renderbuffers and the texture lags behind until a resolve copies the colour over.
 * Clearing, resolving and reading put back the GL state they touch, while binding leaves its
 * framebuffer and viewport in place.
 */
#include "platform/gfx/back_buffer.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace kelvo::gfx {
namespace {

// Asks in two steps, first how many counts there are and then for the list, so the vector has
// exactly the room GL fills. A count of zero or an implausible one above 64 gives an empty list,
// which callers read as no multisampling.
std::vector<int> FormatSampleCounts(GLenum format) {
  GLint count = 0;
  glGetInternalformativ(GL_RENDERBUFFER, format, GL_NUM_SAMPLE_COUNTS, 1, &count);
  if (count <= 0 || count > 64) return {};
  std::vector<int> samples(static_cast<size_t>(count));
  glGetInternalformativ(GL_RENDERBUFFER, format, GL_SAMPLES, count, samples.data());
  return samples;
}

// Zero samples gives ordinary single-sample storage, so the depth buffer needs no separate path.
// The caller owns the returned name.
GLuint MakeRenderbuffer(GLenum format, int samples, int width, int height) {
  GLuint rb = 0;
  glCreateRenderbuffers(1, &rb);
  glNamedRenderbufferStorageMultisample(rb, samples, format, width, height);
  return rb;
}

// Leaves the draw state as it found it while a clear runs.
class ClearStateGuard {
 public:
  // GL clears obey the scissor and the write masks, so a mask left off by an earlier draw would
  // silently keep old contents. The masks are opened here, but the scissor is only saved: the user
  // of the guard sets its own box afterwards.
  ClearStateGuard() {
    scissor_ = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, box_);
    glGetBooleanv(GL_COLOR_WRITEMASK, color_mask_);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask_);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencil_mask_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
  }
  ~ClearStateGuard() {
    if (scissor_) {
      glEnable(GL_SCISSOR_TEST);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    glScissor(box_[0], box_[1], box_[2], box_[3]);
    glColorMask(color_mask_[0], color_mask_[1], color_mask_[2], color_mask_[3]);
    glDepthMask(depth_mask_);
    glStencilMask(static_cast<GLuint>(stencil_mask_));
  }
  ClearStateGuard(const ClearStateGuard&) = delete;
  ClearStateGuard& operator=(const ClearStateGuard&) = delete;

 private:
  GLboolean scissor_ = GL_FALSE;
  GLint box_[4] = {0, 0, 0, 0};
  GLboolean color_mask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLboolean depth_mask_ = GL_TRUE;
  GLint stencil_mask_ = 0xFF;
};

}  // namespace

std::vector<int> SupportedSampleCounts() {
  const std::vector<int> color = FormatSampleCounts(GL_RGBA8);
  const std::vector<int> depth = FormatSampleCounts(GL_DEPTH24_STENCIL8);
  std::vector<int> both;
  // Both attachments of a framebuffer must have the same sample count, so only counts in both
  // lists are usable. Colour {8, 4, 2} with depth {4, 2} gives {2, 4}.
  for (int n : color) {
    if (n > 1 && std::find(depth.begin(), depth.end(), n) != depth.end()) both.push_back(n);
  }
  std::sort(both.begin(), both.end());
  // unique removes only neighbouring duplicates, so it relies on the sort before it.
  both.erase(std::unique(both.begin(), both.end()), both.end());
  return both;
}

std::unique_ptr<BackBuffer> BackBuffer::Create(int width, int height, int samples,
                                               std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = "back buffer: " + why;
    return nullptr;
  };
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_size);
  const int limit = std::min(Image::kMaxDimension, static_cast<int>(max_size));
  if (width < 1 || height < 1 || width > limit || height > limit) {
    return fail("size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1.." +
                std::to_string(limit));
  }
  if (samples < 0) return fail("negative sample count " + std::to_string(samples));
  // One sample means no multisampling and is stored as 0, because Build branches on samples_ > 0.
  if (samples == 1) samples = 0;
  if (samples > 1) {
    const std::vector<int> offered = SupportedSampleCounts();
    if (std::find(offered.begin(), offered.end(), samples) == offered.end()) {
      return fail(std::to_string(samples) + " samples are not supported");
    }
  }
  std::unique_ptr<BackBuffer> buffer(new BackBuffer());
  buffer->width_ = width;
  buffer->height_ = height;
  buffer->samples_ = samples;
  std::string why;
  // On failure the unique_ptr destroys the half-built buffer, and the destructor frees whatever
  // Build had made.
  if (!buffer->Build(&why)) return fail(why);
  return buffer;
}

bool BackBuffer::Build(std::string* error) {
  glGetError();  // start from a clean error state
  glCreateFramebuffers(1, &draw_fbo_);
  depth_stencil_ = MakeRenderbuffer(GL_DEPTH24_STENCIL8, samples_, width_, height_);
  glNamedFramebufferRenderbuffer(draw_fbo_, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                 depth_stencil_);
  glCreateTextures(GL_TEXTURE_2D, 1, &resolve_texture_);
  glTextureStorage2D(resolve_texture_, 1, GL_RGBA8, width_, height_);
  glTextureParameteri(resolve_texture_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTextureParameteri(resolve_texture_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTextureParameteri(resolve_texture_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTextureParameteri(resolve_texture_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Assumes one shared framebuffer first; the multisampled branch below replaces this name with a
  // second framebuffer.
  resolve_fbo_ = draw_fbo_;
  if (samples_ > 0) {
    color_ = MakeRenderbuffer(GL_RGBA8, samples_, width_, height_);
    glNamedFramebufferRenderbuffer(draw_fbo_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glCreateFramebuffers(1, &resolve_fbo_);
  }
  // Without multisampling this attaches the texture to the draw framebuffer itself, so draws land
  // in it directly. Otherwise it becomes the target of the resolve blit.
  glNamedFramebufferTexture(resolve_fbo_, GL_COLOR_ATTACHMENT0, resolve_texture_, 0);
  const GLenum error_code = glGetError();
  if (error_code != GL_NO_ERROR) {
    *error = "GL error " + std::to_string(error_code) + " while creating the buffers";
    return false;
  }
  for (GLuint fbo : {draw_fbo_, resolve_fbo_}) {
    if (glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      *error = "framebuffer incomplete";
      return false;
    }
  }
  return true;
}

BackBuffer::~BackBuffer() {
  // A shared framebuffer is deleted once, through draw_fbo_. Names still 0 are ignored by the GL
  // delete calls, so a partly built buffer can be destroyed too.
  if (resolve_fbo_ != draw_fbo_) glDeleteFramebuffers(1, &resolve_fbo_);
  glDeleteFramebuffers(1, &draw_fbo_);
  glDeleteRenderbuffers(1, &color_);
  glDeleteTextures(1, &resolve_texture_);
  glDeleteRenderbuffers(1, &depth_stencil_);
}

void BackBuffer::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
  glViewport(0, 0, width_, height_);
}

void BackBuffer::Clear(unsigned flags, Rgba8 color, float depth, int stencil,
                       const Rect* rect) const {
  const GLint whole[4] = {0, 0, width_, height_};
  GLint box[4] = {whole[0], whole[1], whole[2], whole[3]};
  if (rect != nullptr) {
    // Clip in 64 bits so huge rectangles cannot overflow.
    const long long x0 = std::clamp<long long>(rect->x, 0, width_);
    const long long y0 = std::clamp<long long>(rect->y, 0, height_);
    // The far edge is clamped separately from the near one, so a rectangle hanging over the left
    // side shrinks instead of shifting: x = -10 with width 50 gives x0 = 0, x1 = 40 and a box 40
    // wide.
    const long long x1 =
        std::clamp<long long>(static_cast<long long>(rect->x) + rect->width, 0, width_);
    const long long y1 =
        std::clamp<long long>(static_cast<long long>(rect->y) + rect->height, 0, height_);
    // Nothing of the rectangle lies inside the buffer; returning here leaves GL untouched.
    if (x1 <= x0 || y1 <= y0) return;
    box[0] = static_cast<GLint>(x0);
    box[1] = static_cast<GLint>(y0);
    box[2] = static_cast<GLint>(x1 - x0);
    box[3] = static_cast<GLint>(y1 - y0);
  }
  // Must come before the scissor changes below, since it records the state that its destructor
  // restores on return.
  ClearStateGuard guard;
  // Framebuffer row 0 is the top, so the rectangle needs no flip.
  glEnable(GL_SCISSOR_TEST);
  glScissor(box[0], box[1], box[2], box[3]);
  if (flags & kClearColor) {
    const GLfloat c[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
    glClearNamedFramebufferfv(draw_fbo_, GL_COLOR, 0, c);
  }
  const bool clear_depth = (flags & kClearDepth) != 0;
  const bool clear_stencil = (flags & kClearStencil) != 0;
  // Depth and stencil share one packed buffer, so clearing both takes a single call; the other
  // branches leave the unnamed half as it was.
  if (clear_depth && clear_stencil) {
    glClearNamedFramebufferfi(draw_fbo_, GL_DEPTH_STENCIL, 0, depth, stencil);
  } else if (clear_depth) {
    glClearNamedFramebufferfv(draw_fbo_, GL_DEPTH, 0, &depth);
  } else if (clear_stencil) {
    const GLint s = stencil;
    glClearNamedFramebufferiv(draw_fbo_, GL_STENCIL, 0, &s);
  }
}

void BackBuffer::Resolve() const {
  if (resolve_fbo_ == draw_fbo_) return;
  // Blits obey the scissor test.
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  // Source and destination rectangles are identical, as GL requires when the source is
  // multisampled. Only colour is copied; depth and stencil stay in the draw framebuffer.
  glBlitNamedFramebuffer(draw_fbo_, resolve_fbo_, 0, 0, width_, height_, 0, 0, width_, height_,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

Image BackBuffer::ReadPixels() const {
  Resolve();
  Image image(width_, height_);
  if (image.empty()) return image;
  GLint read_fbo = 0, pack_alignment = 4, pack_buffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack_alignment);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve_fbo_);
  // With a pack buffer bound, GL would take the image pointer as an offset into that buffer
  // instead of a memory address.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // Rows must be tightly packed to fit the image: under an alignment of 8, a row of 3 pixels would
  // take 16 bytes instead of 12.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glReadnPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE,
                static_cast<GLsizei>(image.size_bytes()), image.data());
  glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fbo));
  return image;
}

}  // namespace kelvo::gfx
