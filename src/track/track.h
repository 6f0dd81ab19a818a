#pragma once
// Spline tracks: paths of cubic Bézier segments through the scene with a speed, pauses and
// orientation rules at every key point, as the scene file stores them, and the plain
// run-time cursor of one traveller (a node moved by a track GFX, a camera track) that the
// track moves along itself by arc length, easing its yaw and pitch and giving it an
// orientation. Knows nothing of nodes or drawing.

#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace tinyxml2 {
class XMLElement;
}

namespace kelvo::scene {

class TSceneWriter;

struct TTrackPoint {
  float x = 0, y = 0, z = 0;
  float qx = 0, qy = 0, qz = 0, qw = 1;
  float FreezeTime = 0;
  bool UseTPoint = false;
  float tx = 0, ty = 0, tz = 0;
  float Speed = 2.0f;
  float RotSpeed = 1.0f;
  bool autoGenTangent = false;
  bool useRotation = false;
};

// The run-time state of one traveller; plain data.
struct TTrackCursor {
  float x = 0, y = 0, z = 0;  // world space, offset included
  float yaw = 0, pitch = 0;   // degrees
  float qx = 0, qy = 0, qz = 0, qw = 1;
  float speed = 0;  // units per tenth of a second
  float distance = 0;  // along the current segment
  int segment = 0;
  bool wrapped = false;  // the last step passed the end of the last segment
  float freezeRemaining = 0;
  int enteredKey = -1;  // the key point the last step reached, -1 for none
};

struct TTrackSpline {
  static constexpr int kMaxPoints = 150;
  static constexpr int kChords = 150;

  // Points of a "Point" element list replace the current ones; more than kMaxPoints are
  // dropped. Ends with Rebuild.
  void Read(const tinyxml2::XMLElement* properties);
  void Write(TSceneWriter& writer) const;
  // Segment count, automatic tangents (factors 0.33 and 0.85) and segment lengths.
  void Rebuild();

  // The Bézier point of a segment at u (0 at its key point, 1 at the next), offset
  // included. A track without segments gives its first point.
  math::Vec3 Evaluate(int segment, float u) const;
  // Puts the cursor at the start of the segment, facing along the track or at the key's
  // target.
  void StartSegment(TTrackCursor& cursor, int segment) const;
  // Moves the cursor dt seconds on: pauses, speed, key points, wrap, yaw, pitch and the
  // orientation quaternion.
  void Advance(TTrackCursor& cursor, float dt) const;

  // The key point that starts segment i (P[3i]).
  const TTrackPoint& Key(int i) const;

  float offset_x = 0, offset_y = 0, offset_z = 0;
  TTrackCursor cursor;
  int selectedPoint = 0;
  bool Loped = false;
  int pointCount = 1;
  TTrackPoint points[kMaxPoints];
  float segmentLengths[kMaxPoints] = {};
  int lineBuffer = -1;  // the editor's curve display
  int segmentCount = 0;

 private:
  void BuildTangents();
  float SegmentLength(int segment) const;
  // Where the cursor stands on its segment and which way it looks.
  void Place(TTrackCursor& cursor, float dt) const;
  void Orient(TTrackCursor& cursor) const;
};

// Yaw in degrees of a direction, measured from +x toward +z, as the tracks and cameras
// compute it: 0 to 360, with the quadrant rules of atan(z / x).
float YawDegrees(math::Vec3 direction);

}  // namespace kelvo::scene
