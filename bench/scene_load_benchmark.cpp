// Loading and tearing down scenes of many nodes, and the shapes of hostile files: junk
// elements before the nodes or the GFX, models of millions of distinct corners. Each
// figure is one load (and, for scenes, the teardown with it).
//
//   scene_load_benchmark --benchmark_filter=Scene
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelvo-mesh/emd_writer.h"
#include "model/emd_model.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

using kelvo::scene::TCameraPose;
using kelvo::scene::TScene;

// n nodes that join groups and the draw queue: point lights and triggers in turn.
std::string ManyNodes(int n) {
  std::string text = "<Scene><SceneObjects>";
  for (int i = 0; i < n; ++i) {
    text += "<Node><Name val=\"n" + std::to_string(i) + "\"/><Type val=\"" +
            (i % 2 == 0 ? "PointLight" : "Triger") + "\"/><Properties><x val=\"1\"/></Properties></Node>";
  }
  return text + "</SceneObjects></Scene>";
}

// n junk elements before n nodes in SceneObjects.
std::string JunkBeforeNodes(int n) {
  std::string text = "<Scene><SceneObjects>";
  for (int i = 0; i < n; ++i) text += "<j/>";
  for (int i = 0; i < n; ++i) text += "<Node><Type val=\"Triger\"/></Node>";
  return text + "</SceneObjects></Scene>";
}

// One point light with n junk children before n GFX elements.
std::string JunkBeforeGfx(int n) {
  std::string text = "<Scene><SceneObjects><Node><Type val=\"PointLight\"/>";
  for (int i = 0; i < n; ++i) text += "<j/>";
  for (int i = 0; i < n; ++i) text += "<GFX><Type val=\"Attach\"/></GFX>";
  return text + "</Node></SceneObjects></Scene>";
}

void LoadText(benchmark::State& state, const std::string& text) {
  kelvo::scene::RegisterAllTypes();
  for (auto _ : state) {
    TCameraPose pose;
    TScene scene(&pose);
    benchmark::DoNotOptimize(scene.LoadSceneFromText(text.data(), text.size()));
  }
  state.SetLabel(std::to_string(text.size() / 1024) + " KiB");
}

void BM_SceneOfManyNodes(benchmark::State& state) {
  LoadText(state, ManyNodes(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SceneOfManyNodes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SceneJunkBeforeNodes(benchmark::State& state) {
  LoadText(state, JunkBeforeNodes(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SceneJunkBeforeNodes)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_SceneJunkBeforeGfx(benchmark::State& state) {
  LoadText(state, JunkBeforeGfx(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SceneJunkBeforeGfx)->Arg(50000)->Unit(benchmark::kMillisecond);

// One object whose single vertex has 1000 normals and 1000 texture coordinates, and
// `triangles` triangles whose corners all differ (the 65,535-vertex limit is far behind).
std::vector<uint8_t> HostileMesh(int triangles) {
  kelvo::meshio::EmdMesh mesh;
  mesh.materials.resize(1);
  kelvo::meshio::EmdObject object;
  object.name = "hostile";
  kelvo::meshio::EmdVertex vertex;
  for (int i = 0; i < 1000; ++i) {
    vertex.normals.push_back({{0, 1, 0}, {}});
    if (vertex.uv_channels.empty()) vertex.uv_channels.resize(1);
    vertex.uv_channels[0].push_back({static_cast<float>(i), 0});
  }
  object.vertices.push_back(vertex);
  kelvo::meshio::EmdSubset subset;
  subset.material = 0;
  for (int t = 0; t < triangles; ++t) {
    kelvo::meshio::EmdTriangle tri;
    kelvo::meshio::EmdTriple uv{};
    for (int j = 0; j < 3; ++j) {
      const int corner = 3 * t + j;
      tri.normal[static_cast<size_t>(j)] = corner % 1000;
      uv[static_cast<size_t>(j)] = (corner / 1000) % 1000;
    }
    tri.uv.push_back(uv);
    subset.triangles.push_back(tri);
  }
  object.subsets.push_back(subset);
  mesh.objects.push_back(object);
  return kelvo::meshio::WriteEmd(mesh);
}

void BM_HostileMesh(benchmark::State& state) {
  const std::vector<uint8_t> file = HostileMesh(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    kelvo::model::TEMDModel model;
    benchmark::DoNotOptimize(model.Load("hostile.EMD", &file));
  }
  state.SetLabel(std::to_string(file.size() / 1024) + " KiB");
}
BENCHMARK(BM_HostileMesh)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
