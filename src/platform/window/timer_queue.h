#pragma once
// Window timers as the message loop sees them: a timer that is due yields one kMsgTimer
// when the queue is otherwise empty, and then waits a whole period from that moment, so a
// slow frame never makes ticks pile up.

#include <cstdint>
#include <vector>

#include "platform/window/window_system.h"

namespace kelvo::window {

class TimerQueue {
 public:
  void Set(WindowHandle window, uint32_t id, uint32_t period_ms, uint64_t now) {
    Kill(window, id);
    timers_.push_back({window, id, period_ms, now + period_ms});
  }

  void Kill(WindowHandle window, uint32_t id) {
    std::erase_if(timers_, [&](const Timer& t) { return t.window == window && t.id == id; });
  }

  void RemoveWindow(WindowHandle window) {
    std::erase_if(timers_, [&](const Timer& t) { return t.window == window; });
  }

  // The earliest due timer as a message; false when none is due.
  bool TakeDue(uint64_t now, Message* out) {
    Timer* due = nullptr;
    for (Timer& t : timers_) {
      if (t.next_ms <= now && (!due || t.next_ms < due->next_ms)) due = &t;
    }
    if (!due) return false;
    *out = {due->window, kMsgTimer, due->id, 0};
    due->next_ms = now + due->period_ms;
    return true;
  }

 private:
  struct Timer {
    WindowHandle window;
    uint32_t id;
    uint32_t period_ms;
    uint64_t next_ms;
  };
  std::vector<Timer> timers_;
};

}  // namespace kelvo::window
