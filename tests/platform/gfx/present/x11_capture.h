#pragma once
// What the X server shows in a window, read with XGetImage: kept apart from the tests
// because Xlib's macros (None, Bool, Status) clash with GoogleTest.

#include <vector>

struct SDL_Window;

namespace kelvo::gfx::testing {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// Rows top first, *width x *height pixels; empty when the window is not an X11 one or the
// server refuses.
std::vector<Rgb> CaptureWindow(SDL_Window* window, int* width, int* height);

}  // namespace kelvo::gfx::testing
