// Arbitrary text as the saver's scene, played: loaded into the process-wide scene with
// every node and GFX type registered, started, then updated and drawn for a few frames on
// a small offscreen device, with the shipped effects, editor meshes and pictures of the
// media archive. Whatever the scene says, nothing may crash or reach undefined behaviour.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "media/archive.h"
#include "media/media_source.h"
#include "model/anim_loader.h"
#include "model/emd_model.h"
#include "platform/gfx/driver_residency.h"
#include "platform/gfx/system.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"
#include "scene/camera_pose.h"
#include "scene/commands.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

constexpr int kSize = 64;
constexpr int kFrames = 3;
constexpr int kInputsBetweenReleases = 64;  // caches are let go now and then

bool SetUp() {
  std::string error;
  if (!kelvo::media::UseArchiveFile(KELVO_MEDIA_ARCHIVE, &error)) {
    std::fprintf(stderr, "fuzz_scene_play: %s\n", error.c_str());
    return false;
  }
  kelvo::scene::RegisterAllTypes();
  kelvo::scene::SetRandomSeed(1);
  auto quiet = [](const char*, const char*) {};
  kelvo::render::TRenderDevice& device = kelvo::render::TRenderDevice::Instance();
  device.SetMessageBoxHook(quiet);
  if (device.CreateAndEnumerate(kelvo::gfx::CreateHeadlessGfxSystem(kSize, kSize)) != 0) {
    return false;
  }
  device.SelectMode(kSize, kSize, 32, 0);
  if (device.CreateDevice(nullptr) != 0) return false;
  // The driver's own allocations must stay owned until the process ends.
  kelvo::gfx::KeepDriverLoaded();
  kelvo::render::TTextureLibrary& textures = kelvo::render::TTextureLibrary::Instance();
  textures.Setup(kelvo::gfx::Format::X8R8G8B8, nullptr);
  textures.SetUseArchive(true);
  kelvo::render::TVertexBufferPool::Instance().Setup(nullptr);
  kelvo::render::TEffectLibrary::Instance().LoadAll(nullptr);
  kelvo::model::TEMDLibrary& models = kelvo::model::TEMDLibrary::Instance();
  models.SetUseArchive(true);
  models.SetQuiet(true);
  models.SetMessageBoxHook(quiet);
  kelvo::model::TAnimLoader::Instance().SetUseArchive(true);
  return true;
}

void Frame(float dt) {
  kelvo::render::TRenderDevice& device = kelvo::render::TRenderDevice::Instance();
  kelvo::scene::TScene& scene = kelvo::scene::TScene::Instance();
  kelvo::render::TTextureLibrary::Instance().Advance(dt);
  scene.Update(dt);
  device.Clear(0, nullptr, kelvo::gfx::kClearColor | kelvo::gfx::kClearDepth, 0xFF000000u, 1.0f,
               0);
  device.BeginScene();
  scene.Render(true);
  device.EndScene();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  if (!ready) std::abort();
  static int inputs = 0;
  kelvo::scene::TScene& scene = kelvo::scene::TScene::Instance();
  scene.Clear();
  scene.Build();
  kelvo::scene::TCameraPose::Instance() = kelvo::scene::TCameraPose{};
  if (scene.LoadSceneFromText(reinterpret_cast<const char*>(data), size) == 0) {
    scene.StartScene();
    for (int i = 0; i < kFrames; ++i) Frame(i == 0 ? 0.0f : 0.25f);
  }
  scene.Clear();
  if (++inputs % kInputsBetweenReleases == 0) {
    kelvo::model::TEMDLibrary::Instance().Release();
    kelvo::render::TTextureLibrary::Instance().ReleaseAll();
  }
  return 0;
}
