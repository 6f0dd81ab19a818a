#pragma once
// PresentPass: draws the back buffer into a window's framebuffer (or an offscreen one) in
// one full-screen pass: every channel through the gamma ramp, scaled with linear filtering
// to the largest size that keeps the picture's aspect ratio, centred between black bars,
// rows ordered so that back-buffer row 0 shows at the top.
//
// It changes GL state freely (framebuffer bindings, viewport, program, vertex array,
// texture units 0 and 1, blend, depth, stencil, cull, scissor and write masks); a device
// sharing the context must be told afterwards (Device::InvalidateGlState). Needs the
// creating context current.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/back_buffer.h"
#include "platform/gfx/image.h"
#include "platform/gfx/types.h"

namespace kelvo::gfx {

struct PresentTarget {
  unsigned framebuffer = 0;  // 0: the window's default framebuffer
  int width = 0;
  int height = 0;
  // Row 0 of the framebuffer is the bottom of what is seen, as in a window's default
  // framebuffer. Offscreen framebuffers of this layer keep row 0 at the top.
  bool bottom_up = false;
};

// Where a picture of src size lands in a destination of dst size: the largest rectangle
// with the picture's aspect ratio, centred (top-left origin). At least 1x1 for valid
// sizes; all zero when a size is not positive.
Rect FitRect(int src_width, int src_height, int dst_width, int dst_height);

class PresentPass {
 public:
  // Null with *error set when the GL refuses the pass's program.
  static std::unique_ptr<PresentPass> Create(std::string* error);
  ~PresentPass();
  PresentPass(const PresentPass&) = delete;
  PresentPass& operator=(const PresentPass&) = delete;

  // Resolves source and draws it into target through ramp. False (nothing drawn) for a
  // target without pixels. With plain, the pass reads the back buffer in place instead of
  // a copy, and a ramp that changes no 8-bit value is not looked up: one plain pass.
  bool Draw(const BackBuffer& source, const GammaRamp& ramp, const PresentTarget& target,
            bool plain = false);
  // The picture as Draw shows it, at the source's size, top row first.
  Image Capture(const BackBuffer& source, const GammaRamp& ramp, bool plain = false);

  // Whether every entry of every channel gives back its own 8-bit value.
  static bool RampIsIdentity(const GammaRamp& ramp);

 private:
  struct Layer {
    unsigned texture = 0;  // RGBA8, linear filtering, clamped
    unsigned fbo = 0;
    int width = 0;
    int height = 0;
  };

  PresentPass() = default;
  bool Build(std::string* error);
  void EnsureLayer(Layer* layer, int width, int height);
  void CopyPicture(const BackBuffer& source);
  void UploadRamp(const GammaRamp& ramp);
  void DrawRect(unsigned program, unsigned texture, const PresentTarget& target, const Rect& rect);
  bool EnsureCaptureTarget(int width, int height);

  unsigned gamma_program_ = 0;
  unsigned scale_program_ = 0;
  unsigned copy_program_ = 0;
  unsigned vertex_array_ = 0;
  Layer picture_;  // a copy of the resolved back buffer: renderbuffers cannot be sampled
  Layer graded_;   // the corrected picture, when it must be scaled
  unsigned ramp_texture_ = 0;  // 256x1 RGBA8: entry c of each channel in r, g, b
  std::array<uint16_t, 3 * 256> ramp_{};
  bool ramp_loaded_ = false;
  unsigned capture_fbo_ = 0;
  unsigned capture_color_ = 0;
  int capture_width_ = 0;
  int capture_height_ = 0;
};

}  // namespace kelvo::gfx
