// Thin smoke leaves the picture as it was: the shipped scene played twice through a port
// broadside seen from over the port quarter (the film's "guns" view), once with the
// shortcut and once with --no-shortcut smoke-thin, the frames compared pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
constexpr double kDt = 0.1;
constexpr int kFrames = 110;  // the broadside fires from 1 s to about 6.5 s
constexpr int kEvery = 10;

std::string ReadSource(const std::string& path) {
  return testing::ReadText(std::string(KELVO_SOURCE_DIR) + "/" + path);
}

// The default scene with one camera over the port quarter looking forward along the guns
// (the film's own cameras taken out) and a port broadside fired at 0.5 s.
std::string GunsScene() {
  const std::string camera =
      "<Node><Name val=\"test view\"/><TreePath val=\"cameras\"/><Type val=\"StaticCamera\"/>"
      "<Properties><x val=\"-34\"/><y val=\"13\"/><z val=\"26\"/><Mat_Rotate>"
      "<m11 val=\"-0.4291\"/><m12 val=\"0\"/><m13 val=\"-0.9033\"/><m21 val=\"0.1799\"/>"
      "<m22 val=\"0.98\"/><m23 val=\"-0.0855\"/><m31 val=\"0.8852\"/><m32 val=\"-0.1992\"/>"
      "<m33 val=\"-0.4205\"/></Mat_Rotate><time val=\"1000\"/><FOV val=\"42\"/></Properties></Node>";
  std::string s = testing::WithFilmCamerasReplaced(ReadSource("data/Scene.xml"), camera);
  if (s.empty()) return "";
  const std::string fire =
      "<Node><Name val=\"test fire\"/><TreePath val=\"logic\"/><Type val=\"Triger\"/><Properties>"
      "<TimeToSend val=\"0.5\"/><command><Node val=\"ship\"/><command val=\"Link\"/>"
      "<p1 val=\"broadside_port\"/></command></Properties></Node>";
  s.insert(s.find("</SceneObjects>"), fire);
  return s;
}

class SaverSmokeThin : public ::testing::Test {
 protected:
  bool Play(const std::string& name, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {
        "/s", "--headless", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
        "--dt", std::to_string(kDt), "--seed", "3", "--clock", "21:30:00", "--no-sound",
        "--frames", std::to_string(kFrames), "--data", dir_.File("data"), "--capture",
        dir_.File(name), "--capture-every", std::to_string(kEvery)};
    args.insert(args.end(), extra.begin(), extra.end());
    auto [status, output] = RunSaver(
        args, {"XDG_CONFIG_HOME=" + dir_.File("config"), "XDG_RUNTIME_DIR=" + dir_.File("run")});
    EXPECT_EQ(status, 0) << output;
    return status == 0;
  }
  Png Frame(const std::string& name, int index) {
    char file[32];
    std::snprintf(file, sizeof file, "frame-%06d.png", index);
    Png png;
    EXPECT_TRUE(ReadImage(dir_.File(name + "/" + file), &png)) << name << "/" << file;
    return png;
  }

  store::testing::ScratchDir dir_;
};

int Difference(const Png& a, const Png& b, int x, int y) {
  const testing::Rgb p = a.At(x, y), q = b.At(x, y);
  return std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
}

// 99.9 % of every frame's pixels within 2 levels, none more than 8 off. The frames differ
// from the one before the broadside by much more where the smoke hangs: the smoke is there.
TEST_F(SaverSmokeThin, TheBroadsideLooksTheSameWithAndWithoutThinSmoke) {
  const std::string scene = GunsScene();
  ASSERT_FALSE(scene.empty()) << "the default scene's cameras are not where the test looks";
  fs::create_directories(dir_.path() / "data/Data");
  std::ofstream(dir_.File("data/Data/Scene.xml")) << scene;
  ASSERT_TRUE(Play("thin", {}));
  ASSERT_TRUE(Play("whole", {"--no-shortcut", "smoke-thin"}));

  // Present 1 is the loading picture; capture k shows about (k - 1) * kEvery * kDt s.
  const Png before = Frame("whole", 2);
  int smoky = 0;
  for (int index = 2; index <= 1 + kFrames / kEvery; ++index) {
    SCOPED_TRACE("capture " + std::to_string(index));
    const Png thin = Frame("thin", index), whole = Frame("whole", index);
    ASSERT_EQ(thin.width, kWidth);
    ASSERT_EQ(whole.width, kWidth);
    ASSERT_EQ(before.width, kWidth);
    int near = 0, worst = 0, changed = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int d = Difference(thin, whole, x, y);
        near += d <= 2 ? 1 : 0;
        worst = std::max(worst, d);
        changed += Difference(whole, before, x, y) > 24 ? 1 : 0;
      }
    }
    EXPECT_GE(near, kWidth * kHeight * 999 / 1000);
    EXPECT_LE(worst, 8);
    smoky += changed > kWidth * kHeight / 20 ? 1 : 0;
  }
  EXPECT_GE(smoky, 5) << "the smoke is not in the picture";
}

}  // namespace
}  // namespace kelvo::host
