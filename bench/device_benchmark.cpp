// Draw throughput of the graphics device on a headless 800x600 context: small textured
// triangles with the state changes a scene makes between draws, the same with every
// state set again to its current value (the shadow should make no GL call for it), and
// with the debug switch that applies every state on every draw.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace {

using namespace kelvo::gfx;

constexpr int kDrawsPerBatch = 100;

struct Vertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// The device with three small textures and one vertex buffer of a small triangle.
struct Scene {
  std::unique_ptr<Device> device;
  std::vector<Texture*> textures;
  VertexBuffer* vertices = nullptr;

  bool Build() {
    std::string error;
    auto context = CreateHeadlessGlContext(&error);
    if (context) device = Device::Create(std::move(context), PresentParams{}, &error);
    if (!device) {
      std::fprintf(stderr, "no device: %s\n", error.c_str());
      return false;
    }
    for (uint32_t i = 0; i < 3; ++i) {
      Texture* t = nullptr;
      if (Failed(device->CreateTexture(64, 64, 1, 0, Format::A8R8G8B8, Pool::Managed, &t))) {
        return false;
      }
      LockedRect rect;
      t->LockRect(0, &rect);
      for (int y = 0; y < 64; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.bits) + y * rect.pitch);
        for (int x = 0; x < 64; ++x) row[x] = 0xFF000000u | (i * 80u) << 16 | (x * 4u) << 8;
      }
      t->UnlockRect(0);
      textures.push_back(t);
    }
    const Vertex tri[3] = {{0, 0, 0.5f, 0xFFFFFFFFu, 0, 0},
                           {0.02f, 0, 0.5f, 0xFFFFFFFFu, 1, 0},
                           {0, -0.02f, 0.5f, 0xFFFFFFFFu, 0, 1}};
    if (Failed(device->CreateVertexBuffer(sizeof tri, 0, Pool::Managed, &vertices))) return false;
    std::memcpy(vertices->Lock(), tri, sizeof tri);
    vertices->Unlock();
    device->SetFVF(FVF::XYZ | FVF::Diffuse | (1u << FVF::TexCountShift));
    device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
    device->SetRenderState(RS::SrcBlend, static_cast<uint32_t>(Blend::SrcAlpha));
    device->SetRenderState(RS::DestBlend, static_cast<uint32_t>(Blend::InvSrcAlpha));
    device->SetRenderState(RS::CullMode, static_cast<uint32_t>(Cull::None));
    return true;
  }

  ~Scene() {
    if (!device) return;
    for (Texture* t : textures) device->Release(t);
    device->Release(vertices);
  }
};

// changing: each draw takes another texture, toggles blending and moves the world matrix.
// Otherwise every draw sets the same values again.
void RunDraws(benchmark::State& state, bool changing, bool force_full) {
  Scene scene;
  if (!scene.Build()) {
    state.SkipWithError("no device");
    return;
  }
  Device& d = *scene.device;
  d.SetForceFullState(force_full);
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < kDrawsPerBatch; ++i, ++n) {
      const int k = changing ? n : 0;
      d.SetTexture(0, scene.textures[static_cast<size_t>(k % 3)]);
      d.SetRenderState(RS::AlphaBlendEnable, static_cast<uint32_t>(k & 1));
      const float x = static_cast<float>(k % 40) * 0.045f - 0.9f;
      d.SetTransform(TransformKind::World, kelvo::math::MatrixTranslation(x, 0.5f, 0));
      d.DrawPrimitive(PrimitiveType::TriangleList, 0, 1);
    }
    glFinish();
  }
  const DeviceStats& stats = d.stats();
  const double draws = static_cast<double>(stats.draws);
  state.counters["draws/s"] = benchmark::Counter(draws, benchmark::Counter::kIsRate);
  state.counters["gl_calls/draw"] = static_cast<double>(stats.gl_state_calls) / draws;
  state.counters["programs/draw"] = static_cast<double>(stats.program_switches) / draws;
}

void BM_ChangingState(benchmark::State& state) {
  RunDraws(state, true, false);
}
void BM_RedundantState(benchmark::State& state) {
  RunDraws(state, false, false);
}
void BM_ForcedFullState(benchmark::State& state) {
  RunDraws(state, true, true);
}

BENCHMARK(BM_ChangingState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedundantState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForcedFullState)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
