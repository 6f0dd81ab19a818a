// The Xlib side of the SDL window system: one connection of our own, the preview children
// it owns and the foreign windows it watches.
#include "platform/window/x_link.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <deque>
#include <map>

namespace kelvo::window {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

int DropXError(Display*, XErrorEvent*) {
  return 0;
}

// One channel of a TrueColor pixel: where its bits sit and how many there are.
struct Channel {
  int shift = 0;
  int bits = 0;
};

Channel ChannelOf(uint64_t mask) {
  if (mask == 0) return {};
  return {std::countr_zero(mask), std::popcount(mask)};
}

uint64_t Place(uint32_t value8, Channel channel) {
  if (channel.bits == 0 || channel.bits > 16) return 0;
  const uint64_t top = (uint64_t{1} << channel.bits) - 1;
  return ((value8 * top + 127) / 255) << channel.shift;
}

// Where a picture drawn at (x, y) lands inside a window: the window area and the picture
// pixel that goes to its top-left corner.
struct Area {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int src_x = 0;
  int src_y = 0;
};

bool ClipPicture(const Picture& picture, int x, int y, int window_width, int window_height,
                 Area* out) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height) {
    return false;
  }
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t{x} + picture.width, window_width);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + picture.height, window_height);
  if (left >= right || top >= bottom) return false;
  *out = {static_cast<int>(left),         static_cast<int>(top),
          static_cast<int>(right - left), static_cast<int>(bottom - top),
          static_cast<int>(left - x),     static_cast<int>(top - y)};
  return true;
}

// The area's pixels in the visual's format.
void FillImage(const Picture& picture, const Area& area, const Visual& visual, int depth,
               XImage* image) {
  for (int row = 0; row < area.height; ++row) {
    const uint32_t* src =
        &picture.pixels[static_cast<size_t>(area.src_y + row) * picture.width + area.src_x];
    for (int col = 0; col < area.width; ++col) {
      XPutPixel(
          image, col, row,
          PixelFromArgb(src[col], visual.red_mask, visual.green_mask, visual.blue_mask, depth));
    }
  }
}

struct Child {
  Window parent = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  int width = 0;
  int height = 0;
};

class XLinkImpl final : public XLink {
 public:
  explicit XLinkImpl(Display* display) : display_(display) {}

  ~XLinkImpl() override {
    for (auto& [window, child] : children_) {
      XFreeGC(display_, child.gc);
      XDestroyWindow(display_, window);
    }
    XCloseDisplay(display_);
  }

  uint64_t CreateChild(uint64_t parent, const char* title, int* width, int* height) override {
    XWindowAttributes parent_attr;
    if (parent == 0 || !XGetWindowAttributes(display_, parent, &parent_attr)) return 0;
    const unsigned long black = BlackPixel(display_, DefaultScreen(display_));
    const Window window = XCreateSimpleWindow(display_, parent, 0, 0, Positive(parent_attr.width),
                                              Positive(parent_attr.height), 0, black, black);
    XSelectInput(display_, parent, StructureNotifyMask);
    XSelectInput(display_, window, ExposureMask | StructureNotifyMask);
    if (title != nullptr) XStoreName(display_, window, title);
    XMapWindow(display_, window);
    XWindowAttributes attr;
    if (!XGetWindowAttributes(display_, window, &attr)) return 0;  // the parent went first
    Child child;
    child.parent = parent;
    child.gc = XCreateGC(display_, window, 0, nullptr);
    child.visual = attr.visual;
    child.depth = attr.depth;
    child.width = *width = attr.width;
    child.height = *height = attr.height;
    children_[window] = child;
    return window;
  }

  void DestroyChild(uint64_t window) override {
    auto it = children_.find(window);
    if (it == children_.end()) return;
    XFreeGC(display_, it->second.gc);
    XDestroyWindow(display_, window);
    XFlush(display_);
    children_.erase(it);
  }

  bool Watch(uint64_t window, int* width, int* height) override {
    XWindowAttributes attr;
    if (window == 0 || !XGetWindowAttributes(display_, window, &attr)) return false;
    XSelectInput(display_, window, StructureNotifyMask);
    XSync(display_, False);
    watched_[window] = {attr.width, attr.height};
    *width = attr.width;
    *height = attr.height;
    return true;
  }

  void Unwatch(uint64_t window) override {
    if (watched_.erase(window) == 0) return;
    XSelectInput(display_, window, NoEventMask);
    XFlush(display_);
  }

  bool IsMapped(uint64_t window) override {
    XWindowAttributes attr;
    return XGetWindowAttributes(display_, window, &attr) && attr.map_state != IsUnmapped;
  }

  void Map(uint64_t window) override {
    XMapWindow(display_, window);
    XFlush(display_);
  }

  void PutPicture(uint64_t window, int x, int y, const Picture& picture) override;
  bool NextEvent(Event* out) override;

 private:
  struct Size {
    int width = 0;
    int height = 0;
  };

  static unsigned Positive(int v) { return v > 0 ? static_cast<unsigned>(v) : 1u; }

  void Translate(const XEvent& event);
  void OnConfigure(const XConfigureEvent& event);
  void OnDestroy(Window window);

  Display* display_;
  std::map<Window, Child> children_;
  std::map<Window, Size> watched_;
  std::deque<Event> pending_;
};

void XLinkImpl::PutPicture(uint64_t window, int x, int y, const Picture& picture) {
  auto it = children_.find(window);
  if (it == children_.end()) return;
  const Child& child = it->second;
  if (child.visual == nullptr || child.visual->c_class != TrueColor) return;
  Area area;
  if (!ClipPicture(picture, x, y, child.width, child.height, &area)) return;
  XImage* image =
      XCreateImage(display_, child.visual, static_cast<unsigned>(child.depth), ZPixmap, 0, nullptr,
                   static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), 32, 0);
  if (image == nullptr) return;
  image->data =
      static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line), area.height));
  if (image->data != nullptr) {
    FillImage(picture, area, *child.visual, child.depth, image);
    XPutImage(display_, window, child.gc, image, 0, 0, area.left, area.top,
              static_cast<unsigned>(area.width), static_cast<unsigned>(area.height));
    XFlush(display_);
  }
  XDestroyImage(image);
}

bool XLinkImpl::NextEvent(Event* out) {
  while (pending_.empty() && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    Translate(event);
  }
  if (pending_.empty()) return false;
  *out = pending_.front();
  pending_.pop_front();
  return true;
}

void XLinkImpl::Translate(const XEvent& event) {
  switch (event.type) {
    case Expose:
      if (event.xexpose.count == 0 && children_.count(event.xexpose.window) != 0) {
        pending_.push_back({Event::kExpose, event.xexpose.window, 0, 0});
      }
      break;
    case ConfigureNotify:
      OnConfigure(event.xconfigure);
      break;
    case DestroyNotify:
      if (event.xdestroywindow.event == event.xdestroywindow.window) {
        OnDestroy(event.xdestroywindow.window);
      }
      break;
    default:
      break;
  }
}

void XLinkImpl::OnConfigure(const XConfigureEvent& event) {
  if (event.event != event.window) return;
  for (auto& [window, child] : children_) {
    if (child.parent == event.window) {
      XResizeWindow(display_, window, Positive(event.width), Positive(event.height));
      XFlush(display_);
    }
  }
  auto child = children_.find(event.window);
  if (child != children_.end()) {
    if (child->second.width == event.width && child->second.height == event.height) return;
    child->second.width = event.width;
    child->second.height = event.height;
    pending_.push_back({Event::kResize, event.window, event.width, event.height});
    return;
  }
  auto watched = watched_.find(event.window);
  if (watched == watched_.end()) return;
  if (watched->second.width == event.width && watched->second.height == event.height) return;
  watched->second = {event.width, event.height};
  pending_.push_back({Event::kResize, event.window, event.width, event.height});
}

void XLinkImpl::OnDestroy(Window window) {
  auto child = children_.find(window);
  if (child != children_.end()) {
    XFreeGC(display_, child->second.gc);
    children_.erase(child);
  } else if (watched_.erase(window) == 0) {
    return;
  }
  pending_.push_back({Event::kDestroyed, window, 0, 0});
}

// SDL's own connection and the window's X id; null when the window is not an X11 one.
Display* SdlDisplayOf(SDL_Window* sdl_window, Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl_window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  if (window != nullptr) *window = info.info.x11.window;
  return info.info.x11.display;
}

}  // namespace

uint64_t PixelFromArgb(uint32_t argb, uint64_t red_mask, uint64_t green_mask, uint64_t blue_mask,
                       int depth) {
  // Bits of a 32-bit pixel that no colour owns are alpha.
  const uint64_t alpha = depth == 32 ? 0xFFFFFFFFu & ~(red_mask | green_mask | blue_mask) : 0;
  return alpha | Place((argb >> 16) & 0xFF, ChannelOf(red_mask)) |
         Place((argb >> 8) & 0xFF, ChannelOf(green_mask)) |
         Place(argb & 0xFF, ChannelOf(blue_mask));
}

QuietXErrors::QuietXErrors()
    : previous_(reinterpret_cast<void (*)()>(XSetErrorHandler(DropXError))) {}

QuietXErrors::~QuietXErrors() {
  XSetErrorHandler(reinterpret_cast<ErrorHandler>(previous_));
}

void SelectSizeEventsForSdl(SDL_Window* sdl_window, uint64_t xid) {
  Display* display = SdlDisplayOf(sdl_window, nullptr);
  if (display == nullptr) return;
  XWindowAttributes attr;
  if (!XGetWindowAttributes(display, xid, &attr)) return;
  XSelectInput(display, xid, attr.your_event_mask | StructureNotifyMask);
  XFlush(display);
}

bool SetBlackBackground(SDL_Window* sdl_window) {
  Window window = 0;
  Display* display = SdlDisplayOf(sdl_window, &window);
  if (display == nullptr) return false;
  XSetWindowBackground(display, window, BlackPixel(display, DefaultScreen(display)));
  XClearWindow(display, window);
  XFlush(display);
  return true;
}

std::unique_ptr<XLink> XLink::Open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  return std::make_unique<XLinkImpl>(display);
}

}  // namespace kelvo::window
