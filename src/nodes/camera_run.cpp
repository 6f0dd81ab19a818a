/*
 * Takes one camera, static or on a track, through start, per-frame run and finish. StartCamera has
 * to come first: it loads the countdown or cursor that RunCamera tests, and the projection that
 * the caller keeps and passes in each frame. Both kinds end up as an eye point, yaw and pitch in
 * the scene's shared camera pose.
 */
#include "nodes/camera_run.h"

#include <cmath>

#include "nodes/camera_track.h"
#include "nodes/static_camera.h"
#include "render/view_camera.h"
#include "scene/scene.h"

namespace kelvo::scene {
namespace {

constexpr float kRadToDeg = 57.29578f;

// Activates the node of that name (letter case ignored); empty names fire nothing.
void Fire(const char* name) {
  if (name == nullptr || name[0] == '\0') return;
  if (TNode* node = TScene::Instance().FindNodeByName(name)) node->SetActive(true);
}

}  // namespace

void DirectionAngles(const math::Matrix& rotation, float* yaw, float* pitch) {
  // Only the ratio of height to horizontal length counts for the pitch: a direction of (0, 0.6,
  // 0.8) gives about 36.9 degrees.
  const math::Vec3 f = math::Vec3TransformNormal({0, 0, 1}, rotation);
  // atan(y / horizontal) without a division: the same for every horizontal length above
  // zero, and straight up or down where there is none.
  *pitch = std::atan2(f.y, std::sqrt(f.z * f.z + f.x * f.x)) * kRadToDeg;
  *yaw = YawDegrees(f);
}

void StartCamera(const TPlaylistEntry& camera, TTrackCursor& cursor, math::Matrix* projection) {
  const char* trigger = nullptr;
  float fov = 45.0f;
  if (camera.kind == TPlaylistEntry::kStatic && camera.staticCamera != nullptr) {
    TNode_StaticCamera& c = *camera.staticCamera;
    // RunCamera only reads this countdown and does not lower it.
    c.timeRemaining = c.fTime;
    trigger = c.cStartTriger;
    fov = c.fFOV;
  } else if (camera.kind == TPlaylistEntry::kTrack && camera.cameraTrack != nullptr) {
    TNode_CameraTrack& c = *camera.cameraTrack;
    c.track.StartSegment(c.track.cursor, 0);
    // The caller gets a copy of the track's freshly started cursor, and RunCamera advances that
    // copy.
    cursor = c.track.cursor;
    trigger = c.cStartTriger;
    fov = c.FOV;
  } else {
    // An entry without a matching camera fires nothing and leaves cursor and projection untouched.
    return;
  }
  Fire(trigger);
  *projection = render::CameraLens(fov);
}

bool RunCamera(const TPlaylistEntry& camera, TTrackCursor& cursor, float dt,
               const math::Matrix& projection) {
  TCameraPose& pose = TScene::Instance().CameraPose();
  // Stays true for an entry without a camera, so it ends on its first run.
  bool finished = true;
  if (camera.kind == TPlaylistEntry::kStatic && camera.staticCamera != nullptr) {
    TNode_StaticCamera& c = *camera.staticCamera;
    if (c.timeRemaining > 0) {
      c.ComputeAngles();
      pose.eye = c.position;
      pose.yaw = c.yaw;
      pose.pitch = c.pitch;
      finished = false;
    }
  } else if (camera.kind == TPlaylistEntry::kTrack && camera.cameraTrack != nullptr) {
    camera.cameraTrack->track.Advance(cursor, dt);
    // On the frame where the track wraps the pose is not written, so the view holds its last place
    // instead of jumping back to the start.
    if (!cursor.wrapped) {
      pose.eye = {cursor.x, cursor.y, cursor.z};
      const math::Matrix turn =
          math::MatrixRotationQuaternion({cursor.qx, cursor.qy, cursor.qz, cursor.qw});
      DirectionAngles(turn, &pose.yaw, &pose.pitch);
      finished = false;
    }
  }
  render::TViewCamera::Instance().Apply(projection);
  return finished;
}

void FinishCamera(const TPlaylistEntry& camera) {
  if (camera.kind == TPlaylistEntry::kStatic && camera.staticCamera != nullptr) {
    Fire(camera.staticCamera->cEndTriger);
  } else if (camera.kind == TPlaylistEntry::kTrack && camera.cameraTrack != nullptr) {
    Fire(camera.cameraTrack->cEndTriger);
  }
}

}  // namespace kelvo::scene
