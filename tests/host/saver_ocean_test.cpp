// The sea's drawing shortcuts, seen where the user sees them: frames the saver captured
// with a shortcut on and off, compared pixel by pixel over shots of the shipped film that
// exercise it (the far sea toward the horizon and the moon's path, the ship with her
// reflection and wake near, and far off through a long lens); and a sea of one bright colour over a
// black background, seen from above across the seams between levels of detail, where any gap in the
// water shows as a dark pixel inside the sea.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/store/scratch_dir.h"
#include "saver_process.h"

namespace kelvo::host {
namespace {

using testing::Png;
using testing::ReadImage;
using testing::RunSaver;
namespace fs = std::filesystem;

constexpr int kWidth = 480;
constexpr int kHeight = 270;

std::string ReadSource(const std::string& path) {
  return testing::ReadText(std::string(KELVO_SOURCE_DIR) + "/" + path);
}

// The <Node> ... </Node> element around position `at`, as [begin, end).
bool NodeAround(const std::string& s, size_t at, size_t* begin, size_t* end) {
  *begin = s.rfind("<Node>", at);
  *end = s.find("</Node>", at);
  if (*begin == std::string::npos || *end == std::string::npos) return false;
  *end += 7;
  return true;
}

// The shipped scene with only the camera named `shot` and without the opening fade, so
// the first frames show the picture at full strength; with `foamWake` the wake decal shows
// a foam picture alone, whose clear parts (unlike the wake's) differ from side to side and
// end to end. Empty when the scene is not as the test expects.
std::string ShotScene(const std::string& shot, bool foamWake = false) {
  std::string s = ReadSource("data/Scene.xml");
  if (foamWake) {
    const std::string wake =
        "<first_layer_name val=\"ship_wake.tga\"/> <first_layer_path "
        "val=\"Data/Textures/Decals/\"/>";
    const std::string second = "<use_secondLayer val=\"1\"/>";
    const size_t at = s.find(wake);
    const size_t two = s.find(second);
    if (at == std::string::npos || two == std::string::npos) return "";
    s.replace(two, second.size(), "<use_secondLayer val=\"0\"/>");
    s.replace(s.find(wake), wake.size(),
              "<first_layer_name val=\"foam_03.tga\"/> <first_layer_path "
              "val=\"Data/Textures/Water2/\"/>");
  }
  bool found = false;
  for (const char* type : {"<Type val=\"StaticCamera\"", "<Type val=\"CameraTrack\""}) {
    for (size_t at = s.find(type); at != std::string::npos; at = s.find(type, at)) {
      size_t begin = 0, end = 0;
      if (!NodeAround(s, at, &begin, &end)) return "";
      if (s.substr(begin, end - begin).find("<Name val=\"" + shot + "\"") != std::string::npos) {
        found = true;
        at = end;
      } else {
        s.erase(begin, end - begin);
        at = begin;
      }
    }
  }
  const size_t fade = s.find("<Name val=\"opening\"/>");
  size_t begin = 0, end = 0;
  if (!found || fade == std::string::npos || !NodeAround(s, fade, &begin, &end)) return "";
  s.erase(begin, end - begin);
  return s;
}

class SaverOcean : public ::testing::Test {
 protected:
  // Plays `scene` for `frames` frames and returns every `every`-th frame (the loading
  // picture first).
  std::vector<Png> Play(const std::string& name, const std::string& scene, int frames, int every,
                        const std::vector<std::string>& extra, int width = kWidth,
                        int height = kHeight) {
    fs::create_directories(dir_.path() / name / "data/Data");
    std::ofstream(dir_.File(name + "/data/Data/Scene.xml")) << scene;
    std::vector<std::string> args = {"/s",
                                     "--headless",
                                     "--size",
                                     std::to_string(width) + "x" + std::to_string(height),
                                     "--dt",
                                     "0.04",
                                     "--seed",
                                     "3",
                                     "--clock",
                                     "12:00:00",
                                     "--no-sound",
                                     "--no-clock",
                                     "--frames",
                                     std::to_string(frames),
                                     "--data",
                                     dir_.File(name + "/data"),
                                     "--capture",
                                     dir_.File(name + "/frames"),
                                     "--capture-every",
                                     std::to_string(every)};
    args.insert(args.end(), extra.begin(), extra.end());
    auto [status, output] =
        RunSaver(args, {"XDG_CONFIG_HOME=" + dir_.File("config"),
                        "XDG_RUNTIME_DIR=" + dir_.File("run"), "LP_NUM_THREADS=2"});
    EXPECT_EQ(status, 0) << output;
    std::vector<Png> out;
    for (int i = 1;; ++i) {
      char file[32];
      std::snprintf(file, sizeof file, "frame-%06d.png", i);
      Png png;
      if (!ReadImage(dir_.File(name + "/frames/" + file), &png)) break;
      out.push_back(std::move(png));
    }
    return out;
  }

  store::testing::ScratchDir dir_;
};

// The share of pixels whose channels all lie within `levels` of the other picture's.
double ShareWithin(const Png& a, const Png& b, int levels) {
  if (a.width != b.width || a.height != b.height || a.rgba.empty()) return 0;
  size_t near = 0;
  for (size_t p = 0; p < a.rgba.size(); p += 4) {
    bool ok = true;
    for (size_t c = 0; c < 3; ++c)
      ok &= std::abs(int(a.rgba[p + c]) - int(b.rgba[p + c])) <= levels;
    near += ok;
  }
  return double(near) / double(a.rgba.size() / 4);
}

// Mean brightness of the lower half: the sea is there in every shot.
double LowerMean(const Png& p) {
  double sum = 0;
  for (int y = p.height / 2; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const testing::Rgb c = p.At(x, y);
      sum += c.r + c.g + c.b;
    }
  return sum / (3.0 * p.width * (p.height - p.height / 2));
}

// Each shortcut against the same frames drawn without it. The fog's and the wake's leave
// every pixel as it was (within 2 levels, for the rasteriser's rounding); the coarser
// grids far off shade the far sea a little differently under its fog: 99.5 % within 2.
TEST_F(SaverOcean, EachShortcutKeepsThePictureOfTheShotsItWorksOn) {
  struct Case {
    const char* shot;      // what it shows of the sea
    const char* shortcut;  // switched off for the reference
    double share;          // of pixels within 2 levels, at least
    bool foamWake = false;
  };
  const Case cases[] = {
      {"moonrise", "ocean-fog-cull", 1.0},  // the far sea to the horizon, the moon's path
      {"moonrise", "ocean-lod", 0.995},
      {"alongside", "ocean-wake-trim", 1.0},  // the ship, her reflection and her wake
      {"alongside", "ocean-lod", 0.995},
      {"silhouette", "ocean-wake-trim", 1.0},  // far off through a long lens
      {"silhouette", "ocean-lod", 0.995},
      {"alongside", "ocean-wake-trim", 1.0, true},  // the decal's clear parts skipped
  };
  constexpr int kFrames = 16;
  constexpr int kEvery = 5;
  std::string last;
  std::vector<Png> on;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shot) + (c.foamWake ? " (foam wake)" : "") + " without " +
                 c.shortcut);
    const std::string name = std::string(c.shot) + (c.foamWake ? "-foam" : "");
    const std::string scene = ShotScene(c.shot, c.foamWake);
    ASSERT_FALSE(scene.empty()) << "the film has no such shot";
    if (last != name) {
      on = Play(name + "-on", scene, kFrames, kEvery, {});
      ASSERT_EQ(on.size(), 4u);
      last = name;
    }
    const std::vector<Png> off =
        Play(name + "-" + c.shortcut, scene, kFrames, kEvery, {"--no-shortcut", c.shortcut});
    ASSERT_EQ(off.size(), on.size());
    for (size_t f = 1; f < on.size(); ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      EXPECT_GT(LowerMean(off[f]), 2.0) << "the shot shows no sea";
      EXPECT_GE(ShareWithin(on[f], off[f], 2), c.share);
    }
  }
}

// Dark pixels inside the sea: in each column, between the sea's topmost and lowest
// bright pixels (the water is one contiguous sheet, so it covers that span whole).
int GapPixels(const Png& p) {
  int gaps = 0;
  for (int x = 0; x < p.width; ++x) {
    int top = -1, bottom = -1;
    for (int y = 0; y < p.height; ++y) {
      if (p.At(x, y).g > 128) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
    for (int y = top + 1; top >= 0 && y < bottom; ++y) gaps += p.At(x, y).g <= 128;
  }
  return gaps;
}

// A white sea (the fog's colour from its first unit on) over nothing, seen from 150 units
// up and 25 degrees down, with strong chop: the choppy displacement moves a fine patch's
// edge vertices off its coarser neighbour's edge, and an edge that did not follow the
// neighbour's would open slivers there. The same view without the coarser grids is the
// control: the sea is all there and fills the lower picture.
TEST_F(SaverOcean, NoGapOpensWhereTheSeasLevelsOfDetailMeet) {
  const double pitch = 25 * M_PI / 180, yaw = 30 * M_PI / 180;
  const double f[3] = {std::sin(yaw) * std::cos(pitch), -std::sin(pitch),
                       std::cos(yaw) * std::cos(pitch)};
  const double rl = std::hypot(f[2], f[0]);
  const double r[3] = {f[2] / rl, 0, -f[0] / rl};
  const double u[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2],
                       f[0] * r[1] - f[1] * r[0]};
  const auto v = [](const std::string& k, double x) {
    return "<" + k + " val=\"" + std::to_string(x) + "\"/>";
  };
  std::string rotate;
  const double* rows[3] = {r, u, f};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      rotate += v("m" + std::to_string(i + 1) + std::to_string(j + 1), rows[i][j]);
  const std::string scene =
      "<Scene>" + v("xc", 0) + v("yc", 150) + v("zc", 0) +
      "<SceneObjects><Node><Name val=\"view\"/><Type val=\"StaticCamera\"/><Properties>" +
      v("x", 0) + v("y", 150) + v("z", 0) + "<Mat_Rotate>" + rotate + "</Mat_Rotate>" +
      v("time", 1000) + v("FOV", 45) +
      "</Properties></Node><Node><Name val=\"sea\"/><Type val=\"Ocean\"/><Properties>" +
      v("Height", 0.28) + v("Chopy", 2) + "<UseFog val=\"1\"/>" + v("fog_color_R", 1) +
      v("fog_color_G", 1) + v("fog_color_B", 1) + v("fog_distance", 0.5) + v("fog_begin", 0) +
      "</Properties></Node></SceneObjects><SceneControllers><Node><Name val=\"director\"/>"
      "<Type val=\"SaverController\"/></Node></SceneControllers></Scene>";
  constexpr int kW = 640, kH = 360;
  const std::vector<Png> lod = Play("seams", scene, 10, 2, {}, kW, kH);
  const std::vector<Png> plain =
      Play("plain", scene, 10, 2, {"--no-shortcut", "ocean-lod"}, kW, kH);
  ASSERT_EQ(lod.size(), 6u);
  ASSERT_EQ(plain.size(), lod.size());
  for (size_t i = 1; i < lod.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_GT(LowerMean(plain[i]), 250.0) << "the view does not look at the sea";
    EXPECT_EQ(GapPixels(plain[i]), 0);
    EXPECT_EQ(GapPixels(lod[i]), 0);
  }
}

}  // namespace
}  // namespace kelvo::host
