// The desktop capture over Xlib: one XGetImage of the root window, read through the
// visual's channel masks. Anything the server refuses becomes a black picture.
#include "platform/window/desktop_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kelvo::window {
namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// A failed request must not end the process (Xlib's default handler exits).
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
// XDestroyImage frees the pixel data along with the image structure.
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// The 8-bit value of one channel of a pixel, for a contiguous mask.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  // Without this the loop below would never find a set bit.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  // The mask moved down to bit 0 is also the channel's largest value, which scales to 255. For
  // mask 0xF800 max is 31, so a value of 16 gives 16 * 255 / 31 = 131.
  const unsigned long max = mask >> shift;
  const unsigned long value = (pixel & mask) >> shift;
  return static_cast<uint32_t>(value * 255u / max);
}

bool IsTrueColor(Display* display, int screen) {
  const int depth = DefaultDepth(display, screen);
  const Visual* visual = DefaultVisual(display, screen);
  return (depth == 24 || depth == 32) && visual != nullptr && visual->c_class == TrueColor;
}

// Walks the bitmap's size, not the image's, so the image must be at least as large; CaptureRoot
// checks that first. XGetPixel takes care of the image's byte order and pixel size.
void CopyImage(XImage* image, DesktopBitmap* bitmap) {
  for (int y = 0; y < bitmap->height; ++y) {
    uint32_t* row = bitmap->pixels.data() + static_cast<size_t>(y) * bitmap->width;
    for (int x = 0; x < bitmap->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      row[x] = kOpaqueBlack | Channel(p, image->red_mask) << 16 |
               Channel(p, image->green_mask) << 8 | Channel(p, image->blue_mask);
    }
  }
}

// Expects a bitmap already sized and filled with black, so each early return leaves a valid
// picture.
void CaptureRoot(Display* display, DesktopBitmap* bitmap) {
  const int screen = DefaultScreen(display);
  if (!IsTrueColor(display, screen)) return;  // other visuals stay black
  std::unique_ptr<XImage, ImageDestroyer> image(
      XGetImage(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(bitmap->width),
                static_cast<unsigned>(bitmap->height), AllPlanes, ZPixmap));
  // Waits until the server has handled all requests, so their errors arrive while IgnoreXError is
  // still installed.
  XSync(display, False);
  if (!image || image->width < bitmap->width || image->height < bitmap->height) return;
  CopyImage(image.get(), bitmap);
}

}  // namespace

DesktopBitmap BlackDesktop(int width, int height) {
  DesktopBitmap bitmap;
  // One unknown side discards both: 800 x 0 becomes 1024 x 768.
  const bool known = width > 0 && height > 0;
  bitmap.width = known ? width : kFallbackDesktopWidth;
  bitmap.height = known ? height : kFallbackDesktopHeight;
  bitmap.pixels.assign(static_cast<size_t>(bitmap.width) * bitmap.height, kOpaqueBlack);
  return bitmap;
}

DesktopBitmap CaptureDesktopOf(const char* display_name) {
  if (display_name == nullptr || display_name[0] == '\0') return BlackDesktop(0, 0);
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(display_name));
  if (!display) return BlackDesktop(0, 0);
  // The handler is global to the process, so the previous one is put back once the capture is
  // done.
  auto* previous = XSetErrorHandler(IgnoreXError);
  const int screen = DefaultScreen(display.get());
  DesktopBitmap bitmap =
      BlackDesktop(DisplayWidth(display.get(), screen), DisplayHeight(display.get(), screen));
  CaptureRoot(display.get(), &bitmap);
  XSetErrorHandler(previous);
  return bitmap;
}

DesktopBitmap CaptureDesktop() {
  return CaptureDesktopOf(std::getenv("DISPLAY"));
}

namespace {

void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, making the output little-endian on any host: 0x12345678 is written as 78 56 34
// 12.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFFu);
  Put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const DesktopBitmap& bitmap) {
  constexpr uint32_t kHeaderSize = 14 + 40;
  // Keeps the file size within its 32-bit field: at 32768 x 32768 the stride is 98304 and the
  // total 3221225526 bytes.
  constexpr int kMaxSide = 1 << 15;
  if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > kMaxSide ||
      bitmap.height > kMaxSide ||
      bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * bitmap.height) {
    return {};
  }
  const uint32_t w = static_cast<uint32_t>(bitmap.width);
  const uint32_t h = static_cast<uint32_t>(bitmap.height);
  // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16.
  const uint32_t stride = (w * 3 + 3) & ~3u;
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + size_t{stride} * h);
  out.push_back('B');
  out.push_back('M');
  Put32(&out, kHeaderSize + stride * h);
  Put32(&out, 0);
  // Offset of the pixel data, which follows the headers directly as there is no palette.
  Put32(&out, kHeaderSize);
  Put32(&out, 40);  // BITMAPINFOHEADER
  Put32(&out, w);
  Put32(&out, h);  // positive: bottom-up rows
  Put16(&out, 1);
  Put16(&out, 24);
  for (int i = 0; i < 6; ++i) Put32(&out, 0);  // BI_RGB, sizes, resolution, palette
  // Tests before decrementing, since an unsigned y is never below 0; a height of 2 visits rows 1
  // and 0.
  for (uint32_t y = h; y-- > 0;) {
    const uint32_t* row = bitmap.pixels.data() + size_t{y} * w;
    for (uint32_t x = 0; x < w; ++x) {
      // Blue, green, red is the order BMP expects; alpha is dropped.
      out.push_back(static_cast<uint8_t>(row[x]));
      out.push_back(static_cast<uint8_t>(row[x] >> 8));
      out.push_back(static_cast<uint8_t>(row[x] >> 16));
    }
    // Adds 0 to 3 zero bytes to fill the row up to the stride.
    out.resize(out.size() + (stride - w * 3), 0);
  }
  return out;
}

}  // namespace kelvo::window
