/*
 * Checks how a start of the saver is turned into a mode, a parent window and a set of options.
 * ParseCommandLine is fed whole command lines as text, while ParseRunOptions gets argument arrays
 * through the helper Parse and leaves its result in a TRunOptions. ModeOf then takes mode and
 * parent from those options, so several tests follow an argument from the array to the mode it
 * ends in. The shortcut switches are shared by the whole process, so the test that turns them off
 * turns them on again at its end.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/shortcuts.h"

namespace kelvo::host {
namespace {

// One command line, program path included, with the mode and the parent window number expected
// from it.
struct LineCase {
  const char* text;
  int32_t mode;
  uint64_t parent;
};

TEST(ParseCommandLine, ModesAndParents) {
  // The letter counts in either case and after a slash or a dash, and an unknown letter such as x
  // means full screen. The number may follow after a colon, after a blank or directly, but it
  // becomes the parent just for c, p and a: "/T 55" gives 0. In "C:\my saver-x.scr /t" the path
  // ends at the blank, so the first switch found is the "-x" inside "saver-x.scr"; that gives full
  // screen and the /t is not reached.
  const LineCase cases[] = {
      {"saver.scr", kModeConfig, 0},
      {"saver.scr ", kModeConfig, 0},
      {"saver.scr /c", kModeConfig, 0},
      {"saver.scr -c:1234", kModeConfig, 1234},
      {"saver.scr /s", kModeFullScreen, 0},
      {"saver.scr -S", kModeFullScreen, 0},
      {"saver.scr /x", kModeFullScreen, 0},
      {"saver.scr /t", kModeTestWindow, 0},
      {"saver.scr /T 55", kModeTestWindow, 0},
      {"saver.scr /p:4711", kModePreview, 4711},
      {"saver.scr /p 4711", kModePreview, 4711},
      {"saver.scr /P4711", kModePreview, 4711},
      {"saver.scr /p", kModePreview, 0},
      {"saver.scr /a 99", kModeChangePassword, 99},
      // Only the first switch counts.
      {"saver.scr /t /s", kModeTestWindow, 0},
      {"saver.scr /p 12 /s", kModePreview, 12},
      // A quoted path is skipped whole, whatever it holds.
      {"\"C:\\a-b\\my/saver.scr\" /p 7", kModePreview, 7},
      {"\"C:\\a-b\\saver.scr\"", kModeConfig, 0},
      // An unquoted path is skipped only up to its first blank.
      {"C:\\my saver-x.scr /t", kModeFullScreen, 0},
      {"C:\\a-b\\saver.scr /t", kModeTestWindow, 0},
  };
  for (const LineCase& c : cases) {
    // Starts at a number no row expects, so a row with parent 0 passes only if the parser writes
    // the 0 itself.
    uint64_t parent = 777;
    EXPECT_EQ(ParseCommandLine(c.text, &parent), c.mode) << c.text;
    EXPECT_EQ(parent, c.parent) << c.text;
  }
}

// Runs ParseRunOptions as main would, with a program path as argument 0. The list is taken by
// value because the path is inserted into it. window_env stands for the window number from the
// environment, null when there is none.
bool Parse(std::vector<const char*> args, TRunOptions* out, std::string* error,
           const char* window_env = nullptr) {
  args.insert(args.begin(), "/usr/bin/kelvo-3d-saver");
  return ParseRunOptions(static_cast<int>(args.size()), args.data(), window_env, out, error);
}

TEST(ParseRunOptions, OurOptionsStayOutOfTheModeText) {
  TRunOptions o;
  std::string error;
  // The values "/x-y/data" and "-s.txt" begin like switches on purpose: an option takes the next
  // argument as its value whatever it looks like, so "/t" is the one switch left for the mode.
  ASSERT_TRUE(Parse({"--data", "/x-y/data", "/t", "--size", "640x480", "--frames", "12", "--dt",
                     "0.04", "--seed", "5", "--clock", "23:59:59", "--capture", "out-dir",
                     "--capture-every", "3", "--headless", "--log", "-s.txt"},
                    &o, &error))
      << error;
  // The program path goes into the mode text in quotes. ParseCommandLine skips a quoted path
  // whole, so the slashes and dashes in "/usr/bin/kelvo-3d-saver" are not taken for switches.
  EXPECT_EQ(o.command_line, "\"/usr/bin/kelvo-3d-saver\" /t");
  uint64_t parent = 0;
  EXPECT_EQ(ModeOf(o, &parent), kModeTestWindow);
  EXPECT_EQ(o.data_dir, "/x-y/data");
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  EXPECT_EQ(o.frames, 12);
  EXPECT_DOUBLE_EQ(o.dt, 0.04);
  EXPECT_TRUE(o.has_seed);
  EXPECT_EQ(o.seed, 5u);
  // The time of day becomes seconds since midnight: 82800 + 3540 + 59 = 86399.
  EXPECT_EQ(o.clock_seconds, 23 * 3600 + 59 * 60 + 59);
  EXPECT_EQ(o.capture_dir, "out-dir");
  EXPECT_EQ(o.capture_every, 3);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.log_file, "-s.txt");

  // A fresh object, so that the flags checked below come from this parse alone.
  TRunOptions run;
  ASSERT_TRUE(Parse({"-root", "--max-fps", "30", "--every-monitor", "--show-fps", "--no-clock",
                     "--no-music", "--no-effects", "--volume", "55", "--no-sound"},
                    &run, &error))
      << error;
  EXPECT_EQ(ModeOf(run, &parent), kModeFullScreen);
  EXPECT_EQ(run.max_fps, 30);
  EXPECT_EQ(run.volume, 55);
  EXPECT_TRUE(run.every_monitor && run.show_fps && run.no_clock && run.no_music &&
              run.no_effects && run.no_sound);
}

TEST(ParseRunOptions, BadOptionsAreRefusedWithTheReason) {
  // The option at fault must stay first in its row, since the loop looks for args[0] in the
  // message. Among the rows are values just outside a range, such as 4294967296 (2 to the 32nd)
  // for the seed, and well-formed ones that are still refused, such as the size 8x6.
  const std::vector<std::vector<const char*>> bad = {
      {"--bogus"},          {"--size", "800"},      {"--size", "0x600"},
      {"--size", "8x6"},    {"--frames", "-1"},     {"--frames", "ten"},
      {"--dt", "-0.1"},     {"--dt", "nan"},        {"--clock", "24:00:00"},
      {"--clock", "9:30"},  {"--capture-every", "0"}, {"--seed", "4294967296"},
      {"--window-id", "xyz"}, {"--capture"},     {"--max-fps", "-1"},
      {"--max-fps", "1001"},  {"--volume", "0"},   {"--volume", "101"},
      {"--no-shortcut", "ocean-lod,bogus"},
  };
  for (const auto& args : bad) {
    TRunOptions o;
    std::string error;
    EXPECT_FALSE(Parse(args, &o, &error)) << args[0];
    EXPECT_NE(error.find(args[0]), std::string::npos) << error;
  }
}

// Shortcut names are checked as read and gathered; nothing is switched until the saver
// starts.
TEST(ParseRunOptions, ShortcutsToSwitchOffAreGathered) {
  TRunOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"/s", "--no-shortcut", "ocean-lod", "--no-shortcut", "sky-late, glow-idle"},
                    &o, &error))
      << error;
  // A repeated option adds to the list after a comma instead of replacing it, and the names keep
  // their blanks as typed.
  EXPECT_EQ(o.no_shortcuts, "ocean-lod,sky-late, glow-idle");
  // Still on here, because parsing merely records the names; SwitchOffShortcuts below does the
  // switching and has to cope with the blank before "glow-idle".
  EXPECT_TRUE(render::ShortcutOn(render::TShortcut::kOceanLod));
  ASSERT_TRUE(render::SwitchOffShortcuts(o.no_shortcuts, nullptr));
  EXPECT_FALSE(render::ShortcutOn(render::TShortcut::kOceanLod));
  EXPECT_FALSE(render::ShortcutOn(render::TShortcut::kGlowIdle));
  EXPECT_TRUE(render::ShortcutOn(render::TShortcut::kSkyHidden));
  ASSERT_TRUE(render::SwitchOffShortcuts("all", nullptr));
  // Casts each number from 0 up to kCount to a shortcut, so the enum has to stay without gaps.
  // Each one is set on again for tests that run later in the same process.
  for (int i = 0; i < static_cast<int>(render::TShortcut::kCount); ++i) {
    EXPECT_FALSE(render::ShortcutOn(static_cast<render::TShortcut>(i)));
    render::SetShortcut(static_cast<render::TShortcut>(i), true);
  }
}

// What XScreenSaver's settings and hacks write, and the switches of the system, all through
// the same reader; a multi-letter word after one dash is no switch.
TEST(ParseRunOptions, XScreenSaverConventionsBesideTheSwitches) {
  // For a row with ok false the fields after it are not looked at. A delay_us of -1 means that no
  // delay was given, which keeps it apart from an explicit 0.
  struct Case {
    std::vector<const char*> args;
    bool ok;
    int32_t mode;
    bool show_fps;
    int64_t delay_us;
    bool help;
  };
  // A letter with digits or a colon behind it is a switch ("/P4711", "/c:1234"), but a longer word
  // is not: "-cycles" and "/config" are refused rather than read as c. Options such as "-visual"
  // and "-geometry" are accepted together with their value and leave the mode alone.
  const Case cases[] = {
      {{"-root", "-fps"}, true, kModeFullScreen, true, -1, false},
      {{"-root", "--fps"}, true, kModeFullScreen, true, -1, false},
      {{"-root", "-delay", "20000"}, true, kModeFullScreen, false, 20000, false},
      {{"--delay", "0", "/s"}, true, kModeFullScreen, false, 0, false},
      {{"-help"}, true, kModeConfig, false, -1, true},
      {{"--help"}, true, kModeConfig, false, -1, true},
      {{"-h"}, true, kModeConfig, false, -1, true},
      {{"-root", "-visual", "default", "-install", "-noinstall", "-window", "-mono", "-geometry",
        "640x480+0+0"},
       true, kModeFullScreen, false, -1, false},
      {{"/c:1234"}, true, kModeConfig, false, -1, false},
      {{"-c"}, true, kModeConfig, false, -1, false},
      {{"/p", "4711"}, true, kModePreview, false, -1, false},
      {{"/P4711"}, true, kModePreview, false, -1, false},
      {{"-S"}, true, kModeFullScreen, false, -1, false},
      {{"/x"}, true, kModeFullScreen, false, -1, false},
      {{"/t"}, true, kModeTestWindow, false, -1, false},
      {{"/a", "99"}, true, kModeChangePassword, false, -1, false},
      {{}, true, kModeConfig, false, -1, false},
      // Not switches: a word, another hack's option, a stray argument.
      {{"-cycles", "3"}, false, 0, false, -1, false},
      {{"/config"}, false, 0, false, -1, false},
      {{"-"}, false, 0, false, -1, false},
      {{"/s", "now"}, false, 0, false, -1, false},
      {{"-delay"}, false, 0, false, -1, false},
      {{"-delay", "-5"}, false, 0, false, -1, false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(a) + " ";
    SCOPED_TRACE(line);
    TRunOptions o;
    std::string error;
    // Ends the test on a mismatch, since the options mean nothing after a parse that went the
    // wrong way.
    ASSERT_EQ(Parse(c.args, &o, &error), c.ok) << error;
    if (!c.ok) {
      // The message names the word at fault.
      const bool named = std::any_of(c.args.begin(), c.args.end(), [&](const char* a) {
        // The "3" is the value behind "-cycles", so finding it in the message would not show that
        // the option was named.
        return std::string(a) != "3" && error.find(a) != std::string::npos;
      });
      EXPECT_TRUE(named) << error;
      continue;
    }
    uint64_t parent = 0;
    EXPECT_EQ(ModeOf(o, &parent), c.mode);
    EXPECT_EQ(o.show_fps, c.show_fps);
    EXPECT_EQ(o.delay_us, c.delay_us);
    EXPECT_EQ(o.help, c.help);
  }
  TRunOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"-display", ":7", "-root"}, &o, &error)) << error;
  EXPECT_EQ(o.display, ":7");
}

TEST(ParseRunOptions, XScreenSaverWindow) {
  TRunOptions o;
  std::string error;
  // Not 0 at the start, so the 0 expected below must have been written by ModeOf.
  uint64_t parent = 1;

  // The same options object serves all the parses of this test. ParseRunOptions therefore has to
  // reset it on each call, or the has_window_id of one start would leak into the "/t" and "/c"
  // starts further down.
  ASSERT_TRUE(Parse({"-window-id", "0x1a00007"}, &o, &error));
  EXPECT_TRUE(o.has_window_id);
  EXPECT_EQ(o.window_id, 0x1a00007u);
  // A window id without any switch already means full screen. The id stays in window_id and is not
  // handed out as the parent.
  EXPECT_EQ(ModeOf(o, &parent), kModeFullScreen);
  EXPECT_EQ(parent, 0u);

  ASSERT_TRUE(Parse({"--window-id", "4711"}, &o, &error));
  EXPECT_EQ(o.window_id, 4711u);

  // The environment's window counts for a full-screen run or a bare start...
  ASSERT_TRUE(Parse({"-root"}, &o, &error, "0x2c00001"));
  EXPECT_TRUE(o.root);
  EXPECT_EQ(o.window_id, 0x2c00001u);
  // Without the environment's window an empty argument list gives the configuration mode; with it
  // the bare start becomes a full-screen run.
  ASSERT_TRUE(Parse({}, &o, &error, "77"));
  EXPECT_TRUE(o.has_window_id);
  EXPECT_EQ(ModeOf(o, &parent), kModeFullScreen);
  // ...but not for the test window or the settings.
  ASSERT_TRUE(Parse({"/t"}, &o, &error, "77"));
  EXPECT_FALSE(o.has_window_id);
  EXPECT_EQ(ModeOf(o, &parent), kModeTestWindow);
  ASSERT_TRUE(Parse({"/c"}, &o, &error, "77"));
  EXPECT_FALSE(o.has_window_id);
  // An explicit id wins over the environment's.
  ASSERT_TRUE(Parse({"-window-id", "5"}, &o, &error, "77"));
  EXPECT_EQ(o.window_id, 5u);
}

}  // namespace
}  // namespace kelvo::host
