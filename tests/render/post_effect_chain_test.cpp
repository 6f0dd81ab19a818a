// The post-effect chain on a real headless device: slots registered by name, steps that
// move between the full and the reduced targets, and the shipped glow, whose output is
// compared with its formula evaluated here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/render_fixture.h"
#include "rar_writer.h"
#include "render/effect_library.h"
#include "render/fake_gfx_system.h"
#include "render/post_effect_chain.h"
#include "render/render_device.h"
#include "render/shortcuts.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"

namespace kelvo::render {
namespace {

namespace fs = std::filesystem;
using gfx::Rgba8;

// Test techniques: "Copy" writes the source times fScale, "Texel" writes the texel size
// it was given (x 100) and "Screen" adds the source, as the glow's own does.
constexpr const char* kProbe = R"(
param float fScale = 1
param float fTexelSizeX
param float fTexelSizeY
sampler source 2d stage 0
  address clamp
  filter linear
  mip_filter none
end
vertex quad_vs
layout(location = 0) in vec4 a_position;
layout(location = 4) in vec4 a_tex0;
out vec2 v_uv;
void main() {
  v_uv = a_tex0.xy;
  kelvo_position(kelvo_screen_to_clip(a_position));
}
end
fragment copy_fs
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() { o_color = kelvo_fragment(vec4(texture(source, v_uv).rgb * fScale, 1.0)); }
end
fragment texel_fs
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() { o_color = kelvo_fragment(vec4(fTexelSizeX * 100.0, fTexelSizeY * 100.0, 0, 1)); }
end
technique Copy
  pass
    vertex quad_vs
    fragment copy_fs
    blend off
    depth_test off
  end
end
technique Texel
  pass
    vertex quad_vs
    fragment texel_fs
    blend off
    depth_test off
  end
end
technique Screen
  pass
    vertex quad_vs
    fragment copy_fs
    blend one one
    depth_test off
  end
end
)";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The glow the shipped effect adds for a picture of uniform brightness v (0..1).
double GlowOf(double v, double luminance = 0.08, double cutoff = 0.4, double power = 0.25) {
  double c = v * 0.38 / (luminance + 0.001);
  c = c * (1 + c / (cutoff * cutoff));
  c = std::max(c - 10, 0.0);
  return c / (10 + c) * power;
}

struct Size {
  int width;
  int height;
};

class PostEffectChainTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure()) return;
    Chain().ClearSlots();
  }
  void TearDown() override {
    Chain().ClearSlots();
    Chain().ReleaseTargets();
    TEffectLibrary::Instance().Release();
    TTextureLibrary::Instance().ReleaseAll();
    TVertexBufferPool::Instance().Release();
    TRenderDevice::Instance().Shutdown();
    RenderTest::TearDown();
  }

  static TPostEffectChain& Chain() { return TPostEffectChain::Instance(); }

  void Start(Size size, uint32_t vertex_shader = gfx::ShaderVersion(3, 0)) {
    auto system = std::make_unique<testing::FakeGfxSystem>();
    testing::FakeAdapter adapter;
    adapter.x8r8g8b8_modes =
        testing::FakeGfxSystem::Modes(gfx::Format::X8R8G8B8, {{size.width, size.height}});
    adapter.caps.dev_caps = gfx::kDevCapsHwTransformAndLight;
    adapter.caps.vertex_shader_version = vertex_shader;
    system->adapters = {adapter};
    system->make_real_device = true;
    system->context = std::move(context_);
    TRenderDevice& device = TRenderDevice::Instance();
    ASSERT_EQ(device.CreateAndEnumerate(std::move(system)), gfx::kOk);
    device.SelectMode(size.width, size.height, 32, 0);
    ASSERT_EQ(device.CreateDevice(nullptr), 0);
    TVertexBufferPool::Instance().Setup(&window_);
    TTextureLibrary::Instance().Setup(gfx::Format::X8R8G8B8, &window_);

    rarpack::VectorSink sink;
    rarpack::RarWriter writer(sink, {});
    ASSERT_TRUE(writer.Begin());
    const std::string glow = ReadText(fs::path(KELVO_SOURCE_DIR) / "data/Shaders/Glow.fx");
    const std::string probe = kProbe;
    for (const auto& [name, text] : {std::pair{"Data\\Shaders\\Glow.fx", glow},
                                     {"Data\\Shaders\\Probe.fx", probe}}) {
      const std::vector<uint8_t> bytes(text.begin(), text.end());
      ASSERT_TRUE(writer.Add(name, bytes, 0x58210000).ok) << name;
    }
    ASSERT_TRUE(writer.Finish());
    archive_ = std::move(sink.data);
    TEffectLibrary& effects = TEffectLibrary::Instance();
    effects.SetArchive({archive_.data(), static_cast<uint32_t>(archive_.size()), 0});
    effects.LoadAll(&window_);
    ASSERT_EQ(effects.EntryCount(), 2u);
    Chain().CreateTargets();
    size_ = size;
  }

  static void Slot(const char* name, std::vector<const char*> steps,
                   std::vector<std::pair<const char*, float>> parameters = {}) {
    Chain().BeginSlot(name, 0);
    for (const char* step : steps) Chain().AddStep(step);
    for (const auto& [parameter, value] : parameters) Chain().AddParameter(parameter, value);
  }

  // The scene: the whole screen in `background`, then the rectangles in `colour`; then
  // the chain, inside the frame as the host runs it.
  gfx::Image Frame(uint32_t background, const std::vector<gfx::Rect>& rects = {},
                   uint32_t colour = 0xFFFFFFFFu) {
    TRenderDevice& device = TRenderDevice::Instance();
    device.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, background, 1.0f, 0);
    device.BeginScene();
    if (!rects.empty()) {
      device.Clear(static_cast<uint32_t>(rects.size()), rects.data(), gfx::kClearColor, colour,
                   1.0f, 0);
    }
    Chain().RunChain();
    device.EndScene();
    gfx::Image image = device.device()->ReadBackBuffer();
    SaveIfFailed(image, std::to_string(size_.width) + "x" + std::to_string(size_.height));
    return image;
  }

  Size size_{0, 0};
  std::vector<uint8_t> archive_;
  int window_ = 0;
};

bool Near(Rgba8 p, int r, int g, int b, int tolerance = 2) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance &&
         std::abs(p.b - b) <= tolerance;
}

std::string Describe(Rgba8 p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

TEST(PostEffectChainSlots, RegistrationByNameRebuildsInPlace) {
  TPostEffectChain& chain = TPostEffectChain::Instance();
  chain.ClearSlots();
  chain.BeginSlot("Glow", 7);
  chain.AddStep("DownFilter");
  chain.AddStep("Glow");
  chain.AddParameter("fPower", 0.25f);
  chain.AddParameter("fPower", 0.5f);
  chain.BeginSlot("DOF", 0);
  chain.SetSlotEnabled("glow", false);
  chain.SetParameter("GLOW", "fpower", 0.75f);
  ASSERT_EQ(chain.SlotCount(), 2);
  const TPostEffectSlot* glow = chain.Slot(0);
  EXPECT_STREQ(glow->name, "Glow");
  EXPECT_EQ(glow->value, 7);
  EXPECT_EQ(glow->enabled, 0);
  ASSERT_EQ(glow->parameterCount, 2);
  EXPECT_FLOAT_EQ(glow->parameters[0].value, 0.75f);
  EXPECT_FLOAT_EQ(glow->parameters[1].value, 0.75f);

  // A second definition keeps the slot's place and its enabled flag; steps and
  // parameters start again.
  chain.BeginSlot("GLOW", 1);
  chain.AddStep("Screen");
  EXPECT_EQ(chain.CurrentSlot(), 0);
  ASSERT_EQ(chain.SlotCount(), 2);
  EXPECT_EQ(glow->stepCount, 1);
  EXPECT_STREQ(glow->steps[0], "Screen");
  EXPECT_EQ(glow->parameterCount, 0);
  EXPECT_EQ(glow->enabled, 0);
  EXPECT_STREQ(chain.Slot(1)->name, "DOF");
  EXPECT_EQ(chain.Slot(1)->enabled, 1);

  // Beyond the limits nothing is written anywhere.
  for (int i = 0; i < 40; ++i) chain.AddStep("Bloom");
  EXPECT_EQ(glow->stepCount, TPostEffectSlot::kMaxSteps);
  for (int i = 2; i < TPostEffectChain::kMaxSlots + 5; ++i) {
    chain.BeginSlot(("extra" + std::to_string(i)).c_str(), 0);
  }
  EXPECT_EQ(chain.SlotCount(), TPostEffectChain::kMaxSlots);
  EXPECT_EQ(chain.CurrentSlot(), -1);
  chain.AddStep("Bloom");
  chain.AddParameter("x", 1);
  EXPECT_EQ(chain.Slot(TPostEffectChain::kMaxSlots - 1)->stepCount, 0);
  chain.ClearSlots();
}

TEST_F(PostEffectChainTest, StepsMoveBetweenTheTargetsAsTheirNamesSay) {
  ASSERT_NO_FATAL_FAILURE(Start({800, 600}));
  const uint32_t grey = 0xFF3C3C3C;  // 60
  struct Case {
    const char* name;
    std::vector<const char*> steps;
    std::vector<std::pair<const char*, float>> parameters;
    int expected;  // grey level everywhere
  };
  const std::vector<Case> cases = {
      // One step draws straight into the current target, reading the scene's copy.
      {"a single step", {"Screen"}, {}, 120},
      {"down, copy, add", {"DownFilter", "Copy", "Screen"}, {}, 120},
      {"a second DownFilter does nothing", {"DownFilter", "DownFilter", "Copy", "Screen"}, {}, 120},
      {"down and up again", {"DownFilter", "Copy", "UpFilter", "Copy", "Screen"}, {}, 120},
      {"an UpFilter in full mode does nothing", {"UpFilter", "Copy", "Screen"}, {}, 120},
      {"the slot's parameters reach the effect",
       {"DownFilter", "Copy", "Screen"},
       {{"fScale", 0.5f}},
       75},
      {"only the last step reaches the screen", {"Copy", "Copy"}, {{"fScale", 0.5f}}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain().ClearSlots();
    Slot("Probe", c.steps, c.parameters);
    const gfx::Image image = Frame(grey);
    for (const auto& [x, y] : {std::pair{0, 0}, {400, 300}, {799, 599}, {13, 587}}) {
      EXPECT_TRUE(Near(image.At(x, y), c.expected, c.expected, c.expected))
          << x << "," << y << " " << Describe(image.At(x, y));
    }
    EXPECT_EQ(TTextureLibrary::Instance().StackTop(), -1);
  }
}

TEST_F(PostEffectChainTest, TexelSizesFollowTheSizeOfTheStepBefore) {
  ASSERT_NO_FATAL_FAILURE(Start({800, 600}));
  struct Case {
    const char* name;
    std::vector<const char*> steps;
    int r, g;  // 100 x texel size, as a byte
  };
  const std::vector<Case> cases = {
      {"full size", {"Texel"}, 25, 33},                          // 1/1024, 1/768
      {"reduced size", {"DownFilter", "Copy", "Texel"}, 128, 212},  // 1/200, 1/120
      // A size change alone changes nothing until a technique has run at the new size.
      {"right after the DownFilter", {"DownFilter", "Texel"}, 25, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain().ClearSlots();
    Slot("Probe", c.steps);
    const Rgba8 p = Frame(0xFF000000).At(400, 300);
    EXPECT_TRUE(Near(p, c.r, c.g, 0)) << Describe(p);
  }
}

// What leaves the scene as it was drawn: a disabled slot, a missing effect, a device
// without vertex shader 2.0. Afterwards the back buffer is the target again.
TEST_F(PostEffectChainTest, SlotsThatDrawNothingLeaveTheSceneAndTheTarget) {
  ASSERT_NO_FATAL_FAILURE(Start({800, 600}));
  const uint32_t grey = 0xFF3C3C3C;
  Slot("Probe", {"DownFilter", "Copy", "Screen"});
  Chain().SetSlotEnabled("Probe", false);
  EXPECT_TRUE(Near(Frame(grey).At(400, 300), 60, 60, 60));

  Chain().ClearSlots();
  Slot("NoSuchEffect", {"DownFilter", "Glow", "Bloom", "Screen"});
  EXPECT_TRUE(Near(Frame(grey).At(400, 300), 60, 60, 60));

  // A slot that ends on a size change never reaches its last technique.
  Chain().ClearSlots();
  Slot("Probe", {"Copy", "DownFilter"});
  EXPECT_TRUE(Near(Frame(grey).At(400, 300), 60, 60, 60));
  EXPECT_EQ(TTextureLibrary::Instance().StackTop(), -1);
  TRenderDevice& device = TRenderDevice::Instance();
  device.Clear(0, nullptr, gfx::kClearColor, 0xFF102030, 1.0f, 0);
  EXPECT_TRUE(Near(device.device()->ReadBackBuffer().At(400, 300), 16, 32, 48));
  const gfx::Viewport v = device.GetViewport();
  EXPECT_EQ(v.width, 800u);
  EXPECT_EQ(v.height, 600u);
}

TEST_F(PostEffectChainTest, NothingRunsWithoutVertexShaderTwo) {
  ASSERT_NO_FATAL_FAILURE(Start({800, 600}, gfx::ShaderVersion(1, 1)));
  Slot("Probe", {"Screen"});
  EXPECT_TRUE(Near(Frame(0xFF3C3C3C).At(400, 300), 60, 60, 60));
}

// The shipped glow: a uniform picture gains exactly what the formula gives for its
// brightness (dim pictures nothing at all), whatever the screen size.
TEST_F(PostEffectChainTest, GlowOfAUniformPictureFollowsItsFormula) {
  ASSERT_NO_FATAL_FAILURE(Start({800, 600}));
  Slot("Glow", {"DownFilter", "Glow", "Bloom", "Bloom", "Bloom", "Bloom", "Screen"},
       {{"fLuminance", 0.08f}, {"fWhiteCutoff", 0.4f}, {"fPower", 0.25f}});
  for (int level : {40, 60, 70, 128, 200}) {
    SCOPED_TRACE(level);
    const double v = level / 255.0;
    const int expected = std::min(255, static_cast<int>(std::lround((v + GlowOf(v)) * 255)));
    const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(level) * 0x010101u;
    const Rgba8 p = Frame(colour).At(400, 300);
    EXPECT_TRUE(Near(p, expected, expected, expected)) << Describe(p) << " want " << expected;
  }
  EXPECT_EQ(GlowOf(64 / 255.0), 0.0);  // the threshold lies just above a quarter
  EXPECT_GT(GlowOf(70 / 255.0), 0.0);

  // The values the nodes send reach the effect.
  Chain().SetParameter("Glow", "fPower", 1.0f);
  Chain().SetParameter("Glow", "fLuminance", 0.2f);
  const double v = 128 / 255.0;
  const int expected = static_cast<int>(std::lround((v + GlowOf(v, 0.2, 0.4, 1.0)) * 255));
  ASSERT_LT(expected, 250);
  const Rgba8 p = Frame(0xFF808080).At(400, 300);
  EXPECT_TRUE(Near(p, expected, expected, expected)) << Describe(p) << " want " << expected;
}

// The work the chain skips on its slots' word (a copy nothing reads, a size change's
// stretch the next step overwrites, the rest of a slot whose bright pass came out black, a
// silent slot) changes no pixel: each case drawn with those shortcuts on and off.
TEST_F(PostEffectChainTest, SkippedWorkChangesNoPixel) {
  ASSERT_NO_FATAL_FAILURE(Start({640, 360}));
  const std::vector<const char*> glow = {"DownFilter", "Glow",  "Bloom", "Bloom",
                                         "Bloom",      "Bloom", "Screen"};
  const std::vector<std::pair<const char*, float>> shipped = {
      {"fLuminance", 0.08f}, {"fWhiteCutoff", 0.4f}, {"fPower", 0.25f}};
  const std::vector<gfx::Rect> lantern = {{300, 150, 30, 30}};
  struct Case {
    const char* name;
    const char* slot;
    std::vector<const char*> steps;
    std::vector<std::pair<const char*, float>> parameters;
    int quiet_step;
    bool silent;
    uint32_t background;
    std::vector<gfx::Rect> spots;
  };
  const std::vector<Case> cases = {
      {"a lantern glows", "Glow", glow, shipped, 1, false, 0xFF101018, lantern},
      {"nothing bright: the bright pass is black", "Glow", glow, shipped, 1, false, 0xFF303040,
       {}},
      {"power zero", "Glow", glow, {{"fLuminance", 0.08f}, {"fWhiteCutoff", 0.4f}, {"fPower", 0}},
       1, true, 0xFF101018, lantern},
      {"down and up again", "Probe", {"DownFilter", "Copy", "UpFilter", "Copy", "Screen"}, {}, -1,
       false, 0xFF3C3C3C, lantern},
      {"a size change right before the last step", "Probe", {"Copy", "DownFilter", "Screen"}, {},
       -1, false, 0xFF3C3C3C, lantern},
      {"the step after the size change is missing", "NoSuchEffect", glow, {}, 1, false,
       0xFF3C3C3C, lantern},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gfx::Image pictures[2];
    for (bool on : {false, true}) {
      SetShortcut(TShortcut::kGlowSmall, on);
      SetShortcut(TShortcut::kGlowIdle, on);
      Chain().ClearSlots();
      Slot(c.slot, c.steps, c.parameters);
      Chain().SetSlotOverwrites(c.slot, true);
      Chain().SetSlotQuietStep(c.slot, c.quiet_step);
      Chain().SetSlotSilent(c.slot, c.silent);
      const gfx::Viewport before = TRenderDevice::Instance().GetViewport();
      pictures[on] = Frame(c.background, c.spots);
      // A slot stopped early still hands the frame back as it found it.
      EXPECT_EQ(TTextureLibrary::Instance().StackTop(), -1);
      const gfx::Viewport after = TRenderDevice::Instance().GetViewport();
      EXPECT_EQ(after.width, before.width);
      EXPECT_EQ(after.height, before.height);
    }
    int differing = 0;
    for (int y = 0; y < 360; ++y) {
      for (int x = 0; x < 640; ++x) differing += !(pictures[0].At(x, y) == pictures[1].At(x, y));
    }
    EXPECT_EQ(differing, 0);
  }
  // The lantern's glow shows just below it: the first case compares more than a bare
  // picture.
  SetShortcut(TShortcut::kGlowSmall, true);
  SetShortcut(TShortcut::kGlowIdle, true);
  Chain().ClearSlots();
  Slot("Glow", glow, shipped);
  Chain().SetSlotQuietStep("Glow", 1);
  const gfx::Image lit = Frame(0xFF101018, lantern);
  EXPECT_GT(lit.At(315, 190).r, 0x10 + 4);
}

class GlowSpotTest : public PostEffectChainTest, public ::testing::WithParamInterface<Size> {};

// A white square on black glows around itself; the glow is centred on it at any screen
// size (the chain's targets have a size of their own) and reaches only a few reduced
// texels beyond it.
TEST_P(GlowSpotTest, ABrightSpotGlowsAroundItself) {
  const Size size = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(size));
  Slot("Glow", {"DownFilter", "Glow", "Bloom", "Bloom", "Bloom", "Bloom", "Screen"},
       {{"fLuminance", 0.08f}, {"fWhiteCutoff", 0.4f}, {"fPower", 0.25f}});
  const double texel = size.width / 200.0;  // a reduced texel in screen pixels
  for (const auto& [fx, fy] : {std::pair{0.5, 0.5}, {0.25, 0.7}}) {
    SCOPED_TRACE(std::to_string(fx) + ", " + std::to_string(fy));
    const int half = size.width / 25;
    const int cx = static_cast<int>(fx * size.width);
    const int cy = static_cast<int>(fy * size.height);
    const gfx::Rect spot{cx - half, cy - half, 2 * half, 2 * half};
    const gfx::Image image = Frame(0xFF000000, {spot});

    // The centre of the light outside the square.
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        if (x >= spot.x && x < spot.x + spot.width && y >= spot.y && y < spot.y + spot.height) {
          continue;
        }
        const double light = image.At(x, y).g;
        sum += light;
        sx += light * (x + 0.5);
        sy += light * (y + 0.5);
      }
    }
    ASSERT_GT(sum, 0.0);
    EXPECT_NEAR(sx / sum, cx, texel / 2);
    EXPECT_NEAR(sy / sum, cy, texel / 2);

    // Light on every side two reduced texels out; none twelve out.
    const int near = half + static_cast<int>(2 * texel);
    const int far = half + static_cast<int>(12 * texel);
    for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
      const Rgba8 lit = image.At(cx + dx * near, cy + dy * near);
      const Rgba8 dark = image.At(cx + dx * far, cy + dy * far);
      EXPECT_GE(lit.g, 8) << dx << "," << dy << " " << Describe(lit);
      EXPECT_TRUE(Near(dark, 0, 0, 0, 0)) << dx << "," << dy << " " << Describe(dark);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, GlowSpotTest,
                         ::testing::Values(Size{800, 600}, Size{1920, 1080}),
                         [](const ::testing::TestParamInfo<Size>& param) {
                           return std::to_string(param.param.width) + "x" +
                                  std::to_string(param.param.height);
                         });

}  // namespace
}  // namespace kelvo::render
