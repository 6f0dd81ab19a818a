/*
 * Turns the bytes of an uncompressed BMP into top-down rows, a palette for the low depths and a
 * matching header, and from those into 32-bit pixels. Load finds the bytes, in memory or on disk,
 * and hands them to Parse. Parse fills the members only after the last check that can fail, so a
 * rejected file leaves the cleared state behind. ToPicture later walks the stored rows and lets
 * PixelAt decode each depth.
 */
#include "host/dib_picture.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace kelvo::host {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kMaxFileSize = size_t{1} << 28;

uint16_t Read16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool SupportedDepth(uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return false;
  uint8_t buffer[8192];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    // Tested before the insert, so the vector never holds more than 2^28 bytes, however long the
    // file is.
    if (out->size() + n > kMaxFileSize) return false;
    out->insert(out->end(), buffer, buffer + n);
  }
  // fread returns 0 both at the end and on an error; only ferror tells a complete file from a
  // broken read.
  return !std::ferror(file.get());
}

uint32_t Opaque(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// Repeats the top bits in the low ones so that the full range is reached: 31 gives 248 | 7 = 255,
// 16 gives 128 | 4 = 132, 0 stays 0.
uint8_t Expand5(uint32_t v) {
  return static_cast<uint8_t>((v << 3) | (v >> 2));
}

}  // namespace

void TDibPicture::Clear() {
  *this = TDibPicture();
}

int TDibPicture::Load(const uint8_t* data, size_t size, const char* path) {
  Clear();
  // No bytes and no path is an empty block: not a bitmap.
  if (data != nullptr || path == nullptr) return Parse(data, data != nullptr ? size : 0);
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) return kUnreadable;
  return Parse(bytes.data(), bytes.size());
}

int TDibPicture::Parse(const uint8_t* data, size_t size) {
  // The size test comes first, so a null block of size 0 is never dereferenced.
  if (size < 2 || data[0] != 'B' || data[1] != 'M') return kNotBitmap;
  if (size < kFileHeaderSize + kInfoHeaderSize) return kBadHeader;
  const uint8_t* info = data + kFileHeaderSize;
  const uint32_t info_size = Read32(info);
  const int64_t width = static_cast<int32_t>(Read32(info + 4));
  const int64_t stored_height = static_cast<int32_t>(Read32(info + 8));
  const uint16_t bits = Read16(info + 14);
  const uint32_t compression = Read32(info + 16);
  if (info_size < kInfoHeaderSize) return kBadHeader;
  if (!SupportedDepth(bits) || compression != 0) return kUnsupported;
  const bool bottom_up = stored_height > 0;
  // Negated in 64 bits, where even the smallest 32-bit height has a positive counterpart.
  const int64_t height = bottom_up ? stored_height : -stored_height;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      static_cast<uint64_t>(width * height) > kMaxPixels) {
    return kBadHeader;
  }
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes with one unused.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  const uint64_t offset = Read32(data + 10);
  // The offset is compared first, so size - offset cannot wrap below zero.
  if (offset > size || stride * static_cast<uint64_t>(height) > size - offset) return kBadHeader;

  if (bits <= 8) {
    // The palette follows the info header; files may list fewer colours than 2^bits.
    const size_t entries = size_t{1} << bits;
    const uint64_t palette_at = kFileHeaderSize + uint64_t{info_size};
    const uint32_t used = Read32(info + 32);
    const size_t listed = (used > 0 && used < entries) ? used : entries;
    if (palette_at > size || listed * 4 > size - palette_at) return kBadHeader;
    // The palette gets its full size even when fewer colours are listed, so a pixel index past the
    // list reads a zero entry, not foreign memory. An 8-bit file with 10 colours copies 40 of 1024
    // bytes.
    palette_.assign(entries * 4, 0);
    std::memcpy(palette_.data(), data + palette_at, listed * 4);
  }

  width_ = static_cast<int32_t>(width);
  height_ = static_cast<int32_t>(height);
  bit_count_ = bits;
  stride_ = static_cast<uint32_t>(stride);
  rows_.resize(stride * static_cast<uint64_t>(height));
  for (int64_t y = 0; y < height; ++y) {
    const int64_t source_row = bottom_up ? height - 1 - y : y;
    std::memcpy(rows_.data() + y * stride, data + offset + source_row * stride, stride);
  }
  header_.width = width_;
  header_.height = -height_;
  header_.bit_count = bits;
  header_.size_image = static_cast<uint32_t>(rows_.size());
  header_.colors_used = static_cast<uint32_t>(palette_.size() / 4);
  loaded_ = true;
  return kOk;
}

uint32_t TDibPicture::PixelAt(int32_t x, const uint8_t* row) const {
  const auto ux = static_cast<uint32_t>(x);
  switch (bit_count_) {
    case 24:
      return Opaque(row[ux * 3 + 2], row[ux * 3 + 1], row[ux * 3]);
    case 32:
      return Opaque(row[ux * 4 + 2], row[ux * 4 + 1], row[ux * 4]);
    case 16: {
      const uint32_t v = Read16(row + ux * 2);  // 5-5-5, top bit unused
      return Opaque(Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31));
    }
    default: {
      const uint32_t per_byte = 8u / bit_count_;
      // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 is the second pixel of byte
      // 1: shift = 8 - 4 * 2 = 0, the low half.
      const uint32_t shift = 8u - bit_count_ * (ux % per_byte + 1);
      const uint32_t index = (row[ux / per_byte] >> shift) & ((1u << bit_count_) - 1);
      const uint8_t* entry = palette_.data() + index * 4;
      return Opaque(entry[2], entry[1], entry[0]);
    }
  }
}

window::Picture TDibPicture::ToPicture() const {
  window::Picture picture;
  if (!loaded_) return picture;
  picture.width = width_;
  picture.height = height_;
  picture.pixels.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* row = rows_.data() + static_cast<size_t>(y) * stride_;
    uint32_t* out = picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    for (int32_t x = 0; x < width_; ++x) out[x] = PixelAt(x, row);
  }
  return picture;
}

}  // namespace kelvo::host
