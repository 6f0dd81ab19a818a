#pragma once
// The device's render-target bookkeeping: the current colour target and depth surface,
// the framebuffer objects that attach them, and what is bound now.

namespace kelvo::gfx {

struct TargetState {};

}  // namespace kelvo::gfx
