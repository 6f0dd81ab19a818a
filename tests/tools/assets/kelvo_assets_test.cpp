// The generated pictures as the saver receives them: every file in the built media
// archive, decoded by our image library; the generator's output is the same on every run
// and is what the archive holds; the properties each picture needs on screen (seamless
// digit tiles, corner ornaments transparent away from their corner, a bottom-up BMP, a
// sky cube whose faces meet, foam that tiles and loops, a decal clear at its border), and
// the sounds as a player decodes them.

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "media/archive.h"
#include "nodes/skybox.h"
#include "platform/image/image.h"
#include "render/texture_library.h"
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
constexpr int kFoamFrames = 16;
std::string FoamPath(int frame) {
  char name[64];
  std::snprintf(name, sizeof name, "Data/Textures/Water2/foam_%02d.tga", frame);
  return name;
}
const char* const kCubePath = "Data/Textures/cubemap.dds";
const char* const kDecalPath = "Data/Textures/Decals/cannon_plat.tga";
const char* const kTerraBlackPath = "Data/Textures/Terra/Black.bmp";
const char* const kTerraGrounds[] = {"Data/Textures/Terra/rock.jpg", "Data/Textures/Terra/turf.jpg",
                                     "Data/Textures/Terra/sand.jpg"};
const char* const kGrassPath = "Data/Textures/Grass/grass_blades.tga";
const char* const kPebblesPath = "Data/Textures/Decals/pebbles.tga";
const char* const kSkySides[6] = {"front", "back", "right", "left", "up", "down"};
std::string SkyPath(const std::string& sky, int side) {
  return "Data/Textures/SkyBox/" + sky + "_" + kSkySides[side] + ".jpg";
}

// The sounds and the exact length each is made at (44.1 kHz frames).
struct ExpectedSound {
  std::string path;
  int channels;
  size_t frames;
};
const char* const kSeaPath = "Data/Sound/sea_ambience.ogg";
const char* const kTimbersPath = "Data/Sound/ship_timbers.ogg";
const char* const kBellPath = "Data/Sound/bell_buoy.ogg";
const char* const kCannonPaths[] = {"Data/Sound/cannon_1.ogg", "Data/Sound/cannon_2.ogg",
                                    "Data/Sound/cannon_3.ogg"};
const char* const kDistantPath = "Data/Sound/cannon_distant.ogg";
// Sounds played once, which must start and end in silence.
const ExpectedSound kOneShots[] = {
    {kBellPath, 1, 5 * 44100},
    {"Data/Sound/ship_bell.ogg", 1, 6 * 44100},
    {"Data/Sound/gull_1.ogg", 1, 44100 * 3 / 2},
    {"Data/Sound/gull_2.ogg", 1, 44100 * 3 / 2},
    {"Data/Sound/gull_3.ogg", 1, 44100 * 3 / 2},
    {kCannonPaths[0], 1, 44100 * 46 / 10},
    {kCannonPaths[1], 1, 44100 * 46 / 10},
    {kCannonPaths[2], 1, 44100 * 46 / 10},
    {kDistantPath, 1, 44100 * 55 / 10},
    {"Data/Sound/splash_1.ogg", 1, 44100 * 24 / 10},
    {"Data/Sound/splash_2.ogg", 1, 44100 * 24 / 10},
    {"Data/Sound/splash_3.ogg", 1, 44100 * 24 / 10},
};
const std::vector<ExpectedSound> kSounds = [] {
  std::vector<ExpectedSound> all = {{kSeaPath, 2, size_t{1} << 20}, {kTimbersPath, 1, size_t{1} << 20}};
  all.insert(all.end(), std::begin(kOneShots), std::end(kOneShots));
  return all;
}();

std::vector<Expected> ExpectedFiles() {
  std::vector<Expected> out;
  for (const char* d : kDigitNames) out.push_back({DigitPath(d), 128, 128});
  for (const char* c : kCorners) out.push_back({CornerPath(c), 256, 128});
  out.push_back({"Data/Notification/Loader.jpg", 1820, 1024});
  out.push_back({"Data/Bitmap/Preview.bmp", 152, 112});
  out.push_back({"Data/Bitmap/screen_settings.bmp", 480, 120});
  out.push_back({"Data/Bitmap/Logo.bmp", 128, 128});
  out.push_back({"Data/Textures/night_backdrop.jpg", 1820, 1024});
  out.push_back({"Data/Textures/particle.jpg", 128, 128});
  out.push_back({"Data/Meshes/buoy.jpg", 256, 256});
  out.push_back({"Data/Textures/buoy_lamp.jpg", 128, 128});
  out.push_back({kCubePath, 256, 256});
  for (int i = 0; i < kFoamFrames; ++i) out.push_back({FoamPath(i), 256, 256});
  out.push_back({kDecalPath, 256, 256});
  for (int side = 0; side < 6; ++side) {
    out.push_back({SkyPath("night", side), 1024, 1024});
    out.push_back({SkyPath("dusk", side), 512, 512});
  }
  for (const char* sprite : {"corona.tga", "coronacircle.tga", "coronaringa.tga"})
    out.push_back({std::string("Data/Textures/Sun/") + sprite, 128, 128});
  out.push_back({kTerraBlackPath, 64, 64});
  for (const char* ground : kTerraGrounds) out.push_back({ground, 256, 256});
  out.push_back({kGrassPath, 128, 128});
  out.push_back({kPebblesPath, 256, 256});
  out.push_back({"Data/Textures/gun_smoke.tga", 128, 128});
  out.push_back({"Data/Textures/gun_flash.jpg", 128, 128});
  out.push_back({"Data/Textures/Decals/ship_wake.tga", 256, 256});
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
  EXPECT_TRUE(kelvo::image::DecodeImage(bytes.data(), bytes.size(), &image, &error)) << error;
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
  expected.push_back("Data/Meshes/buoy.EMD");
  expected.push_back("Data/Textures/Water2/water.ifl");
  for (const ExpectedSound& sound : kSounds) expected.push_back(sound.path);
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

// ---- the ocean's textures -----------------------------------------------------------------

// How Direct3D addresses a cube: the face of the direction's largest component, and on it
// sc / |major| and tc / |major| along the given axes (0 x, 1 y, 2 z) and signs.
struct FaceAxes {
  int major, major_sign, sc_axis, sc_sign, tc_axis, tc_sign;
};
constexpr FaceAxes kCubeAxes[6] = {
    {0, 1, 2, -1, 1, -1},   // +X
    {0, -1, 2, 1, 1, -1},   // -X
    {1, 1, 0, 1, 2, 1},     // +Y
    {1, -1, 0, 1, 2, -1},   // -Y
    {2, 1, 0, 1, 1, -1},    // +Z
    {2, -1, 0, -1, 1, -1},  // -Z
};
using Dir = std::array<float, 3>;

class SkyCube {
 public:
  explicit SkyCube(ImageData image) : image_(std::move(image)), edge_(image_.info.width) {}
  int edge() const { return edge_; }
  const uint8_t* Texel(int face, int x, int y) const {
    return image_.Level(face, 0).data() + (static_cast<size_t>(y) * edge_ + x) * 4;
  }
  // The direction through the centre of texel (x, y) of a face.
  Dir Direction(int face, int x, int y) const {
    const FaceAxes& f = kCubeAxes[face];
    Dir d{};
    d[f.major] = static_cast<float>(f.major_sign);
    d[f.sc_axis] = f.sc_sign * (2.0f * (x + 0.5f) / edge_ - 1.0f);
    d[f.tc_axis] = f.tc_sign * (2.0f * (y + 0.5f) / edge_ - 1.0f);
    return d;
  }
  // The texel a direction samples.
  const uint8_t* Sample(const Dir& d) const {
    int major = 0;
    for (int a = 1; a < 3; ++a)
      if (std::fabs(d[a]) > std::fabs(d[major])) major = a;
    for (int face = 0; face < 6; ++face) {
      const FaceAxes& f = kCubeAxes[face];
      if (f.major != major || (d[major] > 0) != (f.major_sign > 0)) continue;
      float m = std::fabs(d[major]);
      auto texel = [&](float s) {
        return std::clamp(static_cast<int>((s / m + 1.0f) * 0.5f * edge_), 0, edge_ - 1);
      };
      return Texel(face, texel(f.sc_sign * d[f.sc_axis]), texel(f.tc_sign * d[f.tc_axis]));
    }
    return nullptr;
  }

 private:
  ImageData image_;
  int edge_;
};

int ColorDistance(const uint8_t* a, const uint8_t* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// The cube goes through the saver's own DDS reader; its faces must be laid out the way the
// sampler addresses them, or the water would mirror a sky cut into misplaced squares.
TEST(KelvoAssets, SkyCubeIsADdsCubeWhoseFacesMeet) {
  BuiltArchive archive;
  ImageData image = ExtractAndDecode(archive, kCubePath);
  ASSERT_EQ(image.info.file_type, kelvo::image::FileType::Dds);
  ASSERT_EQ(image.info.kind, kelvo::gfx::TextureKind::Cube);
  ASSERT_EQ(image.info.format, kelvo::gfx::Format::A8R8G8B8);
  ASSERT_EQ(image.levels.size(), static_cast<size_t>(6 * image.info.mip_levels));
  SkyCube cube(std::move(image));
  const int n = cube.edge();

  // Zenith: deep night blue; nadir: the darker sea; the horizon band brighter than both.
  // Averaged over a few texels, which a star may fall among.
  auto centre = [&](int face) {
    int sums[3] = {0, 0, 0};
    for (int y = n / 2 - 4; y < n / 2 + 4; ++y)
      for (int x = n / 2 - 4; x < n / 2 + 4; ++x)
        for (int c = 0; c < 3; ++c) sums[c] += cube.Texel(face, x, y)[c];
    std::array<uint8_t, 3> mean{};
    for (int c = 0; c < 3; ++c) mean[c] = static_cast<uint8_t>(sums[c] / 64);
    return mean;
  };
  const auto zenith_mean = centre(2);
  const uint8_t* zenith = zenith_mean.data();
  EXPECT_GT(zenith[0], zenith[2] + 5) << "blue over red";
  EXPECT_LT(Brightness(zenith), 40);
  EXPECT_LE(Brightness(centre(3).data()), 12);
  const uint8_t* horizon = cube.Sample({-1.0f, 0.03f, -0.2f});  // away from the moon
  EXPECT_GT(Brightness(horizon), Brightness(zenith) + 20);
  EXPECT_GT(Brightness(horizon), Brightness(cube.Sample({-1.0f, -0.03f, -0.2f})) + 20);

  // The moon glows front-right, a little above the horizon.
  int brightest = -1;
  Dir moon{};
  for (int face = 0; face < 6; ++face) {
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        if (Brightness(cube.Texel(face, x, y)) > brightest) {
          brightest = Brightness(cube.Texel(face, x, y));
          moon = cube.Direction(face, x, y);
        }
      }
    }
  }
  EXPECT_GT(brightest, 200);
  EXPECT_GT(moon[0], 0.0f);
  EXPECT_GT(moon[2], 0.0f);
  const float elevation = moon[1] / std::hypot(moon[0], moon[1], moon[2]);
  EXPECT_GT(elevation, 0.05f);
  EXPECT_LT(elevation, 0.6f);

  // Every border texel against the one just across its edge on the neighbouring face.
  long long total = 0, count = 0;
  for (int face = 0; face < 6; ++face) {
    for (int i = 0; i < n; ++i) {
      const int border[4][4] = {{0, i, -1, 0}, {n - 1, i, 1, 0}, {i, 0, 0, -1}, {i, n - 1, 0, 1}};
      for (const auto& b : border) {
        // One texel further out along the face's plane lands on the neighbour.
        const FaceAxes& f = kCubeAxes[face];
        Dir d = cube.Direction(face, b[0], b[1]);
        d[f.sc_axis] += f.sc_sign * 2.0f * b[2] / n;
        d[f.tc_axis] += f.tc_sign * 2.0f * b[3] / n;
        const uint8_t* across = cube.Sample(d);
        ASSERT_NE(across, nullptr);
        total += ColorDistance(cube.Texel(face, b[0], b[1]), across);
        ++count;
      }
    }
  }
  EXPECT_LT(static_cast<double>(total) / count, 2.0) << "faces do not meet at their edges";
}

// Alpha of every texel of a decoded 32-bit picture, row by row.
std::vector<int> Alphas(const ImageData& image) {
  std::vector<int> out;
  for (int y = 0; y < image.info.height; ++y)
    for (int x = 0; x < image.info.width; ++x) out.push_back(PixelAt(image, x, y)[3]);
  return out;
}

double MeanAlphaDifference(const std::vector<int>& a, const std::vector<int>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

// The ocean asks for the list as "water.ifl" and as "Water.ifl"; it names frames in its
// own folder, which tile across the water and run in a smooth loop.
TEST(KelvoAssets, FoamListNamesLoopingFramesThatTile) {
  BuiltArchive archive;
  Bytes list, other_case;
  ASSERT_TRUE(archive.Extract("Data/Textures/Water2/water.ifl", &list));
  ASSERT_TRUE(archive.Extract("Data/Textures/Water2/Water.ifl", &other_case));
  EXPECT_TRUE(list == other_case);
  const auto lines = kelvo::render::ParseTextureList(list.data(), list.size());
  ASSERT_EQ(lines.size(), static_cast<size_t>(kFoamFrames));

  std::vector<std::vector<int>> frames;
  for (int i = 0; i < kFoamFrames; ++i) {
    SCOPED_TRACE(lines[i].name);
    EXPECT_EQ("Data/Textures/Water2/" + lines[i].name, FoamPath(i));
    EXPECT_FLOAT_EQ(lines[i].duration, 0.1f);
    ImageData frame = ExtractAndDecode(archive, FoamPath(i));
    ASSERT_EQ(frame.info.format, kelvo::gfx::Format::A8R8G8B8);
    ASSERT_EQ(frame.info.width, 256);
    frames.push_back(Alphas(frame));
  }

  const int n = 256;
  auto at = [&](const std::vector<int>& a, int x, int y) { return a[y * n + x]; };
  // Across the tile's edges neighbours are as alike as neighbours inside; a tile that did
  // not repeat would be as unlike there as texels half a tile apart.
  double seam[2] = {0, 0}, apart[2] = {0, 0};
  for (int i = 0; i < kFoamFrames; ++i) {
    SCOPED_TRACE(i);
    const std::vector<int>& a = frames[i];
    // Mostly open water with some dense foam.
    const auto clear = std::count_if(a.begin(), a.end(), [](int v) { return v < 16; });
    EXPECT_GT(clear, n * n / 2);
    EXPECT_GT(*std::max_element(a.begin(), a.end()), 160);
    for (int k = 0; k < n; ++k) {
      seam[0] += std::abs(at(a, 0, k) - at(a, n - 1, k));
      apart[0] += std::abs(at(a, 0, k) - at(a, n / 2, k));
      seam[1] += std::abs(at(a, k, 0) - at(a, k, n - 1));
      apart[1] += std::abs(at(a, k, 0) - at(a, k, n / 2));
    }
  }
  EXPECT_LT(seam[0], apart[0] * 0.6) << "left and right edges do not meet";
  EXPECT_LT(seam[1], apart[1] * 0.6) << "top and bottom edges do not meet";
  // Each step of the loop, the last back to the first included, changes the foam a little;
  // half a loop apart it has moved on much further.
  for (int i = 0; i < kFoamFrames; ++i) {
    SCOPED_TRACE(i);
    const double step = MeanAlphaDifference(frames[i], frames[(i + 1) % kFoamFrames]);
    const double half = MeanAlphaDifference(frames[i], frames[(i + kFoamFrames / 2) % kFoamFrames]);
    EXPECT_GT(step, 0.5);
    EXPECT_LT(step, half * 0.75);
  }
}

// The decal is sampled with a transparent border beyond its square: everything outside its
// circle, the outer texels included, must be clear too, or the square's edge would show;
// its foam lies in a ring around a calmer centre.
TEST(KelvoAssets, DecalIsARingOfFoamClearOutsideItsCircle) {
  BuiltArchive archive;
  ImageData decal = ExtractAndDecode(archive, kDecalPath);
  ASSERT_EQ(decal.info.format, kelvo::gfx::Format::A8R8G8B8);
  const int n = decal.info.width;
  ASSERT_EQ(n, 256);
  double ring = 0, centre = 0;
  int ring_count = 0, centre_count = 0, outside_max = 0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float r = std::hypot(x + 0.5f - n / 2.0f, y + 0.5f - n / 2.0f) / (n / 2.0f);
      const int a = PixelAt(decal, x, y)[3];
      if (r > 0.98f) outside_max = std::max(outside_max, a);
      if (r > 0.45f && r < 0.7f) {
        ring += a;
        ++ring_count;
      } else if (r < 0.15f) {
        centre += a;
        ++centre_count;
      }
    }
  }
  EXPECT_EQ(outside_max, 0);
  EXPECT_GT(ring / ring_count, 60.0);
  EXPECT_GT(ring / ring_count, 3.0 * centre / centre_count);
}

// Where a side's picture lies on the sky box, from the box the saver draws: the point of
// texture coordinate (0, 0) and the steps of u and v, solved from the face's first triangle.
struct SideMap {
  Dir origin, du, dv;
};

SideMap MapOfSide(int side) {
  constexpr int kStart[6] = {0, 6, 18, 12, 24, 30};
  const kelvo::render::TLitVertex* v = kelvo::scene::TNode_SkyBox::CubeVertices() + kStart[side];
  const auto p = [](const kelvo::render::TLitVertex& a) { return Dir{a.x, a.y, a.z}; };
  // p1 - p0 = du (u1 - u0) + dv (v1 - v0), and the same for p2.
  const float a = v[1].u - v[0].u, b = v[1].v - v[0].v, c = v[2].u - v[0].u, d = v[2].v - v[0].v;
  const float det = a * d - b * c;
  SideMap m{};
  for (int k = 0; k < 3; ++k) {
    const float e = p(v[1])[k] - p(v[0])[k], f = p(v[2])[k] - p(v[0])[k];
    m.du[k] = (e * d - b * f) / det;
    m.dv[k] = (a * f - e * c) / det;
    m.origin[k] = p(v[0])[k] - m.du[k] * v[0].u - m.dv[k] * v[0].v;
  }
  return m;
}

// The sky box's pictures must meet at the box's edges the way the saver lays them out, or
// the sky shows its seams; the night's moon stands where the water's cube map has it.
TEST(KelvoAssets, SkyBoxSidesMeetOnTheSaversBox) {
  BuiltArchive archive;
  for (const std::string sky : {"night", "dusk"}) {
    SCOPED_TRACE(sky);
    std::vector<ImageData> sides;
    for (int side = 0; side < 6; ++side) sides.push_back(ExtractAndDecode(archive, SkyPath(sky, side)));
    const int n = sides[0].info.width;
    SideMap maps[6];
    for (int side = 0; side < 6; ++side) maps[side] = MapOfSide(side);
    // The texel of any side whose rectangle holds the point p of the box's surface.
    const auto sample = [&](const Dir& p, int skip) -> const uint8_t* {
      for (int side = 0; side < 6; ++side) {
        if (side == skip) continue;
        const SideMap& m = maps[side];
        Dir q{p[0] - m.origin[0], p[1] - m.origin[1], p[2] - m.origin[2]};
        float uu = 0, vv = 0, du2 = 0, dv2 = 0, off = 0;
        for (int k = 0; k < 3; ++k) {
          uu += q[k] * m.du[k];
          vv += q[k] * m.dv[k];
          du2 += m.du[k] * m.du[k];
          dv2 += m.dv[k] * m.dv[k];
        }
        const float u = uu / du2, v = vv / dv2;
        for (int k = 0; k < 3; ++k) off += std::fabs(q[k] - m.du[k] * u - m.dv[k] * v);
        constexpr float kEdge = 1e-3f;
        if (off > 1.0f || u < -kEdge || u > 1 + kEdge || v < -kEdge || v > 1 + kEdge) continue;
        const int x = std::clamp(static_cast<int>(u * n), 0, n - 1);
        const int y = std::clamp(static_cast<int>(v * n), 0, n - 1);
        return PixelAt(sides[side], x, y);
      }
      return nullptr;
    };
    long long total = 0, count = 0;
    for (int side = 0; side < 6; ++side) {
      const SideMap& m = maps[side];
      for (int i = 0; i < n; i += 4) {
        const float t = (i + 0.5f) / n;
        // The four borders: the texel on the edge against the point on the edge itself,
        // which the neighbouring side also holds.
        const float uv[4][2] = {{0, t}, {1, t}, {t, 0}, {t, 1}};
        for (const auto& [u, v] : uv) {
          Dir p{};
          for (int k = 0; k < 3; ++k) p[k] = m.origin[k] + m.du[k] * u + m.dv[k] * v;
          const uint8_t* across = sample(p, side);
          ASSERT_NE(across, nullptr) << "side " << side << " u " << u << " v " << v;
          const int x = std::clamp(static_cast<int>(u * n), 0, n - 1);
          const int y = std::clamp(static_cast<int>(v * n), 0, n - 1);
          total += ColorDistance(PixelAt(sides[side], x, y), across);
          ++count;
        }
      }
    }
    EXPECT_LT(static_cast<double>(total) / count, 4.0) << "sides do not meet at their edges";
  }
  // The night's brightest texel is the moon: front-right, a little above the horizon, in
  // the direction of the cube map's moon.
  const ImageData front = ExtractAndDecode(archive, SkyPath("night", 0));
  int best = -1, bx = 0, by = 0;
  for (int y = 0; y < front.info.height; ++y)
    for (int x = 0; x < front.info.width; ++x)
      if (Brightness(PixelAt(front, x, y)) > best) {
        best = Brightness(PixelAt(front, x, y));
        bx = x;
        by = y;
      }
  const SideMap m = MapOfSide(0);
  const float u = (bx + 0.5f) / front.info.width, v = (by + 0.5f) / front.info.height;
  Dir d{};
  for (int k = 0; k < 3; ++k) d[k] = m.origin[k] + m.du[k] * u + m.dv[k] * v;
  const float length = std::hypot(d[0], d[1], d[2]);
  EXPECT_GT(best, 200);
  EXPECT_NEAR(d[0] / length, 0.194f, 0.03f);
  EXPECT_NEAR(d[1] / length, 0.218f, 0.03f);
}

// ---- the sounds ---------------------------------------------------------------------------

struct Pcm {
  long rate = 0;
  std::vector<std::vector<float>> channels;
  ogg_int64_t total = -1;  // the length the stream declares
  size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// libvorbisfile reading from memory, the way the saver's player reads a file it extracted.
struct MemoryFile {
  const Bytes* bytes;
  size_t at = 0;
};

size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
  auto* file = static_cast<MemoryFile*>(source);
  const size_t n = std::min(size * count, file->bytes->size() - file->at);
  std::memcpy(out, file->bytes->data() + file->at, n);
  file->at += n;
  return size == 0 ? 0 : n / size;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(source);
  const ogg_int64_t base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<ogg_int64_t>(file->at)
                                                : static_cast<ogg_int64_t>(file->bytes->size());
  const ogg_int64_t to = base + offset;
  if (to < 0 || to > static_cast<ogg_int64_t>(file->bytes->size())) return -1;
  file->at = static_cast<size_t>(to);
  return 0;
}

long TellMemory(void* source) {
  return static_cast<long>(static_cast<MemoryFile*>(source)->at);
}

Pcm DecodeOgg(const Bytes& bytes) {
  Pcm pcm;
  MemoryFile file{&bytes};
  OggVorbis_File vf;
  const ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
  if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0) {
    ADD_FAILURE() << "not an Ogg Vorbis stream";
    return pcm;
  }
  const vorbis_info* info = ov_info(&vf, -1);
  pcm.rate = info->rate;
  pcm.channels.resize(static_cast<size_t>(info->channels));
  pcm.total = ov_pcm_total(&vf, -1);
  float** block = nullptr;
  int section = 0;
  for (long n; (n = ov_read_float(&vf, &block, 4096, &section)) != 0;) {
    if (n < 0) {
      ADD_FAILURE() << "decoding failed (" << n << ")";
      break;
    }
    for (size_t c = 0; c < pcm.channels.size(); ++c)
      pcm.channels[c].insert(pcm.channels[c].end(), block[c], block[c] + n);
  }
  ov_clear(&vf);
  return pcm;
}

Pcm ExtractSound(const BuiltArchive& archive, const std::string& path) {
  Bytes bytes;
  EXPECT_TRUE(archive.Extract(path, &bytes)) << path;
  return DecodeOgg(bytes);
}

float PeakOf(const std::vector<float>& x, size_t from, size_t to) {
  float peak = 0;
  for (size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

double RmsOf(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

double Db(double amplitude) {
  return 20.0 * std::log10(std::max(amplitude, 1e-12));
}

// Loops are sample-exact only if the decoder gives back exactly the frames that were made:
// a stream that kept its final block's padding would play a gap of silence every turn.
TEST(KelvoAssets, SoundsDecodeAtTheirRateChannelsAndExactLengthWithoutClipping) {
  BuiltArchive archive;
  size_t total_bytes = 0;
  for (const ExpectedSound& e : kSounds) {
    SCOPED_TRACE(e.path);
    Bytes bytes;
    ASSERT_TRUE(archive.Extract(e.path, &bytes));
    total_bytes += bytes.size();
    const Pcm pcm = DecodeOgg(bytes);
    EXPECT_EQ(pcm.rate, 44100);
    ASSERT_EQ(pcm.channels.size(), static_cast<size_t>(e.channels));
    EXPECT_EQ(pcm.total, static_cast<ogg_int64_t>(e.frames));
    EXPECT_EQ(pcm.frames(), e.frames);
    for (const auto& channel : pcm.channels) {
      const float peak = PeakOf(channel, 0, channel.size());
      EXPECT_LT(peak, 0.95f) << "too close to clipping";
      EXPECT_GT(peak, 0.3f) << "far too quiet";
    }
  }
  EXPECT_LT(total_bytes, 1024u * 1024) << "the sounds take too much of the archive";
}

// The linear predictor of order `order` fitted to a whole signal (autocorrelation method,
// Levinson-Durbin): x[i] is predicted as -sum a[j] x[i - j], j = 1..order; a[0] = 1.
std::vector<double> FitPredictor(const std::vector<float>& x, int order) {
  std::vector<double> r(static_cast<size_t>(order) + 1);
  for (size_t k = 0; k < r.size(); ++k)
    for (size_t i = k; i < x.size(); ++i) r[k] += static_cast<double>(x[i]) * x[i - k];
  std::vector<double> a(r.size(), 0.0);
  a[0] = 1;
  double error = r[0];
  for (size_t i = 1; i < r.size(); ++i) {
    double acc = r[i];
    for (size_t j = 1; j < i; ++j) acc += a[j] * r[i - j];
    const double k = -acc / error;
    const std::vector<double> prev = a;
    for (size_t j = 1; j < i; ++j) a[j] = prev[j] + k * prev[i - j];
    a[i] = k;
    error *= 1 - k * k;
  }
  return a;
}

// The sea plays in a loop for as long as the saver runs: where the end meets the start
// there must be no click, the level must swell and ebb rather than hiss steadily, and the
// two sides must differ without being unrelated.
TEST(KelvoAssets, SeaLoopsWithoutASeamSwellsAndIsWide) {
  BuiltArchive archive;
  const Pcm sea = ExtractSound(archive, kSeaPath);
  ASSERT_EQ(sea.channels.size(), 2u);
  const size_t n = sea.frames();
  ASSERT_GT(n, 44100u * 20);
  const auto percentile = [](std::vector<float> v, double q) {
    const auto at = v.begin() + static_cast<long>(static_cast<double>(v.size() - 1) * q);
    std::nth_element(v.begin(), at, v.end());
    return *at;
  };
  for (size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c == 0 ? "left" : "right");
    const std::vector<float>& x = sea.channels[c];
    // The jump from the last sample to the first is no bigger than the sound's own steps.
    std::vector<float> steps(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) steps[i] = std::fabs(x[i + 1] - x[i]);
    EXPECT_LT(std::fabs(x[0] - x[n - 1]), percentile(steps, 0.999)) << "the loop clicks";
    // Steps are mostly the hiss, which hides a break in the low, loud part of the sea; the
    // error of a predictor of the sound's own colour does not. The first sample, predicted
    // from the last ones, must be about as predictable as the others. Not quite as: the
    // coding noise at the two ends is independent, so the wrap always stands out a little.
    constexpr size_t kOrder = 16;
    const std::vector<double> a = FitPredictor(x, kOrder);
    const auto residual = [&](size_t i) {  // i may run past the end and wraps
      double e = 0;
      for (size_t j = 0; j <= kOrder; ++j) e += a[j] * x[(i - j + n) % n];
      return static_cast<float>(std::fabs(e));
    };
    std::vector<float> residuals;
    for (size_t i = kOrder; i < n; ++i) residuals.push_back(residual(i));
    EXPECT_LT(residual(n), percentile(residuals, 0.9999)) << "the loop breaks where it wraps";

    const double rms = Db(RmsOf(x, 0, n));
    EXPECT_GT(rms, -21.0);
    EXPECT_LT(rms, -15.0);
    EXPECT_LT(Db(PeakOf(x, 0, n)), -4.5);

    double quietest = 1e9, loudest = 0;
    for (size_t w = 0; w + 22050 <= n; w += 22050) {
      const double level = RmsOf(x, w, w + 22050);
      quietest = std::min(quietest, level);
      loudest = std::max(loudest, level);
    }
    EXPECT_GT(Db(loudest) - Db(quietest), 3.0) << "no swell: the level hardly moves";
  }
  const auto& l = sea.channels[0];
  const auto& r = sea.channels[1];
  const double lr = std::inner_product(l.begin(), l.end(), r.begin(), 0.0);
  const double ll = std::inner_product(l.begin(), l.end(), l.begin(), 0.0);
  const double rr = std::inner_product(r.begin(), r.end(), r.begin(), 0.0);
  const double correlation = lr / std::sqrt(ll * rr);
  EXPECT_GT(correlation, 0.1) << "the sides are unrelated";
  EXPECT_LT(correlation, 0.8) << "the sides are nearly the same: the sea sounds narrow";
}

// Effects are played on their own, the bells over and over: each starts from silence (no
// click as it starts) and dies away to near silence before its end.
TEST(KelvoAssets, OneShotsStartAndEndInSilence) {
  BuiltArchive archive;
  for (const ExpectedSound& sound : kOneShots) {
    SCOPED_TRACE(sound.path);
    const Pcm pcm = ExtractSound(archive, sound.path);
    ASSERT_EQ(pcm.channels.size(), 1u);
    const std::vector<float>& x = pcm.channels[0];
    ASSERT_GT(x.size(), 44100u);
    EXPECT_LT(std::fabs(x.front()), 0.01f);
    EXPECT_LT(PeakOf(x, 0, 8), 0.02f);
    EXPECT_LT(PeakOf(x, x.size() - 4410, x.size()), 0.01f) << "still sounding 0.1 s from the end";
    EXPECT_LT(std::fabs(x.back()), 0.002f);
  }
  // The bell peaks near -3 dBFS and rings on long after the strike.
  const Pcm bell = ExtractSound(archive, kBellPath);
  ASSERT_EQ(bell.channels.size(), 1u);
  const std::vector<float>& x = bell.channels[0];
  EXPECT_NEAR(Db(PeakOf(x, 0, x.size())), -3.0, 1.0);
  EXPECT_GT(PeakOf(x, 44100 * 3, 44100 * 3 + 4410), 0.01f) << "the bell stops short";
}

// The share of a stretch's energy below `hz`, from its discrete Fourier transform
// (Goertzel's recurrence per bin; Parseval for the whole).
double ShareBelow(const std::vector<float>& x, size_t from, size_t n, double hz) {
  double total = 0;
  for (size_t i = from; i < from + n; ++i) total += static_cast<double>(x[i]) * x[i];
  double low = 0;
  const auto bins = static_cast<size_t>(hz * static_cast<double>(n) / 44100.0);
  for (size_t k = 1; k <= bins; ++k) {
    const double c = 2 * std::cos(2 * M_PI * static_cast<double>(k) / static_cast<double>(n));
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + n; ++i) {
      const double s0 = x[i] + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    low += 2 * (s1 * s1 + s2 * s2 - c * s1 * s2) / static_cast<double>(n);  // bins k and n - k
  }
  return total > 0 ? low / total : 0;
}

// Energy of the sample-to-sample change against the energy of the signal over a stretch:
// large where the sound is bright.
double Brightness(const std::vector<float>& x, size_t from, size_t n) {
  double change = 0, level = 0;
  for (size_t i = from + 1; i < from + n; ++i) {
    change += std::pow(static_cast<double>(x[i]) - x[i - 1], 2);
    level += static_cast<double>(x[i]) * x[i];
  }
  return level > 0 ? change / level : 0;
}

// A gun near by cracks out of silence within a few milliseconds, carries most of its blast
// below 150 Hz and rolls on for seconds after; one far off has lost its crack.
TEST(KelvoAssets, CannonCracksBoomsAndRollsOn) {
  BuiltArchive archive;
  constexpr size_t kMs = 44100 / 1000;
  double near_brightness = 1e9;
  for (const char* path : kCannonPaths) {
    SCOPED_TRACE(path);
    const Pcm pcm = ExtractSound(archive, path);
    ASSERT_EQ(pcm.channels.size(), 1u);
    const std::vector<float>& x = pcm.channels[0];
    const float peak = PeakOf(x, 0, 100 * kMs);
    EXPECT_GT(peak, 0.5f * PeakOf(x, 0, x.size())) << "the loudest moment is not the shot";
    size_t onset = 0, top = 0;
    while (std::fabs(x[onset]) < 0.1f * peak) ++onset;
    while (std::fabs(x[top]) < 0.9f * peak) ++top;
    EXPECT_LT(top - onset, 3 * kMs) << "no crack: the shot takes too long to rise";
    EXPECT_GT(ShareBelow(x, 0, 500 * kMs, 150), 0.4) << "the blast has no deep body";
    const double blast = RmsOf(x, 0, 500 * kMs);
    EXPECT_GT(Db(RmsOf(x, 2000 * kMs, 2500 * kMs) / blast), -30) << "no rolling echo at 2 s";
    EXPECT_GT(Db(RmsOf(x, 3000 * kMs, 3500 * kMs) / blast), -45) << "the echo dies before 3 s";
    EXPECT_GT(RmsOf(x, 1000 * kMs, 1500 * kMs), RmsOf(x, 3000 * kMs, 3500 * kMs));
    near_brightness = std::min(near_brightness, Brightness(x, onset, 20 * kMs));
  }
  const Pcm far = ExtractSound(archive, kDistantPath);
  ASSERT_EQ(far.channels.size(), 1u);
  const std::vector<float>& y = far.channels[0];
  size_t onset = 0;
  while (std::fabs(y[onset]) < 0.1f * PeakOf(y, 0, y.size())) ++onset;
  EXPECT_LT(Brightness(y, onset, 20 * kMs) * 20, near_brightness) << "the distant gun still cracks";
  EXPECT_GT(ShareBelow(y, 0, 500 * kMs, 150), 0.6);
}

// The timbers loop at the ship for as long as it is in the scene: no click where the end
// runs into the start.
TEST(KelvoAssets, TimbersLoopWithoutAClick) {
  BuiltArchive archive;
  const Pcm pcm = ExtractSound(archive, kTimbersPath);
  ASSERT_EQ(pcm.channels.size(), 1u);
  const std::vector<float>& x = pcm.channels[0];
  std::vector<float> steps(x.size() - 1);
  for (size_t i = 0; i + 1 < x.size(); ++i) steps[i] = std::fabs(x[i + 1] - x[i]);
  std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() * 999 / 1000),
                   steps.end());
  EXPECT_LT(std::fabs(x.front() - x.back()), steps[steps.size() * 999 / 1000]);
}

// ---- the terrain's textures ---------------------------------------------------------------

// Rec. 601 luma of a decoded B, G, R texel.
double Luma(const uint8_t* bgra) {
  return 0.114 * bgra[0] + 0.587 * bgra[1] + 0.299 * bgra[2];
}

TEST(KelvoAssets, TerrainPicturesHaveTheirFormats) {
  BuiltArchive archive;
  using kelvo::image::FileType;
  const struct {
    std::string path;
    FileType type;
  } kFiles[] = {{kTerraBlackPath, FileType::Bmp},  {kTerraGrounds[0], FileType::Jpg},
                {kTerraGrounds[1], FileType::Jpg}, {kTerraGrounds[2], FileType::Jpg},
                {kGrassPath, FileType::Tga},       {kPebblesPath, FileType::Tga}};
  for (const auto& f : kFiles) {
    SCOPED_TRACE(f.path);
    const ImageData image = ExtractAndDecode(archive, f.path);
    EXPECT_EQ(image.info.file_type, f.type);
    const bool alpha = f.type == FileType::Tga;
    EXPECT_EQ(image.info.format,
              alpha ? kelvo::gfx::Format::A8R8G8B8 : kelvo::gfx::Format::X8R8G8B8);
  }
  // Material 0 is black through and through, stored as a 24-bit bitmap.
  Bytes bmp;
  ASSERT_TRUE(archive.Extract(kTerraBlackPath, &bmp));
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);
  const ImageData black = Decode(bmp);
  for (int y = 0; y < black.info.height; ++y)
    for (int x = 0; x < black.info.width; ++x)
      ASSERT_EQ(Brightness(PixelAt(black, x, y)), 0) << x << "," << y;
}

// The ground repeats across the whole terrain: across the tile's edges texels must be as
// alike as neighbours inside. The engine lights and fogs it, so it is painted in daylight
// colours of middling brightness, and its detail shows at the scale of a tile, not only
// as grain.
TEST(KelvoAssets, TerrainGroundsTileInDaylightColours) {
  BuiltArchive archive;
  for (const char* path : kTerraGrounds) {
    SCOPED_TRACE(path);
    const ImageData image = ExtractAndDecode(archive, path);
    const int n = image.info.width;
    ASSERT_EQ(n, 256);
    const auto step = [&](int x0, int y0, int x1, int y1) {
      return ColorDistance(PixelAt(image, x0, y0), PixelAt(image, x1, y1));
    };
    double inside_x = 0, inside_y = 0, seam_x = 0, seam_y = 0;
    for (int k = 0; k < n; ++k) {
      seam_x += step(n - 1, k, 0, k);
      seam_y += step(k, n - 1, k, 0);
      for (int j = 0; j + 1 < n; ++j) {
        inside_x += step(j, k, j + 1, k);
        inside_y += step(k, j, k, j + 1);
      }
    }
    inside_x /= n - 1;
    inside_y /= n - 1;
    EXPECT_LT(seam_x, inside_x * 1.25) << "left and right edges do not meet";
    EXPECT_LT(seam_y, inside_y * 1.25) << "top and bottom edges do not meet";

    double luma = 0, sums[3] = {0, 0, 0};
    constexpr int kBlock = 16;
    std::vector<double> blocks((n / kBlock) * (n / kBlock), 0.0);
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const uint8_t* p = PixelAt(image, x, y);
        luma += Luma(p);
        blocks[(y / kBlock) * (n / kBlock) + x / kBlock] += Luma(p) / (kBlock * kBlock);
        for (int c = 0; c < 3; ++c) sums[c] += p[c];
      }
    }
    luma /= n * n;
    EXPECT_GT(luma, 80.0);
    EXPECT_LT(luma, 140.0);
    EXPECT_LT(sums[0], std::max(sums[1], sums[2])) << "blue is the strongest channel";
    const double mean = std::accumulate(blocks.begin(), blocks.end(), 0.0) / blocks.size();
    double spread = 0;
    for (double b : blocks) spread += (b - mean) * (b - mean);
    EXPECT_GT(std::sqrt(spread / blocks.size()), 3.0) << "no detail larger than a few texels";
  }
}

// A billboard of grass: blades stand on the bottom edge (v = 1) and reach up; the top
// rows and the outer columns stay clear, so the sampler never brings a neighbour's edge in.
// Clear texels carry the blades' colour, or filtering would outline each blade.
TEST(KelvoAssets, GrassTuftStandsOnTheBottomEdgeWithItsColourBledOutwards) {
  BuiltArchive archive;
  const ImageData grass = ExtractAndDecode(archive, kGrassPath);
  ASSERT_EQ(grass.info.format, kelvo::gfx::Format::A8R8G8B8);
  const int n = grass.info.width;
  ASSERT_EQ(n, 128);
  const auto alpha = [&](int x, int y) { return static_cast<int>(PixelAt(grass, x, y)[3]); };
  int margin = 0, top_quarter = 0, bottom_quarter = 0, bottom_row = 0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (y < 4 || x < 2 || x >= n - 2) margin = std::max(margin, alpha(x, y));
      if (alpha(x, y) == 255 && y < n / 4) ++top_quarter;
      if (alpha(x, y) == 255 && y >= n * 3 / 4) ++bottom_quarter;
      if (alpha(x, y) == 255 && y == n - 1) ++bottom_row;
    }
  }
  EXPECT_EQ(margin, 0);
  EXPECT_GT(bottom_row, 0) << "no blade reaches the bottom edge";
  EXPECT_GT(bottom_quarter, 4 * top_quarter) << "the tuft is upside down or floats";

  // Clear texels touching a blade against the solid blade texels.
  double clear_sum[3] = {0, 0, 0}, solid_sum[3] = {0, 0, 0};
  int clear_count = 0, solid_count = 0;
  for (int y = 1; y < n - 1; ++y) {
    for (int x = 1; x < n - 1; ++x) {
      const uint8_t* p = PixelAt(grass, x, y);
      if (p[3] == 255) {
        for (int c = 0; c < 3; ++c) solid_sum[c] += p[c];
        ++solid_count;
      }
      const bool touches = alpha(x - 1, y) >= 50 || alpha(x + 1, y) >= 50 ||
                           alpha(x, y - 1) >= 50 || alpha(x, y + 1) >= 50;
      if (p[3] == 0 && touches) {
        for (int c = 0; c < 3; ++c) clear_sum[c] += p[c];
        ++clear_count;
      }
    }
  }
  ASSERT_GT(clear_count, 100);
  ASSERT_GT(solid_count, 100);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(clear_sum[c] / clear_count, solid_sum[c] / solid_count, 20.0) << "channel " << c;
  }
}

// The decal is sampled with a transparent border: its patch is round and everything from
// 4 texels inside the square's edge outwards is clear. Under the clear texels lies the
// patch's own average colour, so filtering at its rim neither darkens nor lightens it.
TEST(KelvoAssets, PebbleDecalIsARoundPatchClearAtItsBorder) {
  BuiltArchive archive;
  const ImageData decal = ExtractAndDecode(archive, kPebblesPath);
  ASSERT_EQ(decal.info.format, kelvo::gfx::Format::A8R8G8B8);
  const int n = decal.info.width;
  ASSERT_EQ(n, 256);
  int border = 0, corners = 0;
  double centre = 0, weighted[3] = {0, 0, 0}, weight = 0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const uint8_t* p = PixelAt(decal, x, y);
      if (x < 4 || y < 4 || x >= n - 4 || y >= n - 4) border = std::max<int>(border, p[3]);
      if (std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0) > n / 2.0 - 4)
        corners = std::max<int>(corners, p[3]);
      if (std::abs(x - n / 2) < 16 && std::abs(y - n / 2) < 16) centre += p[3];
      for (int c = 0; c < 3; ++c) weighted[c] += p[c] * (p[3] / 255.0);
      weight += p[3] / 255.0;
    }
  }
  EXPECT_EQ(border, 0);
  EXPECT_EQ(corners, 0) << "the patch is not round";
  EXPECT_GT(centre / (32 * 32), 180.0);
  int worst = 0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const uint8_t* p = PixelAt(decal, x, y);
      if (p[3] != 0) continue;
      for (int c = 0; c < 3; ++c)
        worst =
            std::max(worst, static_cast<int>(std::lround(std::fabs(p[c] - weighted[c] / weight))));
    }
  }
  EXPECT_LE(worst, 3) << "clear texels do not carry the patch's colour";
}

}  // namespace
