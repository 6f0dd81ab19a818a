#pragma once
// The test's own view of the X server: windows it makes, changes and reads back. Apart
// from the tests because Xlib's macros (None, Bool, Status) clash with GoogleTest.

#include <cstdint>

struct _XDisplay;

namespace kelvo::window::testing {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

class XServer {
 public:
  XServer();  // $DISPLAY
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ok() const { return display_ != nullptr; }
  // A mapped top-level window filled with background (0xRRGGBB).
  uint64_t CreateWindow(int x, int y, int width, int height, uint32_t background);
  void Resize(uint64_t window, int width, int height);
  void Destroy(uint64_t window);
  bool Exists(uint64_t window);
  bool IsShown(uint64_t window);
  // Asks the window's client to close it, as a window manager does.
  void RequestClose(uint64_t window);
  // What the screen shows at (x, y) of the root window.
  Rgb ScreenPixel(int x, int y);

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace kelvo::window::testing
