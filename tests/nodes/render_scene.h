#pragma once
// What the node render tests share: solid pictures, a headless device made through the
// fake system's real device, effect files of data/ packed as the media archive packs
// them, a scratch working folder, and letting the process-wide singletons go.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/emd_model.h"
#include "platform/gfx/gl_context.h"
#include "rar_writer.h"
#include "render/effect_library.h"
#include "render/fake_gfx_system.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"
#include "scene/camera_pose.h"
#include "scene/scene.h"

namespace kelvo::scene::testing {

// A 2 x 2 24-bit BMP of one colour.
inline std::vector<uint8_t> SolidBmp(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> out(54 + 16, 0);
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  out[26] = 1;
  out[28] = 24;
  put32(34, 16);
  for (size_t px = 0; px < 4; ++px) {
    const size_t at = 54 + (px / 2) * 8 + (px % 2) * 3;
    out[at] = b;
    out[at + 1] = g;
    out[at + 2] = r;
  }
  return out;
}

// The process-wide device on `context`, width x height, answering the given vertex shader
// version; the pool and the texture library set up on `window`; stage 0 as the saver sets
// it up at start (texture times vertex colour).
inline void StartHeadlessDevice(std::unique_ptr<gfx::GlContext> context, int width, int height,
                                uint32_t vertex_shader, void* window) {
  auto system = std::make_unique<render::testing::FakeGfxSystem>();
  render::testing::FakeAdapter adapter;
  adapter.x8r8g8b8_modes =
      render::testing::FakeGfxSystem::Modes(gfx::Format::X8R8G8B8, {{width, height}});
  adapter.caps.dev_caps = gfx::kDevCapsHwTransformAndLight;
  adapter.caps.vertex_shader_version = vertex_shader;
  system->adapters = {adapter};
  system->make_real_device = true;
  system->context = std::move(context);
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  ASSERT_EQ(device.CreateAndEnumerate(std::move(system)), gfx::kOk);
  device.SelectMode(width, height, 32, 0);
  ASSERT_EQ(device.CreateDevice(nullptr), 0);
  render::TVertexBufferPool::Instance().Setup(window);
  render::TTextureLibrary::Instance().Setup(gfx::Format::X8R8G8B8, window);
  namespace TA = gfx::TA;
  using gfx::TSS;
  device.SetTextureStageState(0, TSS::ColorOp, gfx::TOP::Modulate);
  device.SetTextureStageState(0, TSS::ColorArg1, TA::Texture);
  device.SetTextureStageState(0, TSS::ColorArg2, TA::Diffuse);
  device.SetTextureStageState(0, TSS::AlphaOp, gfx::TOP::Modulate);
  device.SetTextureStageState(0, TSS::AlphaArg1, TA::Texture);
  device.SetTextureStageState(0, TSS::AlphaArg2, TA::Diffuse);
}

// The named files under data/Shaders ("Ocean.fx", "EMD/Single.fx") packed into `archive`,
// which must outlive the effects, and loaded into the process-wide effect library.
inline void LoadDataEffects(const std::vector<std::string>& names, void* window,
                            std::vector<uint8_t>* archive) {
  rarpack::VectorSink sink;
  rarpack::RarWriter writer(sink, {});
  ASSERT_TRUE(writer.Begin());
  for (const std::string& name : names) {
    std::ifstream in(std::filesystem::path(KELVO_SOURCE_DIR) / "data" / "Shaders" / name,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    ASSERT_FALSE(bytes.empty()) << name;
    std::string entry = "Data\\Shaders\\" + name;
    for (char& c : entry) c = c == '/' ? '\\' : c;
    ASSERT_TRUE(writer.Add(entry, std::vector<uint8_t>(bytes.begin(), bytes.end()), 0x58210000).ok)
        << name;
  }
  ASSERT_TRUE(writer.Finish());
  *archive = std::move(sink.data);
  render::TEffectLibrary& effects = render::TEffectLibrary::Instance();
  effects.SetArchive({archive->data(), static_cast<uint32_t>(archive->size()), 0});
  effects.LoadAll(window);
  ASSERT_EQ(effects.EntryCount(), names.size());
}

// `objects` as the SceneObjects of a fresh process-wide scene.
inline void LoadSceneObjects(const std::string& objects) {
  TScene& scene = TScene::Instance();
  scene.Clear();
  scene.Build();
  const std::string text = "<Scene><SceneObjects>" + objects + "</SceneObjects></Scene>";
  ASSERT_EQ(scene.LoadSceneFromText(text.data(), text.size()), 0);
}

// One frame on the process-wide device: cleared to `background`, the scene updated by dt
// and drawn, the back buffer read.
inline gfx::Image DrawSceneFrame(uint32_t background, float dt = 0) {
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  device.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, background, 1.0f, 0);
  TScene::Instance().Update(dt);
  device.BeginScene();
  TScene::Instance().Render(false);
  device.EndScene();
  return device.device()->ReadBackBuffer();
}

// What the process-wide scene and render singletons hold, let go (the scene, models,
// effects, textures, buffers, the device and the camera pose), so the next test starts
// from nothing.
inline void ReleaseRenderScene() {
  TScene::Instance().Clear();
  TCameraPose::Instance() = TCameraPose{};
  model::TEMDLibrary::Instance().Release();
  render::TEffectLibrary::Instance().Release();
  render::TTextureLibrary::Instance().ReleaseAll();
  render::TVertexBufferPool::Instance().Release();
  render::TRenderDevice::Instance().HideShaders(false);
  render::TRenderDevice::Instance().Shutdown();
}

// A folder of its own under the temporary directory, made the working directory (with the
// given sub-folders) for the files a test writes; Leave goes back and removes it.
class TScratchFolder {
 public:
  void Enter(const std::string& name, const std::vector<std::string>& subfolders) {
    previous_ = std::filesystem::current_path();
    folder_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
    for (const std::string& sub : subfolders) std::filesystem::create_directories(folder_ / sub);
    std::filesystem::current_path(folder_);
  }
  void Leave() {
    if (!previous_.empty()) std::filesystem::current_path(previous_);
    previous_.clear();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    folder_.clear();
  }
  ~TScratchFolder() { Leave(); }

 private:
  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

}  // namespace kelvo::scene::testing
