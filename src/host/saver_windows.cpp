// CSSWrapper: the monitor table and the saver's windows.
#include <algorithm>
#include <cstring>

#include "host/saver.h"

namespace kelvo::host {
namespace {

void CopyText(char* out, size_t capacity, const std::string& text) {
  const size_t n = std::min(capacity - 1, text.size());
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

void CSSWrapper::EnumerateMonitors() {
  monitor_count_ = 0;
  const std::vector<window::MonitorInfo> list = windows_->Monitors();
  for (const window::MonitorInfo& info : list) {
    if (monitor_count_ >= kMaxMonitors) break;
    TMonitorRecord record;
    CopyText(record.adapter_description, sizeof record.adapter_description, info.adapter);
    CopyText(record.monitor_description, sizeof record.monitor_description, info.monitor);
    record.adapter_index = -1;
    record.rect = info.rect;
    // A display with an area has a monitor; its handle is its position in the list.
    const bool has_area = info.rect.width() > 0 && info.rect.height() > 0;
    record.monitor_handle = has_area ? static_cast<uint64_t>(monitor_count_) + 1 : 0;
    monitors_[monitor_count_++] = record;
  }
}

bool CSSWrapper::CreateSaverWindows() {
  switch (mode_) {
    case kModePreview:
      main_window_ = windows_->CreateChild(parent_window_, kWindowTitle);
      break;
    case kModeFullScreen:
      if (options_.has_window_id) {
        main_window_ = windows_->AdoptForeign(options_.window_id);
        if (monitor_count_ > 0) monitors_[0].window = main_window_;
        break;
      }
      for (int i = 0; i < monitor_count_; ++i) {
        TMonitorRecord& record = monitors_[i];
        if (record.monitor_handle == 0) continue;
        // Only the first window gets the device; the others stay black.
        const bool first = main_window_ == 0;
        const window::WindowHandle w =
            windows_->CreatePopup(record.rect, first ? 0 : main_window_, first, kWindowTitle);
        if (w == 0) return false;
        record.window = w;
        if (first) main_window_ = w;
      }
      break;
    case kModeTestWindow:
      main_window_ = windows_->CreateTestWindow({50, 50, 650, 450}, kWindowTitle);
      break;
    default:
      break;
  }
  if (main_window_ == 0) return false;
  // Over the test window and the preview the pointer comes back as soon as it moves, as it
  // does over any window with an arrow cursor; full screen keeps it hidden.
  if (mode_ == kModeFullScreen) windows_->HideCursor();
  return true;
}

}  // namespace kelvo::host
