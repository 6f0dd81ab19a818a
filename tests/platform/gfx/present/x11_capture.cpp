/*
 * Reads a window's pixels back from the X server and reduces them to 8-bit channels. CaptureWindow
 * fetches the image through the Xlib handles that SDL exposes, and Channel unpacks each pixel with
 * the image's own colour masks, so the visual's layout need not be known beforehand.
 */
#include "x11_capture.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kelvo::gfx::testing {
namespace {

// Scales a masked field to 0..255. With mask 0xF800 the shift is 11 and the maximum 31, so 31
// gives 255 and 16 gives 131. A zero mask would never end the shift loop, hence the early return.
int Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

std::vector<Rgb> CaptureWindow(SDL_Window* window, int* width, int* height) {
  SDL_SysWMinfo info;
  // SDL reads the version from the struct to know its layout, so it must be filled in before the
  // query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  SDL_GetWindowSize(window, width, height);
  Display* display = info.info.x11.display;
  // Waits until the server has handled the requests sent so far on this connection; False keeps
  // the queued events.
  XSync(display, False);
  XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(*width),
                            static_cast<unsigned>(*height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<Rgb> pixels;
  pixels.reserve(static_cast<size_t>(*width) * static_cast<size_t>(*height));
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      pixels.push_back({Channel(p, image->red_mask), Channel(p, image->green_mask),
                        Channel(p, image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return pixels;
}

}  // namespace kelvo::gfx::testing
