#pragma once
// Keeps the OpenGL driver's libraries loaded until the process ends. Mesa's software
// rasterizer runs threads of its own; unloading its libraries while the process winds
// down (when the last display closes) leaves their allocations behind unowned and has
// crashed drivers in the past. Call once a context exists.

namespace kelvo::gfx {

void KeepDriverLoaded();

}  // namespace kelvo::gfx
