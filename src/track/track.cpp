/*
 * Shapes a camera track as a chain of cubic Bezier segments and moves cursors along it at a speed
 * set by its keys. Points run key, handle, handle, key, so segment i uses points 3i to 3i + 3 and
 * shares its end key with the next one. Rebuild derives the segment count, the automatic handles
 * and the segment lengths; it must run after the points change and before a cursor moves.
 * StartSegment puts a cursor at a key, and Advance then moves it, calling Place for position and
 * heading and Orient for the quaternion. The motion state is in the cursor, so several cursors can
 * follow one track.
 */
#include "track/track.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

#include "platform/math/matrix.h"
#include "scene/scene_values.h"

namespace kelvo::scene {
namespace {

constexpr float kToDegrees = 57.29578f;
constexpr float kToRadians = 0.017453292f;
// How far ahead along the curve the look point lies, as a fraction of a segment.
constexpr float kLookAhead = 0.035f;

math::Vec3 PositionOf(const TTrackPoint& p) {
  return {p.x, p.y, p.z};
}

void SetPosition(TTrackPoint& p, math::Vec3 v) {
  p.x = v.x;
  p.y = v.y;
  p.z = v.z;
}

math::Quaternion RotationOf(const TTrackPoint& p) {
  return {p.qx, p.qy, p.qz, p.qw};
}

// Expects a unit vector. The clamp catches rounding such as y = 1.0000001, for which asin would
// return NaN.
float PitchDegrees(math::Vec3 d) {
  return std::asin(std::clamp(d.y, -1.0f, 1.0f)) * kToDegrees;
}

void ReadPoint(const tinyxml2::XMLElement* element, TTrackPoint& p) {
  ReadFloat(element, "x", &p.x);
  ReadFloat(element, "y", &p.y);
  ReadFloat(element, "z", &p.z);
  ReadFloat(element, "qx", &p.qx);
  ReadFloat(element, "qy", &p.qy);
  ReadFloat(element, "qz", &p.qz);
  ReadFloat(element, "qw", &p.qw);
  ReadBool(element, "UseTPoint", &p.UseTPoint);
  ReadFloat(element, "tx", &p.tx);
  ReadFloat(element, "ty", &p.ty);
  ReadFloat(element, "tz", &p.tz);
  ReadFloat(element, "Speed", &p.Speed);
  ReadFloat(element, "FreezeTime", &p.FreezeTime);
  ReadFloat(element, "RotSpeed", &p.RotSpeed);
  ReadBool(element, "autoGenTangent", &p.autoGenTangent);
  ReadBool(element, "useRotation", &p.useRotation);
}

void WritePoint(TSceneWriter& writer, const TTrackPoint& p) {
  writer.Open("Point");
  writer.WriteFloat("x", p.x);
  writer.WriteFloat("y", p.y);
  writer.WriteFloat("z", p.z);
  writer.WriteFloat("qx", p.qx);
  writer.WriteFloat("qy", p.qy);
  writer.WriteFloat("qz", p.qz);
  writer.WriteFloat("qw", p.qw);
  writer.WriteBool("UseTPoint", p.UseTPoint);
  // The target is written just for points that use it, so coordinates left in a point with the
  // flag off are not saved.
  if (p.UseTPoint) {
    writer.WriteFloat("tx", p.tx);
    writer.WriteFloat("ty", p.ty);
    writer.WriteFloat("tz", p.tz);
  }
  writer.WriteFloat("Speed", p.Speed);
  writer.WriteFloat("FreezeTime", p.FreezeTime);
  writer.WriteFloat("RotSpeed", p.RotSpeed);
  writer.WriteBool("autoGenTangent", p.autoGenTangent);
  writer.WriteBool("useRotation", p.useRotation);
  writer.Close("Point");
}

}  // namespace

// Angle from +x toward +z, from 0 to 360 degrees; d need not be unit length. atan covers half a
// turn, so the signs choose the rest: x = -1, z = 1 gives -45 + 180 = 135, and x = 1, z = -1 gives
// -45 + 360 = 315.
float YawDegrees(math::Vec3 d) {
  // atan(z / x) without dividing by zero: straight along z is a quarter or three quarters
  // of a turn, and no direction at all is 0.
  if (d.x == 0) return d.z > 0 ? 90.0f : (d.z < 0 ? 270.0f : 0.0f);
  float yaw = std::atan(d.z / d.x) * kToDegrees;
  if (d.x < 0) {
    yaw += 180;
  } else if (d.z < 0) {
    yaw += 360;
  }
  return yaw;
}

// ---- the scene file ------------------------------------------------------------------------

void TTrackSpline::Read(const tinyxml2::XMLElement* properties) {
  if (properties == nullptr) return;
  ReadFloat(properties, "offset_x", &offset_x);
  ReadFloat(properties, "offset_y", &offset_y);
  ReadFloat(properties, "offset_z", &offset_z);
  ReadBool(properties, "Loped", &Loped);
  // The points are replaced on each read, while an offset or Loped missing from the file keeps its
  // present value.
  pointCount = 0;
  for (const tinyxml2::XMLElement* element = properties->FirstChildElement("Point");
       element != nullptr && pointCount < kMaxPoints;
       element = element->NextSiblingElement("Point")) {
    TTrackPoint& point = points[pointCount];
    // The slot may still hold a point from an earlier read, and ReadPoint leaves fields without an
    // element unchanged.
    point = TTrackPoint{};
    ReadPoint(element, point);
    ++pointCount;
  }
  Rebuild();
}

void TTrackSpline::Write(TSceneWriter& writer) const {
  writer.WriteFloat("offset_x", offset_x);
  writer.WriteFloat("offset_y", offset_y);
  writer.WriteFloat("offset_z", offset_z);
  writer.WriteBool("Loped", Loped);
  for (int i = 0; i < pointCount && i < kMaxPoints; ++i) WritePoint(writer, points[i]);
}

// ---- shape ---------------------------------------------------------------------------------

const TTrackPoint& TTrackSpline::Key(int i) const {
  // Clamped into the list, so asking for the key after the last one is allowed. With no points
  // this is points[0].
  const int at = std::clamp(3 * i, 0, std::max(pointCount - 1, 0));
  return points[at];
}

math::Vec3 TTrackSpline::Evaluate(int segment, float u) const {
  const math::Vec3 offset{offset_x, offset_y, offset_z};
  // With no segment the track is a single place, the first point.
  if (segmentCount <= 0) return PositionOf(points[0]) + offset;
  // The segment is clamped but u is not: a u slightly above 1, as a look-ahead near the end can
  // give, continues the same cubic past its end key.
  const int i = std::clamp(segment, 0, segmentCount - 1);
  const math::Vec3 p0 = PositionOf(points[3 * i]);
  const math::Vec3 p1 = PositionOf(points[3 * i + 1]);
  const math::Vec3 p2 = PositionOf(points[3 * i + 2]);
  const math::Vec3 p3 = PositionOf(points[3 * i + 3]);
  const float v = 1 - u;
  // The four weights add up to 1; at u = 0.5 they are 0.125, 0.375, 0.375 and 0.125. Adding the
  // offset once therefore shifts the whole curve without changing its shape.
  return p0 * (v * v * v) + p1 * (3 * v * v * u) + p2 * (3 * v * u * u) + p3 * (u * u * u) + offset;
}

void TTrackSpline::Rebuild() {
  pointCount = std::clamp(pointCount, 0, kMaxPoints);
  // 4 points make one segment and 7 make two; with 5 or 6 the points after the fourth do not form
  // a segment.
  segmentCount = pointCount >= 2 ? (pointCount - 1) / 3 : 0;
  // Needs segmentCount, and must come before the lengths are measured because the handles shape
  // the curve.
  BuildTangents();
  for (int i = 0; i < kMaxPoints; ++i) segmentLengths[i] = 0;
  for (int i = 0; i < segmentCount; ++i) {
    float length = 0;
    math::Vec3 previous = Evaluate(i, 0);
    // The length is the sum of kChords straight chords. Place walks the same chords, so a distance
    // within this length finds its place there; the two must keep the same division.
    for (int k = 1; k <= kChords; ++k) {
      const math::Vec3 point = Evaluate(i, static_cast<float>(k) / kChords);
      length += math::Length(point - previous);
      previous = point;
    }
    segmentLengths[i] = length;
  }
}

void TTrackSpline::BuildTangents() {
  const int n = segmentCount;
  if (n <= 0) return;
  auto key = [this](int j) { return PositionOf(points[3 * j]); };
  // A single segment has no neighbouring keys to take a direction from, so automatic handles go
  // about a third of the way in from each end, on the straight line between the keys.
  if (n == 1) {
    const math::Vec3 d = math::Normalize(key(1) - key(0));
    const float t = 0.33f * math::Length(key(1) - key(0));
    if (points[3].autoGenTangent) SetPosition(points[2], key(1) - d * t);
    if (points[0].autoGenTangent) SetPosition(points[1], key(0) + d * t);
    return;
  }
  for (int i = 0; i < n; ++i) {
    // Turning the flag off on a key preserves the handles on both sides of it as given.
    if (!points[3 * i].autoGenTangent) continue;
    const math::Vec3 k = key(i);
    // Key 0 takes key n - 1 as its predecessor, not key n, which suits a loop whose last key lies
    // on the first. An open track reworks the outer handles further down.
    const math::Vec3 prev = i > 0 ? key(i - 1) : key(n - 1);
    const math::Vec3 next = key(i + 1);
    const math::Vec3 d = math::Normalize(next - prev);
    // Both handles lie along the line from the previous to the next key, so the curve passes the
    // key without a corner. Each is 0.33 of the distance to its own neighbour: a next key 10 units
    // away puts the handle 3.3 units out.
    SetPosition(points[3 * i + 1], k + d * (0.33f * math::Length(next - k)));
    if (i > 0) {
      SetPosition(points[3 * i - 1], k - d * (0.33f * math::Length(prev - k)));
    } else if (Loped) {
      // On a loop the handle before key 0 is the last handle of the last segment, so the curve
      // arrives with the direction in which it leaves.
      SetPosition(points[3 * n - 1], k - d * (0.33f * math::Length(prev - k)));
    }
  }
  // The ends of an open track have one neighbour each, so their handle is aimed at the segment's
  // other handle, 0.85 of the way to it. This must follow the loop above, which sets those inner
  // handles and gives points[1] a provisional place.
  if (!Loped) {
    if (points[0].autoGenTangent) {
      SetPosition(points[1], key(0) + (PositionOf(points[2]) - key(0)) * 0.85f);
    }
    if (points[3 * n].autoGenTangent) {
      SetPosition(points[3 * n - 1], key(n) + (PositionOf(points[3 * n - 2]) - key(n)) * 0.85f);
    }
  }
}

float TTrackSpline::SegmentLength(int segment) const {
  if (segment < 0 || segment >= segmentCount) return 0;
  return segmentLengths[segment];
}

// ---- cursors -------------------------------------------------------------------------------

void TTrackSpline::StartSegment(TTrackCursor& c, int segment) const {
  c.wrapped = false;
  c.distance = 0;
  c.segment = segment;
  // -1 means that no key was reached; a key number is set by Advance.
  c.enteredKey = -1;
  if (pointCount <= 1 || segmentCount <= 0) {
    const math::Vec3 p = PositionOf(points[0]) + math::Vec3{offset_x, offset_y, offset_z};
    c.x = p.x;
    c.y = p.y;
    c.z = p.z;
    c.yaw = c.pitch = 0;
    return;
  }
  const TTrackPoint& k = Key(segment);
  c.freezeRemaining = k.FreezeTime;
  const math::Vec3 offset{offset_x, offset_y, offset_z};
  math::Vec3 position;
  math::Vec3 look;
  // A key with a target looks from the key to that point. Otherwise the heading comes from a
  // second point a little further along the curve.
  if (k.UseTPoint) {
    position = PositionOf(k) + offset;
    look = math::Vec3{k.tx, k.ty, k.tz} + offset;
  } else {
    position = Evaluate(segment, 0);
    look = Evaluate(segment, kLookAhead);
  }
  c.x = position.x;
  c.y = position.y;
  c.z = position.z;
  const math::Vec3 d = math::Normalize(look - position);
  c.pitch = PitchDegrees(d);
  c.yaw = YawDegrees(d);
}

void TTrackSpline::Advance(TTrackCursor& c, float dt) const {
  c.enteredKey = -1;
  c.wrapped = false;
  // A step of exactly 0 would leave a cursor at distance 0, where Place does not turn it; the tiny
  // step gets it off the key.
  if (dt == 0) dt = 0.0001f;
  if (segmentCount <= 0) {
    StartSegment(c, 0);
    return;
  }
  c.segment = std::clamp(c.segment, 0, segmentCount - 1);
  // With 0.1 left of a pause and a step of 0.25, the remaining 0.15 is travelled in this call.
  if (c.freezeRemaining > 0) {
    c.freezeRemaining -= dt;
    // The pause is over: what is left of the step is travelled.
    if (c.freezeRemaining <= 0) {
      dt = -c.freezeRemaining;
      c.freezeRemaining = 0;
    }
  }
  if (c.freezeRemaining == 0) {
    int s = c.segment;
    const float length = SegmentLength(s);
    const float from = Key(s).Speed;
    const float to = Key(s + 1).Speed;
    const float progress = length > 0 ? c.distance / length : 0;
    // Speed runs linearly with distance between the two keys: from 1 to 3 it is 2 halfway. The
    // floor of 0.01 keeps a key of speed 0 from holding the cursor forever.
    c.speed = std::max(from + (to - from) * progress, 0.01f);
    c.distance += dt * c.speed * 10;
    // An infinite distance would never shrink in the loop below, and NaN would pass through into
    // the position.
    if (!std::isfinite(c.distance)) c.distance = 0;
    int passes = 0;
    // Carries the surplus into the following segments: with lengths 4 and 6, a distance of 5 in
    // the first becomes 1 in the second. A distance equal to the length stays at the segment's
    // end.
    while (c.distance > SegmentLength(s)) {
      // More than a whole lap in one step (or a track of no length): the laps are dropped.
      if (++passes > 2 * segmentCount + 2) {
        float lap = 0;
        for (int i = 0; i < segmentCount; ++i) lap += segmentLengths[i];
        // With a lap of 10, a remaining distance of 35 becomes 5, measured from the segment
        // reached so far.
        c.distance = lap > 0 ? std::fmod(c.distance, lap) : 0;
        passes = 0;
        if (lap <= 0) break;
        continue;
      }
      c.distance -= SegmentLength(s);
      s += 1;
      // Set before the wrap, so reaching the end reports segmentCount and not 0. When one step
      // passes several keys, the last one is reported.
      c.enteredKey = s;
      if (s >= segmentCount) {
        // Happens whether or not Loped is set; wrapped tells the caller that the end was passed.
        s = 0;
        c.wrapped = true;
      }
      c.segment = s;
      c.freezeRemaining = Key(s).FreezeTime;
      // A pause starts at the key itself; the rest of the step is not travelled.
      if (c.freezeRemaining > 0) {
        c.distance = 0;
        break;
      }
    }
  }
  // dt is what remained after a pause that ended in this step. Place must come first, because
  // Orient builds on the yaw and pitch it eases.
  Place(c, dt);
  Orient(c);
}

// Position by arc length along the chords, then yaw and pitch eased toward the direction
// there.
void TTrackSpline::Place(TTrackCursor& c, float dt) const {
  const int s = c.segment;
  math::Vec3 previous = Evaluate(s, 0);
  math::Vec3 position = previous;
  float u = 0;
  float sum = 0;
  bool turn = false;
  for (int k = 1; k <= kChords; ++k) {
    const math::Vec3 point = Evaluate(s, static_cast<float>(k) / kChords);
    const float chord = math::Length(point - previous);
    if (sum + chord >= c.distance) {
      // At a chord's end, or on a chord of no length, the direction stays as it was.
      turn = chord > 0 && c.distance > sum && c.distance < sum + chord;
      const float part = chord > 0 ? (c.distance - sum) / chord : 0;
      // Turns distance into the curve parameter. With chords of length 2 and a distance of 5, two
      // chords are passed and half of the third remains, so u is 2.5 / kChords.
      u = (static_cast<float>(k - 1) + part) / kChords;
      position = Evaluate(s, u);
      break;
    }
    sum += chord;
    previous = point;
    // Holds if no chord reaches the distance, for instance through rounding: the cursor then rests
    // at the segment's end.
    u = 1;
    position = point;
  }
  c.x = position.x;
  c.y = position.y;
  c.z = position.z;
  if (!turn) return;
  const TTrackPoint& key = Key(s);
  const math::Vec3 look = key.UseTPoint
                              ? math::Vec3{key.tx + offset_x, key.ty + offset_y, key.tz + offset_z}
                              : Evaluate(s, u + kLookAhead / kChords);
  const math::Vec3 d = math::Normalize(look - position);
  const float rate = key.RotSpeed * dt * 10;

  const float pitch = PitchDegrees(d);
  const float pitch_step = (pitch - c.pitch) * rate;
  // Closes a share of the gap each step: a gap of 30 degrees at rate 0.2 moves 6. At a rate of 1
  // or more the pitch lands on the target instead of swinging past it.
  c.pitch = std::fabs(pitch_step) < std::fabs(pitch - c.pitch) ? c.pitch + pitch_step : pitch;

  const float yaw = YawDegrees(d);
  if (c.yaw > 360) {
    c.yaw -= 360;
  } else if (c.yaw < 0) {
    c.yaw += 360;
  }
  float e = yaw - c.yaw;
  // Takes the shorter way round: from 350 to 10 the difference is -340, which becomes +20. The
  // limit of 10 rounds keeps the loops finite whatever the yaw holds.
  for (int i = 0; i < 10 && e > 180; ++i) e -= 360;
  for (int i = 0; i < 10 && e < -180; ++i) e += 360;
  const float step = std::fabs(e) * rate <= std::fabs(e) ? e * rate : e;
  c.yaw += step;
  // Brings the yaw back into one turn after the step: 350 + 20 = 370 becomes 10.
  if (c.yaw >= 360) {
    c.yaw -= 360;
  } else if (c.yaw < 0) {
    c.yaw += 360;
  }
}

// The orientation: the track's own heading, or the keys' quaternions where they ask for it,
// blended over the segment.
void TTrackSpline::Orient(TTrackCursor& c) const {
  const int s = c.segment;
  const float length = SegmentLength(s);
  // Share of the segment travelled, used as the blend weight; a segment of no length stays at its
  // first key.
  const float f = length > 0 ? std::clamp(c.distance / length, 0.0f, 1.0f) : 0;
  // Pitch about the local x axis, before the heading: the local +z then points along the
  // cursor's yaw and pitch whatever the heading. (Pitching about the world's z axis after
  // the heading, as first written, tilted the view only when heading along +x, turned it
  // the wrong way when heading along -x and not at all along z.)
  const math::Matrix heading = math::MatrixRotationX(-c.pitch * kToRadians) *
                               math::MatrixRotationY((90 - c.yaw) * kToRadians);
  math::Vec3 scale, translation;
  math::Quaternion a;
  // A matrix that cannot be decomposed gives no turn at all, so the blends below still get a valid
  // quaternion.
  if (!math::MatrixDecompose(heading, &scale, &a, &translation)) a = math::QuaternionIdentity();
  const TTrackPoint& k0 = Key(s);
  const TTrackPoint& k1 = Key(s + 1);
  math::Quaternion q = a;
  // With both flags set the track's heading plays no part. With one set, the blend runs between
  // that key's quaternion at its end of the segment and the heading at the other; with neither,
  // the heading is used as it is.
  if (k0.useRotation && k1.useRotation) {
    q = math::QuaternionSlerp(RotationOf(k0), RotationOf(k1), f);
  } else if (k1.useRotation) {
    q = math::QuaternionSlerp(a, RotationOf(k1), f);
  } else if (k0.useRotation) {
    q = math::QuaternionSlerp(RotationOf(k0), a, f);
  }
  c.qx = q.x;
  c.qy = q.y;
  c.qz = q.z;
  c.qw = q.w;
}

}  // namespace kelvo::scene
