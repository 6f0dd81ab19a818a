// The glow chain's cost per frame, headless: a frame with the "Glow" slot against the same
// frame without it, at two screen sizes. The blur runs at 200 x 120 whatever the screen,
// so the difference should barely grow with it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/system.h"
#include "rar_writer.h"
#include "render/effect_library.h"
#include "render/post_effect_chain.h"
#include "render/render_device.h"
#include "render/texture_library.h"
#include "render/vertex_buffer_pool.h"

namespace {

using kelvo::render::TPostEffectChain;

// Packs the shader source from the source tree into a one-entry archive in memory, because the
// effect library is given its effects as an archive block. Any writer step that fails gives an
// empty vector.
std::vector<uint8_t> EffectArchive() {
  std::ifstream in(std::string(KELVO_SOURCE_DIR) + "/data/Shaders/Glow.fx", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  kelvo::rarpack::VectorSink sink;
  kelvo::rarpack::RarWriter writer(sink, {});
  if (!writer.Begin()) return {};
  if (!writer.Add("Data\\Shaders\\Glow.fx", std::vector<uint8_t>(s.begin(), s.end()), 0x58210000)
           .ok) {
    return {};
  }
  if (!writer.Finish()) return {};
  // sink.data is a member, not a local variable, so without std::move the return would copy the
  // bytes.
  return std::move(sink.data);
}

// The library may call this several times for one set of arguments, and the device, libraries and
// chain are shared instances. Each call therefore builds everything and takes it all down again at
// the end.
void BM_Frame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool glow = state.range(2) != 0;
  kelvo::render::TRenderDevice& device = kelvo::render::TRenderDevice::Instance();
  if (device.CreateAndEnumerate(kelvo::gfx::CreateHeadlessGfxSystem(width, height)) != 0) {
    state.SkipWithError("no device");
    return;
  }
  device.SelectMode(width, height, 32, 0);
  if (device.CreateDevice(nullptr) != 0) {
    state.SkipWithError("no device");
    return;
  }
  int window = 0;
  kelvo::render::TTextureLibrary::Instance().Setup(kelvo::gfx::Format::X8R8G8B8, &window);
  kelvo::render::TVertexBufferPool::Instance().Setup(&window);
  // The block set below holds a pointer to these bytes, so the vector is kept until after
  // effects.Release().
  const std::vector<uint8_t> archive = EffectArchive();
  kelvo::render::TEffectLibrary& effects = kelvo::render::TEffectLibrary::Instance();
  effects.SetArchive({archive.data(), static_cast<uint32_t>(archive.size()), 0});
  effects.LoadAll(&window);
  TPostEffectChain& chain = TPostEffectChain::Instance();
  chain.CreateTargets();
  chain.ClearSlots();
  // Steps and parameters are added after BeginSlot and name no slot themselves, so they have to
  // follow it directly.
  chain.BeginSlot("Glow", 0);
  for (const char* step : {"DownFilter", "Glow", "Bloom", "Bloom", "Bloom", "Bloom", "Screen"}) {
    chain.AddStep(step);
  }
  chain.AddParameter("fLuminance", 0.08f);
  chain.AddParameter("fWhiteCutoff", 0.4f);
  chain.AddParameter("fPower", 0.25f);
  // The slot is built in both cases and only this flag differs, so the difference between two runs
  // is the cost of running the slot.
  chain.SetSlotEnabled("Glow", glow);
  // The values scale with the screen: 800 x 600 gives {266, 200, 80, 60}, and 1920 x 1080 gives
  // {640, 360, 192, 108}.
  const kelvo::gfx::Rect spot{width / 3, height / 3, width / 10, height / 10};
  for (auto _ : state) {
    device.Clear(0, nullptr, kelvo::gfx::kClearColor, 0xFF204060u, 1.0f, 0);
    device.BeginScene();
    device.Clear(1, &spot, kelvo::gfx::kClearColor, 0xFFFFFFFFu, 1.0f, 0);
    // Runs after the white spot is drawn and before EndScene, so the chain has a bright area on a
    // darker background to work on.
    chain.RunChain();
    device.EndScene();
    device.Present();
  }
  // Reading one pixel back waits for the work queued above.
  benchmark::DoNotOptimize(device.device()->ReadBackBuffer().At(0, 0));
  // What was made on the device is released before Shutdown, so the next run can create a device
  // of another size.
  chain.ClearSlots();
  chain.ReleaseTargets();
  effects.Release();
  kelvo::render::TTextureLibrary::Instance().ReleaseAll();
  kelvo::render::TVertexBufferPool::Instance().Release();
  device.Shutdown();
}
BENCHMARK(BM_Frame)
    ->ArgNames({"w", "h", "glow"})
    ->Args({800, 600, 0})
    ->Args({800, 600, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
