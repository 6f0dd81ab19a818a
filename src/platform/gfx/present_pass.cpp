#include "platform/gfx/present_pass.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace kelvo::gfx {
namespace {

// One triangle that covers the viewport; no vertex data needed.
constexpr const char* kVertexSource = R"(#version 450 core
void main() {
  gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
}
)";

// Works from gl_FragCoord (framebuffer rows, whatever the clip origin) so the flip is
// explicit. Filtering mixes texels after their lookup, so each 8-bit value meets its
// exact ramp entry.
constexpr const char* kFragmentSource = R"(#version 450 core
layout(binding = 0) uniform sampler2D picture;
layout(binding = 1) uniform sampler2D ramp;
layout(location = 0) uniform vec2 origin;  // the rectangle's first framebuffer pixel
layout(location = 1) uniform vec2 size;    // the rectangle in pixels
layout(location = 2) uniform vec2 texels_per_pixel;
layout(location = 3) uniform int bottom_up;
layout(location = 4) uniform int same_size;
layout(location = 0) out vec4 colour;

vec3 Corrected(ivec2 texel) {
  ivec3 c = ivec3(texelFetch(picture, texel, 0).rgb * 255.0 + 0.5);
  return vec3(texelFetch(ramp, ivec2(c.r, 0), 0).r, texelFetch(ramp, ivec2(c.g, 0), 0).g,
              texelFetch(ramp, ivec2(c.b, 0), 0).b);
}

void main() {
  vec2 local = gl_FragCoord.xy - origin;
  if (bottom_up != 0) local.y = size.y - local.y;
  ivec2 last = textureSize(picture, 0) - 1;
  if (same_size != 0) {
    colour = vec4(Corrected(clamp(ivec2(local), ivec2(0), last)), 1.0);
    return;
  }
  vec2 p = local * texels_per_pixel - 0.5;
  vec2 base = floor(p);
  vec2 f = p - base;
  ivec2 i0 = clamp(ivec2(base), ivec2(0), last);
  ivec2 i1 = clamp(ivec2(base) + 1, ivec2(0), last);
  vec3 top = mix(Corrected(i0), Corrected(ivec2(i1.x, i0.y)), f.x);
  vec3 bottom = mix(Corrected(ivec2(i0.x, i1.y)), Corrected(i1), f.x);
  colour = vec4(mix(top, bottom, f.y), 1.0);
}
)";

enum UniformLocation : GLint { kOrigin = 0, kSize, kTexelsPerPixel, kBottomUp, kSameSize };

GLuint CompileShader(GLenum kind, const char* source, std::string* error) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  char log[1024] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  *error = std::string("present shader: ") + log;
  glDeleteShader(shader);
  return 0;
}

GLuint LinkProgram(std::string* error) {
  const GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertexSource, error);
  if (vs == 0) return 0;
  const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, kFragmentSource, error);
  if (fs == 0) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return program;
  char log[1024] = {};
  glGetProgramInfoLog(program, sizeof log, nullptr, log);
  *error = std::string("present program: ") + log;
  glDeleteProgram(program);
  return 0;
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
  program_ = LinkProgram(error);
  if (program_ == 0) return false;
  glCreateVertexArrays(1, &vertex_array_);
  glCreateFramebuffers(1, &picture_fbo_);
  glCreateTextures(GL_TEXTURE_2D, 1, &ramp_texture_);
  glTextureStorage2D(ramp_texture_, 1, GL_RGBA16, 256, 1);
  return true;
}

PresentPass::~PresentPass() {
  glDeleteProgram(program_);
  glDeleteVertexArrays(1, &vertex_array_);
  glDeleteFramebuffers(1, &picture_fbo_);
  glDeleteFramebuffers(1, &capture_fbo_);
  glDeleteTextures(1, &picture_);
  glDeleteTextures(1, &ramp_texture_);
  glDeleteRenderbuffers(1, &capture_color_);
}

// Renderbuffers cannot be sampled, so the resolved picture is copied into a texture.
void PresentPass::CopyPicture(const BackBuffer& source) {
  const int w = source.width(), h = source.height();
  if (picture_ == 0 || w != picture_width_ || h != picture_height_) {
    glDeleteTextures(1, &picture_);
    glCreateTextures(GL_TEXTURE_2D, 1, &picture_);
    glTextureStorage2D(picture_, 1, GL_RGBA8, w, h);
    glNamedFramebufferTexture(picture_fbo_, GL_COLOR_ATTACHMENT0, picture_, 0);
    picture_width_ = w;
    picture_height_ = h;
  }
  source.Resolve();
  glBlitNamedFramebuffer(source.resolve_framebuffer(), picture_fbo_, 0, 0, w, h, 0, 0, w, h,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void PresentPass::UploadRamp(const GammaRamp& ramp) {
  std::array<uint16_t, 3 * 256> flat;
  std::copy(ramp.red.begin(), ramp.red.end(), flat.begin());
  std::copy(ramp.green.begin(), ramp.green.end(), flat.begin() + 256);
  std::copy(ramp.blue.begin(), ramp.blue.end(), flat.begin() + 512);
  if (ramp_loaded_ && flat == ramp_) return;
  std::array<uint16_t, 4 * 256> texels;
  for (size_t i = 0; i < 256; ++i) {
    texels[4 * i] = ramp.red[i];
    texels[4 * i + 1] = ramp.green[i];
    texels[4 * i + 2] = ramp.blue[i];
    texels[4 * i + 3] = 0xFFFF;
  }
  PixelStoreGuard guard = UnpackDefaults();
  glTextureSubImage2D(ramp_texture_, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_SHORT, texels.data());
  ramp_ = flat;
  ramp_loaded_ = true;
}

bool PresentPass::Draw(const BackBuffer& source, const GammaRamp& ramp,
                       const PresentTarget& target) {
  const Rect fit = FitRect(source.width(), source.height(), target.width, target.height);
  if (fit.width <= 0 || fit.height <= 0) return false;
  SetPassState();
  CopyPicture(source);
  UploadRamp(ramp);

  const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glClearNamedFramebufferfv(target.framebuffer, GL_COLOR, 0, black);
  // Framebuffer rows of the rectangle: a bottom-up target counts them from its bottom.
  const int row = target.bottom_up ? target.height - fit.y - fit.height : fit.y;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
  glViewport(fit.x, row, fit.width, fit.height);
  glUseProgram(program_);
  glUniform2f(kOrigin, static_cast<float>(fit.x), static_cast<float>(row));
  glUniform2f(kSize, static_cast<float>(fit.width), static_cast<float>(fit.height));
  glUniform2f(kTexelsPerPixel, static_cast<float>(source.width()) / static_cast<float>(fit.width),
              static_cast<float>(source.height()) / static_cast<float>(fit.height));
  glUniform1i(kBottomUp, target.bottom_up ? 1 : 0);
  glUniform1i(kSameSize, fit.width == source.width() && fit.height == source.height() ? 1 : 0);
  glBindVertexArray(vertex_array_);
  glBindTextureUnit(0, picture_);
  glBindTextureUnit(1, ramp_texture_);
  glBindSampler(0, 0);
  glBindSampler(1, 0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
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

Image PresentPass::Capture(const BackBuffer& source, const GammaRamp& ramp) {
  const int w = source.width(), h = source.height();
  Image image(w, h);
  if (image.empty() || !EnsureCaptureTarget(w, h)) return {};
  if (!Draw(source, ramp, {capture_fbo_, w, h, false})) return {};
  PixelStoreGuard guard = PackDefaults();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, capture_fbo_);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glReadnPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(image.size_bytes()),
                image.data());
  return image;
}

}  // namespace kelvo::gfx
