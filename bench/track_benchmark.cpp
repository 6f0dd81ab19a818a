// What the film costs: one Advance of a cursor on a 50-point track (16 segments), and one
// frame of the saver controller's cross-fade at 1024 x 768 on the offscreen device (the
// copy of the last frame and the full-screen quad over it).
//
//   track_benchmark
#include <benchmark/benchmark.h>

#include <cmath>

#include "nodes/saver_controller.h"
#include "platform/gfx/system.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "track/track.h"

namespace {

using kelvo::scene::TTrackCursor;
using kelvo::scene::TTrackSpline;

// A wavy closed path of 50 points with automatic tangents.
TTrackSpline FiftyPoints() {
  TTrackSpline t;
  t.pointCount = 50;
  for (int i = 0; i < 50; ++i) {
    const float a = static_cast<float>(i) * 0.13f;
    t.points[i] = {};
    t.points[i].x = 80 * std::cos(a);
    t.points[i].y = 10 + 4 * std::sin(3 * a);
    t.points[i].z = 80 * std::sin(a);
    t.points[i].autoGenTangent = i % 3 == 0;
    t.points[i].Speed = 1.5f + (i % 4);
  }
  t.Rebuild();
  return t;
}

void BM_TrackAdvance(benchmark::State& state) {
  const TTrackSpline t = FiftyPoints();
  TTrackCursor c;
  t.StartSegment(c, 0);
  for (auto _ : state) {
    t.Advance(c, 1.0f / 60);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_TrackAdvance);

void BM_CrossFadeFrame(benchmark::State& state) {
  kelvo::render::TRenderDevice& device = kelvo::render::TRenderDevice::Instance();
  if (device.CreateAndEnumerate(kelvo::gfx::CreateHeadlessGfxSystem(1024, 768)) != 0) {
    state.SkipWithError("no device");
    return;
  }
  device.SelectMode(1024, 768, 32, 0);
  if (device.CreateDevice(nullptr) != 0) {
    state.SkipWithError("no device");
    return;
  }
  kelvo::render::TTextureLibrary::Instance().Setup(kelvo::gfx::Format::X8R8G8B8, nullptr);
  kelvo::render::TVertexBufferPool::Instance().Setup(nullptr);
  kelvo::scene::RegisterAllTypes();
  kelvo::scene::TScene& scene = kelvo::scene::TScene::Instance();
  scene.Build();
  auto* controller =
      dynamic_cast<kelvo::scene::TNode_SaverController*>(kelvo::scene::CreateNode("SaverController"));
  scene.ControllersRoot().children.push_back(controller);
  scene.StartScene();
  for (auto _ : state) {
    device.Clear(0, nullptr, kelvo::gfx::kClearColor, 0xFF204060u, 1.0f, 0);
    device.BeginScene();
    kelvo::render::TTextureLibrary::Instance().CopyBackBuffer(controller->fadePicture);
    controller->fade = 0.5f;
    controller->Render();
    device.EndScene();
    device.Present();
  }
  // Reading one pixel back waits for the work queued above.
  benchmark::DoNotOptimize(device.device()->ReadBackBuffer().At(0, 0));
  scene.Clear();
  kelvo::render::TTextureLibrary::Instance().ReleaseAll();
  kelvo::render::TVertexBufferPool::Instance().Release();
  device.Shutdown();
}
BENCHMARK(BM_CrossFadeFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
