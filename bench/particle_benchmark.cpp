// What the particle emitters cost the processor per frame: four sprite emitters each
// keeping about 400 particles alive (400 a second, lives of 0.9 to 1.1 s), stepped by one
// 60 Hz frame and written as sprite vertices (6 per particle) into memory, as Render
// writes them into the locked buffer.
//
//   particle_benchmark
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "nodes/particale_emmiter.h"
#include "scene/commands.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

using kelvo::scene::TNode_ParticaleEmmiter;
using kelvo::scene::TParticleVertex;

std::string Value(const std::string& key, const std::string& value) {
  return "<" + key + " val=\"" + value + "\"/>";
}

std::string Emitter(int index) {
  const std::string type = index % 2 == 0 ? "ParticaleEmmiter" : "ParticaleBoxEmmiter";
  return "<Node>" + Value("Name", "e" + std::to_string(index)) + Value("Type", type) +
         "<Properties>" + Value("x", std::to_string(index * 4)) + Value("TimeToSpawn", "0.02") +
         Value("NumPerSpawn", "8") + Value("MinTimeLife", "0.9") + Value("MaxTimeLife", "1.1") +
         Value("Gravity", "2") + Value("MaxRotSpeed", "3") + Value("FinalSize", "2") +
         Value("WhenBlend", "0.5") + "</Properties></Node>";
}

void BM_FourEmittersFrame(benchmark::State& state) {
  kelvo::scene::RegisterAllTypes();
  kelvo::scene::SetRandomSeed(5);
  kelvo::scene::TScene& scene = kelvo::scene::TScene::Instance();
  scene.Clear();
  scene.Build();
  std::string text = "<Scene><SceneObjects>";
  for (int i = 0; i < 4; ++i) text += Emitter(i);
  text += "</SceneObjects></Scene>";
  if (scene.LoadSceneFromText(text.data(), text.size()) != 0) {
    state.SkipWithError("scene did not load");
    return;
  }
  scene.StartScene();
  std::vector<TNode_ParticaleEmmiter*> emitters;
  for (int i = 0; i < 4; ++i) {
    emitters.push_back(dynamic_cast<TNode_ParticaleEmmiter*>(
        scene.FindNodeByName(("e" + std::to_string(i)).c_str())));
  }
  const auto vertices = std::make_unique<TParticleVertex[]>(
      kelvo::scene::kParticlePoolSize * kelvo::scene::kSpriteVerticesPerParticle);
  const kelvo::math::Matrix view =
      kelvo::math::MatrixLookAtLH({6, 2, -20}, {6, 2, 0}, {0, 1, 0});
  constexpr float kFrame = 1.0f / 60;
  // Two seconds first, so that the pools are in their steady state.
  for (int frame = 0; frame < 120; ++frame) {
    for (TNode_ParticaleEmmiter* e : emitters) e->Update(kFrame);
  }
  int64_t drawn = 0;
  for (auto _ : state) {
    for (TNode_ParticaleEmmiter* e : emitters) {
      e->Update(kFrame);
      drawn += e->WriteSprites(vertices.get(), view);
    }
    benchmark::DoNotOptimize(vertices.get());
    benchmark::ClobberMemory();
  }
  state.counters["particles"] =
      benchmark::Counter(static_cast<double>(drawn) / static_cast<double>(state.iterations()));
  scene.Clear();
}
BENCHMARK(BM_FourEmittersFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
