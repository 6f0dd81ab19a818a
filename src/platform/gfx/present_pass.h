#pragma once
// PresentPass: draws the back buffer into a window's framebuffer (or an offscreen one),
// flipped, through the gamma ramp, scaled to fit.

namespace kelvo::gfx {

class PresentPass {};

}  // namespace kelvo::gfx
