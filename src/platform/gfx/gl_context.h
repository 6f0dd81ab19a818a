#pragma once
// GlContext: an OpenGL 4.5 core context made current on the calling thread, with the
// clip conventions the device relies on (top-left origin, clip-space z in 0..1). The
// headless kind renders without any display or window, only into framebuffer objects;
// a window-backed kind is another implementation of the same interface.
// Creation never throws: it returns null and says why.

#include <memory>
#include <string>

namespace kelvo::gfx {

struct GlInfo {
  std::string vendor;
  std::string renderer;
  std::string version;
  int major = 0;  // of the context actually created
  int minor = 0;
};

// Mesa's llvmpipe and softpipe, and other rasterisers that run on the CPU.
bool IsSoftwareRenderer(const std::string& renderer);

class GlContext {
 public:
  virtual ~GlContext() = default;
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  // Makes the context current on the calling thread again. False when that fails.
  virtual bool MakeCurrent() = 0;
  // True for contexts that have a default framebuffer to show (a window).
  virtual bool HasWindow() const = 0;
  // Shows what was drawn into the window's default framebuffer. False without a window.
  virtual bool SwapBuffers() { return false; }
  // The window's default framebuffer in pixels (which may differ from its size in screen
  // units on high-density displays); 0 x 0 without a window.
  virtual void GetDrawableSize(int* width, int* height) const {
    if (width) *width = 0;
    if (height) *height = 0;
  }
  const GlInfo& info() const { return info_; }

 protected:
  GlContext() = default;
  GlInfo info_;
};

// A headless context over EGL (Mesa's surfaceless platform when offered, the default
// display otherwise). Null with *error set when no OpenGL 4.5 core context can be made.
// Only one headless context should live at a time: they share the EGL display.
std::unique_ptr<GlContext> CreateHeadlessGlContext(std::string* error);

}  // namespace kelvo::gfx
