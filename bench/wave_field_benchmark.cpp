// The ocean's per-frame CPU work: one wave-field step plus the 1089-vertex write, and the
// 32 x 32 transform on its own (three of them run per step).
//
//   wave_field_benchmark
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "ocean/wave_field.h"

namespace {

using kelvo::ocean::TOceanVertex;
using kelvo::ocean::TOceanWaveField;

void BM_WaveFieldFrame(benchmark::State& state) {
  const bool shaderPath = state.range(0) != 0;
  auto field = std::make_unique<TOceanWaveField>();
  field->InitSpectrum(
      [gen = std::mt19937(7)]() mutable { return static_cast<int>(gen() % 32768u); });
  std::vector<TOceanVertex> vertices(kelvo::ocean::kWaveVertices);
  for (auto _ : state) {
    field->Step(1.0f / 60.0f);
    field->WriteVertices(vertices.data(), shaderPath);
    benchmark::DoNotOptimize(vertices.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WaveFieldFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_Transform2D(benchmark::State& state) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  kelvo::ocean::TWaveGrid grid;
  for (auto& v : grid) v = {u(gen), u(gen)};
  for (auto _ : state) {
    // The transform is linear and unnormalised; rescaling keeps the values bounded.
    kelvo::ocean::Transform2D(grid);
    for (auto& v : grid) v = {v.re * (1.0 / 1024), v.im * (1.0 / 1024)};
    benchmark::DoNotOptimize(grid.data());
  }
}
BENCHMARK(BM_Transform2D)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
