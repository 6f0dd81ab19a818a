// The SDL window system on a private Xvfb screen (run_under_xvfb.sh gives each test its
// own): the window driver makes the windows, xdotool and Xlib act on them like a user or
// XScreenSaver would, and the driver's output says which messages arrived.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver_process.h"
#include "x_server.h"

namespace kelvo::window::testing {
namespace {

// Drives a separate process and checks what it reports: commands go to its stdin, X requests act
// on its windows, and its output lines are awaited in order. WaitLine uses up the lines it skips,
// so consecutive waits also check the order of arrival, while the transcript keeps everything for
// later searches. Tests usually begin with StartDriver, which consumes the output up to "ready". X
// ids made by the test are passed to the driver as hexadecimal arguments.
std::string Hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

::testing::AssertionResult Near(Rgb got, int r, int g, int b) {
  // Each channel may be off by two: 126 passes for 128, 125 does not.
  if (std::abs(got.r - r) <= 2 && std::abs(got.g - g) <= 2 && std::abs(got.b - b) <= 2) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b
                                       << "), want (" << r << ", " << g << ", " << b << ")";
}

class WindowE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kelvo-window-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    runtime_dir_ = dir;
    // The environment has to be set before the driver starts, since a child process gets its copy
    // at that point.
    setenv("XDG_RUNTIME_DIR", dir, 1);
    setenv("KELVO_NO_DIALOGS", "1", 1);
    ASSERT_TRUE(x_.ok()) << "no X display";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(runtime_dir_, ec);
    if (HasFailure()) std::printf("driver output:\n%s", driver_.transcript().c_str());
  }

  void StartDriver(std::vector<std::string> args) {
    args.insert(args.begin(), KELVO_WINDOW_DRIVER);
    ASSERT_TRUE(driver_.Start(args));
    // This uses up the "ready" line and those before it, so tests look for them in the transcript,
    // not with WaitLine.
    ASSERT_NE(driver_.WaitLine("ready"), "");
  }

  // Waits longer than SDL holds back focus changes, then until the driver has caught up.
  void Settle() {
    usleep(600 * 1000);
    // The wait for the answer also pulls earlier output into the transcript, where the focus test
    // searches.
    driver_.Send("ping");
    ASSERT_NE(driver_.WaitLine("pong"), "");
  }

  // The X id of the top-level window with exactly this name.
  std::string FindWindow(const std::string& name) {
    // The name goes into a regular expression unescaped; the anchors keep longer titles from
    // matching.
    return FindVisibleWindow("^" + name + "$");
  }

  XServer x_;
  DriverProcess driver_;
  std::string runtime_dir_;
};

TEST_F(WindowE2eTest, TestWindowHasItsTitleAndClientArea) {
  StartDriver({"test-window"});
  EXPECT_NE(driver_.transcript().find("ready 1 title Kelvo 3D Saver size 600x400"),
            std::string::npos);
  const std::string id = FindWindow("Kelvo 3D Saver");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Shell("xdotool getwindowname " + id), "Kelvo 3D Saver");
  EXPECT_NE(Shell("xdotool getwindowgeometry " + id).find("Geometry: 600x400"), std::string::npos);
}

TEST_F(WindowE2eTest, InputArrivesAsMessages) {
  StartDriver({"test-window"});
  const std::string id = FindWindow("Kelvo 3D Saver");
  ASSERT_FALSE(id.empty());
  // Key presses sent without a window id go to whichever window has the focus.
  Shell("xdotool windowfocus --sync " + id);
  // 100 is 0x64 and 120 is 0x78, hence 0x780064. The pointer then stays over the window for the
  // clicks below.
  Shell("xdotool mousemove --window " + id + " 100 120");
  // lparam: x | y << 16.
  EXPECT_NE(driver_.WaitLine("msg 0x200 window 1 wparam 0x0 lparam 0x780064"), "");
  struct Case {
    const char* action;
    const char* message;
  };
  // Letters arrive as their upper-case code: q gives 0x51. The space after each value stops a
  // longer number from matching, such as 0x200 for 0x20.
  const Case cases[] = {
      {"key space", "msg 0x100 window 1 wparam 0x20 "},
      {"key Escape", "msg 0x100 window 1 wparam 0x1b "},
      {"key q", "msg 0x100 window 1 wparam 0x51 "},
      {"key 7", "msg 0x100 window 1 wparam 0x37 "},
      {"click 1", "msg 0x201 window 1 "},
      {"click 3", "msg 0x204 window 1 "},
      {"click 2", "msg 0x207 window 1 "},
  };
  for (const Case& c : cases) {
    Shell(std::string("xdotool ") + c.action);
    EXPECT_NE(driver_.WaitLine(c.message), "") << c.action;
  }
  // xdotool prints ids in decimal, which std::stoull reads by default.
  x_.RequestClose(std::stoull(id));
  EXPECT_NE(driver_.WaitLine("msg 0x10 window 1 "), "");
}

TEST_F(WindowE2eTest, TerminationArrivesAsQuit) {
  StartDriver({"test-window"});
  driver_.Signal(SIGTERM);
  EXPECT_NE(driver_.WaitLine("msg 0x12 window 0 "), "");
  // Status 0 shows that the driver ended by itself after the message and was not killed by the
  // signal.
  EXPECT_EQ(driver_.WaitExit(), 0);
}

TEST_F(WindowE2eTest, PopupsCoverTheScreenBlackAndGoWithTheirOwner) {
  StartDriver({"popup"});
  EXPECT_NE(driver_.transcript().find("monitor "), std::string::npos);
  // The closing newline ties the match to the end of a monitor line; the test needs a 1024x768
  // screen.
  EXPECT_NE(driver_.transcript().find(" 0 0 1024 768 primary\n"), std::string::npos);
  const std::string main = FindWindow("Kelvo 3D Saver");
  ASSERT_FALSE(main.empty());
  EXPECT_NE(Shell("xdotool getwindowgeometry " + main).find("Geometry: 1024x768"),
            std::string::npos);
  ASSERT_FALSE(FindWindow("Kelvo owned").empty());
  // Xvfb's root is a grey weave: black here is the popup.
  EXPECT_TRUE(Near(x_.ScreenPixel(700, 500), 0, 0, 0));

  driver_.Send("destroy 1");
  // The owned window must go first. If window 1 were reported earlier, this wait would skip its
  // line and the next one would time out.
  EXPECT_NE(driver_.WaitLine("msg 0x2 window 2 "), "");
  EXPECT_NE(driver_.WaitLine("msg 0x2 window 1 "), "");
  // A direct search, because FindWindow would keep trying for its full timeout when no window is
  // there.
  EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^Kelvo owned$'"), "");
  driver_.Send("quit");
  EXPECT_EQ(driver_.WaitExit(), 0);
}

TEST_F(WindowE2eTest, FocusMovingBetweenOurWindowsIsNoDeactivation) {
  StartDriver({"popup"});
  const std::string main = FindWindow("Kelvo 3D Saver");
  const std::string owned = FindWindow("Kelvo owned");
  ASSERT_FALSE(main.empty());
  ASSERT_FALSE(owned.empty());
  // A window outside the driver, so that focus can really leave it and come back.
  const std::string other = std::to_string(x_.CreateWindow(10, 10, 50, 50, 0xFFFFFF));

  Shell("xdotool windowfocus --sync " + other);
  Shell("xdotool windowfocus --sync " + owned);
  Settle();
  // Offsets of the last activation line are compared: equal offsets here mean it was window 2
  // being activated, and an unchanged offset after the next move means no new line came.
  const size_t activated = driver_.transcript().rfind("msg 0x1c ");
  ASSERT_NE(activated, std::string::npos);
  EXPECT_EQ(activated, driver_.transcript().rfind("msg 0x1c window 2 wparam 0x1 "));
  // From one of ours to the other: nothing, however long we wait.
  Shell("xdotool windowfocus --sync " + main);
  Settle();
  EXPECT_EQ(driver_.transcript().rfind("msg 0x1c "), activated);

  Shell("xdotool windowfocus --sync " + other);
  EXPECT_NE(driver_.WaitLine("msg 0x1c window 1 wparam 0x0 "), "");
}

TEST_F(WindowE2eTest, ChildShowsThePictureAndFollowsItsParent) {
  // The parent's corner is at (100, 100), so the screen positions below are 100 plus the position
  // in the child.
  const uint64_t parent = x_.CreateWindow(100, 100, 200, 150, 0xFFFFFF);
  StartDriver({"child", Hex(parent)});
  ASSERT_NE(driver_.WaitLine("msg 0xf window 1 "), "");
  driver_.Send("ping");  // the paint has been drawn once the answer comes
  ASSERT_NE(driver_.WaitLine("pong"), "");
  // The picture is at (8, 6) of the child: red band on top, (0, 255, 128) below.
  EXPECT_TRUE(Near(x_.ScreenPixel(100 + 8 + 10, 100 + 6 + 10), 255, 0, 0));
  EXPECT_TRUE(Near(x_.ScreenPixel(100 + 8 + 60, 100 + 6 + 40), 0, 255, 128));
  // Black child background, not the parent's white.
  EXPECT_TRUE(Near(x_.ScreenPixel(100 + 150, 100 + 100), 0, 0, 0));
  // The blue picture at (w - 16, h - 16) is clipped to the child.
  EXPECT_TRUE(Near(x_.ScreenPixel(100 + 199, 100 + 149), 0, 0, 255));
  // The first pixel outside the parent is compared with one further out, not with a fixed colour,
  // because the root is patterned.
  EXPECT_TRUE(Near(x_.ScreenPixel(100 + 200, 100 + 150), x_.ScreenPixel(100 + 201, 100 + 151).r,
                   x_.ScreenPixel(100 + 201, 100 + 151).g, x_.ScreenPixel(100 + 201, 100 + 151).b));

  x_.Resize(parent, 300, 200);
  // 200 is 0xc8 and 300 is 0x12c: height in the high half, width in the low half, giving 0xc8012c.
  EXPECT_NE(driver_.WaitLine("msg 0x5 window 1 wparam 0x0 lparam 0xc8012c"), "");
  EXPECT_EQ(driver_.WaitLine("client"), "client 300 200");

  // Destroying the parent takes the child with it, yet the driver has to stay alive to obey
  // "quit".
  x_.Destroy(parent);
  EXPECT_NE(driver_.WaitLine("msg 0x2 window 1 "), "");
  driver_.Send("quit");
  EXPECT_EQ(driver_.WaitExit(), 0);
}

TEST_F(WindowE2eTest, ChildOrAdoptionOfAMissingWindowFails) {
  for (const char* mode : {"child", "adopt"}) {
    // A driver of its own for each mode; StartDriver would wait for "ready", but here "failed" is
    // expected.
    DriverProcess driver;
    ASSERT_TRUE(driver.Start({KELVO_WINDOW_DRIVER, mode, "0x3fffff7"}));
    EXPECT_EQ(driver.WaitLine("failed"), "failed") << mode;
    EXPECT_EQ(driver.WaitExit(), 1) << mode;
  }
}

TEST_F(WindowE2eTest, AdoptedWindowIsFollowedAndItsEndSurvived) {
  const uint64_t window = x_.CreateWindow(0, 0, 320, 240, 0x808080);
  StartDriver({"adopt", Hex(window), "gl"});
  EXPECT_EQ(driver_.transcript().find("no gl"), std::string::npos);

  x_.Resize(window, 400, 300);
  // 300 is 0x12c and 400 is 0x190, so the new size arrives as 0x12c0190.
  EXPECT_NE(driver_.WaitLine("msg 0x5 window 1 wparam 0x0 lparam 0x12c0190"), "");
  EXPECT_EQ(driver_.WaitLine("client"), "client 400 300");
  EXPECT_EQ(driver_.WaitLine("drawable"), "drawable 400 300");

  // The owner destroys it while the driver keeps swapping buffers on it.
  x_.Destroy(window);
  EXPECT_NE(driver_.WaitLine("msg 0x2 window 1 "), "");
  // An answer shows that the driver still handles commands after losing the window; "destroy 1"
  // must then work on a window that is already gone.
  driver_.Send("ping");
  EXPECT_NE(driver_.WaitLine("pong"), "");
  driver_.Send("destroy 1");
  EXPECT_NE(driver_.WaitLine("destroyed 1"), "");
  driver_.Send("quit");
  EXPECT_EQ(driver_.WaitExit(), 0);
}

TEST_F(WindowE2eTest, LettingGoOfAnAdoptedWindowLeavesItShown) {
  const uint64_t window = x_.CreateWindow(0, 0, 320, 240, 0x808080);
  StartDriver({"adopt", Hex(window)});
  driver_.Send("destroy 1");
  EXPECT_NE(driver_.WaitLine("msg 0x2 window 1 "), "");
  EXPECT_NE(driver_.WaitLine("destroyed 1"), "");
  EXPECT_TRUE(x_.IsShown(window));
  driver_.Send("quit");
  EXPECT_EQ(driver_.WaitExit(), 0);
  // Checked again after the exit, because the X server normally destroys a client's own windows
  // when it disconnects; this one belongs to the test's connection.
  EXPECT_TRUE(x_.IsShown(window));
}

TEST_F(WindowE2eTest, MessageBoxWaitsForItsButton) {
  // Undoes the fixture's setting, and must come before Start for the driver to see it.
  unsetenv("KELVO_NO_DIALOGS");
  ASSERT_TRUE(driver_.Start({KELVO_WINDOW_DRIVER, "msgbox"}));
  const std::string id = FindWindow("Error!");
  ASSERT_FALSE(id.empty());
  // A short timeout, since silence is the expected result and the whole wait is spent on a passing
  // run.
  EXPECT_EQ(driver_.WaitLine("closed", 300), "");  // modal: still waiting
  Shell("xdotool windowfocus --sync " + id);
  Shell("xdotool key --window " + id + " Return");
  EXPECT_EQ(driver_.WaitLine("closed"), "closed");
  EXPECT_EQ(driver_.WaitExit(), 0);
}

}  // namespace
}  // namespace kelvo::window::testing
