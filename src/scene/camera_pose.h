#pragma once
// The shared view camera: eye position and yaw and pitch in degrees. The scene file gives
// its first value; the cameras write it while the scene plays; the host turns it into the
// view matrix each frame.

#include "platform/math/vector.h"

namespace kelvo::scene {

struct TCameraPose {
  math::Vec3 eye{0, 0, 0};
  float yaw = 0;    // degrees
  float pitch = 0;  // degrees

  // The process-wide pose.
  static TCameraPose& Instance();
};

}  // namespace kelvo::scene
