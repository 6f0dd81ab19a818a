// The sea's block of a scene file, built from the input: every property of an Ocean node
// (hostile numbers such as NaN, infinities and huge values included), the view it is seen
// from, then commands and frame times (negative, huge, NaN) while it is updated and drawn
// on a small offscreen device. Nothing may crash or reach undefined behaviour.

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
constexpr int kMaxFrames = 4;
// Each sea makes its own mirror; the library keeps targets until it is let go.
constexpr int kInputsBetweenReleases = 16;

std::string OceanScene(FuzzedDataProvider& in) {
  static const char* const kNumbers[] = {
      "Height",          "scale",           "Chopy",           "deltaX",
      "deltaZ",          "OffsetY",         "refPow",          "penaPow",
      "fog_distance",    "fog_begin",       "Water_color_R",   "Water_color_G",
      "Water_color_B",   "Env_color_R",     "Env_color_G",     "Env_color_B",
      "fog_color_R",     "fog_color_G",     "fog_color_B"};
  std::string properties;
  for (const char* name : kNumbers)
    if (in.ConsumeBool()) properties += ValueElement(name, NumberText(HostileNumber(in)));
  properties += ValueElement("UseFog", std::to_string(in.ConsumeIntegralInRange<int>(-1, 2)));
  for (const char* name : {"Cubemap_filname", "foam_filname"})
    if (in.ConsumeBool()) properties += ValueElement(name, in.ConsumeRandomLengthString(24));
  std::string view;
  for (const char* name : {"xc", "yc", "zc", "alpha", "betta"})
    view += ValueElement(name, NumberText(HostileNumber(in)));
  return "<Scene>" + view + "<SceneObjects><Node><Name val=\"sea\"/><Type val=\"Ocean\"/>" +
         "<Properties>" + properties + "</Properties></Node></SceneObjects></Scene>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = kelvo::fuzzing::SetUpHeadlessScene("fuzz_ocean", kSize);
  if (!ready) std::abort();
  FuzzedDataProvider in(data, size);
  const std::string text = OceanScene(in);
  kelvo::scene::TScene& scene = kelvo::scene::TScene::Instance();
  scene.Clear();
  scene.Build();
  kelvo::scene::TCameraPose::Instance() = kelvo::scene::TCameraPose{};
  if (scene.LoadSceneFromText(text.data(), text.size()) == 0) {
    scene.StartScene();
    static const char* const kCommands[] = {"setDir", "setWave", "setRefl", "setWtColor",
                                            "setEnvColor"};
    const int frames = in.ConsumeIntegralInRange(1, kMaxFrames);
    for (int i = 0; i < frames; ++i) {
      if (in.ConsumeBool()) {
        kelvo::scene::TCommandParams params = {};
        const int count = in.ConsumeIntegralInRange(0, kelvo::scene::kCommandParamCount);
        for (int p = 0; p < count; ++p)
          kelvo::scene::CopyText(params[p], kelvo::scene::kCommandTextCapacity,
                                 NumberText(HostileNumber(in)).c_str());
        kelvo::scene::SendCommand("sea", in.PickValueInArray(kCommands), count, params);
      }
      kelvo::fuzzing::PlayFrame(i == 0 ? 0.0f : HostileNumber(in));
    }
  }
  scene.Clear();
  static int inputs = 0;
  if (++inputs % kInputsBetweenReleases == 0) kelvo::render::TTextureLibrary::Instance().ReleaseAll();
  return 0;
}
