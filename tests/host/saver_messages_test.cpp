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
  explicit ManyDisplays(int count) : inner_(CreateHeadlessWindowSystem(800, 600)), count_(count) {}
  std::vector<MonitorInfo> Monitors() override {
    std::vector<MonitorInfo> list;
    for (int i = 0; i < count_; ++i) {
      MonitorInfo m;
      m.adapter = "display " + std::to_string(i);
      m.rect = {i * 800, 0, i * 800 + 800, 600};
      m.primary = i == 0;
      list.push_back(m);
    }
    return list;
  }
  bool HasDisplay() const override { return false; }
  void SetWindowProc(WindowProc p) override { inner_->SetWindowProc(std::move(p)); }
  void SetClock(std::function<uint64_t()> c) override { inner_->SetClock(std::move(c)); }
  WindowHandle CreatePopup(const Rect& r, WindowHandle owner, bool gl, const char* t) override {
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
    const char* argv[] = {"kelvo-3d-saver", mode_switch, "--headless"};
    TRunOptions options;
    std::string error;
    EXPECT_TRUE(ParseRunOptions(3, argv, nullptr, &options, &error)) << error;
    auto saver = std::make_unique<CSSWrapper>(options, &store_);
    saver->UseWindowSystem(windows ? std::move(windows) : CreateHeadlessWindowSystem(800, 600));
    saver->Start();
    EXPECT_TRUE(saver->started());
    return saver;
  }

  static bool Send(CSSWrapper& saver, uint32_t message, uint64_t wparam = 0) {
    saver.HandleMessage({saver.main_window(), message, wparam, 0});
    return saver.exit_flag();
  }

  store::testing::ScratchDir dir_;
  store::UserStore store_{dir_.File("settings.ini")};
};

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
    auto full = Make("/s");
    EXPECT_EQ(Send(*full, c.message, c.wparam), c.ends_full_screen)
        << std::hex << c.message << " " << c.wparam;
    full.reset();
    auto test = Make("/t");
    EXPECT_EQ(Send(*test, c.message, c.wparam), c.ends_test_window)
        << std::hex << c.message << " " << c.wparam;
  }
}

TEST_F(SaverMessages, SixtyFiveMouseMovesAreForgivenTheSixtySixthEnds) {
  auto saver = Make("/s");
  saver->settings().exit_on_mouse_move = true;
  for (int i = 0; i < 65; ++i) ASSERT_FALSE(Send(*saver, kMsgMouseMove)) << "move " << i + 1;
  EXPECT_TRUE(Send(*saver, kMsgMouseMove));
}

TEST_F(SaverMessages, MouseMovesNeverEndWhenTheSettingIsOffOrInThePreview) {
  auto saver = Make("/s");
  saver->settings().exit_on_mouse_move = false;
  for (int i = 0; i < 500; ++i) ASSERT_FALSE(Send(*saver, kMsgMouseMove));
  EXPECT_EQ(saver->mouse_allowance(), 65);

  auto preview = Make("/p");
  preview->settings().exit_on_mouse_move = true;
  for (int i = 0; i < 500; ++i) ASSERT_FALSE(Send(*preview, kMsgMouseMove));
}

TEST_F(SaverMessages, TheSecondTimerTakesTheFrameCount) {
  auto saver = Make("/t");
  EXPECT_EQ(saver->fps_shown(), 0);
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
  test->windows()->ClientSize(test->main_window(), &w, &h);
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 400);
}

TEST_F(SaverMessages, ThreeDisplaysGetThreeWindowsOnlyTheFirstDrawnAndTheyCloseTogether) {
  auto displays = std::make_unique<ManyDisplays>(3);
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
  EXPECT_EQ(system->gl_windows, 1);
  system->DestroyWindow(saver->main_window());
  for (WindowHandle w : made) EXPECT_FALSE(system->IsWindow(w));
}

TEST(ClockGlyphs, TwelveAndTwentyFourHourStyles) {
  constexpr int kColon = 10, kA = 12, kM = 13, kP = 14, kNone = -1;
  struct Case {
    int h, m, s;
    bool style_24h;
    std::array<int, 10> glyphs;
  };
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
