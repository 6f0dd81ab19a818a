#pragma once
// WindowSystem: the saver's windows and their messages, in place of Win32's window
// classes, message queue and timers. Windows are small integer handles; what happens to
// them (input, focus, closing, painting, timers) arrives as Message records in the
// message numbering the host's table uses, through PeekMessage and DispatchMessage to the
// one window procedure.
//
// Two systems: the SDL one (real windows on X11 or Wayland; Xlib for windows inside a
// foreign X11 window) and a headless one (virtual windows on a virtual display: no input,
// only timers and what a test posts). Neither knows anything of scenes or the device; the
// device gets a window through NativeWindow().

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::window {

using WindowHandle = uint32_t;  // 0: no window
using WindowId = WindowHandle;

// Message numbers (Win32's values, so logs and tests read like the table they follow).
enum Msg : uint32_t {
  kMsgCreate = 0x0001,
  kMsgDestroy = 0x0002,
  kMsgSize = 0x0005,  // lparam: width | height << 16 of the new client size
  kMsgPaint = 0x000F,
  kMsgClose = 0x0010,
  kMsgQuit = 0x0012,
  kMsgActivateApp = 0x001C,  // wparam: 1 activated, 0 deactivated
  kMsgSetCursor = 0x0020,
  kMsgKeyDown = 0x0100,  // wparam: virtual key (kVkSpace for the space bar)
  kMsgSysCommand = 0x0112,
  kMsgTimer = 0x0113,  // wparam: timer id
  kMsgMouseMove = 0x0200,
  kMsgLButtonDown = 0x0201,
  kMsgRButtonDown = 0x0204,
  kMsgMButtonDown = 0x0207,
  kMsgPowerBroadcast = 0x0218,  // wparam: kPbtApmSuspend when the machine suspends
};

inline constexpr uint32_t kVkSpace = 0x20;
inline constexpr uint32_t kVkEscape = 0x1B;
inline constexpr uint32_t kPbtApmSuspend = 0x0004;

struct Message {
  WindowHandle window = 0;
  uint32_t message = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
};

// The window procedure: the return value is what the handler answers (unused by the
// systems except for kMsgPaint, where it is ignored too).
using WindowProc = std::function<int64_t(const Message&)>;

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// One display attached to the desktop, in the system's order.
struct MonitorInfo {
  std::string adapter;  // the display's name ("DP-1", "Virtual display")
  std::string monitor;  // the monitor's description
  Rect rect;            // desktop coordinates
  bool primary = false;
};

// A picture for PaintPicture: top row first, each word 0xAARRGGBB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // True when windows appear on a real display (false for the headless system).
  virtual bool HasDisplay() const = 0;
  // The displays, primary first as the system lists them; at least one.
  virtual std::vector<MonitorInfo> Monitors() = 0;

  // The one procedure every window's messages go to. Set before creating windows: the
  // create message is sent during creation.
  virtual void SetWindowProc(WindowProc proc) = 0;
  // The millisecond clock timers run on; defaults to the monotonic clock.
  virtual void SetClock(std::function<uint64_t()> now_ms) = 0;

  // A borderless, topmost window covering rect (a full-screen window on that display).
  // gl: it will get an OpenGL device; otherwise it is kept black. owner: destroyed with it.
  virtual WindowHandle CreatePopup(const Rect& rect, WindowHandle owner, bool gl,
                                   const char* title) = 0;
  // A captioned window whose client area is rect, with an OpenGL device.
  virtual WindowHandle CreateTestWindow(const Rect& client, const char* title) = 0;
  // A visible child filling the client area of a foreign X11 window (the preview box);
  // it shows what PaintPicture draws and asks for kMsgPaint when exposed. 0 when the parent
  // does not exist.
  virtual WindowHandle CreateChild(uint64_t parent_xid, const char* title) = 0;
  // A foreign X11 window to draw into with OpenGL (XScreenSaver's window): the device
  // draws in a child of ours that fills it, above the window's own children, whatever
  // visual the owner chose. It follows the window's size; when the owner destroys it,
  // kMsgDestroy is posted. Input in it is the owner's business and is not reported. 0 when
  // the window does not exist.
  virtual WindowHandle AdoptForeign(uint64_t xid) = 0;
  // Destroys the window and the windows it owns (each gets kMsgDestroy, sent at once).
  // An adopted foreign window is only let go, never destroyed.
  virtual void DestroyWindow(WindowHandle window) = 0;
  virtual bool IsWindow(WindowHandle window) const = 0;

  // What the graphics system takes as the device window (an SDL_Window* for SDL, null
  // headless).
  virtual void* NativeWindow(WindowHandle window) const = 0;
  virtual void ClientSize(WindowHandle window, int* width, int* height) const = 0;
  virtual std::string Title(WindowHandle window) const = 0;

  // Removes the next message: posted and input messages first, then kMsgPaint for
  // windows that need painting, then kMsgTimer for timers that are due. False when
  // nothing is waiting (never blocks).
  virtual bool PeekMessage(Message* out) = 0;
  // Calls the window procedure with the message.
  virtual int64_t DispatchMessage(const Message& message) = 0;
  virtual void PostMessage(const Message& message) = 0;
  virtual void PostQuitMessage() = 0;

  // Timer id fires every period_ms on the window (restarting an id replaces it).
  virtual void SetTimer(WindowHandle window, uint32_t id, uint32_t period_ms) = 0;
  virtual void KillTimer(WindowHandle window, uint32_t id) = 0;

  // Hides the mouse pointer over the saver's windows.
  virtual void HideCursor() = 0;
  // Draws the picture at (x, y) of the window's client area (a preview child).
  virtual void PaintPicture(WindowHandle window, int x, int y, const Picture& picture) = 0;
  // False while nothing of the window can be seen: it or an ancestor is unmapped, it is
  // wholly covered, or the display sleeps. Drawing then is wasted work.
  virtual bool CanBeSeen(WindowHandle /*window*/) { return true; }
  // The X11 id of the window (what -window-id takes); 0 when it has none.
  virtual uint64_t XWindowId(WindowHandle /*window*/) const { return 0; }

  // Asks for a kMsgPaint.
  virtual void InvalidateWindow(WindowHandle window) = 0;
};

// The SDL system on the display of $DISPLAY / $WAYLAND_DISPLAY. Null with *error when no
// display can be opened.
std::unique_ptr<WindowSystem> CreateSdlWindowSystem(std::string* error);

// One virtual display of the given size; windows exist only as handles and sizes.
std::unique_ptr<WindowSystem> CreateHeadlessWindowSystem(int width, int height);

// How long a message box waits for its OK before it closes by itself.
inline constexpr unsigned kMessageBoxSeconds = 30;

// "<caption>: <text>" on stderr and, when a display can be opened, a modal message box
// with an OK button. It closes by itself after kMessageBoxSeconds, and at once on an end
// signal (SIGTERM, SIGINT, SIGHUP). error: the error icon.
void ShowMessageBox(const char* text, const char* caption, bool error);

// Parses an X11 window id as XScreenSaver passes it: hex with 0x, else decimal. False for
// anything else.
bool ParseWindowId(const char* text, uint64_t* out);

}  // namespace kelvo::window
