#pragma once
// A still picture of the desktop taken at start-up, as a 32-bit device-independent bitmap,
// and its encoding as a BMP file in memory so it can go down the same path as an image
// file. Capturing never fails the process: without an X display, or when the server
// refuses, the picture is black at the screen's size (1024 x 768 when that is unknown).

#include <cstdint>
#include <vector>

namespace kelvo::window {

struct DesktopBitmap {
  int width = 0;
  int height = 0;
  // Top row first; each word is 0xAARRGGBB (bytes B, G, R, A in memory), alpha 255.
  std::vector<uint32_t> pixels;
};

inline constexpr int kFallbackDesktopWidth = 1024;
inline constexpr int kFallbackDesktopHeight = 768;

// Captures the root window of the display named by $DISPLAY.
DesktopBitmap CaptureDesktop();
// Captures the root window of the named display; null or "" means no display.
DesktopBitmap CaptureDesktopOf(const char* display_name);
// An opaque black picture of the given size (non-positive sizes give the fallback size).
DesktopBitmap BlackDesktop(int width, int height);

// The bitmap as a 24-bit bottom-up BMP file; empty for an empty or inconsistent bitmap.
std::vector<uint8_t> EncodeBmp(const DesktopBitmap& bitmap);

}  // namespace kelvo::window
