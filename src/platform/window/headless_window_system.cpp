// The headless window system: windows are records with a size, the display is virtual,
// and the only messages are the ones posted, the create/destroy notices, paints that were
// asked for and timers. Used for offscreen runs and as the host's test double.
#include <chrono>
#include <deque>
#include <map>

#include "platform/window/timer_queue.h"
#include "platform/window/window_system.h"

namespace kelvo::window {
namespace {

// Keeps windows as records in a map and delivers messages by two routes. Create and destroy
// notices go straight to the window procedure through Send, before the call that caused them
// returns. Posted messages, paints and timers wait until PeekMessage hands them out one at a time,
// and the caller passes them on with DispatchMessage. Time comes from the clock given to SetClock,
// or from the steady clock when there is none, so a test can move timers on by hand.
uint64_t MonotonicMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class HeadlessWindowSystem final : public WindowSystem {
 public:
  HeadlessWindowSystem(int width, int height) : width_(width), height_(height) {}

  bool HasDisplay() const override { return false; }

  std::vector<MonitorInfo> Monitors() override {
    MonitorInfo monitor;
    monitor.adapter = "Virtual display";
    monitor.monitor = "Virtual monitor";
    monitor.rect = {0, 0, width_, height_};
    monitor.primary = true;
    return {monitor};
  }

  void SetWindowProc(WindowProc proc) override { proc_ = std::move(proc); }
  void SetClock(std::function<uint64_t()> now_ms) override { clock_ = std::move(now_ms); }

  // Only the size is kept; the position is dropped.
  WindowHandle CreatePopup(const Rect& rect, WindowHandle owner, bool, const char* title) override {
    return Create(rect.width(), rect.height(), owner, title);
  }
  WindowHandle CreateTestWindow(const Rect& client, const char* title) override {
    return Create(client.width(), client.height(), 0, title);
  }
  // There are no foreign windows to attach to, so this and AdoptForeign return 0, which is not a
  // valid handle.
  WindowHandle CreateChild(uint64_t, const char*) override { return 0; }
  WindowHandle AdoptForeign(uint64_t) override { return 0; }

  void DestroyWindow(WindowHandle window) override {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    // The owned handles are collected first, because each nested call erases from the map being
    // walked.
    std::vector<WindowHandle> owned;
    for (const auto& [handle, record] : windows_) {
      if (record.owner == window) owned.push_back(handle);
    }
    for (WindowHandle handle : owned) DestroyWindow(handle);
    windows_.erase(window);
    timers_.RemoveWindow(window);
    // Sent when the record and timers are already gone, so IsWindow is false for this handle
    // inside the procedure. Owned windows have had their notice before this.
    Send({window, kMsgDestroy, 0, 0});
  }

  bool IsWindow(WindowHandle window) const override { return windows_.count(window) != 0; }
  void* NativeWindow(WindowHandle) const override { return nullptr; }

  void ClientSize(WindowHandle window, int* width, int* height) const override {
    auto it = windows_.find(window);
    *width = it == windows_.end() ? 0 : it->second.width;
    *height = it == windows_.end() ? 0 : it->second.height;
  }

  std::string Title(WindowHandle window) const override {
    auto it = windows_.find(window);
    return it == windows_.end() ? std::string() : it->second.title;
  }

  // Posted messages come first, then paints, then timers, so a timer is looked at only once the
  // queue is empty and no paint is waiting. It does not wait: false means there is nothing to do
  // now.
  bool PeekMessage(Message* out) override {
    if (!posted_.empty()) {
      *out = posted_.front();
      posted_.pop_front();
      return true;
    }
    for (auto& [handle, record] : windows_) {
      if (record.needs_paint) {
        // Clearing the flag here merges requests: three InvalidateWindow calls before the next
        // peek give one paint.
        record.needs_paint = false;
        *out = {handle, kMsgPaint, 0, 0};
        return true;
      }
    }
    return timers_.TakeDue(Now(), out);
  }

  int64_t DispatchMessage(const Message& message) override { return Send(message); }
  void PostMessage(const Message& message) override { posted_.push_back(message); }
  void PostQuitMessage() override { posted_.push_back({0, kMsgQuit, 0, 0}); }

  void SetTimer(WindowHandle window, uint32_t id, uint32_t period_ms) override {
    // A timer for an unknown window is ignored, as no DestroyWindow would ever remove it.
    if (IsWindow(window)) timers_.Set(window, id, period_ms, Now());
  }
  void KillTimer(WindowHandle window, uint32_t id) override { timers_.Kill(window, id); }

  void HideCursor() override {}
  void PaintPicture(WindowHandle, int, int, const Picture&) override {}
  void InvalidateWindow(WindowHandle window) override {
    auto it = windows_.find(window);
    if (it != windows_.end()) it->second.needs_paint = true;
  }

 private:
  struct Record {
    int width = 0;
    int height = 0;
    WindowHandle owner = 0;
    std::string title;
    bool needs_paint = false;
  };

  WindowHandle Create(int width, int height, WindowHandle owner, const char* title) {
    const WindowHandle handle = next_handle_++;
    // Stored before the notice goes out, so the procedure can already ask for size and title while
    // handling kMsgCreate.
    windows_[handle] = {width, height, owner, title ? title : "", false};
    Send({handle, kMsgCreate, 0, 0});
    return handle;
  }

  // Without a window procedure messages are dropped and the answer is 0.
  int64_t Send(const Message& message) { return proc_ ? proc_(message) : 0; }
  uint64_t Now() const { return clock_ ? clock_() : MonotonicMs(); }

  int width_;
  int height_;
  WindowProc proc_;
  std::function<uint64_t()> clock_;
  std::map<WindowHandle, Record> windows_;
  std::deque<Message> posted_;
  TimerQueue timers_;
  // Starts at 1 and only grows, which keeps 0 free for "no window" and gives a destroyed window's
  // handle to no other.
  WindowHandle next_handle_ = 1;
};

}  // namespace

std::unique_ptr<WindowSystem> CreateHeadlessWindowSystem(int width, int height) {
  return std::make_unique<HeadlessWindowSystem>(width, height);
}

}  // namespace kelvo::window
