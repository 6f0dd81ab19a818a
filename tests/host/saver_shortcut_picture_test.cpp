// The shipped film captured twice, with one drawing shortcut on and off, pixel by pixel:
// the shortcut may skip work but not change the picture. The run covers the opening fade
// (a black picture with nothing to glow), dusk fading into night (two sky boxes blending)
// and full night (the dusk box hidden behind the night box), lanterns and the moon
// glowing, and the director's cross-fades between shots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <vector>

#include "saver_process.h"

namespace kelvo::host {
namespace {

using testing::Png;
using testing::ReadImage;
using testing::SaverProcess;
namespace fs = std::filesystem;

// Every 0.5 s from the start to 10 s past the end of the night's fade (80 s).
constexpr int kFrames = 180;
constexpr int kEvery = 3;

struct Difference {
  int frames = 0;
  int skies = 0;  // frames whose top rows show a lit sky (blue on average above 25)
  long pixels = 0;
  long differing = 0;  // by more than a level in a channel
  int worst = 0;
  std::string where;
};

Difference Compare(const std::string& a_dir, const std::string& b_dir) {
  Difference d;
  for (int frame = 1;; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
    Png a, b;
    const bool have_a = ReadImage(a_dir + name, &a);
    const bool have_b = ReadImage(b_dir + name, &b);
    if (!have_a || !have_b) {
      if (have_a != have_b) d.where = std::string("only one run has") + name;
      break;
    }
    ++d.frames;
    long blue = 0;
    for (int x = 0; x < a.width * 3 && static_cast<size_t>(x) * 4 < a.rgba.size(); ++x) {
      blue += a.rgba[static_cast<size_t>(x) * 4 + 2];
    }
    if (blue > 25L * a.width * 3) ++d.skies;
    if (a.width != b.width || a.height != b.height) {
      d.where = std::string("sizes differ at") + name;
      break;
    }
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
      int most = 0;
      for (size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(a.rgba[i + c] - b.rgba[i + c]));
      ++d.pixels;
      if (most > 1) ++d.differing;
      if (most > d.worst) {
        d.worst = most;
        const long pixel = static_cast<long>(i / 4);
        d.where = std::string(name + 1) + " at " + std::to_string(pixel % a.width) + "," +
                  std::to_string(pixel / a.width);
      }
    }
  }
  return d;
}

// A fresh folder, removed afterwards. (A parameterised test's name holds a slash, which a
// folder name made from it cannot.)
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kelvo_shortcut_picture_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

class ShortcutPicture : public ::testing::TestWithParam<const char*> {
 protected:
  // Both runs at once: they are independent and each leaves cores idle.
  void CaptureBoth(const std::string& on_dir, const std::string& off_dir) {
    const std::vector<std::string> common = {
        "/s",      "--headless", "--size",  "320x180", "--dt",      "0.5",
        "--seed",  "3",          "--clock", "21:30:00", "--no-sound", "--frames",
        std::to_string(kFrames), "--capture-every", std::to_string(kEvery)};
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir_.File("config"),
                                          "XDG_RUNTIME_DIR=" + dir_.File("run"),
                                          "LP_NUM_THREADS=1"};
    std::vector<std::string> on = common, off = common;
    on.insert(on.end(), {"--capture", on_dir});
    off.insert(off.end(), {"--capture", off_dir, "--no-shortcut", GetParam()});
    SaverProcess a, b;
    ASSERT_TRUE(a.Start(on, env));
    ASSERT_TRUE(b.Start(off, env));
    EXPECT_EQ(a.WaitExit(110000), 0) << a.Output();
    EXPECT_EQ(b.WaitExit(110000), 0) << b.Output();
  }

  TempDir dir_;
};

TEST_P(ShortcutPicture, TheFilmLooksTheSameWithTheShortcutOnAndOff) {
  ASSERT_TRUE(dir_.ok());
  const std::string on = dir_.File("on"), off = dir_.File("off");
  CaptureBoth(on, off);
  if (HasFatalFailure()) return;
  const Difference d = Compare(on, off);
  EXPECT_GE(d.frames, kFrames / kEvery) << d.where;  // and the loading screen
  // The comparison means something only when the film was drawn at all.
  EXPECT_GT(d.skies, d.frames / 2);
  // The shortcuts skip only work that shows nothing: no pixel may change by more than
  // one level (a rounding step).
  EXPECT_LE(d.worst, 1) << d.differing << " of " << d.pixels << " pixels differ; the most at "
                        << d.where;
}

INSTANTIATE_TEST_SUITE_P(Shortcuts, ShortcutPicture,
                         ::testing::Values("sky-hidden", "sky-late", "glow-small", "glow-idle",
                                           "plain-present"),
                         [](const ::testing::TestParamInfo<const char*>& shortcut) {
                           std::string name = shortcut.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace kelvo::host
