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
  uint64_t Root() const;
  // The screen's size in pixels.
  int ScreenWidth() const;
  int ScreenHeight() const;
  // A mapped top-level window filled with background (0xRRGGBB); depth 32 gives it a
  // 32-bit TrueColor visual with a colormap of its own (as XScreenSaver's windows can have).
  uint64_t CreateWindow(int x, int y, int width, int height, uint32_t background, int depth = 24);
  // A mapped child filling parent (as a toolkit's widget fills its shell).
  uint64_t CreateFillingChild(uint64_t parent, uint32_t background);
  // The window's pixel at (x, y) of the window, as the screen shows it; -1s when that part
  // is off the screen.
  Rgb WindowPixel(uint64_t window, int x, int y);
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
