// The ripple normal map: each fixed-point step against its formula worked out here in
// floating point, and the normal map drawn on a headless device against a Sobel filter of
// the uploaded heights computed here.

#include "ocean/normal_map_gen.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/render_fixture.h"
#include "rar_writer.h"
#include "render/effect_library.h"
#include "render/fake_gfx_system.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"

namespace kelvo::ocean {
namespace {

namespace fs = std::filesystem;
using render::TEffectLibrary;
using render::TRenderDevice;
using render::TTextureLibrary;
using render::TVertexBufferPool;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A repeatable stand-in for the saver's generator.
TRandomDraw Lcg(uint32_t seed) {
  return [state = seed]() mutable {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  };
}

double At(const TTile& tile, int r, int c) {
  return tile[static_cast<size_t>(((r % 16 + 16) % 16) * 16 + (c % 16 + 16) % 16)];
}

// ---- the arithmetic ---------------------------------------------------------------------

TEST(OctaveWeights, AreNormalisedPowersOfTheFalloff) {
  std::array<float, kMaxOctaves> w{};
  ASSERT_EQ(OctaveWeights(0.607f, 8, &w), 8);
  const double defaults[4] = {0.4004, 0.2430, 0.1475, 0.0895};
  for (int o = 0; o < 4; ++o) EXPECT_NEAR(w[o], defaults[o], 5e-5) << o;
  EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 0.8805, 1e-4);

  struct Case {
    const char* name;
    float falloff;
    int count;
    int returned;
    float first;  // weight 0; the sentinel 7 when nothing may be written
    float last;   // weight returned - 1
  };
  const float f32 = std::pow(0.5f, 31.0f);
  const Case cases[] = {
      {"no octaves", 0.607f, 0, 0, 7, 7},
      {"a negative count", 0.607f, -4, 0, 7, 7},
      {"equal amplitudes", 1.0f, 4, 4, 0.25f, 0.25f},
      {"falloff 0 keeps only octave 0", 0.0f, 5, 5, 1, 0},
      {"at most 32", 0.5f, 40, 32, 0.5f / (1 - f32 * 0.5f), f32 * 0.5f / (1 - f32 * 0.5f)},
      {"a negative falloff", -0.5f, 8, -1, 7, 7},
      {"a falloff that is not a number", kNaN, 8, -1, 7, 7},
      {"powers that overflow", 1e6f, 8, -1, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.fill(7.0f);
    ASSERT_EQ(OctaveWeights(c.falloff, c.count, &w), c.returned);
    EXPECT_NEAR(w[0], c.first, 1e-6);
    EXPECT_NEAR(w[static_cast<size_t>(std::max(c.returned - 1, 0))], c.last, 1e-6);
    if (c.returned > 0) {
      double sum = 0;
      for (int o = 0; o < c.returned; ++o) sum += w[static_cast<size_t>(o)];
      EXPECT_NEAR(sum, 1.0, 1e-6);
    }
    if (c.returned >= 0 && c.returned < kMaxOctaves) {
      EXPECT_EQ(w[static_cast<size_t>(c.returned)], 7.0f);  // the rest is left alone
    }
  }
}

// Draws of 0 give -2 and draws of 32767 give 2 before smoothing; a value is (5 x itself +
// its 3 x 3 block) / 14 x 16384, truncated.
TEST(NoiseTiles, SmoothEachDrawWithItsNeighboursInsideItsOwnTile) {
  constexpr int kSpikeA = 0;                 // tile 0, row 0, column 0
  constexpr int kSpikeB = 256 + 2 * 16 + 5;  // tile 1, row 2, column 5
  int drawn = 0;
  const TRandomDraw spikes = [&drawn] {
    const int k = drawn++;
    return k == kSpikeA || k == kSpikeB ? 32767 : 0;
  };
  std::vector<TTile> tiles;
  ASSERT_EQ(BuildNoiseTiles(spikes, &tiles), 0);
  EXPECT_EQ(drawn, 65536);
  ASSERT_EQ(tiles.size(), 256u);
  const int spike = -4681;       // (6 x 2 - 8 x 2) / 14
  const int neighbour = -28086;  // (6 x -2 + 2 - 7 x 2) / 14
  const int flat = -32768;       // 14 x -2 / 14
  struct Case {
    int tile, r, c, value;
  };
  const Case cases[] = {
      {0, 0, 0, spike},       {0, 0, 1, neighbour},  {0, 1, 0, neighbour},
      {0, 15, 15, neighbour}, {0, 15, 0, neighbour}, {0, 0, 15, neighbour},  // wrapped
      {0, 0, 2, flat},        {0, 2, 0, flat},       {0, 14, 14, flat},
      {1, 2, 5, spike},       {1, 1, 4, neighbour},  {1, 3, 6, neighbour},
      {1, 5, 2, flat},        {1, 0, 0, flat},       {255, 15, 15, flat},  // no bleeding
      {2, 0, 0, flat},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(At(tiles[static_cast<size_t>(c.tile)], c.r, c.c), c.value)
        << "tile " << c.tile << " (" << c.r << ", " << c.c << ")";
  }

  // Draws outside 0..32767 are clamped: alternating -7 and 99999 give columns of -2 and 2.
  // A value on a -2 column sums -2 x 8 (itself x 6, above, below) and 2 x 6 (the columns
  // beside it): -4 / 14.
  bool odd = false;
  const TRandomDraw wild = [&odd] {
    odd = !odd;
    return odd ? -7 : 99999;
  };
  EXPECT_EQ(BuildNoiseTiles(wild, &tiles), 65536);
  EXPECT_EQ(At(tiles[9], 4, 2), -4681);
  EXPECT_EQ(At(tiles[9], 4, 3), 4681);

  EXPECT_EQ(BuildNoiseTiles(TRandomDraw{}, &tiles), 0);
  ASSERT_EQ(tiles.size(), 256u);
  EXPECT_EQ(At(tiles[0], 0, 0), 0);
  EXPECT_EQ(At(tiles[255], 15, 15), 0);
}

// The three sine weights, worked out here: at a fraction of 0 tiles G and G+1 count a half
// each, at 1/2 tiles G, G+1 and G+2 count 1/6, 2/3 and 1/6. A tile of weight w is noise x
// those weights x w/2. Each shifted product may be off by up to 2: its shift and the
// truncation of its weight.
TEST(OctaveTiles, CrossFadeThreeNeighbouringTilesWithoutJumps) {
  std::vector<TTile> noise;
  BuildNoiseTiles(Lcg(5), &noise);
  const float w = 0.4f;
  const auto tile = [&noise](int n) -> const TTile& { return noise[static_cast<size_t>(n & 255)]; };
  const auto max_difference = [](const TTile& a, const TTile& b) {
    int most = 0;
    for (size_t k = 0; k < a.size(); ++k) most = std::max(most, std::abs(a[k] - b[k]));
    return most;
  };
  for (int g : {0, 1, 5, 254, 255, 256, 300}) {
    SCOPED_TRACE(g);
    TTile at{}, before{}, after{}, half{}, later{};
    BuildOctaveTile(noise, g, w, &at);
    BuildOctaveTile(noise, g - 1e-9, w, &before);
    BuildOctaveTile(noise, g + 1e-9, w, &after);
    BuildOctaveTile(noise, g + 0.5, w, &half);
    BuildOctaveTile(noise, g + 256, w, &later);
    for (size_t k = 0; k < at.size(); ++k) {
      const double n0 = tile(g)[k], n1 = tile(g + 1)[k], n2 = tile(g + 2)[k];
      ASSERT_NEAR(at[k], w / 2 * (n0 / 2 + n1 / 2), 4) << k;
      ASSERT_NEAR(half[k], w / 2 * (n0 / 6 + 2 * n1 / 3 + n2 / 6), 6) << k;
    }
    EXPECT_LE(max_difference(before, after), 4);
    EXPECT_EQ(max_difference(at, later), 0);   // 256 tiles, then round again
    EXPECT_GT(max_difference(at, half), 300);  // the fade does move
  }
  // A time that is not a number is held at 0.
  TTile zero{}, nan{};
  BuildOctaveTile(noise, 0.0, w, &zero);
  BuildOctaveTile(noise, std::numeric_limits<double>::quiet_NaN(), w, &nan);
  EXPECT_EQ(max_difference(zero, nan), 0);
}

TEST(RippleHeights, AtTimeZeroEveryOctaveIsHalfOfTilesZeroAndOneScaledByHalfItsWeight) {
  TRippleHeights h(Lcg(7));
  h.Compute();
  const TTile& n0 = h.noise(0);
  const TTile& n1 = h.noise(1);
  for (int o = 0; o < kMaxOctaves; ++o) {
    SCOPED_TRACE(o);
    const double w = o < 8 ? h.weight(o) : 0.0;  // octaves past the count stay zero
    double largest = 0;
    for (size_t k = 0; k < kTileValues; ++k) {
      const double want = w / 2 * (n0[k] / 2.0 + n1[k] / 2.0);
      ASSERT_NEAR(h.octave(o)[k], want, 4) << k;
      largest = std::max(largest, std::abs(want));
    }
    if (o < 8) {
      EXPECT_GT(largest, 50);
    }
  }
}

// The height map worked out with real-valued bilinear interpolation on tiles that repeat;
// each of the three filtered octaves may lose up to 1 to its shift.
TEST(RippleHeights, HeightMapSumsStretchedOctavesAndWrapsAtItsEdges) {
  TRippleHeights h(Lcg(11));
  h.Advance(3.7f);
  h.Compute();
  const auto stretched = [](const TTile& t, int i, int j, int e) {
    const double y = static_cast<double>(i) / e, x = static_cast<double>(j) / e;
    const int r = static_cast<int>(std::floor(y)), c = static_cast<int>(std::floor(x));
    const double fy = y - r, fx = x - c;
    return (1 - fy) * ((1 - fx) * At(t, r, c) + fx * At(t, r, c + 1)) +
           fy * ((1 - fx) * At(t, r + 1, c) + fx * At(t, r + 1, c + 1));
  };
  int largest_step = 0;
  for (int i = 0; i < kHeightMapSide; ++i) {
    for (int j = 0; j < kHeightMapSide; ++j) {
      const double want = At(h.octave(3), i, j) + stretched(h.octave(0), i, j, 8) +
                          stretched(h.octave(1), i, j, 4) + stretched(h.octave(2), i, j, 2);
      ASSERT_NEAR(h.height(i, j), want, 3) << i << ", " << j;
      if (i + 1 < kHeightMapSide) {
        largest_step = std::max(largest_step, std::abs(h.height(i + 1, j) - h.height(i, j)));
      }
      if (j + 1 < kHeightMapSide) {
        largest_step = std::max(largest_step, std::abs(h.height(i, j + 1) - h.height(i, j)));
      }
    }
  }
  // Across the seams the map steps no further than it does inside.
  for (int k = 0; k < kHeightMapSide; ++k) {
    EXPECT_LE(std::abs(h.height(127, k) - h.height(0, k)), largest_step) << k;
    EXPECT_LE(std::abs(h.height(k, 127) - h.height(k, 0)), largest_step) << k;
  }
  EXPECT_GT(largest_step, 100);
}

TEST(RippleHeights, TexelsAreHeightsAroundHalfTheRangeAtTheGivenPitch) {
  TRippleHeights h(Lcg(3));
  h.Advance(10.0f);
  h.Compute();
  constexpr int kPitch = 300;
  std::vector<uint8_t> bytes(static_cast<size_t>(kPitch) * kHeightMapSide, 0xAB);
  ASSERT_TRUE(h.WriteTexels(bytes.data(), kPitch));
  int lowest = 65535, highest = 0;
  for (int i = 0; i < kHeightMapSide; ++i) {
    for (int j = 0; j < kHeightMapSide; ++j) {
      uint16_t texel = 0;
      std::memcpy(&texel, bytes.data() + i * kPitch + j * 2, 2);
      ASSERT_EQ(texel, (h.height(i, j) + 32768 + 65536) % 65536) << i << ", " << j;
      lowest = std::min<int>(lowest, texel);
      highest = std::max<int>(highest, texel);
    }
    for (int k = 256; k < kPitch; ++k) ASSERT_EQ(bytes[static_cast<size_t>(i * kPitch + k)], 0xAB);
  }
  // With the default weights octaves 0 to 3 reach at most 0.8805 x 16384 = 14426.
  EXPECT_GE(lowest, 32768 - 14426);
  EXPECT_LE(highest, 32768 + 14426);
  EXPECT_GT(highest - lowest, 4000);

  EXPECT_FALSE(h.WriteTexels(nullptr, 256));
  EXPECT_FALSE(h.WriteTexels(bytes.data(), 255));
}

TEST(RippleHeights, UnusableFrameTimesAndSettingsAreIgnored) {
  TRippleHeights h(Lcg(1));
  h.Advance(0.5f);
  EXPECT_NEAR(h.time(), 0.7, 1e-6);
  for (float dt : {kNaN, kInf, -kInf, -0.25f}) {
    h.Advance(dt);
    EXPECT_NEAR(h.time(), 0.7, 1e-6) << dt;
  }
  h.Advance(0.0f);
  EXPECT_NEAR(h.time(), 0.7, 1e-6);

  for (float f : {-0.5f, kNaN, kInf}) h.SetFalloff(f);
  EXPECT_EQ(h.falloff(), 0.607f);
  h.SetOctaveTimeRatio(kNaN);
  EXPECT_EQ(h.octave_time_ratio(), 1.27f);

  // Falloff powers that overflow fall back to the default weights.
  h.SetFalloff(1e6f);
  h.SetOctaveCount(8);
  h.Compute();
  EXPECT_NEAR(h.weight(0), 0.4004, 5e-5);
  // A ratio whose powers overflow (from octave 9 on) holds those octaves at time 0.
  h.SetFalloff(0.607f);
  h.SetOctaveCount(12);
  h.SetOctaveTimeRatio(3e38f);
  h.Compute();
  std::vector<TTile> noise;
  for (int n = 0; n < kNoiseTileCount; ++n) noise.push_back(h.noise(n));
  for (int o = 9; o < 12; ++o) {
    TTile still{};
    BuildOctaveTile(noise, 0.0, h.weight(o), &still);
    EXPECT_EQ(h.octave(o), still) << o;
  }
}

TEST(RippleHeights, TheOctaveCountLimitsWhatIsRecomputed) {
  TRippleHeights h(Lcg(2));
  h.Advance(1.3f);
  h.Compute();
  const TTile third = h.octave(2);
  const int32_t corner = h.height(5, 9);

  h.SetOctaveCount(0);
  h.Advance(2.0f);
  h.Compute();
  EXPECT_EQ(h.height(5, 9), corner);
  EXPECT_EQ(h.octave(2), third);

  // Two octaves: 0 and 1 move on, 2 and 3 keep what they had.
  const TTile first = h.octave(0);
  h.SetOctaveCount(2);
  h.Compute();
  EXPECT_NE(h.octave(0), first);
  EXPECT_EQ(h.octave(2), third);
}

// Without a device nothing is made and nothing is drawn; the heights still move.
TEST(NormalMapGen, WithoutADeviceOnlyTheArithmeticRuns) {
  TRenderDevice device;
  TTextureLibrary textures(device);
  TVertexBufferPool pool(&device);
  TEffectLibrary effects(device);
  TNormalMapGen gen(Lcg(4), device, textures, pool, effects);
  gen.Advance(0.25f);
  gen.Regenerate();
  gen.Regenerate();
  EXPECT_FALSE(textures.IsLoaded(gen.NormalMap()));
  EXPECT_FALSE(textures.IsLoaded(gen.HeightTexture()));
  EXPECT_FALSE(pool.IsCreated(gen.quad()));
  EXPECT_EQ(textures.StackTop(), -1);
  int moving = 0;
  for (int i = 0; i < kHeightMapSide; ++i) moving += gen.heights().height(i, i) != 0;
  EXPECT_GT(moving, 100);
}

// ---- on a headless device ---------------------------------------------------------------

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the height texture holds at texel (row, column), as the sampler reads it: 0..1.
double Luminance(const TRippleHeights& h, int row, int column) {
  return ((h.height(row, column) + 32768 + 65536) % 65536) / 65535.0;
}

// Linear filtering with wrapping; texel k's centre lies at (k + 0.5) / 128.
double Sample(const TRippleHeights& h, double u, double v) {
  const double x = u * kHeightMapSide - 0.5, y = v * kHeightMapSide - 0.5;
  const int c = static_cast<int>(std::floor(x)), r = static_cast<int>(std::floor(y));
  const double fx = x - c, fy = y - r;
  return (1 - fy) * ((1 - fx) * Luminance(h, r, c) + fx * Luminance(h, r, c + 1)) +
         fy * ((1 - fx) * Luminance(h, r + 1, c) + fx * Luminance(h, r + 1, c + 1));
}

// The encoded normal at normal-map pixel (x, y), whose texture coordinates are (x, y) /
// 256: the pre-transformed quad puts u = 0 on pixel 0's centre.
std::array<double, 3> SobelNormal(const TRippleHeights& h, int x, int y) {
  const double u = x / 256.0, v = y / 256.0, d = 1 / 512.0;
  double s[3][3];
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const double l = Sample(h, u + dx * d, v + dy * d);
      s[dy + 1][dx + 1] = 0.3 * l + 0.59 * l + 0.11 * l;
    }
  }
  const double sx = (s[0][0] + 2 * s[1][0] + s[2][0]) - (s[0][2] + 2 * s[1][2] + s[2][2]);
  const double sy = (s[0][0] + 2 * s[0][1] + s[0][2]) - (s[2][0] + 2 * s[2][1] + s[2][2]);
  const double length = std::sqrt(sx * sx + 1 + sy * sy);
  return {0.5 + 0.5 * sx / length, 0.5 + 0.5 / length, 0.5 + 0.5 * sy / length};
}

class NormalMapGenRenderTest : public gfx::testing::RenderTest {
 protected:
  void TearDown() override {
    TEffectLibrary::Instance().Release();
    TTextureLibrary::Instance().ReleaseAll();
    TVertexBufferPool::Instance().Release();
    TRenderDevice::Instance().Shutdown();
    RenderTest::TearDown();
  }

  void Start(bool with_effect = true) {
    auto system = std::make_unique<render::testing::FakeGfxSystem>();
    render::testing::FakeAdapter adapter;
    adapter.x8r8g8b8_modes =
        render::testing::FakeGfxSystem::Modes(gfx::Format::X8R8G8B8, {{800, 600}});
    adapter.caps.dev_caps = gfx::kDevCapsHwTransformAndLight;
    adapter.caps.vertex_shader_version = gfx::ShaderVersion(3, 0);
    system->adapters = {adapter};
    system->make_real_device = true;
    system->context = std::move(context_);
    TRenderDevice& device = TRenderDevice::Instance();
    ASSERT_EQ(device.CreateAndEnumerate(std::move(system)), gfx::kOk);
    device.SelectMode(800, 600, 32, 0);
    ASSERT_EQ(device.CreateDevice(nullptr), 0);
    TVertexBufferPool::Instance().Setup(&window_);
    TTextureLibrary::Instance().Setup(gfx::Format::X8R8G8B8, &window_);

    rarpack::VectorSink sink;
    rarpack::RarWriter writer(sink, {});
    ASSERT_TRUE(writer.Begin());
    const std::string text =
        with_effect ? ReadText(fs::path(KELVO_SOURCE_DIR) / "data/Shaders/normalmapgen.fx")
                    : ReadText(fs::path(KELVO_SOURCE_DIR) / "data/Shaders/Screen.fx");
    ASSERT_FALSE(text.empty());
    const char* name = with_effect ? "Data\\Shaders\\normalmapgen.fx" : "Data\\Shaders\\Screen.fx";
    ASSERT_TRUE(writer.Add(name, std::vector<uint8_t>(text.begin(), text.end()), 0x58210000).ok);
    ASSERT_TRUE(writer.Finish());
    archive_ = std::move(sink.data);
    TEffectLibrary& effects = TEffectLibrary::Instance();
    effects.SetArchive({archive_.data(), static_cast<uint32_t>(archive_.size()), 0});
    effects.LoadAll(&window_);
    ASSERT_EQ(effects.EntryCount(), 1u);
  }

  static gfx::BaseTexture* TextureOf(const render::TTextureRef& ref) {
    const render::TTextureEntry* e = TTextureLibrary::Instance().Entry(ref.index);
    return e != nullptr && e->loaded ? e->texture : nullptr;
  }

  // The normal map as drawn: r, g, b, a of 0..65535 per texel, row 0 first.
  static std::vector<uint16_t> ReadNormalMap(const TNormalMapGen& gen) {
    std::vector<uint16_t> texels(static_cast<size_t>(kNormalMapSide) * kNormalMapSide * 4);
    gfx::BaseTexture* t = TextureOf(gen.NormalMap());
    if (t == nullptr) return {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(t->gl_name(), 0, GL_RGBA, GL_UNSIGNED_SHORT,
                      static_cast<GLsizei>(texels.size() * 2), texels.data());
    return texels;
  }

  // Everything the generator drew into is put back: the back buffer and its viewport.
  static void ExpectTargetRestored() {
    TRenderDevice& device = TRenderDevice::Instance();
    EXPECT_EQ(TTextureLibrary::Instance().StackTop(), -1);
    ASSERT_NE(device.GetRenderTarget(), nullptr);
    EXPECT_TRUE(device.GetRenderTarget()->is_back_buffer());
    EXPECT_EQ(device.GetViewport().width, 800u);
    EXPECT_EQ(device.GetViewport().height, 600u);
  }

  std::vector<uint8_t> archive_;
  int window_ = 0;
};

TEST_F(NormalMapGenRenderTest, TheNormalMapIsTheSobelNormalOfTheUploadedHeights) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TNormalMapGen gen(Lcg(9));
  ASSERT_NE(TextureOf(gen.HeightTexture()), nullptr);
  EXPECT_EQ(TextureOf(gen.HeightTexture())->format(), gfx::Format::L16);
  EXPECT_EQ(TextureOf(gen.NormalMap())->format(), gfx::Format::A16B16G16R16);
  EXPECT_EQ(TextureOf(gen.NormalMap())->width(), 256);
  // A steeper map than the defaults make: octave 3, unfiltered, carries the most.
  gen.heights().SetFalloff(2.0f);
  gen.heights().SetOctaveCount(4);
  gen.Advance(2.3f);
  gen.Regenerate();
  ExpectTargetRestored();

  // The upload: every texel, row 0 first.
  std::vector<uint16_t> heights(static_cast<size_t>(kHeightMapSide) * kHeightMapSide);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTextureImage(TextureOf(gen.HeightTexture())->gl_name(), 0, GL_RED, GL_UNSIGNED_SHORT,
                    static_cast<GLsizei>(heights.size() * 2), heights.data());
  for (int i = 0; i < kHeightMapSide; ++i) {
    for (int j = 0; j < kHeightMapSide; ++j) {
      ASSERT_EQ(heights[static_cast<size_t>(i * kHeightMapSide + j)],
                std::lround(Luminance(gen.heights(), i, j) * 65535))
          << i << ", " << j;
    }
  }

  const std::vector<uint16_t> drawn = ReadNormalMap(gen);
  ASSERT_FALSE(drawn.empty());
  double worst = 0, tilt_x = 0, tilt_z = 0;
  for (int y = 0; y < kNormalMapSide; ++y) {
    for (int x = 0; x < kNormalMapSide; ++x) {
      const std::array<double, 3> want = SobelNormal(gen.heights(), x, y);
      const uint16_t* got = &drawn[static_cast<size_t>((y * kNormalMapSide + x) * 4)];
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got[k] / 65535.0 - want[k]));
      ASSERT_EQ(got[3], 65535) << x << ", " << y;
      tilt_x = std::max(tilt_x, std::abs(want[0] - 0.5));
      tilt_z = std::max(tilt_z, std::abs(want[2] - 0.5));
    }
  }
  // Filtering and interpolation on the device leave errors below 1e-3; the map tilts
  // enough that a swapped axis, sign or offset is far outside that.
  EXPECT_LT(worst, 2e-3);
  EXPECT_GT(tilt_x, 0.05);
  EXPECT_GT(tilt_z, 0.05);
}

// A flat map (no octave computed) gives the normal (0, 1, 0): (0.5, 1, 0.5), alpha 1,
// whatever blending, alpha test, depth test and colour writes the scene left set.
TEST_F(NormalMapGenRenderTest, AFlatMapGivesTheUpNormalWhateverTheSceneLeftSet) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TNormalMapGen gen(Lcg(9));
  gen.heights().SetOctaveCount(0);
  TRenderDevice& device = TRenderDevice::Instance();
  device.SetRenderState(gfx::RS::AlphaBlendEnable, 1);
  device.SetRenderState(gfx::RS::SrcBlend, gfx::Blend::One);
  device.SetRenderState(gfx::RS::DestBlend, gfx::Blend::One);
  device.SetRenderState(gfx::RS::AlphaTestEnable, 1);
  device.SetRenderState(gfx::RS::AlphaFunc, gfx::Cmp::Never);
  device.SetRenderState(gfx::RS::ZEnable, 1);
  device.SetRenderState(gfx::RS::ZFunc, gfx::Cmp::Never);
  device.SetRenderState(gfx::RS::ColorWriteEnable, 7);
  gen.Regenerate();
  gen.Regenerate();  // blending would now add a second normal onto the first
  ExpectTargetRestored();
  const std::vector<uint16_t> drawn = ReadNormalMap(gen);
  ASSERT_FALSE(drawn.empty());
  int wrong = 0;
  for (size_t p = 0; p < drawn.size(); p += 4) {
    wrong += std::abs(drawn[p] - 32768) > 2 || drawn[p + 1] != 65535 ||
             std::abs(drawn[p + 2] - 32768) > 2 || drawn[p + 3] != 65535;
  }
  EXPECT_EQ(wrong, 0) << drawn[0] << " " << drawn[1] << " " << drawn[2] << " " << drawn[3];
}

// Without the effect the normal map keeps what it held, and the target is put back.
TEST_F(NormalMapGenRenderTest, WithoutTheEffectNothingIsDrawn) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  TNormalMapGen gen(Lcg(9));
  TTextureLibrary& textures = TTextureLibrary::Instance();
  textures.PushRenderTarget();
  textures.SetRenderTargets(gen.NormalMap(), 0, gen.NormalMapDepth());
  TRenderDevice::Instance().Clear(0, nullptr, gfx::kClearColor, 0xFF336699u, 1.0f, 0);
  textures.PopRenderTarget();
  gen.Advance(1.0f);
  gen.Regenerate();
  ExpectTargetRestored();
  const std::vector<uint16_t> drawn = ReadNormalMap(gen);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0], 0x3333);
  EXPECT_EQ(drawn[1], 0x6666);
  EXPECT_EQ(drawn[2], 0x9999);
}

}  // namespace
}  // namespace kelvo::ocean
