#include "platform/gfx/present_pass.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/gfx/gl_program.h"

namespace kelvo::gfx {
namespace {

// One triangle that covers the viewport; no vertex data needed.
constexpr const char* kVertexSource = R"(#version 450 core
void main() {
  gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
}
)";

// Both programs work from gl_FragCoord (framebuffer rows, whatever the clip origin), so
// the flip is explicit: local.y = flip.x + flip.y * local.y.

// Looks every 8-bit channel value up in the ramp, one texel to one pixel.
constexpr const char* kGammaSource = R"(#version 450 core
layout(binding = 0) uniform sampler2D picture;
layout(binding = 1) uniform sampler2D ramp;  // 256x1: entry c of each channel in r, g, b
layout(location = 0) uniform vec2 origin;    // the rectangle's first framebuffer pixel
layout(location = 1) uniform vec2 flip;
layout(location = 0) out vec4 colour;

void main() {
  vec2 local = gl_FragCoord.xy - origin;
  local.y = flip.x + flip.y * local.y;
  ivec3 c = ivec3(texelFetch(picture, ivec2(local), 0).rgb * 255.0 + 0.5);
  colour = vec4(texelFetch(ramp, ivec2(c.r, 0), 0).r, texelFetch(ramp, ivec2(c.g, 0), 0).g,
                texelFetch(ramp, ivec2(c.b, 0), 0).b, 1.0);
}
)";

// The picture unchanged, one texel to one pixel.
constexpr const char* kCopySource = R"(#version 450 core
layout(binding = 0) uniform sampler2D picture;
layout(location = 0) uniform vec2 origin;
layout(location = 1) uniform vec2 flip;
layout(location = 0) out vec4 colour;

void main() {
  vec2 local = gl_FragCoord.xy - origin;
  local.y = flip.x + flip.y * local.y;
  colour = vec4(texelFetch(picture, ivec2(local), 0).rgb, 1.0);
}
)";

// Scales the already corrected picture with the sampler's bilinear filter.
constexpr const char* kScaleSource = R"(#version 450 core
layout(binding = 0) uniform sampler2D picture;
layout(location = 0) uniform vec2 origin;
layout(location = 1) uniform vec2 flip;
layout(location = 2) uniform vec2 size;  // the rectangle in pixels
layout(location = 0) out vec4 colour;

void main() {
  vec2 local = gl_FragCoord.xy - origin;
  local.y = flip.x + flip.y * local.y;
  colour = vec4(texture(picture, local / size).rgb, 1.0);
}
)";

enum UniformLocation : GLint { kOrigin = 0, kFlip, kSize };

GLuint LinkPassProgram(const char* fragment_source, std::string* error) {
  const GLuint program = LinkProgram(kVertexSource, fragment_source, error);
  if (program == 0) *error = "present program: " + *error;
  return program;
}

// Whatever the device left enabled must not touch the pass.
void SetPassState() {
  for (GLenum cap : {GL_SCISSOR_TEST, GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE,
                     GL_CLIP_DISTANCE0, GL_FRAMEBUFFER_SRGB, GL_RASTERIZER_DISCARD,
                     GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_MASK, GL_COLOR_LOGIC_OP}) {
    glDisable(cap);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Pixel transfer settings a caller may have changed, reset for one transfer and restored.
class PixelStoreGuard {
 public:
  PixelStoreGuard(GLenum buffer_binding, GLenum buffer_target, std::array<GLenum, 4> names)
      : buffer_target_(buffer_target), names_(names) {
    glGetIntegerv(buffer_binding, &buffer_);
    for (size_t i = 0; i < names_.size(); ++i) glGetIntegerv(names_[i], &values_[i]);
    glBindBuffer(buffer_target_, 0);
    glPixelStorei(names_[0], 1);  // alignment
    for (size_t i = 1; i < names_.size(); ++i) glPixelStorei(names_[i], 0);
  }
  ~PixelStoreGuard() {
    for (size_t i = 0; i < names_.size(); ++i) glPixelStorei(names_[i], values_[i]);
    glBindBuffer(buffer_target_, static_cast<GLuint>(buffer_));
  }
  PixelStoreGuard(const PixelStoreGuard&) = delete;
  PixelStoreGuard& operator=(const PixelStoreGuard&) = delete;

 private:
  GLenum buffer_target_;
  std::array<GLenum, 4> names_;
  GLint buffer_ = 0;
  std::array<GLint, 4> values_{};
};

PixelStoreGuard UnpackDefaults() {
  return {GL_PIXEL_UNPACK_BUFFER_BINDING,
          GL_PIXEL_UNPACK_BUFFER,
          {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS}};
}

PixelStoreGuard PackDefaults() {
  return {GL_PIXEL_PACK_BUFFER_BINDING,
          GL_PIXEL_PACK_BUFFER,
          {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS}};
}

}  // namespace

Rect FitRect(int src_width, int src_height, int dst_width, int dst_height) {
  if (src_width <= 0 || src_height <= 0 || dst_width <= 0 || dst_height <= 0) return {};
  const long long sw = src_width, sh = src_height, dw = dst_width, dh = dst_height;
  long long w = dw, h = dh;
  if (dw * sh <= dh * sw) {
    h = std::max(1LL, (2 * dw * sh + sw) / (2 * sw));  // width decides; rounded
  } else {
    w = std::max(1LL, (2 * dh * sw + sh) / (2 * sh));
  }
  return {static_cast<int>((dw - w) / 2), static_cast<int>((dh - h) / 2), static_cast<int>(w),
          static_cast<int>(h)};
}

std::unique_ptr<PresentPass> PresentPass::Create(std::string* error) {
  std::unique_ptr<PresentPass> pass(new PresentPass());
  std::string why;
  if (!pass->Build(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  return pass;
}

bool PresentPass::Build(std::string* error) {
  gamma_program_ = LinkPassProgram(kGammaSource, error);
  if (gamma_program_ == 0) return false;
  scale_program_ = LinkPassProgram(kScaleSource, error);
  if (scale_program_ == 0) return false;
  copy_program_ = LinkPassProgram(kCopySource, error);
  if (copy_program_ == 0) return false;
  glCreateVertexArrays(1, &vertex_array_);
  glCreateTextures(GL_TEXTURE_2D, 1, &ramp_texture_);
  glTextureStorage2D(ramp_texture_, 1, GL_RGBA8, 256, 1);
  return true;
}

PresentPass::~PresentPass() {
  glDeleteProgram(gamma_program_);
  glDeleteProgram(scale_program_);
  glDeleteProgram(copy_program_);
  glDeleteVertexArrays(1, &vertex_array_);
  for (Layer* layer : {&picture_, &graded_}) {
    glDeleteFramebuffers(1, &layer->fbo);
    glDeleteTextures(1, &layer->texture);
  }
  glDeleteFramebuffers(1, &capture_fbo_);
  glDeleteRenderbuffers(1, &capture_color_);
}

// A texture of the source's size with a framebuffer to draw into it, remade on resize.
void PresentPass::EnsureLayer(Layer* layer, int width, int height) {
  if (layer->texture != 0 && layer->width == width && layer->height == height) return;
  glDeleteTextures(1, &layer->texture);
  if (layer->fbo == 0) glCreateFramebuffers(1, &layer->fbo);
  glCreateTextures(GL_TEXTURE_2D, 1, &layer->texture);
  glTextureStorage2D(layer->texture, 1, GL_RGBA8, width, height);
  glTextureParameteri(layer->texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTextureParameteri(layer->texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTextureParameteri(layer->texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTextureParameteri(layer->texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glNamedFramebufferTexture(layer->fbo, GL_COLOR_ATTACHMENT0, layer->texture, 0);
  layer->width = width;
  layer->height = height;
}

// Renderbuffers cannot be sampled, so the resolved picture is copied into a texture.
void PresentPass::CopyPicture(const BackBuffer& source) {
  const int w = source.width(), h = source.height();
  EnsureLayer(&picture_, w, h);
  source.Resolve();
  glBlitNamedFramebuffer(source.resolve_framebuffer(), picture_.fbo, 0, 0, w, h, 0, 0, w, h,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// The output is 8 bits per channel, so each entry is rounded to 8 bits here once rather
// than per pixel; the result is the same.
void PresentPass::UploadRamp(const GammaRamp& ramp) {
  std::array<uint16_t, 3 * 256> flat;
  std::copy(ramp.red.begin(), ramp.red.end(), flat.begin());
  std::copy(ramp.green.begin(), ramp.green.end(), flat.begin() + 256);
  std::copy(ramp.blue.begin(), ramp.blue.end(), flat.begin() + 512);
  if (ramp_loaded_ && flat == ramp_) return;
  // A display takes the high byte of each entry: the linear ramp i * 256 is exact and
  // the brightest entries (up to 0xFFFF) all give full intensity.
  auto to8 = [](uint16_t v) { return static_cast<uint8_t>(v >> 8); };
  std::array<uint8_t, 4 * 256> texels;
  for (size_t i = 0; i < 256; ++i) {
    texels[4 * i] = to8(ramp.red[i]);
    texels[4 * i + 1] = to8(ramp.green[i]);
    texels[4 * i + 2] = to8(ramp.blue[i]);
    texels[4 * i + 3] = 255;
  }
  PixelStoreGuard guard = UnpackDefaults();
  glTextureSubImage2D(ramp_texture_, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  ramp_ = flat;
  ramp_loaded_ = true;
}

// One full-rectangle triangle with program into rect (top-left origin) of a framebuffer.
void PresentPass::DrawRect(unsigned program, unsigned texture, const PresentTarget& target,
                           const Rect& rect) {
  // Framebuffer rows of the rectangle: a bottom-up target counts them from its bottom.
  const int row = target.bottom_up ? target.height - rect.y - rect.height : rect.y;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
  glViewport(rect.x, row, rect.width, rect.height);
  glUseProgram(program);
  glUniform2f(kOrigin, static_cast<float>(rect.x), static_cast<float>(row));
  const float height = static_cast<float>(rect.height);
  glUniform2f(kFlip, target.bottom_up ? height : 0.0f, target.bottom_up ? -1.0f : 1.0f);
  if (program == scale_program_) glUniform2f(kSize, static_cast<float>(rect.width), height);
  glBindTextureUnit(0, texture);
  glBindSampler(0, 0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

bool PresentPass::RampIsIdentity(const GammaRamp& ramp) {
  for (size_t i = 0; i < 256; ++i) {
    for (const auto* channel : {&ramp.red, &ramp.green, &ramp.blue}) {
      if (((*channel)[i] >> 8) != i) return false;
    }
  }
  return true;
}

bool PresentPass::Draw(const BackBuffer& source, const GammaRamp& ramp,
                       const PresentTarget& target, bool plain) {
  const Rect fit = FitRect(source.width(), source.height(), target.width, target.height);
  if (fit.width <= 0 || fit.height <= 0) return false;
  SetPassState();
  // In place, the pass reads the back buffer's own texture; otherwise a copy of it.
  unsigned picture = picture_.texture;
  if (plain && source.resolve_texture() != 0) {
    source.Resolve();
    picture = source.resolve_texture();
  } else {
    CopyPicture(source);
    picture = picture_.texture;
  }
  // A ramp that changes nothing needs no lookup: the pass only copies (or scales).
  const bool identity = plain && RampIsIdentity(ramp);
  if (!identity) UploadRamp(ramp);
  glBindVertexArray(vertex_array_);
  glBindTextureUnit(1, ramp_texture_);
  glBindSampler(1, 0);

  if (fit.width != target.width || fit.height != target.height) {
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glClearNamedFramebufferfv(target.framebuffer, GL_COLOR, 0, black);
  }
  const int w = source.width(), h = source.height();
  if (fit.width == w && fit.height == h) {
    DrawRect(identity ? copy_program_ : gamma_program_, picture, target, fit);
    return true;
  }
  if (identity) {
    DrawRect(scale_program_, picture, target, fit);
    return true;
  }
  // Scaling filters the corrected picture, so every source pixel meets its exact entry.
  EnsureLayer(&graded_, w, h);
  DrawRect(gamma_program_, picture, {graded_.fbo, w, h, false}, {0, 0, w, h});
  DrawRect(scale_program_, graded_.texture, target, fit);
  return true;
}

bool PresentPass::EnsureCaptureTarget(int width, int height) {
  if (capture_fbo_ != 0 && width == capture_width_ && height == capture_height_) return true;
  if (capture_fbo_ == 0) glCreateFramebuffers(1, &capture_fbo_);
  glDeleteRenderbuffers(1, &capture_color_);
  glCreateRenderbuffers(1, &capture_color_);
  glNamedRenderbufferStorage(capture_color_, GL_RGBA8, width, height);
  glNamedFramebufferRenderbuffer(capture_fbo_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                 capture_color_);
  capture_width_ = width;
  capture_height_ = height;
  return glCheckNamedFramebufferStatus(capture_fbo_, GL_DRAW_FRAMEBUFFER) ==
         GL_FRAMEBUFFER_COMPLETE;
}

Image PresentPass::Capture(const BackBuffer& source, const GammaRamp& ramp, bool plain) {
  const int w = source.width(), h = source.height();
  Image image(w, h);
  if (image.empty() || !EnsureCaptureTarget(w, h)) return {};
  if (!Draw(source, ramp, {capture_fbo_, w, h, false}, plain)) return {};
  PixelStoreGuard guard = PackDefaults();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, capture_fbo_);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glReadnPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(image.size_bytes()),
                image.data());
  return image;
}

}  // namespace kelvo::gfx
