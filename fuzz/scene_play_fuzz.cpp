// Arbitrary text as the saver's scene, played: loaded into the process-wide scene with
// every node and GFX type registered, started, then updated and drawn for a few frames on
// a small offscreen device, with the shipped effects, editor meshes and pictures of the
// media archive. Whatever the scene says, nothing may crash or reach undefined behaviour.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "headless_scene.h"
#include "scene/camera_pose.h"

namespace {

constexpr int kSize = 64;
constexpr int kFrames = 3;
constexpr int kInputsBetweenReleases = 64;  // caches are let go now and then

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = kelvo::fuzzing::SetUpHeadlessScene("fuzz_scene_play", kSize);
  if (!ready) std::abort();
  static int inputs = 0;
  kelvo::scene::TScene& scene = kelvo::scene::TScene::Instance();
  scene.Clear();
  scene.Build();
  kelvo::scene::TCameraPose::Instance() = kelvo::scene::TCameraPose{};
  if (scene.LoadSceneFromText(reinterpret_cast<const char*>(data), size) == 0) {
    scene.StartScene();
    for (int i = 0; i < kFrames; ++i) kelvo::fuzzing::PlayFrame(i == 0 ? 0.0f : 0.25f);
  }
  scene.Clear();
  if (++inputs % kInputsBetweenReleases == 0) {
    kelvo::model::TEMDLibrary::Instance().Release();
    kelvo::render::TTextureLibrary::Instance().ReleaseAll();
  }
  return 0;
}
