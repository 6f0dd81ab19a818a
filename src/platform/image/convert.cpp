// Texel conversion between ARGB words and the device's formats, in Direct3D's byte
// layout (little-endian words; A8R8G8B8 is bytes B, G, R, A).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/image/image.h"
#include "platform/image/pixels.h"

namespace kelvo::image {
namespace {

using gfx::Format;

// Each channel must already be 0..255, because nothing is masked here: a red of 256 would set the
// lowest alpha bit.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}
uint32_t A(uint32_t c) {
  return c >> 24;
}
uint32_t R(uint32_t c) {
  return (c >> 16) & 0xFF;
}
uint32_t G(uint32_t c) {
  return (c >> 8) & 0xFF;
}
uint32_t B(uint32_t c) {
  return c & 0xFF;
}

// Builds the word byte by byte, so the result is little-endian on every host and p needs no
// alignment.
uint32_t Load16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8);
}
uint32_t Load32(const uint8_t* p) {
  // Load16 returns an unsigned 32-bit value, so shifting the upper half by 16 cannot overflow a
  // signed int.
  return Load16(p) | Load16(p + 2) << 16;
}
// Only the low 16 bits of v are kept, which lets Store32 pass its whole word for the lower half.
void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Store32(uint8_t* p, uint32_t v) {
  Store16(p, v);
  Store16(p + 2, v >> 16);
}

// n-bit field to 8 bits and back, rounding.
uint32_t Widen(uint32_t v, int bits) {
  // Adding half the divisor rounds to nearest; v must fit in the given bits. The 5-bit value 16
  // gives (4080 + 15) / 31 = 132, and 31 gives 255.
  return (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}
uint32_t Narrow(uint32_t v, int bits) {
  // Undoes Widen for the 4, 5 and 6-bit fields used here: 132 at 5 bits gives (4092 + 127) / 255 =
  // 16 again.
  return (v * ((1u << bits) - 1) + 127) / 255;
}

// Splits the half into sign, 5-bit exponent and 10-bit mantissa. 0x3C00 has exponent 15 and
// mantissa 0, so it becomes 1024 * 2^-10 = 1.
float HalfToFloat(uint32_t h) {
  const uint32_t exponent = (h >> 10) & 31, mantissa = h & 1023;
  float v = 0.0f;
  // Exponent 0 marks zero and the subnormals, which have no implied leading 1 and count in steps
  // of 2^-24.
  if (exponent == 0)
    v = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31)
    v = mantissa ? 0.0f : INFINITY;  // NaN reads as 0
  else
    v = std::ldexp(static_cast<float>(mantissa | 1024), static_cast<int>(exponent) - 25);
  return (h & 0x8000) ? -v : v;
}

// Values 0..1 only, which is all an 8-bit channel gives.
uint32_t FloatToHalf(float v) {
  // Written as a negated test so that NaN also lands here, along with zero and negative values.
  if (!(v > 0.0f)) return 0;
  int exponent = 0;
  const float mantissa = std::frexp(v, &exponent);  // v = mantissa * 2^exponent, 0.5 <= m < 1
  // Below 2^-14 a half is subnormal and holds a plain count of 2^-24 steps. A count that rounds up
  // to 1024 is still right, as it is the bit pattern of the smallest normal half.
  if (exponent < -13) return static_cast<uint32_t>(std::lround(std::ldexp(v, 24)));
  const auto bits = static_cast<uint32_t>(std::lround((mantissa * 2.0f - 1.0f) * 1024.0f));
  // frexp's mantissa starts at 0.5 rather than 1, so the bias is 14 instead of 15. For v = 1 the
  // exponent is 1 and bits is 0, giving 15 * 1024 = 0x3C00.
  return static_cast<uint32_t>(exponent + 14) * 1024 + bits;  // a carry rounds up the exponent
}

// Clamps before rounding, so NaN and negatives give 0, infinity gives 255, and lround sees only
// values between 0 and 1 times 255. 0.5 becomes 128.
uint32_t Unit8(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 1.0f ? 255 : static_cast<uint32_t>(std::lround(v * 255.0f));
}
float Float32(const uint8_t* p) {
  float f;
  const uint32_t u = Load32(p);
  std::memcpy(&f, &u, sizeof f);
  return f;
}
void StoreFloat(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  Store32(p, u);
}
uint32_t Half8(const uint8_t* p) {
  return Unit8(HalfToFloat(Load16(p)));
}

// Reads one texel of FormatBits / 8 bytes at p. Alpha that the format lacks reads as 255. The
// cases must stay in step with Plain, since a format listed there but not here would decode to
// zeros without any error.
uint32_t ReadTexel(Format format, const uint8_t* p) {
  switch (format) {
    case Format::A8R8G8B8:
      return Load32(p);
    case Format::X8R8G8B8:
      return Load32(p) | 0xFF000000u;
    case Format::A8B8G8R8:
      // This layout is R, G, B, A in memory, so the bytes are picked singly instead of swapping
      // red and blue in a loaded word.
      return Argb(p[3], p[0], p[1], p[2]);
    case Format::X8B8G8R8:
      return Argb(255, p[0], p[1], p[2]);
    case Format::R8G8B8:
      return Argb(255, p[2], p[1], p[0]);
    case Format::R5G6B5: {
      const uint32_t v = Load16(p);
      return Argb(255, Widen(v >> 11, 5), Widen((v >> 5) & 63, 6), Widen(v & 31, 5));
    }
    case Format::X1R5G5B5:
    case Format::A1R5G5B5: {
      const uint32_t v = Load16(p);
      // The || binds tighter than the ?:, so X1R5G5B5 is opaque whatever its top bit holds, while
      // A1R5G5B5 follows that bit.
      const uint32_t a = format == Format::X1R5G5B5 || (v & 0x8000) ? 255 : 0;
      return Argb(a, Widen((v >> 10) & 31, 5), Widen((v >> 5) & 31, 5), Widen(v & 31, 5));
    }
    case Format::A4R4G4B4: {
      const uint32_t v = Load16(p);
      // 255 / 15 is exactly 17, so four bits widen without rounding: 10 becomes 170.
      return Argb((v >> 12) * 17, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
    }
    case Format::L8:
      return Argb(255, p[0], p[0], p[0]);
    case Format::A8:
      return Argb(p[0], 0, 0, 0);
    case Format::A8L8:
      return Argb(p[1], p[0], p[0], p[0]);
    case Format::L16:
      // Keeps the high byte only. WriteTexel stores an 8-bit value times 257, which repeats it in
      // both bytes, so 0xAB is written as 0xABAB and read back as 0xAB.
      return Argb(255, p[1], p[1], p[1]);
    case Format::A16B16G16R16:
      // The odd offsets are the high bytes of the four 16-bit channels, stored in the order R, G,
      // B, A.
      return Argb(p[7], p[1], p[3], p[5]);
    case Format::R16F:
      // Green and blue are absent from the one-channel float formats and read as full, not as
      // zero.
      return Argb(255, Half8(p), 255, 255);
    case Format::A16B16G16R16F:
      return Argb(Half8(p + 6), Half8(p), Half8(p + 2), Half8(p + 4));
    case Format::R32F:
      return Argb(255, Unit8(Float32(p)), 255, 255);
    case Format::A32B32G32R32F:
      return Argb(Unit8(Float32(p + 12)), Unit8(Float32(p)), Unit8(Float32(p + 4)),
                  Unit8(Float32(p + 8)));
    default:
      return 0;
  }
}

// The weights add up to 256, so a grey keeps its value and white stays at 255 without overflowing
// a byte; the 128 rounds.
uint32_t Luminance(uint32_t c) {
  return (R(c) * 77 + G(c) * 150 + B(c) * 29 + 128) >> 8;
}

// The array reference makes the compiler insist on four values, given in memory order: R, G, B, A.
void Store16Channels(uint8_t* p, const uint32_t (&v)[4]) {
  for (int i = 0; i < 4; ++i) Store16(p + 2 * i, v[i]);
}

// Counterpart of ReadTexel for the same formats. Channels the format lacks are dropped, so a
// picture written as L8, A8 or R16F does not come back whole. An unlisted format leaves the bytes
// at p as they were.
void WriteTexel(Format format, uint32_t c, uint8_t* p) {
  switch (format) {
    case Format::A8R8G8B8:
      Store32(p, c);
      return;
    case Format::X8R8G8B8:
      Store32(p, c | 0xFF000000u);
      return;
    case Format::A8B8G8R8:
      // Red and blue trade places in the word, which puts red in the first byte once Store32
      // writes it low byte first.
      Store32(p, Argb(A(c), B(c), G(c), R(c)));
      return;
    case Format::X8B8G8R8:
      Store32(p, Argb(255, B(c), G(c), R(c)));
      return;
    case Format::R8G8B8:
      p[0] = static_cast<uint8_t>(B(c));
      p[1] = static_cast<uint8_t>(G(c));
      p[2] = static_cast<uint8_t>(R(c));
      return;
    case Format::R5G6B5:
      Store16(p, Narrow(R(c), 5) << 11 | Narrow(G(c), 6) << 5 | Narrow(B(c), 5));
      return;
    case Format::X1R5G5B5:
    case Format::A1R5G5B5: {
      // One alpha bit remains, split at the middle: 127 becomes clear and 128 opaque. X1R5G5B5
      // always gets its spare bit set.
      const uint32_t a = format == Format::X1R5G5B5 || A(c) >= 128 ? 0x8000 : 0;
      Store16(p, a | Narrow(R(c), 5) << 10 | Narrow(G(c), 5) << 5 | Narrow(B(c), 5));
      return;
    }
    case Format::A4R4G4B4:
      Store16(
          p, Narrow(A(c), 4) << 12 | Narrow(R(c), 4) << 8 | Narrow(G(c), 4) << 4 | Narrow(B(c), 4));
      return;
    case Format::L8:
      p[0] = static_cast<uint8_t>(Luminance(c));
      return;
    case Format::A8:
      p[0] = static_cast<uint8_t>(A(c));
      return;
    case Format::A8L8:
      p[0] = static_cast<uint8_t>(Luminance(c));
      p[1] = static_cast<uint8_t>(A(c));
      return;
    case Format::L16:
      // 257 stretches 0..255 over the full 16 bits: 255 * 257 = 65535.
      Store16(p, Luminance(c) * 257);
      return;
    case Format::A16B16G16R16:
      Store16Channels(p, {R(c) * 257, G(c) * 257, B(c) * 257, A(c) * 257});
      return;
    case Format::R16F:
      Store16(p, FloatToHalf(static_cast<float>(R(c)) / 255.0f));
      return;
    case Format::A16B16G16R16F: {
      const uint32_t ch[4] = {R(c), G(c), B(c), A(c)};
      uint32_t h[4];
      for (int i = 0; i < 4; ++i) h[i] = FloatToHalf(static_cast<float>(ch[i]) / 255.0f);
      Store16Channels(p, h);
      return;
    }
    case Format::R32F:
      StoreFloat(p, static_cast<float>(R(c)) / 255.0f);
      return;
    case Format::A32B32G32R32F:
      StoreFloat(p, static_cast<float>(R(c)) / 255.0f);
      StoreFloat(p + 4, static_cast<float>(G(c)) / 255.0f);
      StoreFloat(p + 8, static_cast<float>(B(c)) / 255.0f);
      StoreFloat(p + 12, static_cast<float>(A(c)) / 255.0f);
      return;
    default:
      return;
  }
}

// Lists the formats stored texel by texel, the ones both switches above handle. A new format needs
// an entry here and a case in each of them.
bool Plain(Format format) {
  switch (format) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
    case Format::A8B8G8R8:
    case Format::X8B8G8R8:
    case Format::R8G8B8:
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::L8:
    case Format::A8:
    case Format::A8L8:
    case Format::L16:
    case Format::A16B16G16R16:
    case Format::R16F:
    case Format::A16B16G16R16F:
    case Format::R32F:
    case Format::A32B32G32R32F:
      return true;
    default:
      return false;
  }
}

// Texels run along x, then y, then z. In a 4x2 picture, (1, 1, 1) is (1 * 2 + 1) * 4 + 1 = 13. The
// casts come before the products so that large pictures do not overflow int.
size_t Index(const Pixels& p, int x, int y, int z) {
  return (static_cast<size_t>(z) * static_cast<size_t>(p.height) + static_cast<size_t>(y)) *
             static_cast<size_t>(p.width) +
         static_cast<size_t>(x);
}

// Blocks follow one another by row and then by slice, with no gaps. There is no bounds check on
// data here; DecodeLevel has compared the size with LevelBytes first.
void DecodeBlocks(Format format, const uint8_t* data, Pixels* out) {
  const int block_bytes = DxtBlockBytes(format);
  // Blocks are as wide as they are high, so RowCount of the width gives the block columns: 6
  // pixels need 2.
  const int bw = gfx::RowCount(format, out->width), bh = gfx::RowCount(format, out->height);
  uint32_t texels[16];
  for (int z = 0; z < out->depth; ++z) {
    for (int by = 0; by < bh; ++by) {
      for (int bx = 0; bx < bw; ++bx, data += block_bytes) {
        DecodeDxtBlock(format, data, texels);
        for (int i = 0; i < 16; ++i) {
          const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
          // Edge blocks may reach past the picture. At width 6 the second block covers columns
          // 4..7, and only 4 and 5 are kept.
          if (x < out->width && y < out->height) out->argb[Index(*out, x, y, z)] = texels[i];
        }
      }
    }
  }
}

// Blocks at the right and bottom edges repeat the last column and row.
void EncodeBlocks(Format format, const Pixels& in, uint8_t* data) {
  const int block_bytes = DxtBlockBytes(format);
  const int bw = gfx::RowCount(format, in.width), bh = gfx::RowCount(format, in.height);
  uint32_t texels[16];
  for (int z = 0; z < in.depth; ++z) {
    for (int by = 0; by < bh; ++by) {
      for (int bx = 0; bx < bw; ++bx, data += block_bytes) {
        for (int i = 0; i < 16; ++i) {
          // At width 6 the second block takes columns 4, 5, 5, 5, so no read leaves the picture.
          const int x = std::min(bx * 4 + i % 4, in.width - 1);
          const int y = std::min(by * 4 + i / 4, in.height - 1);
          texels[i] = in.argb[Index(in, x, y, z)];
        }
        EncodeDxtBlock(format, texels, data);
      }
    }
  }
}

}  // namespace

// Depth formats are in neither group, so DecodeLevel and EncodeLevel refuse them.
bool CanDecode(Format format) {
  return Plain(format) || gfx::IsCompressed(format);
}
bool CanEncode(Format format) {
  return CanDecode(format);
}

// Every check runs before out is touched, so a false return leaves the old picture in place. Bytes
// beyond the level's size are ignored.
bool DecodeLevel(Format format, const uint8_t* data, size_t size, int width, int height, int depth,
                 Pixels* out) {
  // Sizes are tested before LevelBytes, whose casts to unsigned would turn a negative size into a
  // huge one.
  if (!CanDecode(format) || width < 1 || height < 1 || depth < 1) return false;
  if (data == nullptr || size < LevelBytes(format, width, height, depth)) return false;
  out->width = width;
  out->height = height;
  out->depth = depth;
  out->argb.assign(
      static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(depth), 0);
  if (gfx::IsCompressed(format)) {
    DecodeBlocks(format, data, out);
    return true;
  }
  const size_t step = static_cast<size_t>(gfx::FormatBits(format) / 8);
  // One running index is enough because rows are read as tightly packed and argb has the same x,
  // y, z order as Index.
  for (size_t i = 0; i < out->argb.size(); ++i) out->argb[i] = ReadTexel(format, data + i * step);
  return true;
}

// in.argb must hold exactly width * height * depth words: the buffer is sized from the dimensions,
// while the loop below counts the words.
bool EncodeLevel(Format format, const Pixels& in, std::vector<uint8_t>* out) {
  if (!CanEncode(format) || in.width < 1 || in.height < 1 || in.depth < 1) return false;
  out->assign(static_cast<size_t>(LevelBytes(format, in.width, in.height, in.depth)), 0);
  if (gfx::IsCompressed(format)) {
    EncodeBlocks(format, in, out->data());
    return true;
  }
  const size_t step = static_cast<size_t>(gfx::FormatBits(format) / 8);
  for (size_t i = 0; i < in.argb.size(); ++i)
    WriteTexel(format, in.argb[i], out->data() + i * step);
  return true;
}

}  // namespace kelvo::image
