#pragma once
// A picture taken from a Windows BMP file, held as a top-down device-independent bitmap
// for painting on the configuration dialog and in the preview. The file is outside input:
// every size and offset in it is checked against the bytes actually there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/window_system.h"

namespace kelvo::host {

// The header describing the stored rows (a top-down bitmap: height is negative).
struct TDibHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bit_count = 0;
  uint32_t compression = 0;  // uncompressed
  uint32_t size_image = 0;
  uint32_t colors_used = 0;
};

class TDibPicture {
 public:
  enum Result : int {
    kOk = 0,
    kUnreadable = 1,   // the file cannot be read
    kNotBitmap = 2,    // no "BM" at the start
    kBadHeader = 3,    // truncated header, zero or huge sizes, lying offsets
    kUnsupported = 4,  // compressed, or a depth other than 1, 4, 8, 16, 24, 32
  };

  // Largest side and pixel count accepted, far beyond any dialog picture.
  static constexpr int32_t kMaxSide = 16384;
  static constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

  // From the BMP bytes, or, when data is null, from the file at path (neither: an empty
  // block). Any previous picture is dropped first; on failure it stays unloaded.
  int Load(const uint8_t* data, size_t size, const char* path = nullptr);
  void Clear();

  bool loaded() const { return loaded_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  uint16_t bit_count() const { return bit_count_; }
  uint32_t stride() const { return stride_; }
  const TDibHeader& header() const { return header_; }
  // 2^bits entries of blue, green, red, reserved; empty for 24 bits and more.
  const std::vector<uint8_t>& palette() const { return palette_; }
  // stride() bytes per row, top row first.
  const std::vector<uint8_t>& rows() const { return rows_; }

  // 0xAARRGGBB with alpha 255, top row first; empty for an unloaded picture.
  window::Picture ToPicture() const;

 private:
  int Parse(const uint8_t* data, size_t size);
  uint32_t PixelAt(int32_t x, const uint8_t* row) const;

  bool loaded_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint16_t bit_count_ = 0;
  uint32_t stride_ = 0;
  TDibHeader header_;
  std::vector<uint8_t> palette_;
  std::vector<uint8_t> rows_;
};

}  // namespace kelvo::host
