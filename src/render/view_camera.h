#pragma once
// TViewCamera: the one maker of projections, and what the screen's shape means for
// everything drawn in screen fractions. The saver's lenses (the host's default, the
// controller's default and a camera's field of view) are made for a 4:3 screen; the camera
// knows the shape of the picture being drawn (the back buffer's width over its height) and
// fits each lens to it: a wider screen sees more at the sides (the vertical angle stays), a
// taller one more above and below (the horizontal angle stays). Within half a percent of
// 4:3 a lens is used as it is, bit for bit. The same factors size screen sprites and
// overlays, so that they keep their 4:3 proportions, and crop full-screen pictures, so
// that none is stretched.
//
// It does not keep world or view and does not cull: Apply hands the fitted matrix to the
// render device, whose frustum (and so every visibility test) follows from it.

#include <cstdint>

#include "platform/math/matrix.h"

namespace kelvo::render {

inline constexpr float kLensAspect = 4.0f / 3.0f;
// How far from 4:3 a screen may be and still count as 4:3 (a ratio).
inline constexpr float kLensAspectTolerance = 0.005f;

// The lenses, for a 4:3 screen. The host's holds until a camera runs (w = z); the
// controller's goes back on when the scene stops (w = z + 1, as a camera's).
math::Matrix HostDefaultLens();
math::Matrix ControllerDefaultLens();
// A camera node's field of view in degrees; the vertical angle is three quarters of it.
math::Matrix CameraLens(float fov_degrees);

// What a 4:3 layout's widths (x) and heights (y), as fractions of the screen, are
// multiplied by on a screen of some shape: one of the two is always 1.
struct TScreenScale {
  float x = 1.0f;
  float y = 1.0f;
};
// aspect: width over height; anything not above zero counts as 4:3.
TScreenScale ScreenScaleFor(float aspect);
// The lens with its horizontal (wide screens) or vertical (tall screens) scale shrunk by
// the screen scale; unchanged near 4:3.
math::Matrix FitLens(const math::Matrix& lens, float aspect);

// A rectangle in fractions of the screen: left, top, width, height.
struct TScreenRect {
  float x = 0, y = 0, w = 1, h = 1;
};
// A 4:3 layout's rectangle scaled about a pivot of the screen (0: left or top edge,
// 1: right or bottom, 0.5: middle), so that it keeps its shape and its distance, in the
// same units, from the corner or edge it hangs from.
TScreenRect PlaceRect(const TScreenRect& layout, float pivot_x, float pivot_y, TScreenScale s);

// Texture coordinates: left, top, right, bottom.
struct TTexRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};
// The part of a picture of one shape that fills a screen of another without stretching:
// all of the picture across one way, its middle the other ("fill" of a photo viewer). The
// whole picture when the shapes agree within the tolerance or either is unknown (not
// above zero).
TTexRect CoverCrop(float picture_aspect, float screen_aspect);

class TViewCamera {
 public:
  static TViewCamera& Instance();

  // The size of the picture the scene is drawn to; a zero side means 4:3. When a lens has
  // been applied, the device gets it again fitted to the new shape.
  void SetScreenSize(uint32_t width, uint32_t height);
  float aspect() const { return aspect_; }
  TScreenScale scale() const { return ScreenScaleFor(aspect_); }

  math::Matrix Fit(const math::Matrix& lens) const { return FitLens(lens, aspect_); }
  // Remembers the lens and sets its fitted projection on the render device.
  void Apply(const math::Matrix& lens);
  TScreenRect Place(const TScreenRect& layout, float pivot_x, float pivot_y) const {
    return PlaceRect(layout, pivot_x, pivot_y, scale());
  }
  TTexRect Cover(float picture_aspect) const { return CoverCrop(picture_aspect, aspect_); }
  // Degrees by which the angle from the view's axis to its corners is wider on this screen
  // than the applied lens (the host's default before any) shows on a 4:3 one; 0 at 4:3.
  // Tests of "too far off the axis to be seen" made for 4:3 widen by this.
  float CornerWidening() const;

 private:
  float aspect_ = kLensAspect;
  math::Matrix lens_;
  bool has_lens_ = false;
};

}  // namespace kelvo::render
