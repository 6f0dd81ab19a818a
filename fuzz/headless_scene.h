#pragma once
// The process-wide scene's surroundings for fuzzers that play scenes: every node and GFX
// type registered, a small offscreen device, the shipped effects, editor meshes and
// pictures of the media archive (KELVO_MEDIA_ARCHIVE), and one frame of play.

#include <cstdio>
#include <string>

#include "media/media_source.h"
#include "model/anim_loader.h"
#include "model/emd_model.h"
#include "platform/gfx/driver_residency.h"
#include "platform/gfx/system.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"
#include "scene/commands.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace kelvo::fuzzing {

inline bool SetUpHeadlessScene(const char* fuzzer, int size) {
  std::string error;
  if (!media::UseArchiveFile(KELVO_MEDIA_ARCHIVE, &error)) {
    std::fprintf(stderr, "%s: %s\n", fuzzer, error.c_str());
    return false;
  }
  scene::RegisterAllTypes();
  scene::SetRandomSeed(1);
  auto quiet = [](const char*, const char*) {};
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  device.SetMessageBoxHook(quiet);
  if (device.CreateAndEnumerate(gfx::CreateHeadlessGfxSystem(size, size)) != 0) return false;
  device.SelectMode(size, size, 32, 0);
  if (device.CreateDevice(nullptr) != 0) return false;
  // The driver's own allocations must stay owned until the process ends.
  gfx::KeepDriverLoaded();
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  textures.Setup(gfx::Format::X8R8G8B8, nullptr);
  textures.SetUseArchive(true);
  render::TVertexBufferPool::Instance().Setup(nullptr);
  render::TEffectLibrary::Instance().LoadAll(nullptr);
  model::TEMDLibrary& models = model::TEMDLibrary::Instance();
  models.SetUseArchive(true);
  models.SetQuiet(true);
  models.SetMessageBoxHook(quiet);
  model::TAnimLoader::Instance().SetUseArchive(true);
  return true;
}

inline void PlayFrame(float dt) {
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  scene::TScene& scene = scene::TScene::Instance();
  render::TTextureLibrary::Instance().Advance(dt);
  scene.Update(dt);
  device.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth, 0xFF000000u, 1.0f, 0);
  device.BeginScene();
  scene.Render(true);
  device.EndScene();
}

}  // namespace kelvo::fuzzing
