#pragma once
// What running a camera means, for the saver controller: starting it (its showing time or
// its track, the start trigger, the projection of its field of view), running it once a
// frame (the shared camera pose follows it) and finishing it (the end trigger).

#include "platform/math/matrix.h"
#include "track/track.h"

namespace kelvo::scene {

class TNode_CameraTrack;
class TNode_StaticCamera;

// One camera to show: a camera track (kind 0) or a static camera (kind 1).
struct TPlaylistEntry {
  static constexpr int kTrack = 0;
  static constexpr int kStatic = 1;
  int kind = kTrack;
  TNode_CameraTrack* cameraTrack = nullptr;
  TNode_StaticCamera* staticCamera = nullptr;

  bool operator==(const TPlaylistEntry&) const = default;
};

// cursor: the controller's own cursor for camera tracks. *projection receives the camera's
// lens (render::CameraLens of its field of view, for a 4:3 screen).
void StartCamera(const TPlaylistEntry& camera, TTrackCursor& cursor, math::Matrix* projection);
// True when the camera has finished; otherwise the camera pose shows what it sees. The
// projection, fitted to the screen's shape, is set on the device either way.
bool RunCamera(const TPlaylistEntry& camera, TTrackCursor& cursor, float dt,
               const math::Matrix& projection);
void FinishCamera(const TPlaylistEntry& camera);

// Yaw and pitch (degrees) of the local +z axis turned by a rotation.
void DirectionAngles(const math::Matrix& rotation, float* yaw, float* pitch);

}  // namespace kelvo::scene
