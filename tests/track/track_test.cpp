// Spline tracks on shapes whose answers are worked out by hand: straight segments (where
// arc length is exact), the automatic tangents, speeds, pauses, key points, the wrap, the
// eased yaw and pitch and the orientation quaternion.
#include "track/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kelvo::scene {
namespace {

constexpr float kRad = 0.017453292f;

// Keys at the given positions joined by straight segments (control points at thirds).
TTrackSpline Straight(const std::vector<math::Vec3>& keys, float speed = 2) {
  TTrackSpline t;
  t.pointCount = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    auto put = [&](math::Vec3 p) {
      TTrackPoint& point = t.points[t.pointCount++];
      point = TTrackPoint{};
      point.x = p.x;
      point.y = p.y;
      point.z = p.z;
      point.Speed = speed;
    };
    put(keys[i]);
    if (i + 1 < keys.size()) {
      const math::Vec3 d = keys[i + 1] - keys[i];
      put(keys[i] + d * (1.0f / 3));
      put(keys[i] + d * (2.0f / 3));
    }
  }
  t.Rebuild();
  return t;
}

void ExpectAt(const TTrackCursor& c, math::Vec3 p, float tolerance = 1e-3f) {
  EXPECT_NEAR(c.x, p.x, tolerance);
  EXPECT_NEAR(c.y, p.y, tolerance);
  EXPECT_NEAR(c.z, p.z, tolerance);
}

void ExpectPoint(const TTrackPoint& point, math::Vec3 p) {
  EXPECT_NEAR(point.x, p.x, 1e-3f);
  EXPECT_NEAR(point.y, p.y, 1e-3f);
  EXPECT_NEAR(point.z, p.z, 1e-3f);
}

TEST(Track, LengthsAndDistanceTravelledAtTheKeysSpeeds) {
  TTrackSpline t = Straight({{0, 0, 0}, {60, 0, 0}});
  EXPECT_EQ(t.segmentCount, 1);
  EXPECT_NEAR(t.segmentLengths[0], 60, 1e-3f);
  TTrackCursor c;
  t.StartSegment(c, 0);
  t.Advance(c, 1.0f);  // 1 s at speed 2: 2 × 10 units a second
  EXPECT_NEAR(c.distance, 20, 1e-3f);
  ExpectAt(c, {20, 0, 0});

  // Speed 2 at the first key and 100 at the second: half way, the speed is 51.
  t.points[3].Speed = 100;
  c.distance = 30;
  t.Advance(c, 0.01f);
  EXPECT_NEAR(c.speed, 51, 1e-3f);
  EXPECT_NEAR(c.distance, 30 + 0.01f * 51 * 10, 1e-3f);

  // The offset moves every point.
  t.offset_y = 5;
  const math::Vec3 mid = t.Evaluate(0, 0.5f);
  EXPECT_NEAR(mid.x, 30, 1e-3f);
  EXPECT_NEAR(mid.y, 5, 1e-3f);
}

TEST(Track, KeysPassedInOneStepTheWrapAndPauses) {
  TTrackSpline t = Straight({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
  ASSERT_EQ(t.segmentCount, 3);
  TTrackCursor c;
  t.StartSegment(c, 0);
  t.Advance(c, 1.25f);  // 25 units: past keys 1 and 2
  EXPECT_EQ(c.enteredKey, 2);
  EXPECT_EQ(c.segment, 2);
  EXPECT_NEAR(c.distance, 5, 1e-3f);
  ExpectAt(c, {25, 0, 0});
  EXPECT_FALSE(c.wrapped);

  t.Advance(c, 0.5f);  // 10 more: past the end
  EXPECT_TRUE(c.wrapped);
  EXPECT_EQ(c.enteredKey, 3);
  EXPECT_EQ(c.segment, 0);
  EXPECT_NEAR(c.distance, 5, 1e-3f);

  // A pause of 1.5 s at key 2 starts at the key; a step of 0.1 s at 1.45 s of pause moves
  // on by 0.05 s worth of distance.
  t.points[6].FreezeTime = 1.5f;
  t.StartSegment(c, 1);
  t.Advance(c, 0.75f);
  EXPECT_EQ(c.enteredKey, 2);
  EXPECT_NEAR(c.freezeRemaining, 1.5f, 1e-6f);
  ExpectAt(c, {20, 0, 0});
  t.Advance(c, 1.45f);
  EXPECT_NEAR(c.freezeRemaining, 0.05f, 1e-5f);
  ExpectAt(c, {20, 0, 0});
  t.Advance(c, 0.1f);
  EXPECT_EQ(c.freezeRemaining, 0);
  EXPECT_NEAR(c.distance, 0.05f * 2 * 10, 1e-3f);
}

TEST(Track, AutomaticTangents) {
  // One segment: control points a third of the way along, 0.33 exactly.
  TTrackSpline one = Straight({{0, 0, 0}, {30, 0, 0}});
  one.points[0].autoGenTangent = one.points[3].autoGenTangent = true;
  one.points[1] = one.points[2] = TTrackPoint{};
  one.Rebuild();
  ExpectPoint(one.points[1], {9.9f, 0, 0});
  ExpectPoint(one.points[2], {20.1f, 0, 0});

  // Two segments, not closed: the middle key's tangent along K2 - K0, then the ends pulled
  // to 0.85 of the way to their neighbours.
  TTrackSpline two = Straight({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  for (int k : {0, 3, 6}) two.points[k].autoGenTangent = true;
  two.Rebuild();
  const float s = 3.3f / std::sqrt(2.0f);
  ExpectPoint(two.points[4], {10 + s, s, 0});
  ExpectPoint(two.points[2], {10 - s, -s, 0});
  ExpectPoint(two.points[1], {0.85f * (10 - s), 0.85f * -s, 0});
  ExpectPoint(two.points[5], {10 + 0.85f * s, 10 + 0.85f * (s - 10), 0});

  // Closed: the first key's tangent runs from the last segment's start, with no 0.85 rule.
  TTrackSpline loop = Straight({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  loop.Loped = true;
  for (int k : {0, 3, 6}) loop.points[k].autoGenTangent = true;
  loop.Rebuild();
  ExpectPoint(loop.points[1], {0, 0, 0});  // from K1 to K1: no direction
  ExpectPoint(loop.points[5], {0, 0, 0});
  ExpectPoint(loop.points[4], {10 + s, s, 0});
}

TEST(Track, StartDirectionsAndEasedTurns) {
  struct Case {
    math::Vec3 to;
    float yaw, pitch;
  };
  for (const Case& c : {Case{{10, 0, 0}, 0, 0}, Case{{0, 0, 10}, 90, 0}, Case{{-10, 0, 0}, 180, 0},
                        Case{{10, 0, -10}, 315, 0}, Case{{0, 10, 0}, 0, 90}}) {
    TTrackSpline t = Straight({{0, 0, 0}, c.to});
    TTrackCursor cursor;
    t.StartSegment(cursor, 0);
    EXPECT_NEAR(cursor.yaw, c.yaw, 1e-3f) << c.to.x << " " << c.to.z;
    EXPECT_NEAR(cursor.pitch, c.pitch, 1e-3f);
  }

  // Heading 10 degrees from a yaw of 350: the turn goes through 360, +20 scaled by
  // RotSpeed × dt × 10.
  TTrackSpline t = Straight({{0, 0, 0}, {100, 0, 0}});
  t.points[0].UseTPoint = true;
  t.points[0].tx = 1000 * std::cos(10 * kRad);
  t.points[0].tz = 1000 * std::sin(10 * kRad);
  t.points[0].RotSpeed = 0.25f;
  TTrackCursor c;
  t.StartSegment(c, 0);
  c.yaw = 350;
  t.Advance(c, 0.1f);  // rate 0.25
  const float heading = std::atan2(t.points[0].tz, t.points[0].tx - c.x) / kRad;
  EXPECT_NEAR(c.yaw, 350 + (heading + 10) * 0.25f, 0.01f);
  // A rate of 1 or more snaps to the heading (a step that ends inside a chord: at a chord's
  // end the direction is left as it was).
  t.points[0].RotSpeed = 2;
  c.pitch = 40;
  t.Advance(c, 0.13f);
  const float now = std::atan2(t.points[0].tz, t.points[0].tx - c.x) / kRad;
  EXPECT_NEAR(c.yaw, now, 0.01f);
  EXPECT_NEAR(c.pitch, 0, 0.01f);
}

TEST(Track, OrientationFollowsTheHeadingOrTheKeysQuaternions) {
  TTrackSpline t = Straight({{0, 0, 0}, {40, 0, 0}});
  TTrackCursor c;
  t.StartSegment(c, 0);
  t.Advance(c, 1.0f);  // half way, heading +x
  // RotationY(90° - yaw) with yaw 0: a quarter turn about y.
  EXPECT_NEAR(std::fabs(c.qy), std::sin(45 * kRad), 1e-4f);
  EXPECT_NEAR(std::fabs(c.qw), std::cos(45 * kRad), 1e-4f);

  // Both keys use their quaternions (none and a quarter turn about y): half way, an
  // eighth of a turn.
  t.points[0].useRotation = t.points[3].useRotation = true;
  t.points[3].qy = std::sin(45 * kRad);
  t.points[3].qw = std::cos(45 * kRad);
  t.StartSegment(c, 0);
  t.Advance(c, 1.0f);
  EXPECT_NEAR(c.qy, std::sin(22.5f * kRad), 1e-3f);
  EXPECT_NEAR(c.qw, std::cos(22.5f * kRad), 1e-3f);
}

// Tracks no scene should hold still behave: no segments, segments of no length, a step
// that would go round the track a thousand times.
TEST(Track, DegenerateTracksStayFinite) {
  TTrackSpline point;  // one point
  TTrackCursor c;
  point.Advance(c, 1.0f);
  EXPECT_FALSE(c.wrapped);
  TTrackSpline flat = Straight({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  flat.StartSegment(c, 0);
  flat.Advance(c, 5.0f);
  ExpectAt(c, {1, 1, 1});
  TTrackSpline t = Straight({{0, 0, 0}, {10, 0, 0}}, 1e30f);
  t.StartSegment(c, 0);
  t.Advance(c, 1000.0f);
  EXPECT_TRUE(std::isfinite(c.x));
  EXPECT_LE(c.distance, t.segmentLengths[0]);
}

}  // namespace
}  // namespace kelvo::scene
