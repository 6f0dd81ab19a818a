/*
 * Checks that bitmaps of several depths load into top-down rows and decode to opaque 32-bit
 * pixels, and that damaged ones are refused. MakeBmp assembles a file image in memory from a
 * palette and ready-padded rows; each test hands the bytes to Load and then looks at the stored
 * rows or at ToPicture. The refusal tests patch single header fields of one good image or cut it
 * short. Load has a second source, a file path, which is used when no bytes are given.
 */
#include "host/dib_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/store/scratch_dir.h"

namespace kelvo::host {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, as BMP fields are stored: 0x1234 becomes 34 12. Both helpers
// overwrite existing bytes, so the buffer must already reach past the field.
void Put16(Bytes& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A BMP with a 40-byte info header, the palette right after it and the rows as given
// (file order, already padded).
Bytes MakeBmp(int32_t width, int32_t height, uint16_t bits, const Bytes& palette,
              const Bytes& rows) {
  // 54 bytes are the 14-byte file header plus the 40-byte info header. Zero filling leaves the
  // compression field at 0, meaning uncompressed.
  Bytes out(54, 0);
  out[0] = 'B';
  out[1] = 'M';
  // Pixels start right after the palette: with the four entries of kPalette4 that is 54 + 16 = 70,
  // without a palette 54.
  const uint32_t offset = static_cast<uint32_t>(54 + palette.size());
  Put32(out, 2, static_cast<uint32_t>(offset + rows.size()));
  Put32(out, 10, offset);
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<uint32_t>(width));
  // A negative height marks top-down rows. The cast keeps its bit pattern, so -2 is written as FE
  // FF FF FF.
  Put32(out, 22, static_cast<uint32_t>(height));
  Put16(out, 26, 1);
  Put16(out, 28, bits);
  // Four bytes make one palette entry, so this is the number of colours, 4 for kPalette4.
  Put32(out, 46, static_cast<uint32_t>(palette.size() / 4));
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

// Palette entries are blue, green, red, reserved.
const Bytes kPalette4 = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 10, 20, 30, 0};
// Pixels are alpha, red, green, blue from the top byte down, with alpha always 255 here.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr uint32_t kDim = 0xFF1E140A;  // red 30, green 20, blue 10

// 3 x 2, 8 bits, bottom-up: the file's first row is the picture's bottom row.
Bytes EightBitBottomUp() {
  return MakeBmp(3, 2, 8, kPalette4,
                 {2, 3, 0, 0xEE,    // bottom: blue, dim, red, padding
                  0, 1, 1, 0xEE});  // top: red, green, green
}

TEST(DibPicture, EightBitsBottomUpStoresRowsTopDown) {
  TDibPicture pic;
  // The pointer and the size come from two separate temporaries with equal contents. Both live
  // until the call has returned, so the pointer is valid throughout Load.
  ASSERT_EQ(pic.Load(EightBitBottomUp().data(), EightBitBottomUp().size()), 0);
  EXPECT_TRUE(pic.loaded());
  EXPECT_EQ(pic.width(), 3);
  EXPECT_EQ(pic.height(), 2);
  EXPECT_EQ(pic.stride(), 4u);  // 3 bytes rounded up to 4
  // The file brings 4 colours, yet the palette has room for all 256 values an 8-bit pixel can
  // take.
  EXPECT_EQ(pic.palette().size(), 256u * 4);
  EXPECT_EQ(pic.header().height, -2);  // describes top-down rows
  EXPECT_EQ(pic.header().bit_count, 8);
  // The two rows have changed places, each with its padding byte still attached.
  EXPECT_EQ(pic.rows(), (Bytes{0, 1, 1, 0xEE, 2, 3, 0, 0xEE}));

  const window::Picture p = pic.ToPicture();
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.height, 2);
  // Padding is left out here: 3 x 2 gives six pixels, although the rows hold eight bytes.
  EXPECT_EQ(p.pixels, (std::vector<uint32_t>{kRed, kGreen, kGreen, kBlue, kDim, kRed}));
}

TEST(DibPicture, TwentyFourBitsTopDownKeepsRowsAndHasNoPalette) {
  // 1 x 2, top-down: 3 bytes per pixel (blue, green, red) padded to 4.
  const Bytes bmp = MakeBmp(1, -2, 24, {}, {0, 0, 255, 0, 10, 20, 30, 0});
  TDibPicture pic;
  ASSERT_EQ(pic.Load(bmp.data(), bmp.size()), 0);
  EXPECT_EQ(pic.height(), 2);
  EXPECT_EQ(pic.stride(), 4u);
  EXPECT_TRUE(pic.palette().empty());
  // The first row of the file stays the top one, as nothing is flipped for a negative height.
  EXPECT_EQ(pic.ToPicture().pixels, (std::vector<uint32_t>{kRed, kDim}));
}

TEST(DibPicture, OtherDepthsDecodeToTheSameColours) {
  // In the 4-bit case the high half of a byte comes first: 0x12 0x30 gives entries 1, 2 and 3, and
  // the last half byte is unused. The 16-bit pixel is 0x7E01, low byte first. In the 32-bit case
  // the fourth byte, 99, is dropped and alpha becomes 255.
  struct Case {
    const char* what;
    Bytes bmp;
    std::vector<uint32_t> expected;
  } cases[] = {
      // 9 pixels of 1 bit, most significant bit first: 2 bytes, padded to 4.
      {"1 bit",
       MakeBmp(9, 1, 1, {0, 0, 255, 0, 255, 0, 0, 0}, {0b10100000, 0b10000000, 0, 0}),
       {kBlue, kRed, kBlue, kRed, kRed, kRed, kRed, kRed, kBlue}},
      {"4 bits", MakeBmp(3, 1, 4, kPalette4, {0x12, 0x30, 0, 0}), {kGreen, kBlue, kDim}},
      // 5-5-5: red 31 -> 255, green 16 -> 132, blue 1 -> 8.
      {"16 bits", MakeBmp(1, 1, 16, {}, {0x01, 0x7E, 0, 0}), {0xFFFF8408}},
      {"32 bits", MakeBmp(1, 1, 32, {}, {10, 20, 30, 99}), {kDim}},
  };
  for (const Case& c : cases) {
    TDibPicture pic;
    ASSERT_EQ(pic.Load(c.bmp.data(), c.bmp.size()), 0) << c.what;
    EXPECT_EQ(pic.ToPicture().pixels, c.expected) << c.what;
  }
}

TEST(DibPicture, RefusesBadFilesAndStaysUnloaded) {
  const Bytes good = EightBitBottomUp();
  // Works on a copy, so each case differs from the good image in the patched field alone.
  auto with32 = [&](size_t at, uint32_t v) {
    Bytes b = good;
    Put32(b, at, v);
    return b;
  };
  auto with16 = [&](size_t at, uint32_t v) {
    Bytes b = good;
    Put16(b, at, v);
    return b;
  };
  // The good image has 78 bytes: headers to 54, palette to 70, two rows of 4. Leaving off the
  // final byte, mere padding, is already refused, so rows must be present at full stride. Offset
  // 77 leaves one byte where the rows need eight.
  struct Case {
    const char* what;
    Bytes bmp;
    int result;
  } cases[] = {
      {"no BM",
       [&] {
         Bytes b = good;
         b[0] = 'M';
         return b;
       }(),
       2},
      {"empty", {}, 2},
      {"one byte", {'B'}, 2},
      {"header cut", Bytes(good.begin(), good.begin() + 40), TDibPicture::kBadHeader},
      {"palette cut", Bytes(good.begin(), good.begin() + 60), TDibPicture::kBadHeader},
      {"last pixel cut", Bytes(good.begin(), good.end() - 1), TDibPicture::kBadHeader},
      {"offset past end", with32(10, 0xFFFFFFF0u), TDibPicture::kBadHeader},
      {"offset leaves too few rows", with32(10, 60 + 16 + 1), TDibPicture::kBadHeader},
      {"zero width", with32(18, 0), TDibPicture::kBadHeader},
      {"zero height", with32(22, 0), TDibPicture::kBadHeader},
      {"negative width", with32(18, 0xFFFFFFFDu), TDibPicture::kBadHeader},
      {"most negative height", with32(22, 0x80000000u), TDibPicture::kBadHeader},
      {"huge width", with32(18, 0x7FFFFFFFu), TDibPicture::kBadHeader},
      {"huge area",
       [&] {
         // 16000 x 16000 at one byte each is 256,000,000, which still fits in 32 bits, so a check
         // for overflow alone would not catch it.
         Bytes b = with32(18, 16000);
         Put32(b, 22, 16000);
         return b;
       }(),
       TDibPicture::kBadHeader},
      {"small info header", with32(14, 12), TDibPicture::kBadHeader},
      {"info header past end", with32(14, 0x7FFFFFFFu), TDibPicture::kBadHeader},
      {"compressed", with32(30, 1), TDibPicture::kUnsupported},
      {"2 bits", with16(28, 2), TDibPicture::kUnsupported},
      {"0 bits", with16(28, 0), TDibPicture::kUnsupported},
  };
  for (const Case& c : cases) {
    TDibPicture pic;
    // A good picture goes in first, so a refused Load has to drop the earlier rows and not merely
    // leave an empty object empty.
    ASSERT_EQ(pic.Load(good.data(), good.size()), 0);
    EXPECT_EQ(pic.Load(c.bmp.data(), c.bmp.size()), c.result) << c.what;
    EXPECT_FALSE(pic.loaded()) << c.what;
    EXPECT_TRUE(pic.rows().empty()) << c.what;
    const window::Picture p = pic.ToPicture();
    EXPECT_EQ(p.width, 0) << c.what;
    EXPECT_TRUE(p.pixels.empty()) << c.what;
  }
}

TEST(DibPicture, ReadsAFileWhenNoBytesAreGiven) {
  store::testing::ScratchDir dir;
  const Bytes bmp = EightBitBottomUp();
  // The string is built from a range, so zero bytes in the image do not end it early.
  store::testing::WriteText(dir.File("a.bmp"), std::string(bmp.begin(), bmp.end()));
  TDibPicture pic;
  EXPECT_EQ(pic.Load(nullptr, 0, dir.File("a.bmp").c_str()), 0);
  EXPECT_EQ(pic.ToPicture().pixels.front(), kRed);
  // The picture loaded just before must be gone after this failure as well.
  EXPECT_EQ(pic.Load(nullptr, 0, dir.File("missing.bmp").c_str()), TDibPicture::kUnreadable);
  EXPECT_FALSE(pic.loaded());
  // With neither bytes nor a path the result is kNotBitmap; kUnreadable is the answer for a path
  // that cannot be opened.
  EXPECT_EQ(pic.Load(nullptr, 0, nullptr), TDibPicture::kNotBitmap);
}

}  // namespace
}  // namespace kelvo::host
