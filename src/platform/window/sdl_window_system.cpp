// The SDL window system: popups, the test window and adopted foreign windows are SDL
// windows; the preview child lives on our own Xlib connection (SDL cannot make a child of
// a foreign window). SDL events and X events become messages in one queue.
#include <SDL.h>

#include <chrono>
#include <deque>
#include <map>

#include "platform/window/sdl_keys.h"
#include "platform/window/timer_queue.h"
#include "platform/window/window_system.h"
#include "platform/window/x_link.h"

namespace kelvo::window {
namespace {

// Presents SDL windows and X child windows under one set of handles and turns their events into
// messages. PeekMessage first pumps both event sources into queue_, then hands out queued
// messages, pending paints and due timers, in that order. Create and destroy notices skip the
// queue and reach the window procedure directly through Send. Init must succeed before windows are
// made; the separate X link is opened on first need and shared by child windows, adopted windows
// and visibility checks.
uint64_t MonotonicMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Width in the low 16 bits, height in the next 16: 1920 by 1080 gives 0x04380780. Mouse positions
// use it too; the cast through uint16_t keeps a negative x from spilling into the height, so -5 is
// stored as 0xFFFB.
int64_t PackSize(int width, int height) {
  return static_cast<int64_t>(static_cast<uint16_t>(width)) |
         static_cast<int64_t>(static_cast<uint16_t>(height)) << 16;
}

// Elsewhere than on X11, a window without a device is painted black through its surface.
void FillBlack(SDL_Window* window) {
  // Fetched anew on each call, because SDL invalidates a window's surface when the window is
  // resized.
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window);
}

// Returns 0 for other buttons, which PushInput takes as nothing to report.
uint32_t ButtonMessage(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return kMsgLButtonDown;
    case SDL_BUTTON_RIGHT:
      return kMsgRButtonDown;
    case SDL_BUTTON_MIDDLE:
      return kMsgMButtonDown;
    default:
      return 0;
  }
}

// SDL stores a size where Rect stores edges, so the comparison goes through width() and height().
bool SameRect(const SDL_Rect& a, const Rect& b) {
  return a.x == b.left && a.y == b.top && a.w == b.width() && a.h == b.height();
}

// Owns its windows and its X link. Handles start at 1 and are not reused, so 0 can stand for no
// window and a stale handle finds nothing.
class SdlWindowSystem final : public WindowSystem {
 public:
  SdlWindowSystem() = default;
  ~SdlWindowSystem() override;
  SdlWindowSystem(const SdlWindowSystem&) = delete;
  SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;

  bool Init(std::string* error);

  bool HasDisplay() const override { return true; }
  // Answers true when it cannot tell, that is for an unknown window or without an X link; only a
  // sleeping display or a window the link reports as not viewable gives false.
  bool CanBeSeen(WindowHandle window) override;
  uint64_t XWindowId(WindowHandle window) const override {
    const Record* record = Find(window);
    if (record == nullptr) return 0;
    return record->kind == Kind::kSdl ? XidOfSdl(record->sdl) : record->xid;
  }
  std::vector<MonitorInfo> Monitors() override;
  void SetWindowProc(WindowProc proc) override { proc_ = std::move(proc); }
  void SetClock(std::function<uint64_t()> now_ms) override { clock_ = std::move(now_ms); }

  WindowHandle CreatePopup(const Rect& rect, WindowHandle owner, bool gl,
                           const char* title) override;
  WindowHandle CreateTestWindow(const Rect& client, const char* title) override;
  WindowHandle CreateChild(uint64_t parent_xid, const char* title) override;
  WindowHandle AdoptForeign(uint64_t xid) override;
  void DestroyWindow(WindowHandle window) override;
  bool IsWindow(WindowHandle window) const override { return windows_.count(window) != 0; }

  // The SDL window, which a preview child does not have, so the result is null for it as well as
  // for an unknown handle.
  void* NativeWindow(WindowHandle window) const override {
    const Record* record = Find(window);
    return record != nullptr ? record->sdl : nullptr;
  }
  void ClientSize(WindowHandle window, int* width, int* height) const override;
  std::string Title(WindowHandle window) const override {
    const Record* record = Find(window);
    return record != nullptr ? record->title : std::string();
  }

  bool PeekMessage(Message* out) override;
  int64_t DispatchMessage(const Message& message) override { return Send(message); }
  // Shares the queue with translated events, so posted messages keep their place among input.
  void PostMessage(const Message& message) override { queue_.push_back(message); }
  void PostQuitMessage() override { queue_.push_back({0, kMsgQuit, 0, 0}); }

  void SetTimer(WindowHandle window, uint32_t id, uint32_t period_ms) override {
    if (IsWindow(window)) timers_.Set(window, id, period_ms, Now());
  }
  void KillTimer(WindowHandle window, uint32_t id) override { timers_.Kill(window, id); }

  void HideCursor() override { SDL_ShowCursor(SDL_DISABLE); }
  void PaintPicture(WindowHandle window, int x, int y, const Picture& picture) override;
  // Sets a flag instead of queueing, so repeated requests before the next paint merge into one.
  void InvalidateWindow(WindowHandle window) override {
    if (Record* record = Find(window)) record->needs_paint = true;
  }

 private:
  enum class Kind { kSdl, kChild, kForeign };
  // An SDL window uses sdl and sdl_id and is asked for its size when needed. A preview child has
  // only an xid and the size last reported by X. An adopted window has both sides: the xid of our
  // child in the host's window and the SDL window wrapped around it.
  struct Record {
    Kind kind = Kind::kSdl;
    SDL_Window* sdl = nullptr;
    uint32_t sdl_id = 0;
    uint64_t xid = 0;
    WindowHandle owner = 0;
    std::string title;
    bool black = false;  // a popup without a device, filled black on every expose
    bool needs_paint = false;
    bool gone = false;  // the X window was destroyed under us
    int width = 0;
    int height = 0;
  };

  Record* Find(WindowHandle window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
  }
  const Record* Find(WindowHandle window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
  }
  WindowHandle HandleOfSdl(uint32_t sdl_id) const;
  WindowHandle HandleOfX(uint64_t xid) const;
  XLink* Link();

  WindowHandle Add(Record record);
  WindowHandle AddSdl(SDL_Window* window, WindowHandle owner, bool black);
  void Release(Record* record);

  void Pump();
  void TranslateSdl(const SDL_Event& event);
  void PushInput(uint32_t sdl_id, uint32_t message, uint64_t wparam, int64_t lparam);
  void TranslateWindowEvent(const SDL_WindowEvent& event);
  void TranslateX(const XLink::Event& event);
  void ReportFocus();
  bool TakePaint(Message* out);

  int64_t Send(const Message& message) { return proc_ ? proc_(message) : 0; }
  uint64_t Now() const { return clock_ ? clock_() : MonotonicMs(); }

  QuietXErrors quiet_x_errors_;  // first: in place before SDL opens its X connection
  bool video_up_ = false;
  std::unique_ptr<XLink> link_;
  // Remembers a failed attempt too, so the link is tried once and not on every call.
  bool link_tried_ = false;
  WindowProc proc_;
  std::function<uint64_t()> clock_;
  std::map<WindowHandle, Record> windows_;
  std::deque<Message> queue_;
  TimerQueue timers_;
  WindowHandle next_handle_ = 1;
  // Last activation state reported, so that kMsgActivateApp is queued only when it changes.
  bool active_ = false;
  bool focus_changed_ = false;
  // The window named in the latest focus event; it may have been destroyed by the time ReportFocus
  // runs.
  WindowHandle focus_window_ = 0;
};

// Releases the windows without sending kMsgDestroy. The order matters: child windows need the link
// to be destroyed, and SDL windows must go before the video subsystem does. quiet_x_errors_, as
// the first member, is destroyed last, after SDL has shut down.
SdlWindowSystem::~SdlWindowSystem() {
  for (auto& [handle, record] : windows_) Release(&record);
  windows_.clear();
  link_.reset();
  if (video_up_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindowSystem::Init(std::string* error) {
  // Full-screen windows on several monitors hand the focus to each other; SDL would
  // otherwise minimise the one that lost it.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error != nullptr) *error = std::string("cannot open a display: ") + SDL_GetError();
    return false;
  }
  // Set before the screen count is checked, so the destructor also shuts SDL down when Init fails
  // there.
  video_up_ = true;
  if (SDL_GetNumVideoDisplays() < 1) {
    if (error != nullptr) *error = "the display reports no screens";
    return false;
  }
  return true;
}

// Builds a list that is never empty and whose first entry is marked primary, so callers can rely
// on both.
std::vector<MonitorInfo> SdlWindowSystem::Monitors() {
  std::vector<MonitorInfo> monitors;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    MonitorInfo info;
    const char* name = SDL_GetDisplayName(i);
    info.adapter = name != nullptr ? name : "Display";
    info.monitor = info.adapter;
    info.rect = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    // The display at the origin counts as primary. With displays at (1920,0) and (0,0), the second
    // one is moved to the front.
    info.primary = bounds.x == 0 && bounds.y == 0;
    // The primary display leads, the others keep the system's order.
    if (info.primary && !monitors.empty() && !monitors.front().primary) {
      monitors.insert(monitors.begin(), info);
    } else {
      monitors.push_back(info);
    }
  }
  // With one display or none from SDL, the X heads are asked for, and they replace the list only
  // if there are several. The first head is taken as primary.
  if (monitors.size() <= 1) {
    const std::vector<Rect> heads = XineramaHeads();
    if (heads.size() > 1) {
      monitors.clear();
      for (size_t i = 0; i < heads.size(); ++i) {
        MonitorInfo info;
        info.adapter = info.monitor = "Display " + std::to_string(i + 1);
        info.rect = heads[i];
        info.primary = i == 0;
        monitors.push_back(info);
      }
    }
  }
  // Nothing could be read, so one screen of 1024 by 768 stands in.
  if (monitors.empty()) {
    MonitorInfo fallback;
    fallback.adapter = fallback.monitor = "Display";
    fallback.rect = {0, 0, 1024, 768};
    monitors.push_back(fallback);
  }
  // Reached with no display at the origin; the first one then takes the role.
  if (!monitors.front().primary) monitors.front().primary = true;
  return monitors;
}

WindowHandle SdlWindowSystem::CreatePopup(const Rect& rect, WindowHandle owner, bool gl,
                                          const char* title) {
  // Pixels, not scaled screen units, on HiDPI displays.
  Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR |
                 SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (gl) flags |= SDL_WINDOW_OPENGL;
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect bounds;
    // A popup that covers one display exactly becomes a full-screen window there: (0,0,1920,1080)
    // on a 1920 by 1080 display at the origin does, one pixel less does not.
    if (SDL_GetDisplayBounds(i, &bounds) == 0 && SameRect(bounds, rect)) {
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
  }
  if (rect.width() <= 0 || rect.height() <= 0) return 0;
  SDL_Window* window = SDL_CreateWindow(title != nullptr ? title : "", rect.left, rect.top,
                                        rect.width(), rect.height(), flags);
  if (window == nullptr) return 0;
  // On X11 the server keeps it black: no surface, no repaint on expose.
  const bool fill = !gl && !SetBlackBackground(window);
  if (fill) FillBlack(window);
  // An owner that is not one of our windows is recorded as 0, so the popup then belongs to none
  // and must be destroyed on its own.
  return AddSdl(window, IsWindow(owner) ? owner : 0, fill);
}

WindowHandle SdlWindowSystem::CreateTestWindow(const Rect& client, const char* title) {
  if (client.width() <= 0 || client.height() <= 0) return 0;
  SDL_Window* window =
      SDL_CreateWindow(title != nullptr ? title : "", client.left, client.top, client.width(),
                       client.height(),
                       SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
  return window != nullptr ? AddSdl(window, 0, false) : 0;
}

// The link creates the window and reports its size through the last two arguments; later sizes
// arrive through TranslateX. Returns 0 without a link or when the child cannot be made.
WindowHandle SdlWindowSystem::CreateChild(uint64_t parent_xid, const char* title) {
  XLink* link = Link();
  if (link == nullptr) return 0;
  Record record;
  record.kind = Kind::kChild;
  record.xid = link->CreateChild(parent_xid, title, 0, 0, &record.width, &record.height);
  if (record.xid == 0) return 0;
  record.title = title != nullptr ? title : "";
  return Add(std::move(record));
}

// OpenGL draws in a child of our own that fills the host's window: drawn straight into,
// the host's own children would cover the picture, and a visual other than the one the
// GL context was made for (XScreenSaver often gives a 32-bit one) would refuse every
// frame. The host's window itself is never changed.
WindowHandle SdlWindowSystem::AdoptForeign(uint64_t xid) {
  XLink* link = Link();
  if (link == nullptr) return 0;
  uint64_t visual = 0;
  int depth = 0;
  if (!SdlGlVisual(&visual, &depth)) visual = 0;
  Record record;
  // xid names the host's window, record.xid the child made inside it. From here on the child is
  // what SDL wraps, what events are matched against and what Release destroys.
  record.xid = link->CreateChild(xid, "Kelvo 3D Saver", visual, depth, &record.width,
                                 &record.height);
  if (record.xid == 0) return 0;
  // Has to be set before SDL_CreateWindowFrom, which reads it while wrapping the window; without
  // it SDL would not prepare the window for OpenGL.
  SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
  record.sdl =
      SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(record.xid)));
  if (record.sdl == nullptr) {
    // No record exists yet, so nobody else would remove the child from the host's window.
    link->DestroyChild(record.xid);
    return 0;
  }
  // SDL asks for no events of a window it did not make, so it would never learn the new
  // size that the device reads every frame.
  SelectSizeEventsForSdl(record.sdl, record.xid);
  record.kind = Kind::kForeign;
  record.sdl_id = SDL_GetWindowID(record.sdl);
  const char* title = SDL_GetWindowTitle(record.sdl);
  record.title = title != nullptr ? title : "";
  return Add(std::move(record));
}

WindowHandle SdlWindowSystem::AddSdl(SDL_Window* window, WindowHandle owner, bool black) {
  Record record;
  record.sdl = window;
  record.sdl_id = SDL_GetWindowID(window);
  record.owner = owner;
  record.black = black;
  record.title = SDL_GetWindowTitle(window);
  return Add(std::move(record));
}

WindowHandle SdlWindowSystem::Add(Record record) {
  const WindowHandle handle = next_handle_++;
  // Stored before the notice is sent, so the procedure can use the handle while handling
  // kMsgCreate, which is before the creator has received it.
  windows_[handle] = std::move(record);
  Send({handle, kMsgCreate, 0, 0});
  return handle;
}

// Takes down owned windows first, then this one. The handles are collected beforehand because each
// nested call erases from the map.
void SdlWindowSystem::DestroyWindow(WindowHandle window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  std::vector<WindowHandle> owned;
  for (const auto& [handle, record] : windows_) {
    if (record.owner == window) owned.push_back(handle);
  }
  for (WindowHandle handle : owned) DestroyWindow(handle);
  // Looked up again because the nested calls have run the window procedure, which may itself
  // create or destroy windows.
  it = windows_.find(window);
  Record record = std::move(it->second);
  windows_.erase(it);
  timers_.RemoveWindow(window);
  // Messages still waiting for the window are dropped, so the notice sent below is not followed by
  // older input or size messages for it.
  std::erase_if(queue_, [&](const Message& m) { return m.window == window; });
  Release(&record);
  Send({window, kMsgDestroy, 0, 0});
}

// Frees the system side of a window; the caller takes care of the record. A preview child belongs
// to the link alone, an adopted window to both SDL and the link.
void SdlWindowSystem::Release(Record* record) {
  switch (record->kind) {
    case Kind::kSdl:
      SDL_DestroyWindow(record->sdl);
      break;
    case Kind::kChild:
      if (link_) link_->DestroyChild(record->xid);
      break;
    case Kind::kForeign:
      SDL_DestroyWindow(record->sdl);
      // SDL does not destroy an X window it merely wrapped, so the child is removed here, after
      // SDL has let go of it. If X has already reported it destroyed, there is nothing left to
      // remove.
      if (link_ && !record->gone) link_->DestroyChild(record->xid);
      break;
  }
  record->sdl = nullptr;
}

// Both values start at 0, which is what an unknown window gets. SDL windows are measured in
// pixels, not screen units, which differ on HiDPI displays.
void SdlWindowSystem::ClientSize(WindowHandle window, int* width, int* height) const {
  *width = *height = 0;
  const Record* record = Find(window);
  if (record == nullptr) return;
  if (record->kind == Kind::kSdl) {
    SDL_GetWindowSizeInPixels(record->sdl, width, height);
    return;
  }
  *width = record->width;
  *height = record->height;
}

void SdlWindowSystem::PaintPicture(WindowHandle window, int x, int y, const Picture& picture) {
  // Only a preview child shows pictures; a device owns what the other windows show. The
  // link checks the picture against its size.
  const Record* record = Find(window);
  if (record != nullptr && record->kind == Kind::kChild && link_) {
    link_->PutPicture(record->xid, x, y, picture);
  }
}

bool SdlWindowSystem::CanBeSeen(WindowHandle window) {
  Record* record = Find(window);
  XLink* link = Link();
  if (record == nullptr || link == nullptr) return true;
  if (link->DisplayAsleep()) return false;
  return link->Viewable(XWindowId(window));
}

// May return null, which callers must check. Pump and Release read link_ directly instead, so that
// polling or closing does not open a connection.
XLink* SdlWindowSystem::Link() {
  if (!link_tried_) {
    link_tried_ = true;
    link_ = XLink::Open();
  }
  return link_.get();
}

WindowHandle SdlWindowSystem::HandleOfSdl(uint32_t sdl_id) const {
  for (const auto& [handle, record] : windows_) {
    // A preview child has no SDL window and an sdl_id of 0, so the null test keeps an event
    // without a window, whose id is 0, from matching it.
    if (record.sdl != nullptr && record.sdl_id == sdl_id) return handle;
  }
  return 0;
}

WindowHandle SdlWindowSystem::HandleOfX(uint64_t xid) const {
  for (const auto& [handle, record] : windows_) {
    // SDL windows are left out, as their xid field stays 0 and is not kept up to date.
    if (record.kind != Kind::kSdl && record.xid == xid) return handle;
  }
  return 0;
}

bool SdlWindowSystem::PeekMessage(Message* out) {
  Pump();
  if (!queue_.empty()) {
    *out = queue_.front();
    queue_.pop_front();
    return true;
  }
  // Reached only with an empty queue, so steady input delays paints, and paints delay timers.
  return TakePaint(out) || timers_.TakeDue(Now(), out);
}

bool SdlWindowSystem::TakePaint(Message* out) {
  for (auto& [handle, record] : windows_) {
    if (record.needs_paint) {
      // Cleared before the paint is handled, so an InvalidateWindow from the paint handler asks
      // for another paint and is not lost.
      record.needs_paint = false;
      *out = {handle, kMsgPaint, 0, 0};
      return true;
    }
  }
  return false;
}

// Empties both sources before looking at the focus, since ReportFocus relies on all focus events
// having been seen.
void SdlWindowSystem::Pump() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) TranslateSdl(event);
  if (link_) {
    XLink::Event x_event;
    while (link_->NextEvent(&x_event)) TranslateX(x_event);
  }
  ReportFocus();
}

void SdlWindowSystem::TranslateSdl(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      queue_.push_back({0, kMsgQuit, 0, 0});
      break;
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(event.window);
      break;
    case SDL_KEYDOWN:
      // Held keys repeat: SDL sends further key-down events and each becomes a message. Key and
      // button releases are not translated.
      PushInput(event.key.windowID, kMsgKeyDown, VirtualKeyFromSdl(event.key.keysym.sym), 0);
      break;
    case SDL_MOUSEMOTION:
      PushInput(event.motion.windowID, kMsgMouseMove, 0, PackSize(event.motion.x, event.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
      PushInput(event.button.windowID, ButtonMessage(event.button.button), 0,
                PackSize(event.button.x, event.button.y));
      break;
    default:
      break;
  }
}

void SdlWindowSystem::PushInput(uint32_t sdl_id, uint32_t message, uint64_t wparam,
                                int64_t lparam) {
  const WindowHandle window = HandleOfSdl(sdl_id);
  const Record* record = Find(window);
  // The owner of an adopted window handles input in it.
  if (message == 0 || record == nullptr || record->kind == Kind::kForeign) return;
  queue_.push_back({window, message, wparam, lparam});
}

void SdlWindowSystem::TranslateWindowEvent(const SDL_WindowEvent& event) {
  const WindowHandle window = HandleOfSdl(event.windowID);
  Record* record = Find(window);
  if (record == nullptr) return;
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      queue_.push_back({window, kMsgClose, 0, 0});
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // An adopted window's size comes from our own X connection, in pixels.
      if (record->kind != Kind::kForeign) {
        queue_.push_back({window, kMsgSize, 0, PackSize(event.data1, event.data2)});
      }
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // The popup's own contents are restored at once, whereas the paint message is left for the
      // next peek that finds the queue empty.
      if (record->black) FillBlack(record->sdl);
      record->needs_paint = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Only noted here. The window that gains the focus and the one that loses it send separate
      // events, and Pump judges them together.
      focus_changed_ = true;
      focus_window_ = window;
      break;
    default:
      break;
  }
}

void SdlWindowSystem::TranslateX(const XLink::Event& event) {
  const WindowHandle window = HandleOfX(event.window);
  Record* record = Find(window);
  if (record == nullptr) return;
  switch (event.type) {
    case XLink::Event::kExpose:
      record->needs_paint = true;
      break;
    case XLink::Event::kResize:
      // The record is updated before the message is queued, so ClientSize agrees with the size the
      // message carries, or with a newer one.
      record->width = event.width;
      record->height = event.height;
      // SDL hears of the child's new size on its own connection; it must have heard by the
      // time the size message is handled, or the next frame goes to the old size.
      if (record->kind == Kind::kForeign) CatchUpSdl(record->sdl);
      queue_.push_back({window, kMsgSize, 0, PackSize(event.width, event.height)});
      break;
    case XLink::Event::kDestroyed:
      // The record stays in the map until DestroyWindow is called; the flag tells Release that an
      // adopted window's child no longer exists.
      record->gone = true;
      queue_.push_back({window, kMsgDestroy, 0, 0});
      break;
  }
}

// Focus moving between two of our windows is no deactivation: only the state after all
// pending focus events counts.
void SdlWindowSystem::ReportFocus() {
  if (!focus_changed_) return;
  focus_changed_ = false;
  // If the focus moves from our window A to our window B, SDL names B here, active stays true and
  // nothing is queued. If it goes to another program, SDL names no window and one message with
  // wparam 0 follows.
  SDL_Window* focus = SDL_GetKeyboardFocus();
  const bool active = focus != nullptr && HandleOfSdl(SDL_GetWindowID(focus)) != 0;
  if (active == active_) return;
  active_ = active;
  // If that window was destroyed in the meantime, the message goes out with handle 0, so the
  // change is still reported.
  const WindowHandle window = IsWindow(focus_window_) ? focus_window_ : 0;
  queue_.push_back({window, kMsgActivateApp, active ? 1u : 0u, 0});
}

}  // namespace

// Returns null when Init fails, with the reason in error if the caller passed one; the half-built
// object closes whatever it had opened.
std::unique_ptr<WindowSystem> CreateSdlWindowSystem(std::string* error) {
  auto system = std::make_unique<SdlWindowSystem>();
  if (!system->Init(error)) return nullptr;
  return system;
}

}  // namespace kelvo::window
