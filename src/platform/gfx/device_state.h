#pragma once
// The device's shadow of render, sampler and texture-stage states, transforms, viewport
// and bindings, and what was last applied to GL.

namespace kelvo::gfx {

struct StateCache {};

}  // namespace kelvo::gfx
