#pragma once
// BackBuffer: the offscreen surface the device draws into, a framebuffer object with RGBA8
// colour (a texture, so that presenting can read it without a copy) and a 24-bit depth / 8-bit stencil buffer, optionally multisampled. Rows are kept
// in Direct3D's order (row 0 is the top), which the context's top-left clip origin gives
// for free; whoever shows the picture flips it. Needs the creating GL context current.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/gfx/types.h"

namespace kelvo::gfx {

// Sample counts above 1 the current context can render to RGBA8 and depth-stencil at once,
// ascending. Empty without multisampling.
std::vector<int> SupportedSampleCounts();

class BackBuffer {
 public:
  // samples: 0 or 1 for none, else one of SupportedSampleCounts(). Null with *error set
  // for a size outside 1..Image::kMaxDimension or the GL limit, an unsupported sample
  // count, or an incomplete framebuffer.
  static std::unique_ptr<BackBuffer> Create(int width, int height, int samples, std::string* error);
  ~BackBuffer();
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int samples() const { return samples_; }  // 0 when not multisampled

  // Makes this the draw target and sets the viewport to the whole buffer.
  void Bind() const;
  // Clears what flags name, limited to rect when given (clipped to the buffer). Write
  // masks and the scissor state are ignored while clearing and left as they were.
  void Clear(unsigned flags, Rgba8 color, float depth = 1.0f, int stencil = 0,
             const Rect* rect = nullptr) const;
  // Copies the multisampled picture into the single-sample one; nothing to do otherwise.
  void Resolve() const;
  // The picture, top row first (resolves first when multisampled).
  Image ReadPixels() const;

  unsigned draw_framebuffer() const { return draw_fbo_; }
  // The single-sample picture after Resolve (the draw framebuffer when not multisampled).
  unsigned resolve_framebuffer() const { return resolve_fbo_; }
  // Its colour, a texture that can be sampled (linear filtering, clamped) while another
  // framebuffer is drawn.
  unsigned resolve_texture() const { return resolve_texture_; }

 private:
  BackBuffer() = default;
  bool Build(std::string* error);

  int width_ = 0;
  int height_ = 0;
  int samples_ = 0;
  unsigned draw_fbo_ = 0;     // what draws go to (multisampled when samples_ > 0)
  unsigned resolve_fbo_ = 0;  // single-sample copy for read-back; equals draw_fbo_ without MSAA
  unsigned color_ = 0;            // multisampled colour; 0 without multisampling
  unsigned resolve_texture_ = 0;  // the single-sample colour
  unsigned depth_stencil_ = 0;
};

}  // namespace kelvo::gfx
