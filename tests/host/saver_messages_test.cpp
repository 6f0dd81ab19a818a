// The application object's message table and clock layout, in process: a headless window
// system and no device (nothing here draws).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/saver.h"
#include "platform/store/scratch_dir.h"
#include "platform/store/user_store.h"

namespace kelvo::host {
namespace {

using namespace window;

// The headless system with more displays side by side.
class ManyDisplays : public WindowSystem {
 public:
  // Calls go to one 800 x 600 headless system, apart from the display list, HasDisplay and
  // HideCursor. Window handles therefore belong to the inner system, and count only changes what
  // Monitors reports.
  explicit ManyDisplays(int count) : inner_(CreateHeadlessWindowSystem(800, 600)), count_(count) {}
  std::vector<MonitorInfo> Monitors() override {
    std::vector<MonitorInfo> list;
    for (int i = 0; i < count_; ++i) {
      MonitorInfo m;
      m.adapter = "display " + std::to_string(i);
      // Display i starts where display i - 1 ends, so with three displays the last one spans x
      // 1600 to 2400. Only display 0 is marked primary.
      m.rect = {i * 800, 0, i * 800 + 800, 600};
      m.primary = i == 0;
      list.push_back(m);
    }
    return list;
  }
  // A fixed answer, not the inner system's: no real display is behind these rectangles.
  bool HasDisplay() const override { return false; }
  void SetWindowProc(WindowProc p) override { inner_->SetWindowProc(std::move(p)); }
  void SetClock(std::function<uint64_t()> c) override { inner_->SetClock(std::move(c)); }
  WindowHandle CreatePopup(const Rect& r, WindowHandle owner, bool gl, const char* t) override {
    // Counted before forwarding, so the number is of requests for a GL popup, whatever the inner
    // system returns. Test and child windows are not counted.
    if (gl) ++gl_windows;
    return inner_->CreatePopup(r, owner, gl, t);
  }
  WindowHandle CreateTestWindow(const Rect& r, const char* t) override {
    return inner_->CreateTestWindow(r, t);
  }
  WindowHandle CreateChild(uint64_t p, const char* t) override { return inner_->CreateChild(p, t); }
  WindowHandle AdoptForeign(uint64_t x) override { return inner_->AdoptForeign(x); }
  void DestroyWindow(WindowHandle w) override { inner_->DestroyWindow(w); }
  bool IsWindow(WindowHandle w) const override { return inner_->IsWindow(w); }
  void* NativeWindow(WindowHandle w) const override { return inner_->NativeWindow(w); }
  void ClientSize(WindowHandle w, int* x, int* y) const override { inner_->ClientSize(w, x, y); }
  std::string Title(WindowHandle w) const override { return inner_->Title(w); }
  bool PeekMessage(Message* m) override { return inner_->PeekMessage(m); }
  int64_t DispatchMessage(const Message& m) override { return inner_->DispatchMessage(m); }
  void PostMessage(const Message& m) override { inner_->PostMessage(m); }
  void PostQuitMessage() override { inner_->PostQuitMessage(); }
  void SetTimer(WindowHandle w, uint32_t id, uint32_t ms) override { inner_->SetTimer(w, id, ms); }
  void KillTimer(WindowHandle w, uint32_t id) override { inner_->KillTimer(w, id); }
  void HideCursor() override {}
  void PaintPicture(WindowHandle w, int x, int y, const Picture& p) override {
    inner_->PaintPicture(w, x, y, p);
  }
  void InvalidateWindow(WindowHandle w) override { inner_->InvalidateWindow(w); }

  // Public so that a test can read it through a raw pointer once the saver has taken the system.
  int gl_windows = 0;

 private:
  std::unique_ptr<WindowSystem> inner_;
  int count_;
};

class SaverMessages : public ::testing::Test {
 protected:
  // A started saver in the mode the switch selects, with the built-in settings.
  std::unique_ptr<CSSWrapper> Make(const char* mode_switch,
                                   std::unique_ptr<WindowSystem> windows = nullptr) {
    // The first entry stands for the program name, as in main, and the count given to
    // ParseRunOptions must match the length of this array.
    const char* argv[] = {"kelvo-3d-saver", mode_switch, "--headless"};
    TRunOptions options;
    std::string error;
    EXPECT_TRUE(ParseRunOptions(3, argv, nullptr, &options, &error)) << error;
    // The saver is given the address of the fixture's store, so it must not outlive the fixture.
    // Savers held in a test body's locals are gone before the fixture is destroyed.
    auto saver = std::make_unique<CSSWrapper>(options, &store_);
    // The window system has to be in place before Start, after which the tests expect the windows
    // to exist. With no system passed in, the saver gets a single 800 x 600 headless display.
    saver->UseWindowSystem(windows ? std::move(windows) : CreateHeadlessWindowSystem(800, 600));
    saver->Start();
    EXPECT_TRUE(saver->started());
    return saver;
  }

  // Hands the message straight to the handler for the main window, with no queue or message loop
  // between. The result is the exit flag as it stands afterwards, so a flag raised by an earlier
  // message would show here too.
  static bool Send(CSSWrapper& saver, uint32_t message, uint64_t wparam = 0) {
    saver.HandleMessage({saver.main_window(), message, wparam, 0});
    return saver.exit_flag();
  }

  // Must stay declared before store_, whose initialiser asks it for a path. Members are destroyed
  // in reverse, so the store also goes before its directory.
  store::testing::ScratchDir dir_;
  store::UserStore store_{dir_.File("settings.ini")};
};

// One message and the exit flag expected after it, once for a full-screen saver (/s) and once for
// the test window (/t).
struct InputCase {
  uint32_t message;
  uint64_t wparam;
  bool ends_full_screen;
  bool ends_test_window;
};

TEST_F(SaverMessages, InputEndsFullScreenButOnlySpaceEndsTheTestWindow) {
  const InputCase cases[] = {
      {kMsgKeyDown, 'A', true, false},
      {kMsgKeyDown, kVkEscape, true, false},
      {kMsgKeyDown, kVkSpace, true, true},
      {kMsgLButtonDown, 0, true, false},
      {kMsgRButtonDown, 0, true, false},
      {kMsgMButtonDown, 0, true, false},
      {kMsgActivateApp, 0, true, false},  // focus lost
      {kMsgActivateApp, 1, false, false},
      {kMsgSysCommand, 0xF060, true, false},  // close from the window menu
      {kMsgSysCommand, 0xF020, false, false},  // minimise
      {kMsgPowerBroadcast, kPbtApmSuspend, true, true},
      {kMsgSetCursor, 0, false, false},
      {kMsgClose, 0, true, true},
  };
  for (const InputCase& c : cases) {
    // Each row starts new savers, so an exit flag raised by one row cannot carry over into the
    // next.
    auto full = Make("/s");
    EXPECT_EQ(Send(*full, c.message, c.wparam), c.ends_full_screen)
        << std::hex << c.message << " " << c.wparam;
    // Ends the full-screen saver before the test-window one starts, so the two do not use the
    // store at the same time.
    full.reset();
    auto test = Make("/t");
    EXPECT_EQ(Send(*test, c.message, c.wparam), c.ends_test_window)
        << std::hex << c.message << " " << c.wparam;
  }
}

TEST_F(SaverMessages, SixtyFiveMouseMovesAreForgivenTheSixtySixthEnds) {
  auto saver = Make("/s");
  // Set after Start, so the test counts on the setting being looked up when a move arrives, not
  // copied at startup.
  saver->settings().exit_on_mouse_move = true;
  // The allowance is 65: moves 1 to 65 must leave the flag down, and the next one raises it.
  // ASSERT stops at the first wrong move and prints its number, counted from 1.
  for (int i = 0; i < 65; ++i) ASSERT_FALSE(Send(*saver, kMsgMouseMove)) << "move " << i + 1;
  EXPECT_TRUE(Send(*saver, kMsgMouseMove));
}

TEST_F(SaverMessages, MouseMovesNeverEndWhenTheSettingIsOffOrInThePreview) {
  auto saver = Make("/s");
  saver->settings().exit_on_mouse_move = false;
  for (int i = 0; i < 500; ++i) ASSERT_FALSE(Send(*saver, kMsgMouseMove));
  // 500 moves are far beyond the allowance, yet it still stands at 65: with the setting off, moves
  // are not even counted.
  EXPECT_EQ(saver->mouse_allowance(), 65);

  auto preview = Make("/p");
  // Here the setting is on, so it is the preview mode alone that keeps the moves from ending the
  // saver.
  preview->settings().exit_on_mouse_move = true;
  for (int i = 0; i < 500; ++i) ASSERT_FALSE(Send(*preview, kMsgMouseMove));
}

TEST_F(SaverMessages, TheSecondTimerTakesTheFrameCount) {
  auto saver = Make("/t");
  EXPECT_EQ(saver->fps_shown(), 0);
  // The wparam of a timer message carries the timer's id. Another id must leave the shown figure
  // alone.
  Send(*saver, kMsgTimer, 3);  // not the frame timer
  EXPECT_EQ(saver->fps_shown(), 0);
  Send(*saver, kMsgTimer, CSSWrapper::kFpsTimerId);
  EXPECT_EQ(saver->fps_shown(), saver->frame_counter());
  EXPECT_FALSE(saver->exit_flag());
}

TEST_F(SaverMessages, FullScreenMakesOneWindowPerDisplayTheFirstOwningTheRest) {
  auto saver = Make("/s");
  ASSERT_EQ(saver->monitor_count(), 1);
  EXPECT_EQ(saver->monitor(0).window, saver->main_window());
  EXPECT_EQ(saver->monitor(0).adapter_index, -1);
  int w = 0;
  int h = 0;
  saver->windows()->ClientSize(saver->main_window(), &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(saver->windows()->Title(saver->main_window()), "Kelvo 3D Saver");

  auto test = Make("/t");
  // The display is again 800 x 600, so 600 x 400 is the test window's own client size and not
  // taken from the display.
  test->windows()->ClientSize(test->main_window(), &w, &h);
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 400);
}

TEST_F(SaverMessages, ThreeDisplaysGetThreeWindowsOnlyTheFirstDrawnAndTheyCloseTogether) {
  auto displays = std::make_unique<ManyDisplays>(3);
  // Taken before the move, because the unique_ptr is empty afterwards. It can be used only as long
  // as the saver keeps the system alive.
  ManyDisplays* system = displays.get();
  auto saver = Make("/s", std::move(displays));
  ASSERT_EQ(saver->monitor_count(), 3);
  std::vector<WindowHandle> made;
  for (int i = 0; i < 3; ++i) {
    const TMonitorRecord& m = saver->monitor(i);
    EXPECT_NE(m.window, 0u);
    EXPECT_EQ(m.rect.left, i * 800);
    made.push_back(m.window);
  }
  EXPECT_EQ(made[0], saver->main_window());
  // Three windows were made but only one was requested with GL, which is how the test knows that a
  // single display is drawn.
  EXPECT_EQ(system->gl_windows, 1);
  // Only the main window is destroyed by hand; the other two must go with it because it owns them.
  system->DestroyWindow(saver->main_window());
  for (WindowHandle w : made) EXPECT_FALSE(system->IsWindow(w));
}

// A display size and desktop setting, with the mode that the settings must hold once the run is
// over.
struct ModeCase {
  const char* mode_switch;
  int display_width, display_height;
  bool use_desktop;
  int want_width, want_height, want_bits;
};

// The shipped settings ask for 800 x 650 in 32 bits, which no display has, and for the
// desktop's size. Runs to its end with a real offscreen device (no frame is drawn).
TEST_F(SaverMessages, TheDesktopSizeIsDrawnIn32BitsAndAnUnlistedRequestFallsBack) {
  const ModeCase cases[] = {
      {"/s", 1920, 1080, true, 1920, 1080, 32},
      {"/s", 1680, 1050, true, 1680, 1050, 32},
      {"/s", 1366, 768, true, 1366, 768, 32},
      {"/s", 320, 240, true, 320, 240, 32},
      // Without the desktop settings the unlisted size gives the smallest mode, 16-bit first.
      {"/s", 1920, 1080, false, 640, 480, 16},
      // The test window draws at its own size whatever the settings say.
      {"/t", 1920, 1080, false, 600, 400, 32},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode_switch) + " " + std::to_string(c.display_width) + "x" +
                 std::to_string(c.display_height) + (c.use_desktop ? " desktop" : ""));
    {
      // The block releases the key before the saver is built, and the flush comes first, so the
      // saver starts from these values and not from those of the previous row.
      auto key = store_.OpenForWrite("Software\\Kelvo\\3D Saver");
      ASSERT_NE(key, nullptr);
      key->WriteDword("Width", 800);
      key->WriteDword("Height", 650);
      key->WriteDword("BitCount", 32);
      // The stored value is 2 for on and 1 for off, not the usual 1 and 0.
      key->WriteDword("UseDesktopSettings", c.use_desktop ? 2 : 1);
      ASSERT_TRUE(key->Flush());
    }
    // Zero frames lets Run go through its setup and shutdown and return without drawing, which the
    // last check of the loop confirms.
    const char* argv[] = {"kelvo-3d-saver", c.mode_switch, "--headless", "--frames", "0"};
    TRunOptions options;
    std::string error;
    ASSERT_TRUE(ParseRunOptions(5, argv, nullptr, &options, &error)) << error;
    CSSWrapper saver(options, &store_);
    saver.UseWindowSystem(CreateHeadlessWindowSystem(c.display_width, c.display_height));
    saver.Start();
    saver.Run();
    EXPECT_EQ(saver.exit_status(), 0);
    // After the run the settings hold the mode that was settled on, no longer the 800 x 650
    // request written above.
    EXPECT_EQ(saver.settings().width, c.want_width);
    EXPECT_EQ(saver.settings().height, c.want_height);
    EXPECT_EQ(saver.settings().bit_count, c.want_bits);
    EXPECT_EQ(saver.frames_drawn(), 0);
  }
}

TEST(ClockGlyphs, TwelveAndTwentyFourHourStyles) {
  // Glyph numbers 0 to 9 are the digits themselves, and the rest follow the picture order in
  // SolidDigitPictures. Number 11, the dot, does not occur in these layouts; -1 leaves a cell
  // empty.
  constexpr int kColon = 10, kA = 12, kM = 13, kP = 14, kNone = -1;
  // The ten cells are two for the hour, a colon, two for the minute, a colon, two for the second
  // and two for AM or PM.
  struct Case {
    int h, m, s;
    bool style_24h;
    std::array<int, 10> glyphs;
  };
  // In the 12-hour style hour 0 reads 12 AM, hour 12 reads 12 PM and 13 becomes 1 PM, and a
  // one-digit hour leaves its first cell empty. The 24-hour style writes that zero (09) and
  // empties the last two cells instead.
  const Case cases[] = {
      {0, 5, 9, false, {1, 2, kColon, 0, 5, kColon, 0, 9, kA, kM}},
      {9, 30, 0, false, {kNone, 9, kColon, 3, 0, kColon, 0, 0, kA, kM}},
      {12, 0, 0, false, {1, 2, kColon, 0, 0, kColon, 0, 0, kP, kM}},
      {23, 59, 59, false, {1, 1, kColon, 5, 9, kColon, 5, 9, kP, kM}},
      {13, 1, 2, false, {kNone, 1, kColon, 0, 1, kColon, 0, 2, kP, kM}},
      {0, 5, 9, true, {0, 0, kColon, 0, 5, kColon, 0, 9, kNone, kNone}},
      {9, 30, 0, true, {0, 9, kColon, 3, 0, kColon, 0, 0, kNone, kNone}},
      {23, 59, 59, true, {2, 3, kColon, 5, 9, kColon, 5, 9, kNone, kNone}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClockGlyphs(c.h, c.m, c.s, c.style_24h), c.glyphs)
        << c.h << ":" << c.m << ":" << c.s << (c.style_24h ? " 24h" : " 12h");
  }
}

}  // namespace
}  // namespace kelvo::host
