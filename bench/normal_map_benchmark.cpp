// The ripple normal map's cost per frame. The arithmetic alone (Advance, the octave tiles,
// the height map and its 16-bit texels; the goal is well under 100 microseconds) at the
// default and the largest octave count, and the whole Regenerate on a headless device:
// arithmetic, upload and the 256 x 256 pass, waited for every frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ocean/normal_map_gen.h"
#include "platform/gfx/system.h"
#include "rar_writer.h"

namespace {

using kelvo::ocean::TNormalMapGen;
using kelvo::ocean::TRippleHeights;

// A fixed step, so the simulated time per iteration does not depend on how fast the machine runs.
constexpr float kFrame = 1.0f / 60.0f;

// Each call to Lcg starts its own sequence, held in the closure, which is mutable because every
// draw updates it. The unsigned arithmetic wraps at 32 bits, and bits 16 to 30 give a result from
// 0 to 32767. With seed 1 the first state is 214013 + 2531011 = 2745024, and the first draw is
// 2745024 >> 16 = 41.
kelvo::ocean::TRandomDraw Lcg(uint32_t seed) {
  return [state = seed]() mutable {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  };
}

void BM_Arithmetic(benchmark::State& state) {
  TRippleHeights heights(Lcg(1));
  heights.SetOctaveCount(static_cast<int32_t>(state.range(0)));
  // Two bytes per texel in tightly packed rows, which is why WriteTexels is given kHeightMapSide *
  // 2 below.
  std::vector<uint8_t> texels(kelvo::ocean::kHeightMapSide * kelvo::ocean::kHeightMapSide * 2);
  for (auto _ : state) {
    heights.Advance(kFrame);
    heights.Compute();
    heights.WriteTexels(texels.data(), kelvo::ocean::kHeightMapSide * 2);
    benchmark::DoNotOptimize(texels.data());
    // Together with DoNotOptimize this makes the compiler treat the texels as read, so it cannot
    // drop the writes.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Arithmetic)->ArgName("octaves")->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

// Builds a one-entry archive in memory from the shader source, for the effect library to load. The
// result is empty if a writer step fails.
std::vector<uint8_t> EffectArchive() {
  std::ifstream in(std::string(KELVO_SOURCE_DIR) + "/data/Shaders/normalmapgen.fx",
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  kelvo::rarpack::VectorSink sink;
  kelvo::rarpack::RarWriter writer(sink, {});
  if (!writer.Begin()) return {};
  if (!writer
           .Add("Data\\Shaders\\normalmapgen.fx", std::vector<uint8_t>(s.begin(), s.end()),
                0x58210000)
           .ok) {
    return {};
  }
  if (!writer.Finish()) return {};
  return std::move(sink.data);
}

void BM_Regenerate(benchmark::State& state) {
  kelvo::render::TRenderDevice& device = kelvo::render::TRenderDevice::Instance();
  if (device.CreateAndEnumerate(kelvo::gfx::CreateHeadlessGfxSystem(800, 600)) != 0) {
    state.SkipWithError("no device");
    return;
  }
  device.SelectMode(800, 600, 32, 0);
  if (device.CreateDevice(nullptr) != 0) {
    state.SkipWithError("no device");
    return;
  }
  int window = 0;
  kelvo::render::TTextureLibrary::Instance().Setup(kelvo::gfx::Format::X8R8G8B8, &window);
  kelvo::render::TVertexBufferPool::Instance().Setup(&window);
  // Must outlive the effect library's use of it, since the block passed to SetArchive points into
  // this vector.
  const std::vector<uint8_t> archive = EffectArchive();
  kelvo::render::TEffectLibrary& effects = kelvo::render::TEffectLibrary::Instance();
  effects.SetArchive({archive.data(), static_cast<uint32_t>(archive.size()), 0});
  effects.LoadAll(&window);
  // A negative index means the effect was not found. This branches instead of returning, so that
  // the cleanup at the end still runs.
  if (effects.FindEffect("normalmapgen").index < 0) {
    state.SkipWithError("normalmapgen.fx did not compile");
  } else {
    // Scoped to this branch, so the generator is destroyed before the libraries and the device are
    // shut down.
    TNormalMapGen gen(Lcg(1));
    for (auto _ : state) {
      gen.Advance(kFrame);
      gen.Regenerate();
      // Blocks until the GL work is complete; without it an iteration could end with the upload
      // and the pass still queued.
      glFinish();
    }
  }
  // These are shared instances, so they are emptied before Shutdown and the next call of this
  // function can set them up again.
  effects.Release();
  kelvo::render::TTextureLibrary::Instance().ReleaseAll();
  kelvo::render::TVertexBufferPool::Instance().Release();
  device.Shutdown();
}
BENCHMARK(BM_Regenerate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
