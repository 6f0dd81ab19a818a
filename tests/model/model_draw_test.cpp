// Models drawn on a headless device with the shipped model effects: blending of Single and
// AddBlend, skinning by a controller's bones and the technique switch, vertex animation
// of a buffer, Phong's lit colour, ZPass_EMD's depth and the plain draw. Models are built
// in memory: one source vertex per GPU vertex, a quad of two triangles per object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-mesh/emd_writer.h"
#include "model/emd_model.h"
#include "model/test_controller.h"
#include "platform/gfx/render_fixture.h"
#include "rar_writer.h"
#include "render/fake_gfx_system.h"

namespace kelvo::model {
namespace {

namespace fs = std::filesystem;
using gfx::Rgba8;
using testing::TestController;

// SetUp offers this size as the adapter's single mode and selects it, and PixelAt converts with
// it, so the three must agree. One clip-space unit is 400 pixels across and 300 down.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kBackground = 0xFF284060;  // (40, 64, 96)

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error, so callers notice it by what is missing from the text.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A colour from 0..1 channels, rounded as the target stores it.
Rgba8 ToByte(float r, float g, float b) {
  // Clamping comes first, so a sum above 1, such as a strong highlight, saturates at 255 as it
  // does in the target. Halves round up: 0.5 becomes 127.5 and then 128.
  const auto c = [](float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return {c(r), c(g), c(b), 255};
}

// The narrowing casts keep the low byte of each shifted value: 0xFF284060 >> 16 is 0xFF28, which
// leaves 0x28, a red of 40.
Rgba8 Channels(uint32_t argb) {
  return {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
          static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
}

// Alpha is not compared. The default tolerance of 2 absorbs rounding in the shader and the blend;
// tests pass 0 where a pixel must still be the untouched background.
bool NearRgb(Rgba8 a, Rgba8 b, int tolerance = 2) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

std::string Show(Rgba8 c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
         ", " + std::to_string(c.a) + ")";
}

// The pixel under clip-space (x, y) with an identity transform chain.
Rgba8 PixelAt(const gfx::Image& image, float x, float y) {
  // Clip-space y points up and image rows run down, hence the flip: (0, 0) is pixel (400, 300). An
  // x of 1 or a y of -1 would land one past the last column or row, so callers stay inside the
  // edges.
  const int px = static_cast<int>((x + 1.0f) * 0.5f * kWidth);
  const int py = static_cast<int>((1.0f - y) * 0.5f * kHeight);
  return image.At(px, py);
}

// Weight i belongs to the bone in byte i of indices. 0x0100 with weights {0.5, 0.5} therefore
// means half on bone 0 and half on bone 1; the default puts the full weight on the first bone.
struct Corner {
  float x, y, z;
  float u, v;
  uint32_t indices = 0;  // first bone in the lowest byte
  float weights[4] = {1, 0, 0, 0};
};

// Tests fill model_ directly with AddMaterial and AddSquare or AddQuad, fetch an effect with
// Effect, change its parameters, and read the result of DrawFrame. SetUp clears the target once;
// later frames in the same test draw over what is there unless the test clears again.
class ModelDrawTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A failed ASSERT leaves just the function it stands in, so the base SetUp returns here even
    // when it failed. Without this check the code below would go on with no usable context.
    if (HasFatalFailure()) return;
    auto system = std::make_unique<render::testing::FakeGfxSystem>();
    render::testing::FakeAdapter adapter;
    adapter.x8r8g8b8_modes =
        render::testing::FakeGfxSystem::Modes(gfx::Format::X8R8G8B8, {{kWidth, kHeight}});
    adapter.caps.dev_caps = gfx::kDevCapsHwTransformAndLight;
    system->adapters = {adapter};
    // The fake system answers the questions about adapters and modes, but the device it makes is a
    // real one on the fixture's render context, so pixels can be read back. The context is moved
    // into the system, so the fixture must not use context_ afterwards.
    system->make_real_device = true;
    system->context = std::move(context_);
    ASSERT_EQ(device_.CreateAndEnumerate(std::move(system)), gfx::kOk);
    device_.SelectMode(kWidth, kHeight, 32, 0);
    ASSERT_EQ(device_.CreateDevice(nullptr), 0);
    ASSERT_NE(device_.device(), nullptr);
    // These come after CreateDevice because buffers, textures and effects are created on that
    // device. window_ merely lends a non-null address as the window handle; a null one sets the
    // pool up without a device.
    pool_.Setup(&window_);
    textures_.Setup(gfx::Format::X8R8G8B8, &window_);
    LoadEffects();
    model_.SetRenderer(&device_, &effects_);
    // With culling off, the winding of a test quad cannot decide whether it appears.
    device_.SetRenderState(gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None));
    device_.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, kBackground, 1.0f, 0);
  }

  // What lives on the device goes before the device itself: effects, textures and buffers first,
  // then Shutdown, then the base. GoogleTest runs this after a failed SetUp as well.
  void TearDown() override {
    effects_.Release();
    textures_.ReleaseAll();
    pool_.Release();
    device_.Shutdown();
    RenderTest::TearDown();
  }

  // The model effects of the source tree, packed as the archive packs them.
  void LoadEffects() {
    rarpack::VectorSink sink;
    rarpack::RarWriter writer(sink, {});
    ASSERT_TRUE(writer.Begin());
    const fs::path shaders = fs::path(KELVO_SOURCE_DIR) / "data" / "Shaders";
    // ZPass_EMD.fx lies directly in the Shaders folder and the other effects in its EMD subfolder.
    // The loop keeps that difference in the archive names, so x.fx from the subfolder is stored
    // under Data, Shaders, EMD with backslashes between.
    std::vector<fs::path> files = {shaders / "ZPass_EMD.fx"};
    for (const auto& e : fs::directory_iterator(shaders / "EMD")) files.push_back(e.path());
    for (const fs::path& f : files) {
      const std::string text = ReadText(f);
      const std::string folder = f.parent_path().filename() == "EMD" ? "EMD\\" : "";
      const std::string name = "Data\\Shaders\\" + folder + f.filename().string();
      ASSERT_TRUE(writer.Add(name, std::vector<uint8_t>(text.begin(), text.end()), 0x58210000).ok);
    }
    ASSERT_TRUE(writer.Finish());
    // SetArchive receives a pointer into these bytes, so they are kept in a member that stays put
    // until TearDown has released the effects.
    archive_ = std::move(sink.data);
    effects_.SetArchive({archive_.data(), static_cast<uint32_t>(archive_.size()), 0});
    effects_.LoadAll(&window_);
    // One entry per packed file is expected. An effect that fails to compile is reported here,
    // before it can show up as a puzzling wrong pixel.
    ASSERT_EQ(effects_.EntryCount(), files.size()) << "every model effect compiles";
  }

  // A 2 x 2 texture of one colour.
  render::TTextureRef SolidTexture(uint32_t argb) {
    const render::TTextureRef ref =
        textures_.CreateRenderTexture(2, 2, render::kKindTexture2D, gfx::Format::A8R8G8B8, false);
    const gfx::LockedRect locked = textures_.LockRect(ref, 0);
    // EXPECT and a null check instead of ASSERT, since ASSERT needs a function that returns void.
    // The same holds for the other helpers here that return a value.
    EXPECT_NE(locked.bits, nullptr);
    if (locked.bits) {
      for (int y = 0; y < 2; ++y) {
        // Rows are stepped by the pitch in bytes, which may be larger than the 8 bytes that two
        // texels take.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) +
                                                static_cast<ptrdiff_t>(y) * locked.pitch);
        row[0] = row[1] = argb;
      }
    }
    textures_.UnlockRect(ref, 0);
    return ref;
  }

  // Texture i goes into slot i, so the order of the list decides which stage an effect samples it
  // from. The returned index is what AddQuad stores in the subset; -1 there means no material.
  int AddMaterial(const std::vector<render::TTextureRef>& textures) {
    TEMDMaterial m;
    m.texture_count = static_cast<int32_t>(textures.size());
    for (size_t i = 0; i < textures.size(); ++i) m.slots[i].texture = textures[i];
    model_.materials.push_back(m);
    return static_cast<int>(model_.materials.size() - 1);
  }

  // One object of four corners drawn as the triangles (0, 1, 2) and (2, 1, 3); every GPU
  // vertex has its own source vertex whose one corner names its normal and UVs.
  TEMDObject& AddQuad(const char* name, const Corner (&corners)[4], math::Vec3 normal,
                      int material) {
    // The returned reference points into model_.objects, and adding another object may move its
    // elements, so use it before the next AddQuad.
    TEMDObject& o = model_.objects.emplace_back();
    std::snprintf(o.name, sizeof o.name, "%s", name);
    o.gpu_vertex_count = 4;
    pool_.CreateVertexBuffer(o.vertex_buffer, pool_.LayoutSkinned, 4);
    auto* out = static_cast<TEMDGpuVertex*>(pool_.LockVertexBuffer(o.vertex_buffer));
    EXPECT_NE(out, nullptr);
    for (int k = 0; k < 4; ++k) {
      const Corner& c = corners[k];
      TEMDVertex& v = o.vertices.emplace_back();
      v.position = {c.x, c.y, c.z};
      v.normals.push_back({normal, {}, {}, {}});
      v.uv_channels = {{{c.u, c.v}}, {{c.u, c.v}}};
      v.corners.push_back({0, 0, 0});
      // Each source vertex has a single corner, so GPU vertex k belongs to source vertex k. Vertex
      // animation needs this mapping to know which GPU vertices to rewrite.
      o.first_gpu_vertex.push_back(k);
      if (!out) continue;
      TEMDGpuVertex& g = out[k];
      g.x = c.x;
      g.y = c.y;
      g.z = c.z;
      std::memcpy(g.weights, c.weights, sizeof g.weights);
      g.indices = c.indices;
      g.colour = 0xFFFFFFFFu;  // as the loader writes it
      g.nx = normal.x;
      g.ny = normal.y;
      g.nz = normal.z;
      g.u0 = g.u1 = c.u;
      g.v0 = g.v1 = c.v;
    }
    pool_.UnlockVertexBuffer(o.vertex_buffer);

    TEMDSubset& s = o.subsets.emplace_back();
    s.triangle_count = 2;
    s.material = material;
    pool_.CreateIndexBuffer(s.index_buffer, 6);
    if (uint16_t* idx = pool_.LockIndexBuffer(s.index_buffer)) {
      // The triangles share the diagonal from corner 1 to corner 2, so corners in the order bottom
      // left, top left, bottom right, top right fill the quad without a gap.
      const uint16_t list[6] = {0, 1, 2, 2, 1, 3};
      std::copy(list, list + 6, idx);
    }
    pool_.UnlockIndexBuffer(s.index_buffer);
    return o;
  }

  // The square from (x0, y0) to (x1, y1) at depth z, UVs 0..1.
  TEMDObject& AddSquare(float x0, float y0, float x1, float y1, float z, int material,
                        const char* name = "square") {
    const Corner corners[4] = {
        {x0, y0, z, 0, 1}, {x0, y1, z, 0, 0}, {x1, y0, z, 1, 1}, {x1, y1, z, 1, 0}};
    return AddQuad(name, corners, {0, 0, -1}, material);
  }

  // The defaults are set again on every call, also for an effect fetched before. A test must
  // therefore change matrices or Color after calling this, or its values are lost.
  render::TEffectRef Effect(const char* name) {
    const render::TEffectRef ref = effects_.FindEffect(name);
    EXPECT_NE(ref.index, -1) << name;
    // Clip space straight from model space unless a test says else.
    effects_.SetMatrix(ref, "matWorldViewProj", math::MatrixIdentity());
    effects_.SetMatrix(ref, "mWorld", math::MatrixIdentity());
    effects_.SetMatrix(ref, "mView", math::MatrixIdentity());
    effects_.SetMatrix(ref, "mRot", math::MatrixIdentity());
    effects_.SetVector(ref, "Color", {1, 1, 1, 1});
    return ref;
  }

  // Nothing is cleared here: colour and depth from the previous frame remain. Some tests rely on
  // that, and those that need a fresh target clear it before the call.
  gfx::Image DrawFrame(const render::TEffectRef& effect, const char* technique = "RenderEMD") {
    device_.BeginScene();
    model_.Draw(effect, technique);
    device_.EndScene();
    gfx::Image image = device_.device()->ReadBackBuffer();
    SaveIfFailed(image);
    return image;
  }

  // The pool, the textures and the effects are handed the device, and the model is handed the pool
  // and the textures, so this order has to stay.
  render::TRenderDevice device_;
  TLog log_;
  render::TVertexBufferPool pool_{&device_};
  render::TTextureLibrary textures_{device_};
  render::TEffectLibrary effects_{device_, log_};
  TEMDModel model_{pool_, textures_};
  std::vector<uint8_t> archive_;
  int window_ = 0;
};

TEST_F(ModelDrawTest, SingleWithHalfAlphaBlendsHalfwayOverTheBackground) {
  const uint32_t texel = 0xFFC86432;  // (200, 100, 50)
  AddSquare(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, AddMaterial({SolidTexture(texel)}));
  const render::TEffectRef single = Effect("Single");
  // Color's green halves the texel to (200, 50, 50), and its alpha of 0.5 mixes that evenly with
  // the background (40, 64, 96), giving about (120, 57, 73).
  effects_.SetVector(single, "Color", {1, 0.5f, 1, 0.5f});
  const gfx::Image image = DrawFrame(single);

  const Rgba8 bg = Channels(kBackground);
  // (texture x Color) x 0.5 + background x 0.5, per channel.
  const Rgba8 want = ToByte((200 * 0.5f + bg.r * 0.5f) / 255, (50 * 0.5f + bg.g * 0.5f) / 255,
                            (50 * 0.5f + bg.b * 0.5f) / 255);
  // Counting matches over the whole frame checks the outline too: a square off by one pixel row or
  // column would change the total even though its centre still has the right colour.
  int covered = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) covered += NearRgb(image.At(x, y), want) ? 1 : 0;
  }
  EXPECT_EQ(covered, 400 * 300) << "the square covers the middle quarter";
  EXPECT_TRUE(NearRgb(PixelAt(image, 0, 0), want)) << Show(PixelAt(image, 0, 0));
  EXPECT_TRUE(NearRgb(PixelAt(image, -0.8f, 0.8f), bg, 0));
}

TEST_F(ModelDrawTest, AddBlendOnlyBrightens) {
  // A dark texel that Single would darken the background with.
  const uint32_t texel = 0xC0081020;  // (8, 16, 32), alpha 192
  AddSquare(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, AddMaterial({SolidTexture(texel)}));
  const gfx::Image image = DrawFrame(Effect("AddBlend"));

  const Rgba8 bg = Channels(kBackground);
  // The texel is scaled by its alpha and added to the background: 40 + 6, 64 + 12 and 96 + 24 give
  // about (46, 76, 120).
  const float a = 192.0f / 255.0f;
  const Rgba8 want = ToByte((bg.r + 8 * a) / 255, (bg.g + 16 * a) / 255, (bg.b + 32 * a) / 255);
  EXPECT_TRUE(NearRgb(PixelAt(image, 0.1f, -0.2f), want)) << Show(PixelAt(image, 0.1f, -0.2f));
  int darker = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // One channel below the background is enough to count a pixel, and the whole frame is
      // scanned, so the edges of the square are covered as well as its inside.
      const Rgba8 p = image.At(x, y);
      darker += (p.r < bg.r || p.g < bg.g || p.b < bg.b) ? 1 : 0;
    }
  }
  EXPECT_EQ(darker, 0);

  // No depth writes: a square behind it still draws where it overlaps.
  model_.objects.clear();
  const uint32_t red = 0xFFFF0000;
  // The target is not cleared in between. Had the first square written its depth of 0.5, this one
  // at 0.9 would be rejected and the centre would not turn red.
  AddSquare(-0.2f, -0.2f, 0.2f, 0.2f, 0.9f, AddMaterial({SolidTexture(red)}));
  const gfx::Image behind = DrawFrame(Effect("Single"));
  EXPECT_TRUE(NearRgb(PixelAt(behind, 0, 0), {255, 0, 0, 255})) << Show(PixelAt(behind, 0, 0));
}

// Left corners on bone 0, the bottom right on bone 1, the top right half on each.
class SkinnedQuadTest : public ModelDrawTest {
 protected:
  void SetUp() override {
    ModelDrawTest::SetUp();
    if (HasFatalFailure()) return;
    Corner corners[4] = {{-0.5f, -0.5f, 0.5f, 0, 1, 0x00},
                         {-0.5f, 0.5f, 0.5f, 0, 0, 0x00},
                         {0.5f, -0.5f, 0.5f, 1, 1, 0x01},
                         {0.5f, 0.5f, 0.5f, 1, 0, 0x0100}};
    // The top right corner names bones 0 and 1 in its two lowest bytes, so both weights are needed
    // and they add up to 1.
    corners[3].weights[0] = corners[3].weights[1] = 0.5f;
    AddQuad("body", corners, {0, 0, -1}, AddMaterial({SolidTexture(0xFFFFFFFF)}));
    model_.bones.resize(2);
    // Bone 0 stays and bone 1 moves by 0.25 in x. Corners thus move by 0, 0.25 or, with half the
    // weight, 0.125.
    controller_.currents = {math::MatrixIdentity(), math::MatrixTranslation(0.25f, 0, 0)};
  }

  // Whether the row at clip y is covered at clip x.
  static bool Covered(const gfx::Image& image, float x, float y) {
    return NearRgb(PixelAt(image, x, y), {255, 255, 255, 255});
  }

  TestController controller_{2};
};

TEST_F(SkinnedQuadTest, SkeletalClipSkinsWithTheBonePalette) {
  // The suffix makes the draw switch to the skinned technique. Without it the same bones have no
  // effect, as the next test shows.
  controller_.suffix = "_Anim";
  model_.BindAnimation(&controller_);
  const gfx::Image image = DrawFrame(Effect("Single"));
  // Bottom right moved to x 0.75, top right by half of that to 0.625; the left edge stays.
  EXPECT_TRUE(Covered(image, 0.7f, -0.45f));
  // At y 0.45 the slanted right edge lies at about x 0.631. A probe on either side, 0.6 and 0.65,
  // tells the half-weighted corner from one that follows bone 1 fully or not at all.
  EXPECT_TRUE(Covered(image, 0.6f, 0.45f));
  EXPECT_FALSE(Covered(image, 0.65f, 0.45f));
  EXPECT_TRUE(Covered(image, -0.48f, 0));
  EXPECT_FALSE(Covered(image, -0.52f, 0));
}

TEST_F(SkinnedQuadTest, ClipThatKeepsTheTechniqueDrawsUnskinned) {
  model_.BindAnimation(&controller_);  // no suffix: a vertex-animation clip
  const gfx::Image image = DrawFrame(Effect("Single"));
  // The bones are still bound, but the right edge stays at x 0.5, so probes at 0.48 and 0.52
  // enclose it.
  EXPECT_TRUE(Covered(image, 0.48f, -0.45f));
  EXPECT_FALSE(Covered(image, 0.52f, -0.45f));
}

TEST_F(SkinnedQuadTest, SkinnedFoggedAndPhongFollowTheBonesToo) {
  controller_.suffix = "_Anim";
  for (const char* name : {"Fogged", "Phong", "Phong_NM", "ZPass_EMD", "AddBlend"}) {
    // The effects give different colours, so coverage is judged against pure black with an exact
    // comparison. That matters for ZPass_EMD, whose red for a depth of 0.5 is 0.5 / 50, about 3 of
    // 255.
    device_.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, 0xFF000000, 1.0f, 0);
    model_.BindAnimation(&controller_);
    const gfx::Image image = DrawFrame(Effect(name));
    EXPECT_NE(PixelAt(image, 0.7f, -0.45f), (Rgba8{0, 0, 0, 255})) << name;
    // At this height the skinned edge is near x 0.631, so x 0.7 must stay black; a quad moved as a
    // whole by bone 1 would cover it.
    EXPECT_EQ(PixelAt(image, 0.7f, 0.45f), (Rgba8{0, 0, 0, 255})) << name;
  }
}

TEST_F(ModelDrawTest, BonesBeyondTheEffectsPaletteStayPutAndAreLoggedOnce) {
  // Left corners on bone 54, the last the effect holds; right corners on bone 57.
  Corner corners[4] = {{-0.5f, -0.5f, 0.5f, 0, 1, 54},
                       {-0.5f, 0.5f, 0.5f, 0, 0, 54},
                       {0.5f, -0.5f, 0.5f, 1, 1, 57},
                       {0.5f, 0.5f, 0.5f, 1, 0, 57}};
  AddQuad("long tail", corners, {0, 0, -1}, AddMaterial({SolidTexture(0xFFFFFFFF)}));
  model_.bones.resize(60);
  TestController controller(60);
  controller.suffix = "_Anim";
  // Every bone gets the same upward shift, so a corner that does not move shows that its bone was
  // left out of the palette and not that its matrix was identity.
  controller.currents.assign(60, math::MatrixTranslation(0, 0.25f, 0));

  // The message is read from the shared log instance, not from log_, which is handed to the
  // effects. Being shared by the process, it is closed and disabled again below so later tests do
  // not write to this file.
  TLog& log = TLog::Instance();
  const std::string path = ::testing::TempDir() + "model_bones_log.txt";
  log.SetEnabled(true);
  ASSERT_TRUE(log.Open(path.c_str()));
  model_.BindAnimation(&controller);
  DrawFrame(Effect("Single"));
  // Two frames are drawn with the same binding to show that the message is not repeated. The clear
  // keeps the first frame from lending covered pixels to the second.
  device_.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, kBackground, 1.0f, 0);
  const gfx::Image image = DrawFrame(Effect("Single"));
  log.Close();
  log.SetEnabled(false);

  const auto covered = [&](float x, float y) {
    return NearRgb(PixelAt(image, x, y), {255, 255, 255, 255});
  };
  // The left side has moved up by 0.25 and now spans y -0.25 to 0.75, while the right side still
  // spans -0.5 to 0.5. Each side is probed once where it must be covered and once where it must
  // not.
  EXPECT_TRUE(covered(-0.45f, 0.7f));
  EXPECT_FALSE(covered(-0.45f, -0.4f));
  EXPECT_TRUE(covered(0.45f, -0.45f));
  EXPECT_FALSE(covered(0.45f, 0.6f));
  std::istringstream lines(ReadText(path));
  int logged = 0;
  for (std::string line; std::getline(lines, line);) {
    logged += line.find("60 bones") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(logged, 1);
}

// Two objects share one material: hull is object 0 and sail is object 1. Comparing the two buffers
// shows whether a clip touches just the objects it names.
class VertexAnimationTest : public ModelDrawTest {
 protected:
  void SetUp() override {
    ModelDrawTest::SetUp();
    if (HasFatalFailure()) return;
    const int material = AddMaterial({SolidTexture(0xFFFFFFFF)});
    AddSquare(-0.9f, -0.9f, -0.6f, -0.6f, 0.5f, material, "hull");
    TEMDObject& sail = AddSquare(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, material, "sail");
    // The corner data vertex animation writes back; the buffer was written without it.
    for (TEMDVertex& v : sail.vertices) {
      v.normals[0].normal = {0, 1, 0};
      v.uv_channels = {{{0.25f, 0.75f}}, {{0.5f, 0.125f}}};
    }
    // Weights and bones the rewrite must keep.
    auto* gpu = static_cast<TEMDGpuVertex*>(pool_.LockVertexBuffer(sail.vertex_buffer));
    ASSERT_NE(gpu, nullptr);
    for (int k = 0; k < 4; ++k) {
      gpu[k].weights[0] = 1.0f;
      gpu[k].indices = 0x04030201u;
      // Unlike the weights and bones, this grey is meant to be overwritten: the rewrite puts
      // 0xFFFFFFFF back, as the loader does.
      gpu[k].colour = 0x80808080u;
    }
    pool_.UnlockVertexBuffer(sail.vertex_buffer);
    // The result is the source position plus 0.25 in x and y, so it differs for every vertex and
    // reveals a mix-up of vertices or objects. It reads model_ at the time of the call.
    controller_.sample = [this](int object, int vertex) {
      const math::Vec3 p = model_.objects[static_cast<size_t>(object)].vertices[vertex].position;
      return math::Vec3{p.x + 0.25f, p.y + 0.25f, p.z};
    };
  }

  // Returns a copy, so a snapshot taken before a draw does not change when the buffer is
  // rewritten.
  std::vector<uint8_t> Bytes(int object) {
    const gfx::VertexBuffer* b = pool_.vertex_buffer(model_.objects[object].vertex_buffer);
    return std::vector<uint8_t>(b->data(), b->data() + b->size());
  }

  TestController controller_{0};
};

TEST_F(VertexAnimationTest, NamedObjectGetsTheSampledPositionsAndItsCornerData) {
  controller_.objects = {{"sail", 7}};  // the clip's own index plays no part
  const std::vector<uint8_t> hull = Bytes(0);
  model_.BindAnimation(&controller_);
  const gfx::Image image = DrawFrame(Effect("Single"));

  EXPECT_EQ(Bytes(0), hull) << "an object the clip does not name stays as loaded";
  // One sample per vertex, each asked for with the object's index in the model, 1, and not with
  // the 7 from the clip. The match is made by name.
  ASSERT_EQ(controller_.sampled_objects, (std::vector<int>{1, 1, 1, 1}));
  const auto* gpu = reinterpret_cast<const TEMDGpuVertex*>(
      pool_.vertex_buffer(model_.objects[1].vertex_buffer)->data());
  for (int k = 0; k < 4; ++k) {
    // The source position must itself stay unchanged by the animation. If the sample were written
    // back to it, the shift would build up from frame to frame.
    const math::Vec3 p = model_.objects[1].vertices[k].position;
    EXPECT_FLOAT_EQ(gpu[k].x, p.x + 0.25f);
    EXPECT_FLOAT_EQ(gpu[k].y, p.y + 0.25f);
    EXPECT_FLOAT_EQ(gpu[k].z, p.z);
    EXPECT_EQ(gpu[k].weights[0], 1.0f);
    EXPECT_EQ(gpu[k].indices, 0x04030201u);
    EXPECT_EQ(gpu[k].colour, 0xFFFFFFFFu);
    EXPECT_EQ(gpu[k].ny, 1.0f);
    EXPECT_EQ(gpu[k].u0, 0.25f);
    EXPECT_EQ(gpu[k].v0, 0.75f);
    EXPECT_EQ(gpu[k].u1, 0.5f);
    EXPECT_EQ(gpu[k].v1, 0.125f);
  }
  // The drawn square moved up and right by a quarter.
  EXPECT_TRUE(NearRgb(PixelAt(image, 0.7f, 0.7f), {255, 255, 255, 255}));
  // The sail now starts at x and y -0.25, so its old lower left corner shows the exact background.
  // The hull, which ends at -0.6, does not reach this point.
  EXPECT_TRUE(NearRgb(PixelAt(image, -0.45f, -0.45f), Channels(kBackground), 0));
}

TEST_F(VertexAnimationTest, ClipWithoutTheModelsObjectNamesLeavesEveryBuffer) {
  // The name sails differs from sail by one letter, so a comparison by prefix would wrongly match
  // it. With no match, the controller must not be asked for a single position.
  controller_.objects = {{"mast", 0}, {"sails", 1}};
  const std::vector<uint8_t> hull = Bytes(0), sail = Bytes(1);
  model_.BindAnimation(&controller_);
  DrawFrame(Effect("Single"));
  EXPECT_EQ(Bytes(0), hull);
  EXPECT_EQ(Bytes(1), sail);
  EXPECT_TRUE(controller_.sampled_objects.empty());
}

TEST_F(ModelDrawTest, PhongLightsByTheTurnedNormal) {
  // The texel 0xFF663399 as fractions: 102, 51 and 153 of 255.
  const float t[3] = {0.4f, 0.2f, 0.6f};
  const Corner corners[4] = {{-0.5f, -0.5f, 0.5f, 0, 1},
                             {-0.5f, 0.5f, 0.5f, 0, 0},
                             {0.5f, -0.5f, 0.5f, 1, 1},
                             {0.5f, 0.5f, 0.5f, 1, 0}};
  // The vertex normal +x, turned a quarter about z by mRot: +y.
  AddQuad("lit", corners, {1, 0, 0}, AddMaterial({SolidTexture(0xFF663399)}));
  const render::TEffectRef phong = Effect("Phong");
  // Just the normal is turned. matWorldViewProj stays the identity from Effect, so the square does
  // not move and the probes still hit it.
  effects_.SetMatrix(phong, "mRot", math::MatrixRotationZ(1.5707963f));
  const math::Vec3 eye{0, 1000, -1000};
  effects_.SetVector(phong, "view_position", {eye.x, eye.y, eye.z, 1});
  const gfx::Image image = DrawFrame(phong);

  // d = n . (0.5, 0.5, 0.5) = 0.5, shadow 1, R = normalize(2 d n - L) = (-1, 1, -1) / sqrt 3.
  const float d = 0.5f;
  const float r[3] = {-1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), -1 / std::sqrt(3.0f)};
  for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, std::pair{0.3f, -0.3f}}) {
    const float v[3] = {eye.x - x, eye.y - y, eye.z - 0.5f};
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float rv = (r[0] * v[0] + r[1] * v[1] + r[2] * v[2]) / len;
    // At the centre the cosine is about 0.816 and its eighth power about 0.198. With 0.7 of the
    // texel added, the pixel is about (122, 86, 157).
    const float specular = std::pow(std::clamp(rv, 0.0f, 1.0f), 8.0f);
    const Rgba8 want =
        ToByte(t[0] * (0.2f + d) + specular, t[1] * (0.2f + d) + specular, t[2] * (0.2f + d) + specular);
    EXPECT_TRUE(NearRgb(PixelAt(image, x, y), want))
        << Show(PixelAt(image, x, y)) << " want " << Show(want);
  }
}

TEST_F(ModelDrawTest, ZPassWritesViewDepthOver50InRed) {
  AddSquare(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, AddMaterial({SolidTexture(0xFFFFFFFF)}));
  const render::TEffectRef zpass = Effect("ZPass_EMD");
  struct Case {
    float world_z;
    float view_z;  // moved back by the view as well
  };
  // The depths are 20.5, 15.5 and 70.5, so the reds are about 105, 79 and, clamped, 255. The
  // second case splits the distance between world and view, which fails if either matrix is
  // ignored. The position on screen is unaffected, since it comes from matWorldViewProj.
  for (const Case c : {Case{20, 0}, Case{5, 10}, Case{70, 0}}) {
    device_.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, 0xFF000000, 1.0f, 0);
    effects_.SetMatrix(zpass, "mWorld", math::MatrixTranslation(0, 0, c.world_z));
    effects_.SetMatrix(zpass, "mView", math::MatrixTranslation(0, 0, c.view_z));
    const gfx::Image image = DrawFrame(zpass);
    const float z = 0.5f + c.world_z + c.view_z;
    const Rgba8 want = ToByte(z / 50.0f, 0, 0);
    EXPECT_TRUE(NearRgb(PixelAt(image, 0.1f, 0.1f), want))
        << c.world_z << ": " << Show(PixelAt(image, 0.1f, 0.1f));
  }
}

TEST_F(ModelDrawTest, FoggedMixesTowardsTheFogColourWithViewDepth) {
  AddSquare(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, AddMaterial({SolidTexture(0xFFFF8000)}));
  const render::TEffectRef fogged = Effect("Fogged");
  // View z 37.5: halfway between fog_begin 25 and fog_dist 50, towards (0, 0.5, 0.5).
  effects_.SetMatrix(fogged, "mWorld", math::MatrixTranslation(0, 0, 37));
  const gfx::Image image = DrawFrame(fogged);
  // The texel (255, 128, 0) mixed evenly with the fog colour gives about (128, 128, 64).
  const Rgba8 want = ToByte(0.5f, (128.0f / 255 + 0.5f) * 0.5f, 0.25f);
  EXPECT_TRUE(NearRgb(PixelAt(image, 0, 0), want)) << Show(PixelAt(image, 0, 0));
}

TEST_F(ModelDrawTest, LightMapMultipliesAndTheDrawLeavesStagesEmptyAndWrapping) {
  TEMDMaterial mirrored;
  mirrored.texture_count = 2;
  mirrored.slots[0].texture = SolidTexture(0xFFC86432);  // (200, 100, 50)
  mirrored.slots[1].texture = SolidTexture(0xFF80FF40);  // (128, 255, 64)
  // A material that does not tile in u. The draw has to put the wrap mode back afterwards, which
  // the sampler checks at the end rely on.
  mirrored.tile_u = 0;
  model_.materials.push_back(mirrored);
  AddSquare(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0);
  const gfx::Image image = DrawFrame(Effect("LightMap"));
  // The two textures are multiplied channel by channel: 200 x 128, 100 x 255 and 50 x 64, each
  // over 255, give about (100, 100, 13).
  const Rgba8 want = ToByte(200.0f * 128 / (255 * 255), 100.0f / 255, 50.0f * 64 / (255 * 255));
  EXPECT_TRUE(NearRgb(PixelAt(image, 0, 0), want)) << Show(PixelAt(image, 0, 0));
  gfx::Device& d = *device_.device();
  for (uint32_t stage = 0; stage < 4; ++stage) EXPECT_EQ(d.GetTexture(stage), nullptr) << stage;
  uint32_t u = 0, v = 0;
  d.GetSamplerState(0, gfx::SS::AddressU, &u);
  d.GetSamplerState(0, gfx::SS::AddressV, &v);
  EXPECT_EQ(u, static_cast<uint32_t>(gfx::Address::Wrap));
  EXPECT_EQ(v, static_cast<uint32_t>(gfx::Address::Wrap));
}

TEST_F(ModelDrawTest, PlainDrawPlacesByTheWorldMatrixAndBlendsByTextureAlpha) {
  // The bounds are set by hand because this model was not loaded. They are 2 high, so a size of
  // 0.5 scales by 0.25 and shrinks the square from -1..1 to -0.25..0.25 before the position moves
  // it.
  model_.box_min = {-1, -1, 0};
  model_.box_max = {1, 1, 0};
  AddSquare(-1, -1, 1, 1, 0.5f, AddMaterial({SolidTexture(0x80FF0000)}));  // red, alpha 128
  model_.SetSize(0.5f);                                                    // 0.5 high
  model_.SetPosition(0.5f, 0, 0);
  model_.alpha_ref = 0;
  const math::Matrix before = math::MatrixTranslation(1, 2, 3);
  // A world transform that the draw must neither use nor lose: mixed into the placement, it would
  // push the square out of view. Its y translation sits in m[3][1], which is checked after the
  // draw.
  device_.SetWorld(before);
  device_.BeginScene();
  model_.DrawPlain();
  device_.EndScene();
  const gfx::Image image = device_.device()->ReadBackBuffer();
  SaveIfFailed(image);

  EXPECT_EQ(device_.GetWorld().m[3][1], 2.0f) << "the world transform comes back";
  const Rgba8 bg = Channels(kBackground);
  const float a = 128.0f / 255.0f;
  // Red at alpha 128 over (40, 64, 96) gives about (148, 32, 48).
  const Rgba8 want =
      ToByte(a + bg.r / 255.0f * (1 - a), bg.g / 255.0f * (1 - a), bg.b / 255.0f * (1 - a));
  // The square spans x 0.25 to 0.75 and y -0.25 to 0.25.
  EXPECT_TRUE(NearRgb(PixelAt(image, 0.5f, 0.1f), want)) << Show(PixelAt(image, 0.5f, 0.1f));
  // Points just left of and just above the square must be exact background, which pins down both
  // the scale and the shift.
  EXPECT_TRUE(NearRgb(PixelAt(image, 0.2f, 0.0f), bg, 0));
  EXPECT_TRUE(NearRgb(PixelAt(image, 0.5f, 0.3f), bg, 0));
}

TEST_F(ModelDrawTest, DualAlphaTakesAlphaFromTheSecondTexturesRed) {
  // (200, 100, 50) with alpha 1, its alpha scaled by a red of 128: about half over black.
  AddSquare(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f,
            AddMaterial({SolidTexture(0xFFC86432), SolidTexture(0x00800000)}));
  device_.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, 0xFF000000, 1.0f, 0);
  const gfx::Image image = DrawFrame(Effect("DualAlpha"));
  // The second texture's own alpha is 0, so nothing would be drawn if the effect took that instead
  // of its red. The expected pixel is about (100, 50, 25).
  const float a = 128.0f / 255.0f;
  const Rgba8 want = ToByte(200 * a / 255, 100 * a / 255, 50 * a / 255);
  EXPECT_TRUE(NearRgb(PixelAt(image, 0, 0), want)) << Show(PixelAt(image, 0, 0));
}

TEST_F(ModelDrawTest, PhongNormalMapLightsByTheBumpInTheNormalsFrame) {
  // Normal (0, 0, -1): the frame rows are a = (-1, 0, 0), b = (0, -1, 0), c = (0, 0, -1),
  // so the light (1, 1, 1) / sqrt 3 arrives as -(1, 1, 1) / sqrt 3. A bump of (0, 0, -1)
  // (texel blue 0) gives d = 1 / sqrt 3 and R = (1, 1, -1) / sqrt 3.
  const float d = 1.0f / std::sqrt(3.0f);
  const float t[3] = {0.4f, 0.2f, 0.6f};
  struct Case {
    uint32_t bump;
    math::Vec3 eye;
    float specular;
  };
  // An eye along -(1, 1, -1) seen from the quad arrives along R: full highlight, scaled by
  // the bump's alpha.
  for (const Case c :
       {Case{0x00808000, {0, 0, -1000}, 0}, Case{0xFF808000, {-1e6f, -1e6f, 1e6f}, 1}}) {
    // Emptying both lists restarts the material indices at 0 and keeps the square of the previous
    // case from being drawn again.
    model_.objects.clear();
    model_.materials.clear();
    AddSquare(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f,
              AddMaterial({SolidTexture(0xFF663399), SolidTexture(c.bump)}));
    const render::TEffectRef nm = Effect("Phong_NM");
    effects_.SetVector(nm, "view_position", {c.eye.x, c.eye.y, c.eye.z, 1});
    // Color halves the lit result, highlight included. The case without a highlight gives about
    // (40, 20, 59), and the one with it about (167, 147, 187).
    effects_.SetVector(nm, "Color", {0.5f, 0.5f, 0.5f, 1});
    const gfx::Image image = DrawFrame(nm);
    const Rgba8 want =
        ToByte((t[0] * (0.2f + d) + c.specular) * 0.5f, (t[1] * (0.2f + d) + c.specular) * 0.5f,
               (t[2] * (0.2f + d) + c.specular) * 0.5f);
    EXPECT_TRUE(NearRgb(PixelAt(image, 0, 0), want))
        << Show(PixelAt(image, 0, 0)) << " want " << Show(want);
  }
}

TEST_F(ModelDrawTest, SubsetWithoutMaterialClearsStageZeroAndTheNextRebinds) {
  const int red = AddMaterial({SolidTexture(0xFFFF0000)});
  // Side by side: red, no material, red again. The last material carries from object to
  // object within the pass.
  AddSquare(-0.9f, -0.3f, -0.3f, 0.3f, 0.5f, red, "first");
  // This object is drawn right after a red one. If the draw merely skipped the binding for -1, the
  // red texture would still be on stage 0 and would show here.
  AddSquare(-0.2f, -0.3f, 0.2f, 0.3f, 0.5f, -1, "none");
  AddSquare(0.3f, -0.3f, 0.9f, 0.3f, 0.5f, red, "again");
  const gfx::Image image = DrawFrame(Effect("Single"));
  const Rgba8 want_red{255, 0, 0, 255};
  EXPECT_TRUE(NearRgb(PixelAt(image, -0.6f, 0), want_red)) << Show(PixelAt(image, -0.6f, 0));
  EXPECT_FALSE(NearRgb(PixelAt(image, 0, 0), want_red)) << "no texture on stage 0";
  // This object uses the same material index as the first. The draw must notice that stage 0 was
  // emptied in between, or the square would stay without its texture.
  EXPECT_TRUE(NearRgb(PixelAt(image, 0.6f, 0), want_red)) << Show(PixelAt(image, 0.6f, 0));
}

// The loader's vertices and the effects agree on the layout: a written two-bone mesh,
// loaded and bent by a controller.
TEST_F(ModelDrawTest, LoadedTwoBoneMeshBendsWhereComputed) {
  meshio::EmdMesh mesh;
  mesh.materials.push_back({});
  // The second field is the parent: root has none and tip hangs on bone 0. Both rest at the origin
  // without rotation, so the controller's translations alone decide where vertices go.
  mesh.bones = {{"root", -1, {0, 0, 0, 1}, {0, 0, 0}}, {"tip", 0, {0, 0, 0, 1}, {0, 0, 0}}};
  meshio::EmdObject& o = mesh.objects.emplace_back();
  o.name = "body";
  const float xy[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}};
  const std::vector<meshio::EmdInfluence> influences[4] = {
      {{0, 1}}, {{0, 1}}, {{1, 1}}, {{0, 0.5f}, {1, 0.5f}}};
  for (int k = 0; k < 4; ++k) {
    meshio::EmdVertex& v = o.vertices.emplace_back();
    v.position = {xy[k][0], xy[k][1], 0.5f};
    v.influences = influences[k];
    v.normals.push_back({{0, 0, -1}, {}});
    v.uv_channels = {{{0, 0}}};
  }
  meshio::EmdSubset& s = o.subsets.emplace_back();
  s.material = 0;
  s.triangles = {{{0, 1, 2}, {0, 1, 2}, {{0, 0, 0}}}, {{2, 1, 3}, {2, 1, 3}, {{0, 0, 0}}}};
  const std::vector<uint8_t> bytes = meshio::WriteEmd(mesh);
  ASSERT_TRUE(model_.Load("Data\\Models\\bent.EMD", &bytes));
  ASSERT_EQ(model_.bone_count(), 2);
  // The written material names no texture, so a white one is attached by hand after the load;
  // covered pixels are then pure white.
  model_.materials[0].texture_count = 1;
  model_.materials[0].slots[0].texture = SolidTexture(0xFFFFFFFF);

  TestController controller(2);
  controller.suffix = "_Anim";
  controller.currents = {math::MatrixIdentity(), math::MatrixTranslation(0, -0.25f, 0)};
  model_.BindAnimation(&controller);
  const gfx::Image image = DrawFrame(Effect("Single"));
  // Bottom right down to y -0.75, top right half of that to 0.375; the left edge stays.
  const auto covered = [&](float x, float y) {
    return NearRgb(PixelAt(image, x, y), {255, 255, 255, 255});
  };
  // At x 0.45 the bent quad runs from about y -0.74 to 0.38, and at x -0.45 from about -0.51 to
  // 0.49. The probes lie close to these edges, so swapped weights or bone indices from the loader
  // would fail at least one.
  EXPECT_TRUE(covered(0.45f, -0.7f));
  EXPECT_FALSE(covered(0.45f, 0.42f));
  EXPECT_TRUE(covered(0.45f, 0.33f));
  EXPECT_TRUE(covered(-0.45f, 0.45f));
  EXPECT_FALSE(covered(-0.45f, -0.55f));
}

}  // namespace
}  // namespace kelvo::model
