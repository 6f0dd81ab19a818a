#pragma once
// For tests that make their contexts through a graphics system rather than the render
// fixture: keeps the GL driver's libraries loaded once a context has loaded them, so the
// driver's process-long allocations stay reachable for LeakSanitizer after the display
// that loaded them is gone.

namespace kelvo::gfx::testing {

void PinGlDriver();

}  // namespace kelvo::gfx::testing
