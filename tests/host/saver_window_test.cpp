// The saver on a private Xvfb screen (one per test), used the way a person or XScreenSaver
// uses it: xdotool types and clicks, the test makes host windows with Xlib and reads the
// screen back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "driver_process.h"
#include "host/dib_picture.h"
#include "media/archive.h"
#include "saver_process.h"
#include "x_server.h"

namespace kelvo::host {
namespace {

using window::testing::Shell;
using window::testing::XServer;

constexpr int kEndMs = 10000;

std::string Hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

class SaverWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kelvo-saver-window-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    env_ = {"XDG_RUNTIME_DIR=" + dir_, "XDG_CONFIG_HOME=" + dir_ + "/config", "KELVO_NO_DIALOGS=1"};
    ASSERT_TRUE(x_.ok()) << "no X display";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A stored value, as the settings dialog would keep it.
  void Store(const std::string& name, int value) {
    const std::string folder = dir_ + "/config/kelvo-3d-saver";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/settings.ini", std::ios::app)
        << "[Software\\Kelvo\\3D Saver]\n" << name << "=" << value << "\n";
  }

  // Starts the saver, waits for its window and for its loop (the log's last start-up
  // line); the window's X id.
  std::string StartSaver(testing::SaverProcess& saver, std::vector<std::string> args) {
    const std::string log = dir_ + "/saver-" + std::to_string(++runs_) + ".log";
    args.insert(args.end(), {"--log", log});
    EXPECT_TRUE(saver.Start(args, env_));
    const std::string id =
        Shell("xdotool search --sync --onlyvisible --name '^Kelvo 3D Saver$' | head -n 1");
    EXPECT_FALSE(id.empty()) << saver.Output();
    WaitLoaded(saver, log);
    return id;
  }

  // Until the log has the line (30 s at most), and a little more: by default the last
  // line of the start-up of the modes that draw.
  static void WaitLoaded(testing::SaverProcess& saver, const std::string& log,
                         const char* line = "All Data Was Loaded.") {
    for (int i = 0; i < 300 && saver.Running(); ++i) {
      std::ifstream in(log);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.find(line) != std::string::npos) break;
      usleep(100 * 1000);
    }
    usleep(500 * 1000);
  }

  // count pointer moves along the row y, in one xdotool run (each move is one motion).
  static void MoveMouse(int count, int y) {
    std::string command = "xdotool";
    for (int i = 0; i < count; ++i) {
      command += " mousemove " + std::to_string(100 + i * 3) + " " + std::to_string(y) + " sleep 0.01";
    }
    Shell(command);
  }

  // True when the saver is still running a second later.
  static bool Survives(testing::SaverProcess& saver) {
    usleep(1000 * 1000);
    return saver.Running();
  }

  XServer x_;
  std::string dir_;
  std::vector<std::string> env_;
  int runs_ = 0;
};

TEST_F(SaverWindow, TestWindowIgnoresKeysClicksAndFocusButEndsOnSpace) {
  testing::SaverProcess saver;
  const std::string id = StartSaver(saver, {"/t"});
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Shell("xdotool getwindowname " + id), "Kelvo 3D Saver");
  EXPECT_NE(Shell("xdotool getwindowgeometry " + id).find("Geometry: 600x400"), std::string::npos);

  Shell("xdotool windowfocus --sync " + id);
  Shell("xdotool key --window " + id + " a Escape Return");
  Shell("xdotool mousemove --window " + id + " 100 100 click 1 click 3");
  const uint64_t other = x_.CreateWindow(700, 500, 100, 100, 0x336699);
  Shell("xdotool windowfocus --sync " + Hex(other));
  ASSERT_TRUE(Survives(saver)) << saver.Output();

  Shell("xdotool windowfocus --sync " + id);
  Shell("xdotool key --window " + id + " space");
  EXPECT_EQ(saver.WaitExit(kEndMs), 0) << saver.Output();
}

TEST_F(SaverWindow, ClosingTheTestWindowEndsIt) {
  testing::SaverProcess saver;
  const std::string id = StartSaver(saver, {"/t"});
  x_.RequestClose(std::stoull(id));
  EXPECT_EQ(saver.WaitExit(kEndMs), 0) << saver.Output();
}

TEST_F(SaverWindow, FullScreenEndsOnAKeyAClickOrLosingFocus) {
  const char* ways[] = {"key", "click", "focus"};
  for (const char* way : ways) {
    SCOPED_TRACE(way);
    testing::SaverProcess saver;
    const std::string id = StartSaver(saver, {"/s"});
    ASSERT_FALSE(id.empty());
    EXPECT_NE(Shell("xdotool getwindowgeometry " + id).find("Geometry: 1024x768"),
              std::string::npos);
    Shell("xdotool windowfocus --sync " + id);
    if (std::string(way) == "key") {
      Shell("xdotool key --window " + id + " a");
    } else if (std::string(way) == "click") {
      Shell("xdotool click --window " + id + " 1");
    } else {
      // The saver must have seen its focus before it can lose it.
      usleep(700 * 1000);
      const uint64_t other = x_.CreateWindow(10, 10, 50, 50, 0x000000);
      Shell("xdotool windowfocus --sync " + Hex(other));
    }
    EXPECT_EQ(saver.WaitExit(kEndMs), 0) << saver.Output();
  }
}

TEST_F(SaverWindow, MouseMotionEndsOnlyWhenTheSettingIsOnAndAfterTheAllowance) {
  {
    testing::SaverProcess saver;  // the shipped setting: motion never ends it
    const std::string id = StartSaver(saver, {"/s"});
    MoveMouse(100, 200);
    ASSERT_TRUE(Survives(saver)) << saver.Output();
    Shell("xdotool key --window " + id + " a");
    EXPECT_EQ(saver.WaitExit(kEndMs), 0);
  }
  Store("ExitOnMouseMove", 2);
  testing::SaverProcess saver;
  StartSaver(saver, {"/s"});
  // The first moves are forgiven (a window appearing under the pointer makes some itself)...
  MoveMouse(55, 300);
  ASSERT_TRUE(Survives(saver)) << saver.Output();
  // ...but not more than 65 of them.
  MoveMouse(12, 400);
  EXPECT_EQ(saver.WaitExit(kEndMs), 0) << saver.Output();
}

TEST_F(SaverWindow, ASecondStartEndsAtOnceAndLeavesTheFirstAlone) {
  testing::SaverProcess first;
  const std::string id = StartSaver(first, {"/s"});
  for (const char* mode : {"/s", "/t", "/c"}) {
    testing::SaverProcess second;
    ASSERT_TRUE(second.Start({mode}, env_));
    EXPECT_EQ(second.WaitExit(kEndMs), 0) << mode << second.Output();
    EXPECT_EQ(second.Output().find("Settings"), std::string::npos) << mode;
  }
  ASSERT_TRUE(first.Running());
  Shell("xdotool key --window " + id + " a");
  EXPECT_EQ(first.WaitExit(kEndMs), 0);
}

TEST_F(SaverWindow, PreviewPaintsThePictureIntoTheHostsWindowAndGoesWithIt) {
  // What the picture holds, read from the archive the saver carries.
  const std::string archive_path = std::string(KELVO_BINARY_DIR) + "/media.rar";
  std::ifstream in(archive_path, std::ios::binary);
  const std::vector<uint8_t> archive((std::istreambuf_iterator<char>(in)), {});
  uint8_t* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(ExtractFile(&data, &size, "Data/Bitmap/Preview.bmp",
                        {archive.data(), static_cast<uint32_t>(archive.size()), 0}, ""),
            1);
  TDibPicture picture;
  ASSERT_EQ(picture.Load(data, size), 0);
  std::free(data);
  const window::Picture expected = picture.ToPicture();

  const uint64_t host = x_.CreateWindow(100, 80, 300, 200, 0x00FF00);
  testing::SaverProcess saver;
  ASSERT_TRUE(saver.Start({"/p", std::to_string(host), "--log", dir_ + "/preview.log"}, env_));
  WaitLoaded(saver, dir_ + "/preview.log", "Create Saver Window complete");
  ASSERT_TRUE(saver.Running()) << saver.Output();
  int matching = 0;
  const int points[][2] = {{5, 5}, {76, 56}, {140, 100}, {30, 90}};
  for (const auto& p : points) {
    const uint32_t want = expected.pixels[static_cast<size_t>(p[1]) * expected.width + p[0]];
    const testing::Rgb got{x_.ScreenPixel(100 + p[0], 80 + p[1]).r,
                           x_.ScreenPixel(100 + p[0], 80 + p[1]).g,
                           x_.ScreenPixel(100 + p[0], 80 + p[1]).b};
    const int dr = got.r - static_cast<int>(want >> 16 & 255);
    const int dg = got.g - static_cast<int>(want >> 8 & 255);
    const int db = got.b - static_cast<int>(want & 255);
    if (std::abs(dr) <= 2 && std::abs(dg) <= 2 && std::abs(db) <= 2) ++matching;
  }
  EXPECT_EQ(matching, 4);
  // Beyond the picture the child is black, not the host's green.
  const auto outside = x_.ScreenPixel(100 + 250, 80 + 150);
  EXPECT_EQ(outside.g, 0);

  x_.Destroy(host);
  EXPECT_EQ(saver.WaitExit(kEndMs), 0) << saver.Output();
}

TEST_F(SaverWindow, XScreenSaverWindowIsDrawnFollowedAndEndedBySignalOrDestruction) {
  const uint64_t host = x_.CreateWindow(0, 0, 400, 300, 0x00FF00);
  testing::SaverProcess saver;
  ASSERT_TRUE(saver.Start({"-window-id", Hex(host), "--log", dir_ + "/adopted.log"}, env_));
  WaitLoaded(saver, dir_ + "/adopted.log");
  ASSERT_TRUE(saver.Running()) << saver.Output();
  // The saver's frames (black without a scene) replaced the host's green.
  EXPECT_EQ(x_.ScreenPixel(200, 150).g, 0);
  x_.Resize(host, 640, 480);
  usleep(1000 * 1000);
  // Beyond the old size (and off the clock at the bottom right).
  EXPECT_EQ(x_.ScreenPixel(600, 330).g, 0);
  EXPECT_EQ(x_.ScreenPixel(450, 380).g, 0);
  EXPECT_TRUE(saver.Running());
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.WaitExit(kEndMs), 0) << saver.Output();
  EXPECT_TRUE(x_.Exists(host));

  // The same window through the environment, and its owner destroys it.
  testing::SaverProcess again;
  std::vector<std::string> env = env_;
  env.push_back("XSCREENSAVER_WINDOW=" + Hex(host));
  ASSERT_TRUE(again.Start({"-root", "--log", dir_ + "/again.log"}, env));
  WaitLoaded(again, dir_ + "/again.log");
  ASSERT_TRUE(again.Running()) << again.Output();
  x_.Destroy(host);
  EXPECT_EQ(again.WaitExit(kEndMs), 0) << again.Output();
}

}  // namespace
}  // namespace kelvo::host
