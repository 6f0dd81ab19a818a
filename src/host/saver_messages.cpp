// CSSWrapper: the window procedure of every saver window.
#include <cstdlib>

#include "host/saver.h"
#include "media/archive.h"
#include "render/render_device.h"
#include "render/view_camera.h"

namespace kelvo::host {
namespace {

constexpr const char* kPreviewFile = "Data/Bitmap/Preview.bmp";
constexpr int kMediaArchiveId = 455;

// Switching windows, closing and starting the screen saver again.
bool IsEndingSysCommand(uint64_t command) {
  switch (command & 0xFFF0u) {
    case 0xF040:  // next window
    case 0xF050:  // previous window
    case 0xF060:  // close
    case 0xF140:  // screen save
      return true;
    default:
      return false;
  }
}

}  // namespace

void CSSWrapper::LoadPreviewPicture() {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (ExtractFile(&data, &size, kPreviewFile, LoadArchive(kMediaArchiveId), "") != 1) return;
  preview_.Load(data, size);
  std::free(data);
}

int64_t CSSWrapper::HandleMessage(const window::Message& m) {
  using namespace window;
  // "Ends": the end request, and the message counts as handled.
  auto ends = [this] {
    EndRequest();
    return int64_t{1};
  };
  const bool test_window = mode_ == kModeTestWindow;
  switch (m.message) {
    case kMsgCreate:
      if (mode_ == kModePreview) LoadPreviewPicture();
      return DefaultWindowProc(m);
    case kMsgDestroy:
    case kMsgClose:
      exit_ = true;
      return 1;
    case kMsgPaint:
      if (mode_ != kModePreview) break;
      windows_->PaintPicture(m.window, 0, 0, preview_.ToPicture());
      return 0;
    case kMsgActivateApp:
      if (m.wparam == 0 && !test_window) return ends();
      break;
    case kMsgSetCursor:
      if (mode_ == kModeFullScreen) return 1;
      break;
    case kMsgKeyDown:
      if (m.wparam == kVkSpace) {
        if (frame_parity_ == 0) PresentFrame();
        return ends();
      }
      if (!test_window) return ends();
      break;
    case kMsgLButtonDown:
    case kMsgRButtonDown:
    case kMsgMButtonDown:
      if (!test_window) return ends();
      break;
    case kMsgMouseMove:
      if (mode_ != kModePreview && settings().exit_on_mouse_move && --mouse_allowance_ < 0) {
        return ends();
      }
      break;
    case kMsgSysCommand:
      if (mode_ == kModeFullScreen && IsEndingSysCommand(m.wparam)) return ends();
      break;
    case kMsgTimer:
      if (m.wparam == kFpsTimerId) {
        fps_shown_ = frame_counter_;
        frame_counter_ = 0;
        return 0;
      }
      break;
    case kMsgSize:
      // The back buffer follows a window that gives the saver its size, in pixels (the
      // message's size is in screen units, which differ on HiDPI displays).
      if (m.window == main_window_ && device_created_ && DrawsAtWindowSize()) {
        int width = 0, height = 0;
        windows_->ClientSize(main_window_, &width, &height);
        if (width > 0 && height > 0) {
          const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
          if (render::TRenderDevice::Instance().ResizeBackBuffer(w, h)) {
            render::TViewCamera::Instance().SetScreenSize(w, h);
          }
        }
      }
      break;
    case kMsgPowerBroadcast:
      // No password check is ever loaded, so suspending always ends the saver.
      if (m.wparam == kPbtApmSuspend) return ends();
      break;
    default:
      break;
  }
  return DefaultWindowProc(m);
}

}  // namespace kelvo::host
