// The Xlib side of the SDL window system: one connection of our own, the preview children
// it owns and the foreign windows it watches.
#include "platform/window/x_link.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/dpms.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <vector>

namespace kelvo::window {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

// Xlib's default handler prints the error and ends the process. With this one installed, a refused
// request shows only as a failed reply, such as XGetWindowAttributes returning 0.
int DropXError(Display*, XErrorEvent*) {
  return 0;
}

// One channel of a TrueColor pixel: where its bits sit and how many there are.
struct Channel {
  int shift = 0;
  int bits = 0;
};

// Counts the zeros below the mask and the ones in it, which describes the channel only if its bits
// are contiguous: 0x00FF0000 gives shift 16, bits 8. An empty mask returns early, since 64
// trailing zeros would be no valid shift for Place.
Channel ChannelOf(uint64_t mask) {
  if (mask == 0) return {};
  return {std::countr_zero(mask), std::popcount(mask)};
}

// Scales 0..255 to the channel's range, rounding to nearest through the added 127. For 128 in 5
// bits at shift 11: top is 31, (3968 + 127) / 255 is 16, and the result is 0x8000.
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

// Intersects the picture with the window. A 100x50 picture at (-10, 20) in an 80x60 window gives
// an 80x40 area at (0, 20), with src_x 10 and src_y 0. False means there is nothing to draw, and
// *out is left alone.
bool ClipPicture(const Picture& picture, int x, int y, int window_width, int window_height,
                 Area* out) {
  // FillImage indexes pixels without checks of its own, so a picture with fewer words than its
  // size claims has to stop here.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height) {
    return false;
  }
  // The edges are 64-bit so that x + width cannot overflow for a position near the int limits.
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
    // Rows step by the picture's full width, not the clipped one, so a picture cut at the sides
    // still reads the right pixels.
    const uint32_t* src =
        &picture.pixels[static_cast<size_t>(area.src_y + row) * picture.width + area.src_x];
    for (int col = 0; col < area.width; ++col) {
      // XPutPixel honours the image's byte order and bits per pixel, which vary with the display.
      XPutPixel(
          image, col, row,
          PixelFromArgb(src[col], visual.red_mask, visual.green_mask, visual.blue_mask, depth));
    }
  }
}

// What is kept for each preview window, under its X id in children_. The size is the last one the
// server reported; PutPicture clips to it. The GC and the colormap must be freed with the entry,
// while the visual belongs to the connection.
struct Child {
  Window parent = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  Colormap colormap = 0;  // ours, when the child has a visual of its own
  int depth = 0;
  int width = 0;
  int height = 0;
};

// The visual of that id on the parent's screen, or null.
Visual* FindVisual(Display* display, uint64_t visual_id, Screen* screen, int* depth) {
  XVisualInfo wanted{};
  wanted.visualid = static_cast<VisualID>(visual_id);
  wanted.screen = XScreenNumberOfScreen(screen);
  int count = 0;
  XVisualInfo* found =
      XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &wanted, &count);
  if (found == nullptr) return nullptr;
  // The Visual belongs to the Display, so it stays valid after XFree releases the list that named
  // it.
  Visual* visual = count > 0 ? found[0].visual : nullptr;
  if (visual != nullptr) *depth = found[0].depth;
  XFree(found);
  return visual;
}

// A colormap for windows of the visual. A DirectColor one (what SDL picks for OpenGL, to
// allow gamma ramps) starts with every cell black and gets the identity ramp, as SDL gives
// its own windows.
Colormap MakeColormap(Display* display, Window root, Visual* visual) {
  // The server accepts AllocAll only for visuals with writable cells, so a TrueColor one has to
  // use AllocNone.
  if (visual->c_class != DirectColor) return XCreateColormap(display, root, visual, AllocNone);
  const Colormap colormap = XCreateColormap(display, root, visual, AllocAll);
  const int entries = visual->map_entries;
  // A single entry would make the ramp below divide by zero.
  if (entries < 2) return colormap;
  const Channel red = ChannelOf(visual->red_mask);
  const Channel green = ChannelOf(visual->green_mask);
  const Channel blue = ChannelOf(visual->blue_mask);
  std::vector<XColor> cells(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    // Entry i of each channel's table: the channel value at i of entries, and its intensity.
    auto level = [&](Channel c, unsigned short* intensity) -> unsigned long {
      // With 8 bits and 256 entries, i = 128 gives value 128 and intensity 128 * 65535 / 255 =
      // 32896. A channel with fewer values than entries repeats some, and as the intensity comes
      // from value rather than i, each repeat stores the same colour.
      const uint64_t top = c.bits > 0 && c.bits <= 16 ? (uint64_t{1} << c.bits) - 1 : 0;
      const uint64_t value = top * static_cast<uint64_t>(i) / static_cast<uint64_t>(entries - 1);
      *intensity = static_cast<unsigned short>(top > 0 ? value * 65535 / top : 0);
      return static_cast<unsigned long>(value << c.shift);
    };
    XColor& cell = cells[static_cast<size_t>(i)];
    // In a DirectColor map each channel's bits index a table of their own, so one XColor sets a
    // red, a green and a blue entry at once.
    cell.pixel = level(red, &cell.red) | level(green, &cell.green) | level(blue, &cell.blue);
    cell.flags = DoRed | DoGreen | DoBlue;
  }
  XStoreColors(display, colormap, cells.data(), entries);
  return colormap;
}

// NextEvent reads the connection and Translate passes each X event on. The handlers update
// children_ and covered_ and queue in pending_ what the caller should hear about, so sizes and
// visibility are only as fresh as the last NextEvent calls.
class XLinkImpl final : public XLink {
 public:
  // Takes over the connection; the destructor closes it.
  explicit XLinkImpl(Display* display) : display_(display) {}

  ~XLinkImpl() override {
    for (auto& [window, child] : children_) {
      XFreeGC(display_, child.gc);
      XDestroyWindow(display_, window);
      if (child.colormap != 0) XFreeColormap(display_, child.colormap);
    }
    XCloseDisplay(display_);
  }

  uint64_t CreateChild(uint64_t parent, const char* title, uint64_t visual_id, int depth,
                       int* width, int* height) override;

  void DestroyChild(uint64_t window) override {
    // An id that is not ours, or one OnDestroy has already dropped, is ignored.
    auto it = children_.find(window);
    if (it == children_.end()) return;
    XFreeGC(display_, it->second.gc);
    XDestroyWindow(display_, window);
    if (it->second.colormap != 0) XFreeColormap(display_, it->second.colormap);
    // Copied out because erase invalidates the iterator. The erase has to precede HasChildIn, or
    // the departing child would count as a reason to keep watching the parent.
    const Window parent = it->second.parent;
    children_.erase(it);
    if (!HasChildIn(parent)) XSelectInput(display_, parent, NoEventMask);
    XFlush(display_);
  }

  void PutPicture(uint64_t window, int x, int y, const Picture& picture) override;
  bool NextEvent(Event* out) override;
  bool Viewable(uint64_t window) override;
  bool DisplayAsleep() override;

 private:
  // X refuses a window with a zero side, so sizes are raised to at least 1.
  static unsigned Positive(int v) { return v > 0 ? static_cast<unsigned>(v) : 1u; }
  bool HasChildIn(Window parent) const {
    for (const auto& [window, child] : children_) {
      if (child.parent == parent) return true;
    }
    return false;
  }

  void Translate(const XEvent& event);
  void OnConfigure(const XConfigureEvent& event);
  void OnDestroy(Window window);

  Display* display_;
  std::map<Window, Child> children_;
  std::deque<Event> pending_;
  std::map<Window, bool> covered_;  // watched windows: wholly covered
  std::chrono::steady_clock::time_point power_checked_{};
  bool asleep_ = false;
};

bool XLinkImpl::Viewable(uint64_t window) {
  if (window == 0) return true;
  // emplace succeeds only on the first question about a window, so events are selected once. Until
  // a VisibilityNotify says otherwise, the window counts as uncovered.
  if (covered_.emplace(window, false).second) {
    // Our connection's own interest in the window: it does not change SDL's or the host's.
    long mask = VisibilityChangeMask;
    // XSelectInput replaces this connection's whole mask for the window, so the events CreateChild
    // relies on, for a child or for a parent, must be asked for again.
    if (children_.count(window) != 0) mask |= ExposureMask | StructureNotifyMask;
    if (HasChildIn(window)) mask |= StructureNotifyMask;
    XSelectInput(display_, window, mask);
    XFlush(display_);
  }
  XWindowAttributes attr;
  if (!XGetWindowAttributes(display_, window, &attr)) return false;
  // IsViewable already takes unmapped ancestors into account. Being covered is known only from
  // events, so NextEvent must keep running for this to change.
  return attr.map_state == IsViewable && !covered_[window];
}

bool XLinkImpl::DisplayAsleep() {
  // A round trip to the server at most once a second.
  const auto now = std::chrono::steady_clock::now();
  // Between queries the last answer stands, so sleep or waking can be noticed up to a second late.
  if (now - power_checked_ < std::chrono::seconds(1)) return asleep_;
  power_checked_ = now;
  int event_base = 0, error_base = 0;
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  // The && chain asks for the level only when the extension exists. Standby, suspend and off all
  // count as asleep, but only while DPMS is enabled.
  asleep_ = DPMSQueryExtension(display_, &event_base, &error_base) &&
            DPMSInfo(display_, &level, &enabled) && enabled && level != DPMSModeOn;
  return asleep_;
}

// Makes the window, then asks the server for its attributes to learn whether it was accepted. Only
// then does it enter children_ and are *width and *height written; on failure the result is 0 and
// both are untouched.
uint64_t XLinkImpl::CreateChild(uint64_t parent, const char* title, uint64_t visual_id, int depth,
                                int* width, int* height) {
  XWindowAttributes parent_attr;
  if (parent == 0 || !XGetWindowAttributes(display_, parent, &parent_attr)) return 0;
  Child child;
  child.parent = parent;
  child.visual = parent_attr.visual;
  child.depth = parent_attr.depth;
  if (visual_id != 0) {
    int found_depth = 0;
    Visual* visual = FindVisual(display_, visual_id, parent_attr.screen, &found_depth);
    // An unknown visual, or one of another depth, is no failure: the child falls back to the
    // parent's visual and depth.
    if (visual != nullptr && found_depth == depth) {
      child.visual = visual;
      child.depth = depth;
    }
  }
  XSetWindowAttributes attr{};
  unsigned long mask = CWBackPixel | CWBorderPixel;
  // By default the border is copied from the parent, which the server refuses when the depths
  // differ. An explicit pixel avoids that even at border width 0.
  attr.border_pixel = 0;
  attr.background_pixel = static_cast<unsigned long>(PixelFromArgb(
      0xFF000000u, child.visual->red_mask, child.visual->green_mask, child.visual->blue_mask,
      child.depth));
  // A visual other than the parent's needs a colormap of its own, or the server refuses
  // the window.
  if (child.visual != parent_attr.visual) {
    child.colormap = MakeColormap(display_, RootWindowOfScreen(parent_attr.screen), child.visual);
    attr.colormap = child.colormap;
    mask |= CWColormap;
  }
  // Refusals come back as errors of the round trip below, not as a null id.
  const Window window = XCreateWindow(display_, parent, 0, 0, Positive(parent_attr.width),
                                      Positive(parent_attr.height), 0, child.depth, InputOutput,
                                      child.visual, mask, &attr);
  // The parent's ConfigureNotify is what lets OnConfigure keep the child filling it.
  XSelectInput(display_, parent, StructureNotifyMask);
  // Input is left to propagate to the parent: the host's business.
  XSelectInput(display_, window, ExposureMask | StructureNotifyMask);
  if (title != nullptr) XStoreName(display_, window, title);
  XMapRaised(display_, window);
  XWindowAttributes attr_now;
  if (!XGetWindowAttributes(display_, window, &attr_now)) {  // refused, or the parent went
    if (child.colormap != 0) XFreeColormap(display_, child.colormap);
    // The refused window was never added to children_, so this finds only earlier previews that
    // still need the parent's events.
    if (!HasChildIn(parent)) XSelectInput(display_, parent, NoEventMask);
    // Waits for the server, so that errors from these requests arrive before the return, while any
    // handler the caller has installed is still in place.
    XSync(display_, False);
    return 0;
  }
  child.gc = XCreateGC(display_, window, 0, nullptr);
  child.width = *width = attr_now.width;
  child.height = *height = attr_now.height;
  children_[window] = child;
  XSync(display_, False);
  return window;
}

void XLinkImpl::PutPicture(uint64_t window, int x, int y, const Picture& picture) {
  auto it = children_.find(window);
  if (it == children_.end()) return;
  const Child& child = it->second;
  // FillImage writes intensities straight into the mask bits, which is right only where no
  // colormap lies between pixel and colour. Other visual classes are skipped.
  if (child.visual == nullptr || child.visual->c_class != TrueColor) return;
  Area area;
  if (!ClipPicture(picture, x, y, child.width, child.height, &area)) return;
  XImage* image =
      XCreateImage(display_, child.visual, static_cast<unsigned>(child.depth), ZPixmap, 0, nullptr,
                   static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), 32, 0);
  if (image == nullptr) return;
  // Allocated after XCreateImage because Xlib works out bytes_per_line, padding included. It must
  // come from the malloc family, as XDestroyImage releases the data with the image.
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
  // XNextEvent would block on an empty queue, so XPending is asked first. Many X events translate
  // to nothing, hence the loop until one is queued or the connection has no more.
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
      // count tells how many Expose events of the same batch follow. Three exposed rectangles
      // arrive as 2, 1, 0 and yield one kExpose.
      if (event.xexpose.count == 0 && children_.count(event.xexpose.window) != 0) {
        pending_.push_back({Event::kExpose, event.xexpose.window, 0, 0});
      }
      break;
    case ConfigureNotify:
      OnConfigure(event.xconfigure);
      break;
    case VisibilityNotify: {
      auto it = covered_.find(event.xvisibility.window);
      if (it != covered_.end()) it->second = event.xvisibility.state == VisibilityFullyObscured;
      break;
    }
    case DestroyNotify:
      // The two ids are equal when the window itself reports its end; they differ when the notice
      // comes through its parent.
      if (event.xdestroywindow.event == event.xdestroywindow.window) {
        OnDestroy(event.xdestroywindow.window);
      }
      break;
    default:
      break;
  }
}

// Serves both ends of a resize. When a parent becomes 400x300 its children are asked to match; the
// server then sends each child's own ConfigureNotify, which comes back here, updates the stored
// size and queues kResize.
void XLinkImpl::OnConfigure(const XConfigureEvent& event) {
  if (event.event != event.window) return;
  for (auto& [window, child] : children_) {
    if (child.parent == event.window) {
      XResizeWindow(display_, window, Positive(event.width), Positive(event.height));
      XFlush(display_);
    }
  }
  auto child = children_.find(event.window);
  if (child == children_.end()) return;
  // ConfigureNotify also comes for moves and restacking, which need no kResize.
  if (child->second.width == event.width && child->second.height == event.height) return;
  child->second.width = event.width;
  child->second.height = event.height;
  pending_.push_back({Event::kResize, event.window, event.width, event.height});
}

// Runs when a child vanished from outside, for instance along with its parent. The window is
// already gone, but the GC and colormap are separate resources and still need freeing. After
// DestroyChild the entry is missing, so our own destruction is not reported.
void XLinkImpl::OnDestroy(Window window) {
  auto child = children_.find(window);
  if (child == children_.end()) return;
  XFreeGC(display_, child->second.gc);
  if (child->second.colormap != 0) XFreeColormap(display_, child->second.colormap);
  children_.erase(child);
  pending_.push_back({Event::kDestroyed, window, 0, 0});
}

// SDL's own connection and the window's X id; null when the window is not an X11 one.
Display* SdlDisplayOf(SDL_Window* sdl_window, Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version before it fills the struct, so it has to be set first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl_window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  if (window != nullptr) *window = info.info.x11.window;
  return info.info.x11.display;
}

}  // namespace

// Uses a short-lived connection of its own. The list is empty when no display opens or Xinerama is
// inactive, so callers need another source then.
std::vector<Rect> XineramaHeads() {
  std::vector<Rect> heads;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return heads;
  int count = 0;
  if (XineramaIsActive(display)) {
    if (XineramaScreenInfo* info = XineramaQueryScreens(display, &count)) {
      for (int i = 0; i < count; ++i) {
        // Right and bottom are exclusive: a head at x 1920 that is 1280 wide ends at 3200.
        heads.push_back({info[i].x_org, info[i].y_org, info[i].x_org + info[i].width,
                         info[i].y_org + info[i].height});
      }
      XFree(info);
    }
  }
  XCloseDisplay(display);
  return heads;
}

uint64_t XidOfSdl(SDL_Window* sdl_window) {
  Window window = 0;
  return SdlDisplayOf(sdl_window, &window) != nullptr ? window : 0;
}

// The picture's own alpha is ignored; at depth 32 the spare bits are all set, which makes the
// pixel opaque. With 5-6-5 masks at depth 16, 0xFFFF8000 becomes 0xF800 for red plus 32 << 5 for
// green, 0xFC00.
uint64_t PixelFromArgb(uint32_t argb, uint64_t red_mask, uint64_t green_mask, uint64_t blue_mask,
                       int depth) {
  // Bits of a 32-bit pixel that no colour owns are alpha.
  const uint64_t alpha = depth == 32 ? 0xFFFFFFFFu & ~(red_mask | green_mask | blue_mask) : 0;
  return alpha | Place((argb >> 16) & 0xFF, ChannelOf(red_mask)) |
         Place((argb >> 8) & 0xFF, ChannelOf(green_mask)) |
         Place(argb & 0xFF, ChannelOf(blue_mask));
}

// The handler is process-wide, so SDL's connection is covered too. Errors arrive asynchronously:
// only those read while this object lives are dropped, so a round trip such as XSync belongs
// before its end.
QuietXErrors::QuietXErrors()
    : previous_(reinterpret_cast<void (*)()>(XSetErrorHandler(DropXError))) {}

// Puts back whatever was installed before, so nested objects must end in reverse order, as block
// scopes do.
QuietXErrors::~QuietXErrors() {
  XSetErrorHandler(reinterpret_cast<ErrorHandler>(previous_));
}

void SelectSizeEventsForSdl(SDL_Window* sdl_window, uint64_t xid) {
  Display* display = SdlDisplayOf(sdl_window, nullptr);
  if (display == nullptr) return;
  XWindowAttributes attr;
  if (!XGetWindowAttributes(display, xid, &attr)) return;
  // Event masks are kept per connection, which is why this goes through SDL's. The bits SDL
  // already selected are added back because XSelectInput replaces the mask.
  XSelectInput(display, xid, attr.your_event_mask | StructureNotifyMask);
  XFlush(display);
}

void CatchUpSdl(SDL_Window* sdl_window) {
  Display* display = SdlDisplayOf(sdl_window, nullptr);
  if (display == nullptr) return;
  // After the round trip, the events caused by earlier requests are in Xlib's queue; False keeps
  // them there for SDL_PumpEvents to pick up.
  XSync(display, False);
  SDL_PumpEvents();
}

// Learns the visual by letting SDL create a hidden 1x1 OpenGL window and reading its attributes.
// SDL chooses by the GL attributes in force at that moment, so set them before calling. The
// outputs are written only on success.
bool SdlGlVisual(uint64_t* visual_id, int* depth) {
  SDL_Window* probe = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (probe == nullptr) return false;
  Window window = 0;
  Display* display = SdlDisplayOf(probe, &window);
  XWindowAttributes attr;
  const bool ok = display != nullptr && XGetWindowAttributes(display, window, &attr);
  if (ok) {
    *visual_id = XVisualIDFromVisual(attr.visual);
    *depth = attr.depth;
  }
  SDL_DestroyWindow(probe);
  return ok;
}

bool SetBlackBackground(SDL_Window* sdl_window) {
  Window window = 0;
  Display* display = SdlDisplayOf(sdl_window, &window);
  if (display == nullptr) return false;
  XSetWindowBackground(display, window, BlackPixel(display, DefaultScreen(display)));
  // Setting the background repaints nothing by itself; the clear makes it show at once.
  XClearWindow(display, window);
  XFlush(display);
  return true;
}

// A connection apart from SDL's has its own event queue and masks, so reading events here takes
// none from SDL. Null when the display cannot be opened.
std::unique_ptr<XLink> XLink::Open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  return std::make_unique<XLinkImpl>(display);
}

}  // namespace kelvo::window
