#pragma once
// XLink: our own Xlib connection for the windows SDL does not make or cannot watch:
// children inside a foreign parent (the preview's, painted here, and the one OpenGL draws
// in for a host's window), made, resized with their parent and reported when they end.
// Xlib stays inside the .cpp: its macros clash with everything else.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/window/window_system.h"

struct SDL_Window;

namespace kelvo::window {

// While alive, X errors of every connection of the process are dropped instead of ending
// it (Xlib's default handler exits on the first BadWindow, and a foreign window can vanish
// at any moment). Requests that must know check with a round trip instead.
class QuietXErrors {
 public:
  QuietXErrors();
  ~QuietXErrors();
  QuietXErrors(const QuietXErrors&) = delete;
  QuietXErrors& operator=(const QuietXErrors&) = delete;

 private:
  void (*previous_)() = nullptr;
};

// A picture word (0xAARRGGBB) as a TrueColor pixel with these channel masks; a 32-bit
// visual's bits outside the masks (its alpha) are set opaque.
uint64_t PixelFromArgb(uint32_t argb, uint64_t red_mask, uint64_t green_mask, uint64_t blue_mask,
                       int depth);

// Makes SDL's own X connection hear a foreign window's size changes (SDL selects no events
// on windows it did not create), so SDL's window size follows the owner's resizes.
void SelectSizeEventsForSdl(SDL_Window* sdl_window, uint64_t xid);

// Lets SDL read every event the server has sent its connection so far (a round trip,
// then SDL's event pump), so that what SDL knows of its windows is current.
void CatchUpSdl(SDL_Window* sdl_window);

// The screens Xinerama joins into the X screen, in its order; empty without Xinerama or a
// display. Some multi-head setups show only there, not to SDL.
std::vector<Rect> XineramaHeads();

// The X id of an SDL window; 0 when it is not an X11 one.
uint64_t XidOfSdl(SDL_Window* sdl_window);

// The visual and depth SDL gives its OpenGL windows (chosen from its GL attributes, so a
// context it makes later can draw in any window of that visual); false when it cannot
// make one or the system is not X11.
bool SdlGlVisual(uint64_t* visual_id, int* depth);

// Gives an SDL window on X11 a black background that the server repaints by itself on
// every expose; false when the window is not an X11 one.
bool SetBlackBackground(SDL_Window* sdl_window);

class XLink {
 public:
  struct Event {
    enum Type { kExpose, kResize, kDestroyed };
    Type type = kExpose;
    uint64_t window = 0;  // our child, or the watched foreign window
    int width = 0;
    int height = 0;
  };

  // Null when no X display can be opened ($DISPLAY unset or refused).
  static std::unique_ptr<XLink> Open();
  virtual ~XLink() = default;

  // A mapped child filling parent, black background, above the parent's own children;
  // it keeps filling the parent as that is resized. visual_id 0: the parent's visual,
  // else that visual (with a colormap of its own) at depth. 0 when the parent does not
  // exist or refuses the child.
  virtual uint64_t CreateChild(uint64_t parent, const char* title, uint64_t visual_id, int depth,
                               int* width, int* height) = 0;
  virtual void DestroyChild(uint64_t child) = 0;
  // Draws the picture at (x, y) of a child, clipped to it.
  virtual void PutPicture(uint64_t child, int x, int y, const Picture& picture) = 0;
  // The next event of our windows, without waiting; false when none is queued.
  virtual bool NextEvent(Event* out) = 0;
  // Whether anything of the window can be seen: it and its ancestors are mapped and it is
  // not wholly covered (as far as the server tells; a compositor never says covered). The
  // window is watched from the first call on; its coverings arrive with NextEvent.
  virtual bool Viewable(uint64_t window) = 0;
  // True while display power saving has the monitor in standby, suspended or off.
  virtual bool DisplayAsleep() = 0;
};

}  // namespace kelvo::window
