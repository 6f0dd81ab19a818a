// The saver on a private Xvfb screen (one per test), used the way a person or XScreenSaver
// uses it: xdotool types and clicks, the test makes host windows with Xlib, runs
// XScreenSaver's own daemon, and reads the screen back.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "audio/sound_fixtures.h"
#include "driver_process.h"
#include "platform/audio/decoder.h"
#include "host/dib_picture.h"
#include "media/archive.h"
#include "saver_process.h"
#include "x_server.h"

namespace kelvo::host {
namespace {

using window::testing::DriverProcess;
using window::testing::Shell;
using window::testing::XServer;

constexpr int kEndMs = 10000;
constexpr int kColon = 10, kM = 13, kP = 14;
// The 12-hour clock from 12:34:10 on: these cells keep their glyph for fifty seconds.
constexpr const char* kClockStart = "12:34:10";
constexpr std::pair<int, int> kSteadyCells[] = {{0, 1}, {1, 2},  {2, kColon}, {3, 3},
                                                {4, 4}, {8, kP}, {9, kM}};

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
    const std::string id = window::testing::FindVisibleWindow("^Kelvo 3D Saver$");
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

  // An archive of solid clock pictures and the given settings text.
  std::string MakeArchive(const std::string& settings) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = testing::SolidDigitPictures();
    files.push_back({"Data\\cfg\\settings.txt", testing::Bytes("[settings]\r\n" + settings)});
    const std::string path = dir_ + "/media-" + std::to_string(++archives_) + ".rar";
    EXPECT_TRUE(testing::WriteArchive(path, files));
    return path;
  }

  // Empty when the window shows the saver's picture drawn at width x height: the clock's
  // steady cells where that size puts them (those on the screen, at least four) and black
  // in the middle. Waits for it up to 15 s; otherwise says what it saw.
  std::string ShowsClock(uint64_t window, int width, int height) {
    std::string seen;
    for (int attempt = 0; attempt < 75; ++attempt) {
      seen.clear();
      int visible = 0;
      for (const auto& [cell, glyph] : kSteadyCells) {
        int x = 0, y = 0;
        testing::ClockCellCentre(width, height, cell, false, &x, &y);
        const window::testing::Rgb p = x_.WindowPixel(window, x, y);
        if (p.r < 0) continue;
        ++visible;
        if (!testing::Near({p.r, p.g, p.b}, testing::GlyphColour(glyph))) {
          seen += " cell " + std::to_string(cell) + " at (" + std::to_string(x) + "," +
                  std::to_string(y) + ") is " + Describe(p);
        }
      }
      const window::testing::Rgb middle = x_.WindowPixel(window, width / 2, height / 3);
      if (middle.r >= 0 && !testing::Near({middle.r, middle.g, middle.b}, 0x000000)) {
        seen += " the middle is " + Describe(middle);
      }
      if (visible < 4) return "only " + std::to_string(visible) + " cells are on the screen";
      if (seen.empty()) return "";
      usleep(200 * 1000);
    }
    return seen;
  }

  static std::string Describe(window::testing::Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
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
  int archives_ = 0;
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

// One full-screen saver at a time: a second one (or a test window) ends at once. The
// settings open beside it (and take the focus, which ends the saver as a focus loss does).
TEST_F(SaverWindow, ASecondStartEndsAtOnceAndLeavesTheFirstAlone) {
  testing::SaverProcess first;
  const std::string id = StartSaver(first, {"/s"});
  for (const char* mode : {"/s", "/t"}) {
    testing::SaverProcess second;
    ASSERT_TRUE(second.Start({mode}, env_));
    EXPECT_EQ(second.WaitExit(kEndMs), 0) << mode << second.Output();
  }
  ASSERT_TRUE(first.Running());
  testing::SaverProcess settings;
  ASSERT_TRUE(settings.Start({"/c"}, env_));
  EXPECT_FALSE(window::testing::FindVisibleWindow("^Kelvo 3D Saver Settings$").empty())
      << settings.Output();
  settings.Signal(SIGTERM);
  EXPECT_EQ(settings.WaitExit(kEndMs), 0) << settings.Output();
  if (first.Running()) Shell("xdotool key --window " + id + " a");
  EXPECT_EQ(first.WaitExit(kEndMs), 0);
}

// XScreenSaver's hack (-root) draws while the settings are open: they are no saver of
// their own.
TEST_F(SaverWindow, RootDrawsWhileTheSettingsAreOpen) {
  testing::SaverProcess settings;
  ASSERT_TRUE(settings.Start({"/c"}, env_));
  ASSERT_FALSE(window::testing::FindVisibleWindow("^Kelvo 3D Saver Settings$").empty())
      << settings.Output();
  const std::string archive = MakeArchive("ShowFPS=false\r\nDigClock_24H=false\r\n");
  testing::SaverProcess hack;
  const std::string log = dir_ + "/root.log";
  ASSERT_TRUE(hack.Start({"-root", "--archive", archive, "--clock", kClockStart, "--log", log}, env_));
  WaitLoaded(hack, log);
  ASSERT_TRUE(hack.Running()) << hack.Output();
  EXPECT_EQ(ShowsClock(x_.Root(), x_.ScreenWidth(), x_.ScreenHeight()), "");
  hack.Signal(SIGTERM);
  EXPECT_EQ(hack.WaitExit(kEndMs), 0) << hack.Output();
  EXPECT_TRUE(settings.Running());
  settings.Signal(SIGTERM);
  EXPECT_EQ(settings.WaitExit(kEndMs), 0) << settings.Output();
}

// SIGTERM, SIGINT and SIGHUP close the settings within a second, as Cancel does (nothing is
// stored), also while the About box is open over them.
TEST_F(SaverWindow, TheSettingsEndOnSignalsWithinASecondAndStoreNothing) {
  const std::string stored = dir_ + "/config/kelvo-3d-saver/settings.ini";
  struct Case {
    int signal;
    bool about;
  };
  for (const Case c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGHUP, false},
                       Case{SIGTERM, true}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.about ? ", About box open" : ""));
    testing::SaverProcess dialog;
    ASSERT_TRUE(dialog.Start({"/c"}, env_));
    const std::string id = window::testing::FindVisibleWindow("^Kelvo 3D Saver Settings$");
    ASSERT_FALSE(id.empty()) << dialog.Output();
    if (c.about) {
      // From OK the focus goes back over Cancel and Restore Defaults to About.
      Shell("xdotool windowfocus --sync " + id + " key shift+Tab shift+Tab shift+Tab space");
      ASSERT_FALSE(window::testing::FindVisibleWindow("^About Kelvo 3D Saver$").empty())
          << dialog.Output();
    }
    usleep(300 * 1000);
    const auto sent = std::chrono::steady_clock::now();
    dialog.Signal(c.signal);
    EXPECT_EQ(dialog.WaitExit(kEndMs), 0) << dialog.Output();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    EXPECT_LE(took.count(), 1000);
    EXPECT_FALSE(std::filesystem::exists(stored));
  }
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

// A hidden window draws nothing, and the scene's time stands still while it is hidden: a
// trigger at three seconds of scene time turns the picture white only three seconds of
// showing after the start, however long the window was away.
TEST_F(SaverWindow, AHiddenWindowDrawsNothingAndTheSceneTimeWaitsForIt) {
  const std::string data = dir_ + "/data";
  std::filesystem::create_directories(data + "/Data");
  std::ofstream(data + "/Data/Scene.xml")
      << "<Scene><SceneObjects>"
         "<Node><Name val=\"flash\"/><Type val=\"Fade\"/><Properties><Color_R val=\"1\"/>"
         "<Color_G val=\"1\"/><Color_B val=\"1\"/><UseAlpha val=\"1\"/><Power val=\"0\"/>"
         "</Properties></Node>"
         "<Node><Name val=\"at three\"/><Type val=\"Triger\"/><Properties>"
         "<TimeToSend val=\"3\"/><command><Node val=\"flash\"/><command val=\"appear\"/>"
         "<p1 val=\"0.05\"/></command></Properties></Node></SceneObjects></Scene>";
  const std::string frames = dir_ + "/frames";
  testing::SaverProcess saver;
  const std::string id = StartSaver(saver, {"/t", "--data", data, "--capture", frames});
  const uint64_t window = std::stoull(id);
  const auto white = [&] {
    const auto p = x_.WindowPixel(window, 300, 120);
    return p.r > 200 && p.g > 200 && p.b > 200;
  };
  const auto captured = [&] {
    return std::distance(std::filesystem::directory_iterator(frames),
                         std::filesystem::directory_iterator{});
  };
  ASSERT_FALSE(white());
  Shell("xdotool windowunmap --sync " + id);
  usleep(500 * 1000);
  const auto hidden_at = captured();
  usleep(4000 * 1000);
  EXPECT_LE(captured() - hidden_at, 1) << "frames drawn while hidden";
  Shell("xdotool windowmap --sync " + id);
  usleep(700 * 1000);
  EXPECT_GT(captured() - hidden_at, 3) << "drawing resumed";
  EXPECT_FALSE(white()) << "the scene time jumped over the hidden seconds";
  bool turned = false;
  for (int i = 0; i < 60 && !turned; ++i) {
    usleep(100 * 1000);
    turned = white();
  }
  EXPECT_TRUE(turned) << "the trigger never fired";
  Shell("xdotool windowfocus --sync " + id);
  Shell("xdotool key --window " + id + " space");
  EXPECT_EQ(saver.WaitExit(kEndMs), 0) << saver.Output();
}

// Two heads joined by Xinerama (a nested Xephyr server): by default the scene is on the
// first and the second stays black; with --every-monitor a saver of its own draws it there
// too, and ends with the first.
TEST_F(SaverWindow, EveryMonitorDrawsTheSceneOnEachHead) {
  const std::string display = ":" + std::to_string(200 + getpid() % 500);
  DriverProcess xephyr;
  ASSERT_TRUE(xephyr.Start({"/usr/bin/Xephyr", display, "-screen", "320x240", "-screen", "320x240",
                            "+xinerama", "-ac", "-nolisten", "tcp"}));
  const std::string data = dir_ + "/data";
  std::filesystem::create_directories(data + "/Data");
  // The scene is one white veil over everything: each head is white where it is drawn.
  std::ofstream(data + "/Data/Scene.xml")
      << "<Scene><SceneObjects><Node><Name val=\"veil\"/><Type val=\"Fade\"/><Properties>"
         "<Color_R val=\"1\"/><Color_G val=\"1\"/><Color_B val=\"1\"/><UseAlpha val=\"1\"/>"
         "<Power val=\"1\"/></Properties></Node></SceneObjects></Scene>";
  const char* previous = std::getenv("DISPLAY");
  const std::string restore = previous != nullptr ? previous : "";
  setenv("DISPLAY", display.c_str(), 1);
  std::unique_ptr<XServer> nested;
  for (int i = 0; i < 50 && !(nested && nested->ok()); ++i) {
    usleep(100 * 1000);
    nested = std::make_unique<XServer>();
  }
  setenv("DISPLAY", restore.c_str(), 1);
  ASSERT_TRUE(nested && nested->ok()) << "Xephyr did not start (Debian package xserver-xephyr): "
                                       << xephyr.WaitLine("", 100) << xephyr.transcript();
  std::vector<std::string> env = env_;
  env.push_back("DISPLAY=" + display);
  const auto white = [&](int x) {
    const auto p = nested->ScreenPixel(x, 60);
    return p.r > 200 && p.g > 200 && p.b > 200;
  };
  for (const bool every : {false, true}) {
    SCOPED_TRACE(every ? "every monitor" : "main monitor only");
    testing::SaverProcess saver;
    std::vector<std::string> args = {"/s", "--data", data, "--no-clock", "--log",
                                     dir_ + "/heads.log"};
    if (every) args.push_back("--every-monitor");
    ASSERT_TRUE(saver.Start(args, env));
    bool both = false;
    for (int i = 0; i < 150 && !both; ++i) {
      usleep(100 * 1000);
      both = white(160) && white(480);
    }
    EXPECT_TRUE(white(160)) << saver.Output();
    EXPECT_EQ(white(480), every) << saver.Output();
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitExit(kEndMs), 0) << saver.Output();
    EXPECT_EQ(Shell("pgrep -f -c '[w]indow-id.*--seed' || true"), "0") << "a display's saver outlived it";
  }
}

// xsecurelock runs a saver per monitor in its windows, numbered: each draws, and only the
// first one opens the sound device.
TEST_F(SaverWindow, OnlyTheFirstOfALockersSaversSounds) {
  const std::string data = dir_ + "/data";
  std::filesystem::create_directories(data + "/Data/Sound");
  const auto wav = audio::testing::ToneWav(2, 44100, 220, 0.4);
  std::ofstream(data + "/Data/Sound/hum.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
  std::ofstream(data + "/Data/Scene.xml")
      << "<Scene><SceneObjects><Node><Name val=\"tune\"/><Type val=\"Music\"/><Properties>"
         "<Loop val=\"Data\\Sound\\hum.wav\"/></Properties></Node></SceneObjects></Scene>";
  Store("SoundWhenLocked", 2);  // lockers' savers are silent otherwise
  for (const char* index : {"1", "0"}) {
    SCOPED_TRACE(std::string("saver index ") + index);
    const std::string sound = dir_ + "/sound-" + index + ".wav";
    std::ofstream(dir_ + "/alsoft.conf") << "[general]\ndrivers=wave\n[wave]\nfile=" << sound << "\n";
    const uint64_t host = x_.CreateWindow(0, 0, 320, 240, 0x00FF00);
    std::vector<std::string> env = env_;
    env.push_back("ALSOFT_CONF=" + dir_ + "/alsoft.conf");
    env.push_back("XSCREENSAVER_WINDOW=" + Hex(host));
    env.push_back(std::string("XSCREENSAVER_SAVER_INDEX=") + index);
    testing::SaverProcess saver;
    ASSERT_TRUE(saver.Start({"--data", data, "--log", dir_ + "/lock.log"}, env));
    WaitLoaded(saver, dir_ + "/lock.log");
    usleep(1000 * 1000);
    const auto p = x_.WindowPixel(host, 160, 120);
    EXPECT_FALSE(p.g > 200 && p.r < 40) << "the saver drew in the locker's window";
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitExit(kEndMs), 0) << saver.Output();
    EXPECT_EQ(std::filesystem::exists(sound), std::string(index) == "0");
    x_.Destroy(host);
  }
}

// The settings dialog: opened with the caption of the text file, Return stores what it
// shows, Escape stores nothing, and a second /c while it is open ends at once.
TEST_F(SaverWindow, SettingsDialogStoresOnReturnNothingOnEscapeAndIsOpenedOnce) {
  const std::string stored = dir_ + "/config/kelvo-3d-saver/settings.ini";
  for (const char* key : {"Escape", "Return"}) {
    SCOPED_TRACE(key);
    testing::SaverProcess dialog;
    ASSERT_TRUE(dialog.Start({"/c", "--log", dir_ + "/config.log"}, env_));
    const std::string id = window::testing::FindVisibleWindow("^Kelvo 3D Saver Settings$");
    ASSERT_FALSE(id.empty()) << dialog.Output();
    if (std::string(key) == "Escape") {
      testing::SaverProcess second;
      ASSERT_TRUE(second.Start({"/c"}, env_));
      EXPECT_EQ(second.WaitExit(kEndMs), 0) << second.Output();
      EXPECT_EQ(second.Output().find("Settings"), std::string::npos);
      EXPECT_TRUE(dialog.Running());
    }
    Shell("xdotool windowfocus --sync " + id + " key " + key);
    EXPECT_EQ(dialog.WaitExit(kEndMs), 0) << dialog.Output();
    EXPECT_EQ(std::filesystem::exists(stored), std::string(key) == "Return");
  }
  // What was shown is what is stored: the factory settings of the archive.
  std::ifstream in(stored);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("UseDesktopSettings=2"), std::string::npos) << text;
  EXPECT_NE(text.find("EnableMusic=2"), std::string::npos) << text;
  EXPECT_NE(text.find("MusicVolume=70"), std::string::npos) << text;
}

// OpenAL's wave-file device stands in for a sound card: the saver mixes in real time on
// its own threads, as it does for a person.
TEST_F(SaverWindow, MusicAndEffectsPlayWhileTheWindowShows) {
  const std::string data = dir_ + "/data";
  std::filesystem::create_directories(data + "/Data/Sound");
  const auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  write(data + "/Data/Sound/hum.wav", audio::testing::ToneWav(2, 44100, 220, 0.4));
  write(data + "/Data/Sound/ping.wav", audio::testing::ToneWav(1, 22050, 660, 0.5));
  std::ofstream(data + "/Data/Scene.xml")
      << "<Scene><xc val=\"0\"/><yc val=\"0\"/><zc val=\"0\"/><alpha val=\"90\"/>"
         "<betta val=\"0\"/><SceneObjects>"
         "<Node><Name val=\"tune\"/><Type val=\"Music\"/><Properties>"
         "<Loop val=\"Data\\Sound\\hum.wav\"/></Properties></Node>"
         "<Node><Name val=\"ping\"/><Type val=\"SFX\"/><Properties><x val=\"20\"/>"
         "<y val=\"0\"/><z val=\"0\"/><SFX val=\"Data\\Sound\\ping.wav\"/>"
         "<Looped val=\"1\"/><Distance val=\"100\"/><DistToFall val=\"50\"/>"
         "</Properties></Node></SceneObjects></Scene>";
  const std::string wav = dir_ + "/device.wav";
  std::ofstream(dir_ + "/alsoft.conf") << "[general]\ndrivers=wave\n[wave]\nfile=" << wav << "\n";
  env_.push_back("ALSOFT_CONF=" + dir_ + "/alsoft.conf");
  testing::SaverProcess saver;
  StartSaver(saver, {"/s", "--data", data});
  usleep(3000 * 1000);
  ASSERT_TRUE(saver.Running()) << saver.Output();
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.WaitExit(kEndMs), 0) << saver.Output();

  std::ifstream in(wav, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  audio::Pcm pcm;
  std::string error;
  ASSERT_TRUE(audio::DecodeAll(bytes.data(), bytes.size(), 1 << 24, &pcm, &error)) << error;
  ASSERT_EQ(pcm.channels, 2);
  ASSERT_GT(pcm.frames(), static_cast<size_t>(pcm.rate) * 2) << "the device played for seconds";
  // The last second: the music at its full level and the effect to the right.
  double left = 0, right = 0;
  const size_t from = pcm.frames() - static_cast<size_t>(pcm.rate);
  for (size_t i = from; i < pcm.frames(); ++i) {
    left += double(pcm.samples[2 * i]) * pcm.samples[2 * i];
    right += double(pcm.samples[2 * i + 1]) * pcm.samples[2 * i + 1];
  }
  left = std::sqrt(left / pcm.rate) / 32768;
  right = std::sqrt(right / pcm.rate) / 32768;
  EXPECT_GT(left, 0.05);
  EXPECT_GT(right, 1.3 * left);
}

// In XScreenSaver's window (a daemon or locker started the saver) the recorded mix is
// silent, unless the settings say "sound when locked".
TEST_F(SaverWindow, ALockersWindowIsSilentUnlessTheSettingsSaySo) {
  const std::string data = dir_ + "/data";
  std::filesystem::create_directories(data + "/Data/Sound");
  const auto wav = audio::testing::ToneWav(2, 44100, 220, 0.4);
  std::ofstream(data + "/Data/Sound/hum.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
  std::ofstream(data + "/Data/Scene.xml")
      << "<Scene><SceneObjects><Node><Name val=\"tune\"/><Type val=\"Music\"/><Properties>"
         "<Loop val=\"Data\\Sound\\hum.wav\"/></Properties></Node></SceneObjects></Scene>";
  const uint64_t host = x_.CreateWindow(0, 0, 320, 240, 0x00FF00);
  std::vector<std::string> env = env_;
  env.push_back("XSCREENSAVER_WINDOW=" + Hex(host));
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "sound when locked" : "by default");
    if (on) Store("SoundWhenLocked", 2);
    const std::string recorded = dir_ + (on ? "/on.wav" : "/off.wav");
    testing::SaverProcess saver;
    ASSERT_TRUE(saver.Start({"--data", data, "--dt", "0.04", "--frames", "75", "--audio-out", recorded},
                            env));
    ASSERT_EQ(saver.WaitExit(6 * kEndMs), 0) << saver.Output();
    std::ifstream in(recorded, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    audio::Pcm pcm;
    std::string error;
    ASSERT_TRUE(audio::DecodeAll(bytes.data(), bytes.size(), 1 << 24, &pcm, &error)) << error;
    ASSERT_EQ(pcm.frames(), static_cast<size_t>(pcm.rate) * 3) << "three seconds recorded";
    double sum = 0;
    const size_t from = pcm.frames() - static_cast<size_t>(pcm.rate) / 2;
    for (size_t i = 2 * from; i < pcm.samples.size(); ++i) sum += double(pcm.samples[i]) * pcm.samples[i];
    const double rms = std::sqrt(sum / double(pcm.samples.size() - 2 * from)) / 32768;
    if (on) {
      EXPECT_GT(rms, 0.05);
    } else {
      EXPECT_LT(rms, 1e-4);  // the mixer's dither at most
    }
  }
  x_.Destroy(host);
}

TEST_F(SaverWindow, XScreenSaverWindowIsDrawnFollowedAndEndedBySignalOrDestruction) {
  const uint64_t host = x_.CreateWindow(0, 0, 400, 300, 0x00FF00);
  testing::SaverProcess saver;
  ASSERT_TRUE(saver.Start({"-window-id", Hex(host), "--log", dir_ + "/adopted.log"}, env_));
  WaitLoaded(saver, dir_ + "/adopted.log");
  ASSERT_TRUE(saver.Running()) << saver.Output();
  // The saver's frames replaced the host's green.
  const auto host_green = [this](int x, int y) {
    const auto p = x_.ScreenPixel(x, y);
    return p.g > 200 && p.r < 40 && p.b < 40;
  };
  EXPECT_FALSE(host_green(200, 150));
  x_.Resize(host, 640, 480);
  usleep(1000 * 1000);
  // Beyond the old size (and off the clock at the bottom right).
  EXPECT_FALSE(host_green(600, 330));
  EXPECT_FALSE(host_green(450, 380));
  EXPECT_FALSE(host_green(630, 20));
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

// Whether a process runs this program (its first argument).
bool ProgramRuns(const std::string& program) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string first;
    if (std::getline(in, first, '\0') && first == program) return true;
  }
  return false;
}

struct HostCase {
  const char* name;
  int x, y, width, height;
  int depth;             // 32: a 32-bit visual, as XScreenSaver's window may have
  bool covered;          // a child fills the host, as a toolkit's widget fills its shell
  int new_width, new_height;
};

// Whatever window a host gives, the saver's picture appears in it at the window's own size
// (the clock's cells sit where that size puts them, which a scaled 4:3 picture would not),
// follows its resizes, and the host's window is as it was once the saver ends.
TEST_F(SaverWindow, HostWindowsShowThePictureAtTheirOwnSizeAndFollowResizes) {
  const HostCase cases[] = {
      {"plain, wide", 100, 100, 500, 200, 24, false, 640, 360},
      {"covered by a child", 50, 50, 320, 240, 24, true, 400, 300},
      {"32-bit visual", 0, 0, 400, 300, 32, false, 300, 400},
      {"larger than the screen", -300, -200, 1200, 900, 24, false, 1100, 880},
  };
  const std::string archive = MakeArchive("ShowFPS=false\r\nDigClock_24H=false\r\n");
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t host = x_.CreateWindow(c.x, c.y, c.width, c.height, 0x00FF00, c.depth);
    const uint64_t shown = c.covered ? x_.CreateFillingChild(host, 0xFF0000) : host;
    const uint32_t host_colour = c.covered ? 0xFF0000 : 0x00FF00;
    testing::SaverProcess saver;
    const std::string log = dir_ + "/host-" + std::to_string(++runs_) + ".log";
    ASSERT_TRUE(saver.Start({"-window-id", Hex(host), "--archive", archive, "--clock", kClockStart,
                             "--log", log},
                            env_));
    WaitLoaded(saver, log);
    ASSERT_TRUE(saver.Running()) << saver.Output();
    EXPECT_EQ(ShowsClock(host, c.width, c.height), "");

    x_.Resize(host, c.new_width, c.new_height);
    EXPECT_EQ(ShowsClock(host, c.new_width, c.new_height), "");

    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitExit(kEndMs), 0) << saver.Output();
    usleep(200 * 1000);
    const window::testing::Rgb after = x_.WindowPixel(shown, c.new_width / 2, c.new_height / 2);
    EXPECT_TRUE(testing::Near({after.r, after.g, after.b}, host_colour)) << Describe(after);
    x_.Destroy(host);
  }
}

// A wide display whose only mode is its own size: the shipped settings draw full screen at
// exactly that size (the captured back buffer and the clock's place on the screen).
TEST_F(SaverWindow, FactorySettingsFillAWideScreenAtItsOwnSize) {
  std::ifstream factory(std::string(KELVO_SOURCE_DIR) + "/data/cfg/settings.txt", std::ios::binary);
  const std::string settings((std::istreambuf_iterator<char>(factory)), {});
  ASSERT_NE(settings.find("UseDktpSet=true"), std::string::npos);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = testing::SolidDigitPictures();
  files.push_back({"Data\\cfg\\settings.txt", testing::Bytes(settings)});
  const std::string archive = dir_ + "/factory.rar";
  ASSERT_TRUE(testing::WriteArchive(archive, files));

  const int width = x_.ScreenWidth();
  const int height = x_.ScreenHeight();
  const std::string frames = dir_ + "/frames";
  testing::SaverProcess saver;
  const std::string id = StartSaver(saver, {"/s", "--archive", archive, "--clock", kClockStart,
                                            "--capture", frames, "--capture-every", "20"});
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(ShowsClock(x_.Root(), width, height), "");
  Shell("xdotool key --window " + id + " a");
  EXPECT_EQ(saver.WaitExit(kEndMs), 0) << saver.Output();
  testing::Png first;
  ASSERT_TRUE(testing::ReadImage(frames + "/frame-000001.png", &first));
  EXPECT_EQ(first.width, width);
  EXPECT_EQ(first.height, height);
}

// Where nobody could answer a message box (inside a host's window, offscreen), a start-up
// failure is told on stderr and in the log and the saver ends with status 1 instead of
// waiting for ever. A GL below the device's 4.5 makes device creation fail.
TEST_F(SaverWindow, StartUpFailureWithoutAnyoneToAnswerEndsWithTheMessage) {
  const uint64_t host = x_.CreateWindow(0, 0, 320, 240, 0x00FF00);
  std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir_, "XDG_CONFIG_HOME=" + dir_ + "/config",
                                  "MESA_GL_VERSION_OVERRIDE=3.3"};
  const std::vector<std::string> ways[] = {{"-window-id", Hex(host)}, {"/s", "--headless"}};
  for (std::vector<std::string> args : ways) {
    SCOPED_TRACE(args[0]);
    const std::string log = dir_ + "/failure-" + std::to_string(++runs_) + ".log";
    args.insert(args.end(), {"--log", log});
    testing::SaverProcess saver;
    ASSERT_TRUE(saver.Start(args, env));
    EXPECT_EQ(saver.WaitExit(kEndMs), 1) << saver.Output();
    EXPECT_NE(saver.Output().find("Could not find any compatible Direct3D\ndevices."),
              std::string::npos)
        << saver.Output();
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Could not find any compatible Direct3D\ndevices."), std::string::npos)
        << text;
  }
}

// XScreenSaver's own daemon, with this saver as its only hack, blanks the screen with the
// saver's picture every time and ends it within two seconds of unblanking. The daemon
// never starts hacks as root, so a root test runs it as nobody.
TEST_F(SaverWindow, XScreenSaverDaemonShowsThePictureAndUnblankingEndsIt) {
  ASSERT_EQ(Shell("sh -c 'command -v xscreensaver && command -v xscreensaver-command' | wc -l"), "2")
      << "XScreenSaver is not installed (Debian package xscreensaver)";
  // Everything the daemon's user needs, in a folder it may read.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const std::string program = dir_ + "/kelvo-3d-saver";
  std::filesystem::copy_file(testing::SaverPath(), program);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const std::string archive = MakeArchive("ShowFPS=false\r\nDigClock_24H=false\r\n");
  ASSERT_EQ(chmod(archive.c_str(), 0644), 0);
  const std::string home = dir_ + "/home";
  std::filesystem::create_directories(home);
  const std::string log = home + "/saver.log";
  std::ofstream(home + "/.xscreensaver")
      << "mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nfade: False\n"
      << "unfade: False\nsplash: False\ndpmsEnabled: False\n"
      << "programs: GL: \"Kelvo 3D Saver\" " << program << " -root --archive " << archive
      << " --clock " << kClockStart << " --log " << log << " \\n\n";
  std::string as_user = "env HOME=" + home + " XDG_RUNTIME_DIR=" + home + " XDG_CONFIG_HOME=" +
                        home + "/.config KELVO_NO_DIALOGS=1 ";
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chown((home + "/.xscreensaver").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    as_user = "setpriv --reuid=" + std::to_string(nobody->pw_uid) +
              " --regid=" + std::to_string(nobody->pw_gid) + " --clear-groups " + as_user;
  }
  DriverProcess daemon;
  ASSERT_TRUE(daemon.Start({"/bin/sh", "-c", "exec " + as_user + "xscreensaver -no-splash 2>&1"}));

  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::filesystem::remove(log);
    // The daemon answers once it is up.
    std::string answer;
    for (int i = 0; i < 50; ++i) {
      answer = Shell(as_user + "xscreensaver-command -activate 2>&1");
      if (answer.find("blanking") != std::string::npos) break;
      usleep(200 * 1000);
    }
    ASSERT_NE(answer.find("blanking"), std::string::npos) << answer << daemon.transcript();
    for (int i = 0; i < 300; ++i) {
      std::ifstream in(log);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.find("All Data Was Loaded.") != std::string::npos) break;
      usleep(100 * 1000);
    }
    EXPECT_EQ(ShowsClock(x_.Root(), x_.ScreenWidth(), x_.ScreenHeight()), "")
        << daemon.transcript();

    ASSERT_TRUE(ProgramRuns(program)) << daemon.transcript();
    Shell(as_user + "xscreensaver-command -deactivate");
    const auto unblanked = std::chrono::steady_clock::now();
    while (ProgramRuns(program) &&
           std::chrono::steady_clock::now() - unblanked < std::chrono::seconds(5)) {
      usleep(50 * 1000);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - unblanked);
    EXPECT_LE(took.count(), 2000) << daemon.transcript();
  }
  Shell(as_user + "xscreensaver-command -exit");
  EXPECT_NE(daemon.WaitExit(kEndMs), -1);
}

}  // namespace
}  // namespace kelvo::host
