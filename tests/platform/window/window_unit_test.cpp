// Window-system logic that needs no display: window ids, key codes, timers on the
// headless system, and what happens without a display at all.
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/sdl_keys.h"
#include "platform/window/window_system.h"
#include "platform/window/x_link.h"

namespace kelvo::window {
namespace {

// Ids must fit in 32 bits: 0xffffffff is the last one accepted and 0x100000000 the first refused.
// Signs, spaces and trailing characters are refused too, so the whole text has to be a number.
TEST(ParseWindowIdTest, AcceptsHexAndDecimalOnly) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  };
  const Case cases[] = {
      {"0x1a00007", true, 0x1a00007},
      {"0X1A00007", true, 0x1a00007},
      {"27262983", true, 27262983},
      {"0xffffffff", true, 0xffffffff},
      {"4294967295", true, 4294967295u},
      {"0", true, 0},
      {"", false, 0},
      {"0x", false, 0},
      {"-5", false, 0},
      {"+5", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"12ab", false, 0},
      {"0x1g", false, 0},
      {"0x100000000", false, 0},
      {"4294967296", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    // 77 is a marker: after a refused text it must still be there, which shows that the output is
    // written only on success.
    uint64_t value = 77;
    EXPECT_EQ(ParseWindowId(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 77) << c.text;
  }
  uint64_t value = 0;
  EXPECT_FALSE(ParseWindowId(nullptr, &value));
}

TEST(VirtualKeyTest, MapsTheKeysTheSaverTellsApart) {
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_SPACE), kVkSpace);
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_ESCAPE), kVkEscape);
  // SDL names letter keys by their lower-case character, while the virtual key codes are the
  // upper-case ones.
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_a), uint32_t{'A'});
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_z), uint32_t{'Z'});
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_0), uint32_t{'0'});
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_9), uint32_t{'9'});
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_F12), 0x7Bu);
  // These keys must still give some nonzero code, and one that cannot be mistaken for the space
  // bar.
  for (SDL_Keycode other : {SDLK_VOLUMEUP, SDLK_KP_5, SDLK_UNKNOWN}) {
    EXPECT_NE(VirtualKeyFromSdl(other), 0u) << other;
    EXPECT_NE(VirtualKeyFromSdl(other), kVkSpace) << other;
  }
}

TEST(PixelFromArgbTest, FollowsTheVisualsMasks) {
  struct Case {
    uint32_t argb;
    uint64_t red, green, blue;
    int depth;
    uint64_t pixel;
  };
  // Each 8-bit channel is scaled to the width of its mask and moved into place. For 565, 0x80
  // becomes 128 >> 3 = 16 in the 5-bit channels and 128 >> 2 = 32 in the 6-bit one. Full red on 10
  // bits must reach 0x3FF, where a plain shift by two would stop at 0x3FC.
  const Case cases[] = {
      {0xFF123456, 0xFF0000, 0xFF00, 0xFF, 24, 0x123456},
      {0x00123456, 0xFF0000, 0xFF00, 0xFF, 24, 0x123456},    // alpha is not drawn
      {0x00123456, 0xFF0000, 0xFF00, 0xFF, 32, 0xFF123456},  // but opaque on 32 bits
      {0xFF123456, 0xFF, 0xFF00, 0xFF0000, 24, 0x563412},    // BGR order
      {0xFFFFFFFF, 0xF800, 0x07E0, 0x001F, 16, 0xFFFF},      // 565
      {0xFF808080, 0xF800, 0x07E0, 0x001F, 16, (16u << 11) | (32u << 5) | 16u},
      {0xFFFF0000, 0x3FF00000, 0xFFC00, 0x3FF, 30, 0x3FF00000},  // 10 bits a channel
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelFromArgb(c.argb, c.red, c.green, c.blue, c.depth), c.pixel)
        << std::hex << c.argb << " depth " << std::dec << c.depth;
  }
}

TEST(HeadlessTimerTest, FiresOncePerPeriodAndOnlyWhenNothingElseWaits) {
  uint64_t now = 1000;
  auto system = CreateHeadlessWindowSystem(640, 480);
  // The timer reads this variable instead of real time, so the test moves the clock by assignment.
  // The lambda holds a reference, so now has to outlive the system's use of it.
  system->SetClock([&now] { return now; });
  const WindowHandle window = system->CreateTestWindow({0, 0, 64, 64}, "t");
  system->SetTimer(window, 7, 100);
  Message message;
  // Set at 1000 with a period of 100, the timer is first due at 1100; one unit earlier there must
  // be nothing.
  now = 1099;
  EXPECT_FALSE(system->PeekMessage(&message));
  now = 1100;
  // The timer is already due when the key is posted, yet the key must come out first.
  system->PostMessage({window, kMsgKeyDown, kVkSpace, 0});
  ASSERT_TRUE(system->PeekMessage(&message));
  EXPECT_EQ(message.message, kMsgKeyDown);
  ASSERT_TRUE(system->PeekMessage(&message));
  EXPECT_EQ(message.message, kMsgTimer);
  EXPECT_EQ(message.wparam, 7u);
  EXPECT_FALSE(system->PeekMessage(&message));
  // A late loop gets one tick, not the ones it missed.
  now = 1450;
  // By 1450 the ticks for 1200, 1300 and 1400 have all passed, but only one message may come out.
  EXPECT_TRUE(system->PeekMessage(&message));
  EXPECT_FALSE(system->PeekMessage(&message));
  system->KillTimer(window, 7);
  // Far beyond another period, so a timer that survived KillTimer would show itself.
  now = 5000;
  EXPECT_FALSE(system->PeekMessage(&message));
}

// The display variables and the dialog switch for one test, put back afterwards.
class DisplayEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // Entries are stored in the order of kNames, and TearDown relies on the same index to match
      // value and name. nullopt marks a variable that was not set.
      saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "KELVO_NO_DIALOGS",
                                           "SDL_VIDEODRIVER"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(DisplayEnvTest, MessageBoxFallsBackToStderr) {
  struct Case {
    const char* display;
    const char* no_dialogs;
  };
  // No display at all, and a display with dialogs switched off.
  const Case cases[] = {{nullptr, nullptr}, {":12345", "1"}};
  for (const Case& c : cases) {
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    c.no_dialogs ? setenv("KELVO_NO_DIALOGS", c.no_dialogs, 1) : unsetenv("KELVO_NO_DIALOGS");
    ::testing::internal::CaptureStderr();
    // The expected output is the title, a colon and a space, then the text with its inner line
    // break kept and one newline added.
    ShowMessageBox("Could not find any compatible Direct3D\ndevices.", "Error!", true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error!: Could not find any compatible Direct3D\ndevices.\n");
  }
}

TEST_F(DisplayEnvTest, SdlSystemWithoutADisplayIsNullWithAReason) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // Naming the driver keeps SDL from falling back to another video driver that needs no X display,
  // which would let the creation succeed.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  std::string error;
  EXPECT_EQ(CreateSdlWindowSystem(&error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kelvo::window
