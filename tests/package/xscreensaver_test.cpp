// XScreenSaver's own daemon on a private Xvfb screen, running the packaged hack from its
// unpacked tree with the command line its settings file gives: the screen shows the night
// sea while it is active, and deactivating it ends the hack and shows the desktop again.
#include <gtest/gtest.h>
#include <pwd.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "driver_process.h"
#include "package_support.h"
#include "x_server.h"

namespace kelvo::package::testing {
namespace {

using window::testing::DriverProcess;
using window::testing::XServer;

using Clock = std::chrono::steady_clock;

// True while some process runs the program: its first argument is that path.
bool ProgramRuns(const std::string& program) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string first;
    if (std::getline(in, first, '\0') && first == program) return true;
  }
  return false;
}

// A 16 x 12 grid of the screen's pixels.
struct ScreenLook {
  std::vector<window::testing::Rgb> samples;

  int Lit() const {  // brighter than near-black
    return static_cast<int>(std::count_if(samples.begin(), samples.end(), [](const auto& p) {
      return std::max({p.r, p.g, p.b}) > 12;
    }));
  }
  int Colours() const {
    std::set<int> colours;
    for (const auto& p : samples) colours.insert(p.r << 16 | p.g << 8 | p.b);
    return static_cast<int>(colours.size());
  }
  window::testing::Rgb Mean() const {
    window::testing::Rgb sum;
    for (const auto& p : samples) {
      sum.r += p.r;
      sum.g += p.g;
      sum.b += p.b;
    }
    const int n = std::max<int>(1, static_cast<int>(samples.size()));
    return {sum.r / n, sum.g / n, sum.b / n};
  }
  // The saver's moonlit sea: lit nearly everywhere, in many shades, blue rather than red.
  // XScreenSaver's own black (with or without an error text), Xvfb's grey root weave and
  // a window of one colour all fail it.
  bool NightSea() const {
    const window::testing::Rgb mean = Mean();
    return Lit() >= 150 && Colours() >= 16 && mean.b > mean.r + 8;
  }
  // Samples that differ from the other look's by more than a rounding step.
  int Changed(const ScreenLook& other) const {
    int changed = 0;
    for (size_t i = 0; i < samples.size() && i < other.samples.size(); ++i) {
      const auto& a = samples[i];
      const auto& b = other.samples[i];
      if (std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 2) ++changed;
    }
    return changed;
  }
  std::string Describe() const {
    const window::testing::Rgb mean = Mean();
    return std::to_string(Lit()) + " of 192 lit, " + std::to_string(Colours()) +
           " colours, mean (" + std::to_string(mean.r) + "," + std::to_string(mean.g) + "," +
           std::to_string(mean.b) + ")";
  }
};

ScreenLook Look(XServer& x) {
  ScreenLook look;
  for (int row = 0; row < 12; ++row) {
    for (int column = 0; column < 16; ++column) {
      look.samples.push_back(x.ScreenPixel((column * 2 + 1) * x.ScreenWidth() / 32,
                                           (row * 2 + 1) * x.ScreenHeight() / 24));
    }
  }
  return look;
}

// Until the screen shows the saver's sea in motion, at most timeout: three looks half a
// second apart, each the night sea and each unlike the one before (the loading picture
// holds still, the sea and the clock do not). The last look.
bool WaitForMovingSea(XServer& x, std::chrono::seconds timeout, ScreenLook* last) {
  const auto deadline = Clock::now() + timeout;
  ScreenLook previous = Look(x);
  int moving = 0;
  while (Clock::now() < deadline) {
    usleep(500 * 1000);
    *last = Look(x);
    moving =
        last->NightSea() && previous.NightSea() && last->Changed(previous) >= 20 ? moving + 1 : 0;
    if (moving == 2) return true;
    previous = *last;
  }
  return false;
}

// Until the screen no longer shows the night sea, at most timeout; the last look.
ScreenLook WaitForNoSea(XServer& x, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  ScreenLook look = Look(x);
  while (look.NightSea() && Clock::now() < deadline) {
    usleep(100 * 1000);
    look = Look(x);
  }
  return look;
}

TEST(PackagedHack, XScreenSaverShowsItWhileActiveAndEndsItOnDeactivation) {
  ASSERT_EQ(RunCommand("command -v xscreensaver && command -v xscreensaver-command").status, 0)
      << "XScreenSaver is not installed (Debian package xscreensaver)";
  XServer x;
  ASSERT_TRUE(x.ok()) << "no X display";
  const Unpacked root(kDeb);
  ASSERT_TRUE(root.ok()) << root.error();
  const std::string hack = root / "usr/libexec/xscreensaver/kelvo-3d-saver";

  // The programs line XScreenSaver's settings dialog writes from the settings file.
  tinyxml2::XMLDocument xml;
  ASSERT_EQ(xml.LoadFile((root / "usr/share/xscreensaver/config/kelvo-3d-saver.xml").c_str()),
            tinyxml2::XML_SUCCESS);
  const tinyxml2::XMLElement* saver = xml.RootElement();
  const tinyxml2::XMLElement* command = saver->FirstChildElement("command");
  ASSERT_NE(command, nullptr);
  const std::string programs = std::string(saver->Attribute("gl", "yes") ? "GL: " : "") + "\"" +
                               saver->Attribute("_label") + "\" " + hack + " " +
                               command->Attribute("arg");

  const ScratchDir scratch;
  const std::string home = scratch.path() + "/home";
  std::filesystem::create_directories(home);
  std::ofstream(home + "/.xscreensaver")
      << "mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nfade: False\n"
      << "unfade: False\nsplash: False\ndpmsEnabled: False\n"
      << "programs: " << programs << " \\n\n";
  std::string as_user = "env HOME=" + home + " XDG_RUNTIME_DIR=" + home +
                        " XDG_CONFIG_HOME=" + home + "/.config XDG_STATE_HOME=" + home +
                        "/.state KELVO_NO_DIALOGS=1 ";
  // XScreenSaver will not run hacks as root.
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chown((home + "/.xscreensaver").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    as_user = "setpriv --reuid=" + std::to_string(nobody->pw_uid) +
              " --regid=" + std::to_string(nobody->pw_gid) + " --clear-groups " + as_user;
  }
  // What the daemon and the hack say, for failure messages.
  const std::string log = home + "/xscreensaver.log";
  const auto said = [&log] { return "\nXScreenSaver's output:\n" + ReadFile(log); };
  DriverProcess daemon;
  ASSERT_TRUE(daemon.Start(
      {"/bin/sh", "-c", "exec " + as_user + "xscreensaver -no-splash > " + log + " 2>&1"}));
  const ScreenLook desktop = Look(x);
  ASSERT_FALSE(desktop.NightSea()) << desktop.Describe();

  // Twice: the hack must start again after it was ended.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::string answer;
    for (int i = 0; i < 50; ++i) {  // the daemon answers once it is up
      answer = RunCommand(as_user + "xscreensaver-command -activate").output;
      if (answer.find("blanking") != std::string::npos) break;
      usleep(200 * 1000);
    }
    ASSERT_NE(answer.find("blanking"), std::string::npos) << answer << said();

    // Loading, then the film's three-second opening from black.
    ScreenLook active;
    EXPECT_TRUE(WaitForMovingSea(x, std::chrono::seconds(40), &active))
        << "last seen: " << active.Describe() << said();
    ASSERT_TRUE(ProgramRuns(hack)) << said();

    RunCommand(as_user + "xscreensaver-command -deactivate");
    const auto unblanked = Clock::now();
    while (ProgramRuns(hack) && Clock::now() - unblanked < std::chrono::seconds(5)) {
      usleep(50 * 1000);
    }
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - unblanked);
    EXPECT_LE(took.count(), 2000) << said();
    const ScreenLook after = WaitForNoSea(x, std::chrono::seconds(5));
    EXPECT_FALSE(after.NightSea()) << after.Describe();
  }
  RunCommand(as_user + "xscreensaver-command -exit");
  EXPECT_NE(daemon.WaitExit(10000), -1);
}

}  // namespace
}  // namespace kelvo::package::testing
