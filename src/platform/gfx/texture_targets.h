#pragma once
// The device's render-target bookkeeping: the back buffer's two surfaces, the current
// colour target and depth surface, the framebuffer object that attaches texture targets,
// two more for copies, and what GL has bound now.

#include <memory>

#include "platform/gfx/resources.h"

namespace kelvo::gfx {

struct TargetState {
  std::unique_ptr<Surface> back_color;
  std::unique_ptr<Surface> back_depth;  // null without an automatic depth buffer
  Surface* color = nullptr;
  Surface* depth = nullptr;
  unsigned target_fbo = 0;
  unsigned copy_read_fbo = 0;
  unsigned copy_draw_fbo = 0;
  bool s3tc = false;

  // What GL has: the bound draw framebuffer and what target_fbo holds.
  bool bound_valid = false;
  unsigned bound_fbo = 0;
  Surface* attached_color = nullptr;
  Surface* attached_depth = nullptr;
};

}  // namespace kelvo::gfx
