/*
 * Gives a test its own Xlib connection for making windows, changing them and reading back what the
 * screen shows. The constructor opens the one connection that the methods share, and they use it
 * without a null check, so ok() must be true before calling them. Calls that create, resize,
 * destroy or message a window end in XSync, so the server has processed the request when they
 * return. Pixels come from the root window, so a read includes whatever covers the window at that
 * point.
 */
#include "x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kelvo::window::testing {
namespace {

// Xlib's default handler ends the process on a protocol error. Returning instead lets queries on a
// destroyed window come back as a plain zero, which Exists and IsShown turn into false.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

XServer::XServer() {
  // The handler belongs to the whole process, not to one display, and stays installed after this
  // object is destroyed.
  XSetErrorHandler(IgnoreXError);
  display_ = XOpenDisplay(nullptr);
}

XServer::~XServer() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

uint64_t XServer::Root() const {
  return DefaultRootWindow(display_);
}

int XServer::ScreenWidth() const {
  return DefaultScreenOfDisplay(display_)->width;
}

int XServer::ScreenHeight() const {
  return DefaultScreenOfDisplay(display_)->height;
}

uint64_t XServer::CreateWindow(int x, int y, int width, int height, uint32_t background,
                              int depth) {
  const Window root = DefaultRootWindow(display_);
  XVisualInfo info;
  // When the server has no 32-bit TrueColor visual, control drops to the simple window below,
  // which takes its depth from the root.
  if (depth == 32 && XMatchVisualInfo(display_, DefaultScreen(display_), 32, TrueColor, &info)) {
    XSetWindowAttributes attr{};
    // A window whose depth differs from its parent's needs its own colormap and border pixel; the
    // inherited defaults would fail with BadMatch.
    attr.colormap = XCreateColormap(display_, root, info.visual, AllocNone);
    // The top byte is filled in to make the pixel opaque: 0x102030 becomes 0xFF102030.
    attr.background_pixel = 0xFF000000u | background;
    attr.border_pixel = 0;
    const Window window = XCreateWindow(
        display_, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 32,
        InputOutput, info.visual, CWColormap | CWBackPixel | CWBorderPixel, &attr);
    XMapWindow(display_, window);
    XSync(display_, False);
    return window;
  }
  const Window window = XCreateSimpleWindow(display_, root, x, y, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, 0, background);
  XMapWindow(display_, window);
  XSync(display_, False);
  return window;
}

uint64_t XServer::CreateFillingChild(uint64_t parent, uint32_t background) {
  XWindowAttributes attr;
  // The size is read once, so the child does not follow a later Resize of its parent. A parent
  // that no longer exists gives 0.
  if (!XGetWindowAttributes(display_, parent, &attr)) return 0;
  const Window child =
      XCreateSimpleWindow(display_, parent, 0, 0, static_cast<unsigned>(attr.width),
                          static_cast<unsigned>(attr.height), 0, 0, background);
  XMapWindow(display_, child);
  XSync(display_, False);
  return child;
}

Rgb XServer::WindowPixel(uint64_t window, int x, int y) {
  Window child = 0;
  int root_x = 0, root_y = 0;
  if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x,
                             &root_y, &child)) {
    return {-1, -1, -1};
  }
  const Screen* screen = DefaultScreenOfDisplay(display_);
  // XGetImage fails for a rectangle outside the root window, so such points are answered here. On
  // an 800 wide screen, x = 799 is the last that passes.
  if (root_x < 0 || root_y < 0 || root_x >= screen->width || root_y >= screen->height) {
    return {-1, -1, -1};
  }
  return ScreenPixel(root_x, root_y);
}

void XServer::Resize(uint64_t window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

void XServer::Destroy(uint64_t window) {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

bool XServer::Exists(uint64_t window) {
  XWindowAttributes attr;
  return XGetWindowAttributes(display_, window, &attr) != 0;
}

bool XServer::IsShown(uint64_t window) {
  XWindowAttributes attr;
  // IsViewable also requires the ancestors to be mapped, so a mapped child of an unmapped parent
  // counts as not shown.
  return XGetWindowAttributes(display_, window, &attr) != 0 && attr.map_state == IsViewable;
}

void XServer::RequestClose(uint64_t window) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it selected.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

Rgb XServer::ScreenPixel(int x, int y) {
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return {-1, -1, -1};
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  // Xvfb's 24-bit visual: 0xRRGGBB.
  return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
          static_cast<int>(pixel & 0xFF)};
}

}  // namespace kelvo::window::testing
