// The flat ocean and the ocean's projected decal drawn headless through the process-wide
// device, libraries and scene, compared with what the camera, the colours and the Fresnel
// term give when worked out here: where the tiles end for a camera in a given cell, the
// sea's colour per pixel with and without blending, the mirror target's clear, a reflected
// cube below the horizon, the tinted water of the fixed path and the decal's square.

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-mesh/clip_writer.h"
#include "kelvo-mesh/emd_writer.h"
#include "kelvo-mesh/procedural.h"
#include "model/emd_model.h"
#include "nodes/flat_ocean.h"
#include "nodes/gfx_proj_texture.h"
#include "nodes/ocean.h"
#include "nodes/render_scene.h"
#include "nodes/scene_text.h"
#include "ocean/wave_field.h"
#include "platform/gfx/render_fixture.h"
#include "rar_writer.h"
#include "render/effect_library.h"
#include "render/fake_gfx_system.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"

namespace kelvo::scene {
namespace {

namespace fs = std::filesystem;
using gfx::Rgba8;
using testing::Gfx;
using testing::Node;
using testing::SolidBmp;
using testing::Value;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kBackground = 0xFF284060;  // (40, 64, 96)
constexpr double kAspect = 4.0 / 3;           // the 90-degree projection's width over height

struct Rgb {
  double r, g, b;  // 0..255
};
constexpr Rgb kBackgroundRgb{40, 64, 96};

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// An uncompressed 32-bit TGA, top row first; colour(column) gives each column's texels.
std::vector<uint8_t> Tga(int side, const std::function<Rgba8(int column)>& colour) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;  // true colour
  Put16(out, 12, static_cast<uint32_t>(side));
  Put16(out, 14, static_cast<uint32_t>(side));
  out[16] = 32;
  out[17] = 0x28;  // 8 alpha bits, top-left origin
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      const Rgba8 c = colour(column);
      out.insert(out.end(), {c.b, c.g, c.r, c.a});
    }
  }
  return out;
}

// A cube map of six 2 x 2 faces of one colour, 32-bit ARGB.
std::vector<uint8_t> SolidDdsCube(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 'D';
  out[1] = 'D';
  out[2] = 'S';
  out[3] = ' ';
  Put32(out, 4, 124);
  Put32(out, 8, 0x1007);  // caps, height, width, pixel format
  Put32(out, 12, 2);
  Put32(out, 16, 2);
  Put32(out, 20, 8);  // pitch
  Put32(out, 76, 32);
  Put32(out, 80, 0x41);  // RGB with alpha
  Put32(out, 88, 32);
  Put32(out, 92, 0x00FF0000);
  Put32(out, 96, 0x0000FF00);
  Put32(out, 100, 0x000000FF);
  Put32(out, 104, 0xFF000000);
  Put32(out, 108, 0x1008);  // complex texture
  Put32(out, 112, 0xFE00);  // a cube with all six faces
  for (int texel = 0; texel < 6 * 4; ++texel) out.insert(out.end(), {b, g, r, 255});
  return out;
}

bool Near(Rgba8 p, const Rgb& c, double tolerance = 3) {
  return std::fabs(p.r - c.r) <= tolerance && std::fabs(p.g - c.g) <= tolerance &&
         std::fabs(p.b - c.b) <= tolerance;
}

std::string Describe(Rgba8 p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) +
         ", " + std::to_string(p.a) + ")";
}

Rgb Mix(const Rgb& a, const Rgb& b, double t) {  // a at t = 0, b at t = 1
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// For a camera looking horizontally along an axis with the 90-degree projection: the
// steepness of the eye ray through pixel (x, y) (the sine of its angle below the horizon),
// which for a flat surface is the cosine between its normal and the way back to the eye.
double RaySteepness(int x, int y) {
  const double sx = (2.0 * x - kWidth) / kWidth * kAspect;
  const double sy = (kHeight - 2.0 * y) / kHeight;
  return -sy / std::sqrt(sx * sx + sy * sy + 1);
}

class FlatOceanRenderTest : public gfx::testing::RenderTest {
 protected:
  // What the files hold.
  static constexpr Rgb kSky{30, 220, 120};       // the cube map
  static constexpr Rgb kRed{220, 30, 30};        // the cube model
  static constexpr Rgb kFallback{120, 200, 90};  // the fixed path's water texture
  static constexpr Rgba8 kDecalLeft{230, 20, 20, 255};
  static constexpr Rgba8 kDecalRight{20, 20, 230, 255};

  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure()) return;
    scratch_.Enter("flat_ocean_render_test",
                   {"Data/Meshes", "Data/Textures/Water2", "Data/Textures/Decals"});
    WriteFiles();
    model::TEMDLibrary::Instance().SetQuiet(true);
    RegisterAllTypes();
  }
  void TearDown() override {
    if (!last_.empty()) SaveIfFailed(last_);
    testing::ReleaseRenderScene();
    scratch_.Leave();
    RenderTest::TearDown();
  }

  static void WriteFiles() {
    meshio::EmdMesh cube = meshio::ToEmd(meshio::Box({2, 2, 2}), "cube");
    cube.materials[0].textures = {"red.bmp"};
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/cube.EMD", meshio::WriteEmd(cube)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Meshes/red.bmp", SolidBmp(220, 30, 30)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Textures/cubemap.dds", SolidDdsCube(30, 220, 120)));
    const std::string list = "sea.bmp 1\n";
    ASSERT_TRUE(meshio::SaveBytes("Data/Textures/Water2/Water.ifl",
                                  std::vector<uint8_t>(list.begin(), list.end())));
    ASSERT_TRUE(meshio::SaveBytes("Data/Textures/Water2/sea.bmp", SolidBmp(120, 200, 90)));
    ASSERT_TRUE(meshio::SaveBytes("Data/Textures/Decals/cannon_plat.tga",
                                  Tga(16, [](int c) { return c < 8 ? kDecalLeft : kDecalRight; })));
    ASSERT_TRUE(meshio::SaveBytes("Data/Textures/Decals/half.tga", Tga(4, [](int) {
                                    return Rgba8{255, 255, 255, 128};
                                  })));
  }

  // A headless 800 x 600 device with or without vertex shader 2.0, in the state the saver
  // draws from, and the effects the water and the cube use.
  void StartDevice(bool shaders) {
    ASSERT_NO_FATAL_FAILURE(testing::StartHeadlessDevice(
        std::move(context_), kWidth, kHeight,
        shaders ? gfx::ShaderVersion(3, 0) : gfx::ShaderVersion(1, 1), &window_));
    render::TRenderDevice& device = render::TRenderDevice::Instance();
    ASSERT_EQ(device.VertexShaderAtLeast(2, 0), shaders);
    render::TTextureLibrary::Instance().SetCompression(false);  // colours compared to the byte
    device.SetRenderState(gfx::RS::Lighting, 0);
    device.SetProjection(math::MatrixPerspectiveFovLH(1.5707963f, 4.0f / 3, 1, 10000));
    ASSERT_NO_FATAL_FAILURE(testing::LoadDataEffects(
        {"EMD/Single.fx", "FlatOcean.fx", "Ocean.fx", "normalmapgen.fx"}, &window_, &archive_));
  }

  static TScene& Scene() { return TScene::Instance(); }
  static void Load(const std::string& objects) { testing::LoadSceneObjects(objects); }
  template <class T>
  static T* Find(const char* name) {
    return dynamic_cast<T*>(Scene().FindNodeByName(name));
  }

  // The device's view and the scene's camera eye together.
  static void LookFrom(math::Vec3 eye, math::Vec3 at, math::Vec3 up = {0, 1, 0}) {
    Scene().CameraPose().eye = eye;
    render::TRenderDevice::Instance().SetView(math::MatrixLookAtLH(eye, at, up));
  }

  // One frame: the scene updated and drawn, or only `draw` when given.
  gfx::Image DrawFrame(const std::function<void()>& draw = nullptr) {
    render::TRenderDevice& device = render::TRenderDevice::Instance();
    device.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, kBackground, 1.0f, 0);
    if (!draw) Scene().Update(0);
    before_ = device.device()->States();
    device.BeginScene();
    if (draw) {
      draw();
    } else {
      Scene().Render(false);
    }
    device.EndScene();
    last_ = device.device()->ReadBackBuffer();
    return last_;
  }

  // The states the last frame changed that no effect pass set (drawing leaves the device as
  // it found it).
  std::string ChangedStates() const {
    const gfx::Device& device = *render::TRenderDevice::Instance().device();
    const gfx::StateWords now = device.States();
    const gfx::Device::EffectMarks& marks = device.effect_marks();
    std::string out;
    for (size_t i = 0; i < now.render.size(); ++i) {
      if (now.render[i] != before_.render[i] && !marks.render[i]) {
        out += std::string(gfx::RenderStateName(static_cast<gfx::RS>(i))) + " ";
      }
    }
    for (size_t s = 0; s < now.sampler.size(); ++s) {
      for (size_t i = 0; i < now.sampler[s].size(); ++i) {
        if (now.sampler[s][i] != before_.sampler[s][i] && !marks.sampler[s][i]) {
          out += "sampler " + std::to_string(s) + " " +
                 gfx::SamplerStateName(static_cast<gfx::SS>(i)) + " ";
        }
      }
    }
    if (now.stage != before_.stage) out += "texture stages";
    return out;
  }

  // The texels of a render target, row 0 first.
  static std::vector<Rgba8> ReadTarget(const render::TTextureRef& ref) {
    const render::TTextureEntry* entry = render::TTextureLibrary::Instance().Entry(ref.index);
    if (entry == nullptr || !entry->loaded || entry->texture == nullptr) return {};
    const gfx::BaseTexture& t = *entry->texture;
    std::vector<Rgba8> texels(static_cast<size_t>(t.width()) * static_cast<size_t>(t.height()));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(t.gl_name(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      static_cast<GLsizei>(texels.size() * sizeof(Rgba8)), texels.data());
    return texels;
  }

  // The ocean's patch as a flat grid of 4-unit cells at its own water level, so that a
  // projection on it lands where the camera says.
  static void FlattenOcean(TNode_Ocean& sea) {
    render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
    pool.CreateVertexBuffer(sea.vertexBuffer, pool.LayoutLit, ocean::kWaveVertices);
    pool.CreateIndexBuffer(sea.indexBuffer, ocean::kWaveIndices);
    ocean::TOceanWaveField::WriteIndices(pool.LockIndexBuffer(sea.indexBuffer));
    pool.UnlockIndexBuffer(sea.indexBuffer);
    auto* v = static_cast<ocean::TOceanVertex*>(pool.LockVertexBuffer(sea.vertexBuffer));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < ocean::kWaveVN; ++i) {
      for (int j = 0; j < ocean::kWaveVN; ++j) {
        v[i * ocean::kWaveVN + j] = {4.0f * i, 0, 4.0f * j, 0, 1, 0, 0xFFFFFFFFu, 0, 0};
      }
    }
    pool.UnlockVertexBuffer(sea.vertexBuffer);
  }

  testing::TScratchFolder scratch_;
  std::vector<uint8_t> archive_;
  gfx::StateWords before_;
  gfx::Image last_;  // saved when the test fails
  int window_ = 0;
};

// Seen along +x from 1000 units up, the far edge of the tiles lies 3584 units beyond the
// camera's cell, the cell being the eye's x truncated toward zero to a multiple of 512.
TEST_F(FlatOceanRenderTest, TilesEndWhereTheCameraCellPutsThem) {
  StartDevice(true);
  Load(Node("f", "FlatOcean", Value("freshnelK", "0") + Value("Octaves", "0")));
  const Rgb water{0.07 * 255, 0.57 * 255, 0.86 * 255};  // freshnelK 0: water colour alone
  struct Case {
    float eyeX;
    double cell;
  };
  for (const Case& c : {Case{-600, -512}, Case{600, 512}, Case{300, 0}}) {
    SCOPED_TRACE(c.eyeX);
    LookFrom({c.eyeX, 1000, 0}, {c.eyeX + 1, 1000, 0});
    const gfx::Image image = DrawFrame();
    const double distance = c.cell + 3584 - c.eyeX;
    const double edge = kHeight / 2.0 + kHeight / 2.0 * 1000 / distance;
    int first = kHeight;
    for (int y = kHeight / 2; y < kHeight && first == kHeight; ++y) {
      if (Near(image.At(kWidth / 2, y), water)) first = y;
    }
    EXPECT_NEAR(first, edge, 1.5);
    EXPECT_TRUE(Near(image.At(kWidth / 2, first - 3), kBackgroundRgb));
    EXPECT_TRUE(Near(image.At(kWidth / 4, kHeight - 1), water));
  }
}

// A flat normal map (no octaves), a sky cube map of one colour and nothing to reflect: the
// sea is the sky mixed with the water colour by 0.8 k + 0.2 with k = steepness^freshnelK,
// and with Transparency it is laid over the background at (1 - k) x Power.
TEST_F(FlatOceanRenderTest, SeaMixesSkyAndWaterByFresnelAndBlendsOnlyWhenTransparent) {
  StartDevice(true);
  const Rgb water{0.9 * 255, 0.3 * 255, 0.1 * 255};
  const std::string props = Value("Water_color_R", "0.9") + Value("Water_color_G", "0.3") +
                            Value("Water_color_B", "0.1") + Value("freshnelK", "2") +
                            Value("Power", "0.8") + Value("Octaves", "0");
  for (const bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "Transparency" : "opaque");
    Load(Node("f", "FlatOcean", props + Value("Transparency", transparent ? "1" : "0")));
    auto* f = Find<TNode_FlatOcean>("f");
    ASSERT_NE(f, nullptr);
    LookFrom({0, 10, 0}, {0, 10, 1});
    const gfx::Image image = DrawFrame();
    EXPECT_EQ(ChangedStates(), "");

    const int pixels[][2] = {{400, 320}, {400, 420}, {400, 599}, {60, 450}, {740, 560}};
    for (const auto& p : pixels) {
      const double k = std::pow(RaySteepness(p[0], p[1]), 2);
      const Rgb sea = Mix(kSky, water, 0.8 * k + 0.2);
      const Rgb expected = transparent ? Mix(kBackgroundRgb, sea, (1 - k) * 0.8) : sea;
      const Rgba8 got = image.At(p[0], p[1]);
      EXPECT_TRUE(Near(got, expected)) << p[0] << ", " << p[1] << ": " << Describe(got);
    }
    EXPECT_TRUE(Near(image.At(400, 200), kBackgroundRgb));

    // The mirror holds the water colour truncated to bytes (76.5 -> 76, 25.5 -> 25) with
    // alpha 0 everywhere: nothing was reflected.
    const std::vector<Rgba8> mirror = ReadTarget(f->mirror);
    ASSERT_EQ(mirror.size(), 512u * 512u);
    int other = 0;
    for (const Rgba8& texel : mirror) other += texel == Rgba8{229, 76, 25, 0} ? 0 : 1;
    EXPECT_EQ(other, 0) << Describe(mirror[0]);
  }
}

// A red 2-unit cube with a reflection GFX 3 units above the sea, seen from 2 units up and
// 10 units before it: the cube itself above the horizon, its mirror image (y from -4 to -2)
// below it, and sky and water between the two. The cube's effect leaves blending on, which
// the sea's opaque technique keeps: Power 10 makes the sea opaque all the same.
TEST_F(FlatOceanRenderTest, ReflectedCubeAppearsMirroredBelowTheHorizon) {
  StartDevice(true);
  Load(Node("f", "FlatOcean",
            Value("Water_color_R", "0.2") + Value("Water_color_G", "0.4") +
                Value("Water_color_B", "0.6") + Value("Power", "10") + Value("Octaves", "0")) +
       Node("cube", "Model", Value("sx", "2") + Value("y", "3") + Value("FileName", "cube.EMD"),
            Gfx("Reflection", "")));
  LookFrom({0, 2, -10}, {0, 2, 0});
  const gfx::Image image = DrawFrame();

  // Rows and columns of a box's projection: depth is z + 10, height above the eye y - 2.
  struct Box {
    double left, right, top, bottom;
  };
  const auto project = [](double yLow, double yHigh) {
    Box b{1e9, -1e9, 1e9, -1e9};
    for (double z : {-1.0, 1.0}) {
      for (double x : {-1.0, 1.0}) {
        for (double y : {yLow, yHigh}) {
          const double depth = z + 10;
          const double column = kWidth / 2.0 * (1 + x / (depth * kAspect));
          const double row = kHeight / 2.0 * (1 - (y - 2) / depth);
          b = {std::min(b.left, column), std::max(b.right, column), std::min(b.top, row),
               std::max(b.bottom, row)};
        }
      }
    }
    return b;
  };
  const Box cube = project(2, 4);
  const Box mirrored = project(-4, -2);
  const auto within = [](const Box& b, int x, int y, double margin) {
    return x >= b.left - margin && x <= b.right + margin && y >= b.top - margin &&
           y <= b.bottom + margin;
  };
  // The mirrored front face (depth 9) is fully covered; it is the box's lower part.
  const Box front{kWidth / 2.0 - 300.0 / 9, kWidth / 2.0 + 300.0 / 9, 300 + 300 * 4.0 / 9,
                  300 + 300 * 6.0 / 9};
  int redInFront = 0, frontPixels = 0, redInCube = 0, strayRed = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool red = Near(image.At(x, y), kRed, 6);
      if (within(front, x, y, -3)) {
        ++frontPixels;
        redInFront += red ? 1 : 0;
      }
      if (within(cube, x, y, 0)) redInCube += red ? 1 : 0;
      if (red && !within(cube, x, y, 3) && !within(mirrored, x, y, 3)) ++strayRed;
    }
  }
  EXPECT_EQ(redInFront, frontPixels);
  EXPECT_GT(redInCube, 1000);
  EXPECT_EQ(strayRed, 0);
  const Rgb water{0.2 * 255, 0.4 * 255, 0.6 * 255};
  for (int y : {305, 350, static_cast<int>(mirrored.top) - 4}) {
    const Rgb sea = Mix(kSky, water, 0.8 * RaySteepness(kWidth / 2, y) + 0.2);
    EXPECT_TRUE(Near(image.At(kWidth / 2, y), sea)) << y << ": " << Describe(image.At(400, y));
  }
}

// Without vertex shader 2.0 the tiles show the "Water.ifl" frame times the vertex colour
// (170, 170, 255)/255 and nothing of the shader path exists; the projection draws nothing.
TEST_F(FlatOceanRenderTest, FixedPathShowsTintedWaterAndNoShaderWork) {
  StartDevice(false);
  Scene().CameraPose().eye = {10, 50, -20};
  Load(Node("f", "FlatOcean", "") +
       Node("o", "Ocean", Value("deltaX", "0"), Gfx("ProjTexture", "")));
  auto* f = Find<TNode_FlatOcean>("f");
  auto* sea = Find<TNode_Ocean>("o");
  ASSERT_TRUE(f != nullptr && sea != nullptr && sea->gfx.size() == 1u);
  EXPECT_EQ(f->normalMap, nullptr);
  EXPECT_STREQ(f->cubemap.fileName, "none");
  EXPECT_FALSE(render::TTextureLibrary::Instance().IsLoaded(f->cube));

  LookFrom({0, 10, 0}, {0, 10, 1});
  f->Update(0.5f);
  const gfx::Image image = DrawFrame([f] { f->Render(); });
  EXPECT_EQ(ChangedStates(), "");
  const Rgb tinted{kFallback.r * 170 / 255, kFallback.g * 170 / 255, kFallback.b};
  const int pixels[][2] = {{400, 305}, {400, 599}, {20, 450}};
  for (const auto& p : pixels) {
    EXPECT_TRUE(Near(image.At(p[0], p[1]), tinted, 2)) << Describe(image.At(p[0], p[1]));
  }
  EXPECT_TRUE(Near(image.At(400, 250), kBackgroundRgb));

  // Straight down onto the decal's centre, where the shader path shows it.
  FlattenOcean(*sea);
  LookFrom({10, 50, -20}, {10, 0, -20}, {0, 0, 1});
  const gfx::Image none = DrawFrame([sea] { sea->gfx[0]->Render(); });
  int drawn = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) drawn += Near(none.At(x, y), kBackgroundRgb, 0) ? 0 : 1;
  }
  EXPECT_EQ(drawn, 0);
}

// Looking straight down from 50 units, 6 pixels make one unit (right = +x, up = +z). The
// decal (red left half, blue right half) covers size x size units around its centre, turned
// by the angle; the second layer's alpha (128) lays it half over the background. Attached
// without "x" and "z", the centre is where the camera was at that moment.
TEST_F(FlatOceanRenderTest, ProjectionLaysTheDecalOnTheOceanAroundItsCentre) {
  StartDevice(true);
  struct Case {
    std::string name;
    std::string props;
    double centreX, size;  // world units; the centre's z is the camera's
    bool turned;           // a quarter turn: red below, blue above
    double alpha;
  };
  const std::vector<Case> cases = {
      {"defaults", "", 10, 5, false, 1},
      {"moved, larger and turned",
       Value("x", "15") + Value("size", "10") + Value("angle", "1.5707963"), 15, 10, true, 1},
      {"second layer",
       Value("use_secondLayer", "1") + Value("second_layer_name", "half.tga") +
           Value("second_layer_path", "Data/Textures/Decals/") + Value("sec_layer_tile", "3"),
       10, 5, false, 128 / 255.0},
  };
  const auto colour = [](Rgba8 c) { return Rgb{double(c.r), double(c.g), double(c.b)}; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene().CameraPose().eye = {10, 50, -20};
    Load(Node("o", "Ocean", Value("deltaX", "0"), Gfx("ProjTexture", c.props)));
    auto* sea = Find<TNode_Ocean>("o");
    ASSERT_TRUE(sea != nullptr && sea->gfx.size() == 1u);
    FlattenOcean(*sea);
    LookFrom({10, 50, -20}, {10, 0, -20}, {0, 0, 1});
    Scene().CameraPose().eye = {-100, 50, 70};  // the centre stays where it was taken
    const gfx::Image image = DrawFrame([sea] { sea->gfx[0]->Render(); });
    EXPECT_EQ(ChangedStates(), "");
    uint32_t address = 0;
    render::TRenderDevice::Instance().device()->GetSamplerState(0, gfx::SS::AddressU, &address);
    EXPECT_EQ(address, gfx::StateWord(gfx::Address::Wrap));

    const double cx = kWidth / 2.0 + 6 * (c.centreX - 10);
    const double half = 3 * c.size;
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const double dx = x - cx, dy = y - kHeight / 2.0;
        const double reach = std::max(std::fabs(dx), std::fabs(dy));
        if (reach > half - 3 && reach < half + 3) continue;  // the filtered rim
        const double split = c.turned ? dy : -dx;            // > 0: the red half
        if (reach < half && std::fabs(split) < 3) continue;
        Rgb expected = kBackgroundRgb;
        if (reach < half) {
          expected = Mix(kBackgroundRgb, colour(split > 0 ? kDecalLeft : kDecalRight), c.alpha);
        }
        if (!Near(image.At(x, y), expected)) {
          if (wrong++ == 0) ADD_FAILURE() << x << ", " << y << ": " << Describe(image.At(x, y));
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace kelvo::scene
