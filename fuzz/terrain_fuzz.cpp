// A terrain's block of a scene file, built from the input: its grid sizes and counts,
// materials, land cells with hostile numbers, fog, and its four GFX (decals with any
// size and angle, grass layers with any blade counts, hiding, the global shadow), then
// a few frames updated and drawn on a small offscreen device. Nothing may crash, read
// out of bounds or allocate without limit.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "headless_scene.h"
#include "scene_values.h"
#include "scene/camera_pose.h"

namespace {

using kelvo::fuzzing::HostileNumber;
using kelvo::fuzzing::NumberText;
using kelvo::fuzzing::ValueElement;

constexpr int kSize = 32;
constexpr int kMaxFrames = 3;
// The global shadow makes two large targets; the library keeps them until it is let go.
constexpr int kInputsBetweenReleases = 8;

std::string Int(FuzzedDataProvider& in) {
  const int special[] = {0, 1, 2, 3, 18, 64, 512, 513, -1, 100000, 2147483647, -2147483647};
  if (in.ConsumeBool()) return std::to_string(in.PickValueInArray(special));
  return std::to_string(in.ConsumeIntegralInRange<int>(-4, 40));
}

std::string Gfx(const char* type, const std::string& properties) {
  return std::string("<GFX><Type val=\"") + type + "\"/><Properties>" + properties +
         "</Properties></GFX>";
}

std::string TerrainScene(FuzzedDataProvider& in) {
  static const char* const kTextures[] = {"Black.bmp", "rock.jpg", "turf.jpg", "sand.jpg",
                                          "missing.png", ""};
  std::string properties;
  const int materials = in.ConsumeIntegralInRange(0, 40);
  for (int m = 0; m < materials; ++m) {
    properties += "<Material>";
    if (in.ConsumeBool()) properties += ValueElement("TexName", in.PickValueInArray(kTextures));
    properties += "</Material>";
  }
  if (in.ConsumeBool()) properties += ValueElement("sizeX", NumberText(HostileNumber(in)));
  if (in.ConsumeBool()) properties += ValueElement("sizeZ", NumberText(HostileNumber(in)));
  if (in.ConsumeBool()) properties += ValueElement("NumX", Int(in));
  if (in.ConsumeBool()) properties += ValueElement("NumZ", Int(in));
  const int cells = in.ConsumeIntegralInRange(0, 200);
  for (int c = 0; c < cells; ++c) {
    properties += "<LandCell>";
    if (in.ConsumeBool()) properties += ValueElement("TextIndex", Int(in));
    if (in.ConsumeBool()) properties += ValueElement("Height", NumberText(HostileNumber(in)));
    properties += "</LandCell>";
  }
  for (const char* name : {"fgR1", "fgG1", "fgB1", "fgDistance"})
    if (in.ConsumeBool()) properties += ValueElement(name, NumberText(HostileNumber(in)));
  properties += ValueElement("isFogged", std::to_string(in.ConsumeIntegralInRange(-1, 2)));

  std::string gfx;
  if (in.ConsumeBool()) gfx += Gfx("TerraHide", "");
  if (in.ConsumeBool()) {
    std::string decals;
    const int count = in.ConsumeIntegralInRange(0, 6);
    for (int d = 0; d < count; ++d) {
      decals += "<Decal>";
      for (const char* name : {"x", "z", "dx", "dz", "angle", "alpha"})
        if (in.ConsumeBool()) decals += ValueElement(name, NumberText(HostileNumber(in)));
      decals += ValueElement("TexName", in.ConsumeBool() ? "pebbles.tga" : "none.tga") + "</Decal>";
    }
    gfx += Gfx("Decals", decals);
  }
  if (in.ConsumeBool()) {
    std::string layers;
    const int count = in.ConsumeIntegralInRange(0, 3);
    for (int l = 0; l < count; ++l) {
      layers += "<Grass>" + ValueElement("TexName", "grass_blades.tga");
      for (const char* name : {"MinHgt", "MaxHgt", "MinWd", "MaxWd"})
        if (in.ConsumeBool()) layers += ValueElement(name, NumberText(HostileNumber(in)));
      const int blades = in.ConsumeIntegralInRange(0, 64);
      for (int b = 0; b < blades; ++b) layers += ValueElement("Intencity", Int(in));
      layers += "</Grass>";
    }
    gfx += Gfx("Grass", layers);
  }
  if (in.ConsumeIntegralInRange(0, 7) == 0) gfx += Gfx("GlobalShadow", "");

  std::string node = "<Node><Name val=\"land\"/><Type val=\"Terrain\"/>";
  for (const char* name : {"x", "y", "z", "sx"})
    if (in.ConsumeBool()) node += ValueElement(name, NumberText(HostileNumber(in)));
  std::string view;
  for (const char* name : {"xc", "yc", "zc", "alpha", "betta"})
    view += ValueElement(name, NumberText(HostileNumber(in)));
  return "<Scene>" + view + "<SceneObjects>" + node + "<Properties>" + properties +
         "</Properties>" + gfx + "</Node></SceneObjects></Scene>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = kelvo::fuzzing::SetUpHeadlessScene("fuzz_terrain", kSize);
  if (!ready) std::abort();
  FuzzedDataProvider in(data, size);
  const std::string text = TerrainScene(in);
  kelvo::scene::TScene& scene = kelvo::scene::TScene::Instance();
  scene.Clear();
  scene.Build();
  kelvo::scene::TCameraPose::Instance() = kelvo::scene::TCameraPose{};
  if (scene.LoadSceneFromText(text.data(), text.size()) == 0) {
    scene.StartScene();
    const int frames = in.ConsumeIntegralInRange(1, kMaxFrames);
    for (int i = 0; i < frames; ++i) kelvo::fuzzing::PlayFrame(i == 0 ? 0.0f : HostileNumber(in));
  }
  scene.Clear();
  // The pool keeps every buffer until it is let go, and one input may fill hundreds of
  // megabytes of them.
  kelvo::render::TVertexBufferPool::Instance().Release();
  kelvo::render::TVertexBufferPool::Instance().Setup(nullptr);
  static int inputs = 0;
  if (++inputs % kInputsBetweenReleases == 0) {
    kelvo::render::TTextureLibrary::Instance().ReleaseAll();
  }
  return 0;
}
