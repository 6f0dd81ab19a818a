// The desktop capture against a real X server (a private Xvfb screen): the root window
// painted with known colours comes back with those colours at their places.
// Xlib defines None and Bool, which gtest uses as names: gtest comes first.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
// clang-format on

#include <cstdlib>

#include "platform/window/desktop_capture.h"

namespace kelvo::window {
namespace {

TEST(DesktopCaptureX11, RootWindowComesBackWithItsColours) {
  const char* name = std::getenv("DISPLAY");
  ASSERT_NE(name, nullptr) << "run under an X server";
  Display* display = XOpenDisplay(name);
  ASSERT_NE(display, nullptr);
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  ASSERT_EQ(DefaultDepth(display, screen), 24);
  // TrueColor at depth 24: the pixel value is 0xRRGGBB.
  XSetWindowBackground(display, root, 0x2060A0);
  XClearWindow(display, root);
  GC gc = XCreateGC(display, root, 0, nullptr);
  XSetForeground(display, gc, 0xF01008);
  XFillRectangle(display, root, gc, 100, 50, 20, 10);
  XFreeGC(display, gc);
  XSync(display, False);

  const DesktopBitmap b = CaptureDesktop();
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  XCloseDisplay(display);
  ASSERT_EQ(b.width, width);
  ASSERT_EQ(b.height, height);
  auto at = [&](int x, int y) { return b.pixels[static_cast<size_t>(y) * b.width + x]; };
  EXPECT_EQ(at(0, 0), 0xFF2060A0u);
  EXPECT_EQ(at(width - 1, height - 1), 0xFF2060A0u);
  EXPECT_EQ(at(100, 50), 0xFFF01008u);
  EXPECT_EQ(at(119, 59), 0xFFF01008u);
  EXPECT_EQ(at(120, 59), 0xFF2060A0u);
  EXPECT_EQ(at(119, 60), 0xFF2060A0u);
}

}  // namespace
}  // namespace kelvo::window
