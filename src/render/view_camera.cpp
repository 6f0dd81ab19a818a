#include "render/view_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/render_device.h"

namespace kelvo::render {
namespace {

constexpr float kDegToRad = 0.017453292f;
// Three quarters of a degree: the vertical angle of a field of view.
constexpr float kVerticalDegToRad = 0.01308997f;

math::Matrix Zero() {
  math::Matrix p;
  for (auto& row : p.m) {
    for (float& v : row) v = 0;
  }
  return p;
}

// A perspective with near plane 0.05 and far plane about 300 from the two scales.
math::Matrix Lens(float scale_x, float scale_y, float z_scale, float z_offset, float w_offset) {
  math::Matrix p = Zero();
  p.m[0][0] = scale_x;
  p.m[1][1] = scale_y;
  p.m[2][2] = z_scale;
  p.m[2][3] = 1;
  p.m[3][2] = z_offset;
  p.m[3][3] = w_offset;
  return p;
}

bool NearOne(float ratio) {
  return std::fabs(ratio - 1.0f) <= kLensAspectTolerance;
}

// Degrees from the axis to a corner of what a lens shows, far from the eye.
float CornerDegrees(const math::Matrix& lens) {
  if (lens.m[0][0] == 0 || lens.m[1][1] == 0) return 0;
  const float x = 1 / lens.m[0][0], y = 1 / lens.m[1][1];
  return std::atan(std::sqrt(x * x + y * y)) / kDegToRad;
}

}  // namespace

math::Matrix HostDefaultLens() {
  return Lens(1.0f / std::tan(0.35342917f), 1.0f / std::tan(0.28797933f), 1.000166654586792f,
              -0.05000833421945572f, 0.0f);
}

math::Matrix ControllerDefaultLens() {
  return Lens(1.0f / std::tan(0.35342917f), 1.0f / std::tan(0.28797933f), 1.0001667f, -0.050007f,
              1.0f);
}

math::Matrix CameraLens(float fov_degrees) {
  return Lens(1.0f / std::tan(fov_degrees * kDegToRad / 2),
              1.0f / std::tan(fov_degrees * kVerticalDegToRad / 2), 1.0001667f, -0.050007f, 1.0f);
}

TScreenScale ScreenScaleFor(float aspect) {
  if (!(aspect > 0) || !std::isfinite(aspect)) return {};
  const float ratio = aspect / kLensAspect;
  if (NearOne(ratio)) return {};
  if (ratio > 1) return {1.0f / ratio, 1.0f};
  return {1.0f, ratio};
}

math::Matrix FitLens(const math::Matrix& lens, float aspect) {
  const TScreenScale s = ScreenScaleFor(aspect);
  if (s.x == 1.0f && s.y == 1.0f) return lens;
  math::Matrix fitted = lens;
  // The whole clip-space x (or y) column, so that a lens with an off-centre term keeps it.
  for (auto& row : fitted.m) {
    row[0] *= s.x;
    row[1] *= s.y;
  }
  return fitted;
}

TScreenRect PlaceRect(const TScreenRect& layout, float pivot_x, float pivot_y, TScreenScale s) {
  if (s.x == 1.0f && s.y == 1.0f) return layout;  // 4:3: exactly as laid out
  return {pivot_x + (layout.x - pivot_x) * s.x, pivot_y + (layout.y - pivot_y) * s.y,
          layout.w * s.x, layout.h * s.y};
}

TTexRect CoverCrop(float picture_aspect, float screen_aspect) {
  if (!(picture_aspect > 0) || !(screen_aspect > 0) || !std::isfinite(picture_aspect) ||
      !std::isfinite(screen_aspect)) {
    return {};
  }
  const float ratio = picture_aspect / screen_aspect;
  if (NearOne(ratio)) return {};
  if (ratio > 1) {  // wider than the screen: its middle across
    const float margin = 0.5f * (1.0f - 1.0f / ratio);
    return {margin, 0.0f, 1.0f - margin, 1.0f};
  }
  const float margin = 0.5f * (1.0f - ratio);
  return {0.0f, margin, 1.0f, 1.0f - margin};
}

TViewCamera& TViewCamera::Instance() {
  static TViewCamera camera;
  return camera;
}

void TViewCamera::SetScreenSize(uint32_t width, uint32_t height) {
  aspect_ = width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height)
                                    : kLensAspect;
  if (has_lens_) TRenderDevice::Instance().SetProjection(Fit(lens_));
}

float TViewCamera::CornerWidening() const {
  const math::Matrix lens = has_lens_ ? lens_ : HostDefaultLens();
  const math::Matrix fitted = Fit(lens);
  if (std::memcmp(fitted.m, lens.m, sizeof lens.m) == 0) return 0;
  return std::max(0.0f, CornerDegrees(fitted) - CornerDegrees(lens));
}

void TViewCamera::Apply(const math::Matrix& lens) {
  lens_ = lens;
  has_lens_ = true;
  TRenderDevice::Instance().SetProjection(Fit(lens_));
}

}  // namespace kelvo::render
