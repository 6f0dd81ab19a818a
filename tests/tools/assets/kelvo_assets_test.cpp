// The generated pictures as the saver receives them: every file in the built media
// archive, decoded by our image library; the generator's output is the same on every run
// and is what the archive holds; the properties each picture needs on screen (seamless
// digit tiles, corner ornaments transparent away from their corner, a bottom-up BMP).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "media/archive.h"
#include "platform/image/image.h"
#include "tool_test_util.h"

namespace {

namespace fs = std::filesystem;
using kelvo::image::ImageData;
using kelvo::tooltest::Bytes;

struct Expected {
  std::string path;
  int width;
  int height;
};

const char* const kDigitNames[] = {"0", "1", "2",    "3",   "4", "5", "6", "7",
                                   "8", "9", "ddot", "dot", "A", "M", "P"};
const char* const kCorners[] = {"lu", "ld", "ru", "rd"};

std::string DigitPath(const std::string& name) {
  return "Data/Digits/digit_" + name + ".JPG";
}
std::string CornerPath(const std::string& name) {
  return "Data/Notification/loader_" + name + ".tga";
}

std::vector<Expected> ExpectedFiles() {
  std::vector<Expected> out;
  for (const char* d : kDigitNames) out.push_back({DigitPath(d), 128, 128});
  for (const char* c : kCorners) out.push_back({CornerPath(c), 256, 128});
  out.push_back({"Data/Notification/Loader.jpg", 1024, 1024});
  out.push_back({"Data/Bitmap/Preview.bmp", 152, 112});
  out.push_back({"Data/Textures/night_backdrop.jpg", 1024, 1024});
  return out;
}

// The archive the build embeds in the saver.
class BuiltArchive {
 public:
  BuiltArchive() : bytes_(kelvo::tooltest::ReadFile(fs::path(KELVO_BINARY_DIR) / "media.rar")) {
    block_.data = bytes_.data();
    block_.size = static_cast<uint32_t>(bytes_.size());
  }
  bool Extract(const std::string& name, Bytes* out) const {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!ExtractFile(&data, &size, name.c_str(), block_, "")) return false;
    out->assign(data, data + size);
    std::free(data);
    return true;
  }

 private:
  Bytes bytes_;
  TArchiveBlock block_;
};

ImageData Decode(const Bytes& bytes) {
  ImageData image;
  std::string error;
  EXPECT_TRUE(kelvo::image::DecodePicture(bytes.data(), bytes.size(), &image, &error)) << error;
  return image;
}

// Decoded pixels are bytes B, G, R, A.
const uint8_t* PixelAt(const ImageData& image, int x, int y) {
  return image.Level(0, 0).data() + (static_cast<size_t>(y) * image.info.width + x) * 4;
}

ImageData ExtractAndDecode(const BuiltArchive& archive, const std::string& path) {
  Bytes bytes;
  EXPECT_TRUE(archive.Extract(path, &bytes)) << path;
  return Decode(bytes);
}

TEST(KelvoAssets, EveryPictureIsInTheArchiveAndDecodesAtItsSize) {
  BuiltArchive archive;
  for (const Expected& e : ExpectedFiles()) {
    SCOPED_TRACE(e.path);
    ImageData image = ExtractAndDecode(archive, e.path);
    EXPECT_EQ(image.info.width, e.width);
    EXPECT_EQ(image.info.height, e.height);
  }
}

std::vector<std::string> ListedFiles() {
  auto run = kelvo::tooltest::Run({KELVO_ASSETS_EXE, "--list"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> files;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  ", 0) == 0) files.push_back(line.substr(2));
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(KelvoAssets, TwoRunsGiveTheSameFilesTheListNamesAndTheArchiveHolds) {
  kelvo::tooltest::ScratchDir first, second;
  for (const auto* dir : {&first, &second}) {
    auto run = kelvo::tooltest::Run({KELVO_ASSETS_EXE, dir->path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  auto a = kelvo::tooltest::ReadTree(first.path());
  auto b = kelvo::tooltest::ReadTree(second.path());
  EXPECT_TRUE(a == b);

  std::vector<std::string> written;
  for (const auto& [path, bytes] : a) written.push_back(path);
  EXPECT_EQ(written, ListedFiles());
  std::vector<std::string> expected;
  for (const Expected& e : ExpectedFiles()) expected.push_back(e.path);
  // The editor's marker meshes; their contents are checked with the model tests.
  for (const char* mesh : {"Sphere", "camera", "arrow", "speaker"}) {
    expected.push_back(std::string("Data/Editor/Meshes/") + mesh + ".EMD");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected);

  BuiltArchive archive;
  for (const auto& [path, bytes] : a) {
    Bytes packed;
    ASSERT_TRUE(archive.Extract(path, &packed)) << path;
    EXPECT_TRUE(packed == bytes) << path << " in the archive is not the generator's output";
  }
}

TEST(KelvoAssets, GeneratorRefusesBadArguments) {
  EXPECT_NE(kelvo::tooltest::Run({KELVO_ASSETS_EXE}).exitCode, 0);
  EXPECT_NE(kelvo::tooltest::Run({KELVO_ASSETS_EXE, "--bogus", "out"}).exitCode, 0);
  kelvo::tooltest::ScratchDir dir;
  auto run = kelvo::tooltest::Run(
      {KELVO_ASSETS_EXE, "--fonts", (dir.path() / "none").string(), dir.path().string()});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("DejaVu"), std::string::npos) << run.err;
}

int Brightness(const uint8_t* bgra) {
  return std::max({bgra[0], bgra[1], bgra[2]});
}

// Tiles are drawn edge to edge: their outer ring must be one colour, the same in every tile.
TEST(KelvoAssets, DigitTilesShareOneFlatBorderAndShowABrightGlyph) {
  BuiltArchive archive;
  const uint8_t* reference = nullptr;
  ImageData first = ExtractAndDecode(archive, DigitPath(kDigitNames[0]));
  ASSERT_EQ(first.info.width, 128);
  reference = PixelAt(first, 0, 0);
  EXPECT_LT(Brightness(reference), 40) << "the panel should be dark";
  for (const char* name : kDigitNames) {
    SCOPED_TRACE(name);
    ImageData tile = ExtractAndDecode(archive, DigitPath(name));
    ASSERT_EQ(tile.info.width, 128);
    int w = tile.info.width, h = tile.info.height;
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (x >= 2 && y >= 2 && x < w - 2 && y < h - 2) continue;
        const uint8_t* p = PixelAt(tile, x, y);
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - reference[c]));
      }
    }
    EXPECT_LE(worst, 2);
    int brightest = 0;
    for (int y = h / 4; y < h * 3 / 4; ++y)
      for (int x = w / 4; x < w * 3 / 4; ++x)
        brightest = std::max(brightest, Brightness(PixelAt(tile, x, y)));
    EXPECT_GT(brightest, 200);
  }
}

// Each ornament sits in its own corner; the part away from it must be fully transparent,
// and the four are mirror images of one another.
TEST(KelvoAssets, CornersAreOpaqueNearTheirCornerAndTransparentAway) {
  BuiltArchive archive;
  std::map<std::string, ImageData> corners;
  for (const char* name : kCorners) corners[name] = ExtractAndDecode(archive, CornerPath(name));
  for (const char* name : kCorners) {
    SCOPED_TRACE(name);
    const ImageData& img = corners[name];
    ASSERT_EQ(img.info.format, kelvo::gfx::Format::A8R8G8B8);
    int w = img.info.width, h = img.info.height;
    bool left = name[0] == 'l', top = name[1] == 'u';
    int near_alpha = 0, far_alpha = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int a = PixelAt(img, x, y)[3];
        bool near_x = left ? x < w / 4 : x >= w - w / 4;
        bool near_y = top ? y < h / 2 : y >= h / 2;
        bool far_x = left ? x >= w / 2 : x < w / 2;
        if (near_x && near_y) near_alpha = std::max(near_alpha, a);
        if (far_x && !near_y) far_alpha = std::max(far_alpha, a);
      }
    }
    EXPECT_GT(near_alpha, 128);
    EXPECT_EQ(far_alpha, 0);
    const ImageData& lu = corners["lu"];
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int mx = left ? x : w - 1 - x, my = top ? y : h - 1 - y;
        ASSERT_EQ(PixelAt(img, x, y)[3], PixelAt(lu, mx, my)[3]) << x << "," << y;
      }
    }
  }
}

uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The preview is read by a plain BMP reader that wants "BM", 24 bits and a 54-byte header;
// a positive height means the rows are stored bottom-up.
TEST(KelvoAssets, PreviewIsABottomUp24BitBitmap) {
  BuiltArchive archive;
  Bytes bmp;
  ASSERT_TRUE(archive.Extract("Data/Bitmap/Preview.bmp", &bmp));
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(Le32(bmp, 2), bmp.size());
  EXPECT_EQ(Le32(bmp, 10), 54u);
  EXPECT_EQ(Le32(bmp, 14), 40u);
  EXPECT_EQ(Le32(bmp, 18), 152u);
  EXPECT_EQ(Le32(bmp, 22), 112u);
  EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);
  EXPECT_EQ(Le32(bmp, 30), 0u);
  const size_t stride = 152 * 3;
  ASSERT_EQ(bmp.size(), 54 + stride * 112);
  // The last stored row is the top of the picture.
  ImageData image = Decode(bmp);
  ASSERT_EQ(image.info.height, 112);
  for (int y : {0, 111}) {
    const uint8_t* stored = bmp.data() + 54 + stride * static_cast<size_t>(111 - y);
    for (int x = 0; x < 152; ++x) {
      ASSERT_EQ(0, std::memcmp(stored + x * 3, PixelAt(image, x, y), 3)) << x << "," << y;
    }
  }
}

}  // namespace
