// Track and camera nodes and the track GFX: defaults, the track's points read from scene
// text and written back, the action list, the static camera's container and countdown.

#include <gtest/gtest.h>

#include <algorithm>

#include "nodes/camera_track.h"
#include "nodes/gfx_track.h"
#include "nodes/scene_text.h"
#include "nodes/static_camera.h"
#include "nodes/track.h"

namespace kelvo::scene {
namespace {

using testing::Gfx;
using testing::Node;
using testing::Value;

// Loads scene text holding tracks, cameras and track GFX, and compares the fields it produces with
// values worked out by hand. Small text helpers build the input, and one set of track properties
// and one checker serve both the plain track and the camera track. Several tests save the scene
// and load it again, so that writing is tested by the same expectations as reading. The static
// camera test goes on to drive the loaded node by hand, through its angle calculation and the
// scene's updates.
std::string Point(const std::string& children) {
  return "<Point>" + children + "</Point>";
}

// Four points (one segment); the second has a target point and its own speed.
const std::string kTrackProps =
    Value("offset_x", "1.5") + Value("offset_y", "-2") + Value("Loped", "1") +
    Point(Value("x", "10") + Value("y", "20") + Value("z", "30") + Value("FreezeTime", "1.5") +
          Value("autoGenTangent", "1")) +
    Point(Value("x", "11") + Value("UseTPoint", "1") + Value("tx", "5") + Value("ty", "6") +
          Value("tz", "7") + Value("Speed", "100") + Value("RotSpeed", "0.5")) +
    Point(Value("x", "12") + Value("qy", "0.5") + Value("qw", "0.5") + Value("useRotation", "1")) +
    Point(Value("x", "13"));

// Holds the expected result of loading kTrackProps. The ASSERT on the count leaves only this
// function, so points 1 to 3 are read only when four points were loaded, while the caller carries
// on.
void ExpectTrack(const TTrackSpline& t) {
  EXPECT_EQ(t.offset_x, 1.5f);
  EXPECT_EQ(t.offset_y, -2.0f);
  EXPECT_EQ(t.offset_z, 0.0f);
  EXPECT_TRUE(t.Loped);
  ASSERT_EQ(t.pointCount, 4);
  EXPECT_EQ(t.segmentCount, 1);
  const TTrackPoint& p0 = t.points[0];
  // The first point's text names neither Speed nor RotSpeed, so the 2 and 1 are defaults.
  EXPECT_EQ(std::vector<float>({p0.x, p0.y, p0.z, p0.FreezeTime, p0.Speed, p0.RotSpeed}),
            std::vector<float>({10, 20, 30, 1.5f, 2, 1}));
  EXPECT_TRUE(p0.autoGenTangent);
  EXPECT_FALSE(p0.UseTPoint);
  const TTrackPoint& p1 = t.points[1];
  EXPECT_TRUE(p1.UseTPoint);
  // The first key's automatic tangent moved its control point: K0 + 0.33 (K1 - K0).
  EXPECT_NEAR(p1.x, 10 + 0.33f * 3, 1e-4f);
  // Neither the second nor the fourth point has a y in the text, so both start at 0 and the
  // tangent gives 20 + 0.33 * (0 - 20) = 13.4. In x the result is 10.99, far enough from the 11 in
  // the text for the tolerance to tell them apart.
  EXPECT_NEAR(p1.y, 20 - 0.33f * 20, 1e-4f);
  EXPECT_EQ(std::vector<float>({p1.tx, p1.ty, p1.tz, p1.Speed, p1.RotSpeed}),
            std::vector<float>({5, 6, 7, 100, 0.5f}));
  const TTrackPoint& p2 = t.points[2];
  EXPECT_EQ(std::vector<float>({p2.qx, p2.qy, p2.qz, p2.qw}),
            std::vector<float>({0, 0.5f, 0, 0.5f}));
  EXPECT_TRUE(p2.useRotation);
  const TTrackPoint& p3 = t.points[3];
  // With nothing but x in its text, the last point shows the defaults: qw 1 and Speed 2.
  EXPECT_EQ(std::vector<float>({p3.x, p3.qw, p3.Speed}), std::vector<float>({13, 1, 2}));
  EXPECT_FALSE(p3.autoGenTangent);
}

class TrackTest : public testing::SceneTextTest {};

TEST_F(TrackTest, NewTracksStartAtTheCameraEyeWithAnAutomaticTangent) {
  // The eye has to be set before Load, because a new track copies it into its first point when it
  // is created.
  Scene().CameraPose().eye = {3, 4, 5};
  // Without a Properties element, so that no point list replaces the first point.
  const auto bare = [](const std::string& name, const std::string& type) {
    return "<Node>" + Value("Name", name) + Value("Type", type) + "</Node>";
  };
  Load(bare("t", "Track") + bare("c", "CameraTrack") + bare("s", "StaticCamera"));
  auto* track = Find<TNode_Track>("t");
  auto* camera = Find<TNode_CameraTrack>("c");
  ASSERT_NE(track, nullptr);
  ASSERT_NE(camera, nullptr);
  for (const TTrackSpline* t : {&track->track, &camera->track}) {
    EXPECT_EQ(t->pointCount, 1);
    // A single point is no segment; the first segment needs four points.
    EXPECT_EQ(t->segmentCount, 0);
    EXPECT_EQ(std::vector<float>({t->points[0].x, t->points[0].y, t->points[0].z}),
              std::vector<float>({3, 4, 5}));
    EXPECT_TRUE(t->points[0].autoGenTangent);
  }
  EXPECT_EQ(camera->FOV, 45.0f);
  EXPECT_STREQ(camera->cStartTriger, "");
  auto* fixed = Find<TNode_StaticCamera>("s");
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->fTime, 3.0f);
  EXPECT_EQ(fixed->fFOV, 45.0f);
  EXPECT_EQ(fixed->timeRemaining, 0.0f);
  for (const char* group : {"Track", "CameraTrack", "StaticCamera"}) {
    ASSERT_NE(Scene().FindGroup(group), nullptr) << group;
    EXPECT_EQ(Scene().FindGroup(group)->nodes.size(), 1u) << group;
  }
  // Puts the eye back at the origin, so that the changed pose is not left behind for later tests.
  Scene().CameraPose().eye = {0, 0, 0};
}

TEST_F(TrackTest, TrackPointsReadAndWrittenBack) {
  Load(Node("t", "Track", kTrackProps) + Node("c", "CameraTrack",
                                              Value("FOV", "65") + Value("cStartTriger", "go") +
                                                  Value("cEndTriger", "done") + kTrackProps));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
    // The nodes are looked up by name in each pass, so that the second pass checks what the reload
    // produced and not pointers from the first load.
    auto* track = Find<TNode_Track>("t");
    auto* camera = Find<TNode_CameraTrack>("c");
    ASSERT_NE(track, nullptr);
    ASSERT_NE(camera, nullptr);
    ExpectTrack(track->track);
    ExpectTrack(camera->track);
    EXPECT_EQ(camera->FOV, 65.0f);
    EXPECT_STREQ(camera->cStartTriger, "go");
    EXPECT_STREQ(camera->cEndTriger, "done");
    if (pass == 0) WriteAndReload();
  }
}

TEST_F(TrackTest, TargetPointsAreWrittenOnlyWhenUsed) {
  Load(Node("t", "Track", kTrackProps));
  const std::string text = Scene().SaveSceneToText();
  size_t count = 0;
  // The space in the search text ends the element name, and going on from at + 1 steps past the
  // match just counted. Only the second of the four points has UseTPoint set, hence one hit.
  for (size_t at = text.find("<tx "); at != std::string::npos; at = text.find("<tx ", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u);
}

// Neighbouring segments share a key, so n points give (n - 1) / 3 segments, rounded down: 5 points
// give 1 and 7 give 2. For 160 points that would be 53; the expected 49 fits only 148 to 150
// points and so shows the limit at work.
TEST_F(TrackTest, PointCountsAndSegments) {
  struct Case {
    int points;
    int segments;
  };
  for (const Case& c :
       {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{4, 1}, Case{5, 1}, Case{7, 2}, Case{160, 49}}) {
    std::string props;
    for (int i = 0; i < c.points; ++i) props += Point(Value("x", std::to_string(i)));
    // Every case names its track "t", so the previous case's track has to go before the lookup
    // below.
    Scene().Clear();
    Scene().Build();
    Load(Node("t", "Track", props));
    const TTrackSpline& t = Find<TNode_Track>("t")->track;
    const int kept = std::min(c.points, TTrackSpline::kMaxPoints);
    EXPECT_EQ(t.pointCount, kept) << c.points;
    EXPECT_EQ(t.segmentCount, c.segments) << c.points;
    // With no points there is no last one, and kept - 1 would be -1. That case also shows that a
    // Properties element without points leaves the track empty.
    if (kept > 0) {
      // Each x equals the point's index, so this shows that the surplus points are dropped from
      // the end and do not overwrite the last one kept.
      EXPECT_EQ(t.points[kept - 1].x, static_cast<float>(kept - 1));
    }
  }
}

TEST_F(TrackTest, TrackGfxSettingsAndActions) {
  Load(Node("plain", "Model", "", Gfx("Track", "")) +
       Node("bird", "Model", "",
            Gfx("Track", Value("TrackName", "Path1") + Value("TrigerName", "end") + "<Action>" +
                             Value("triger", "a") + Value("index", "2") + "</Action><Action>" +
                             Value("triger", "b") + "</Action><Action>" + Value("triger", "c") +
                             Value("index", "2") + "</Action>" + Value("Rotate", "-90"))) +
       Node("cam", "StaticCamera", "", Gfx("Track", "")));
  auto* plain = GfxOf<TNode_GFX_Track>("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->TrackName, "");
  EXPECT_FALSE(plain->running);
  EXPECT_EQ(plain->Rotate, 0.0f);
  EXPECT_TRUE(plain->actions.empty());
  EXPECT_TRUE(Find<TNode>("cam")->gfx.empty());  // a static camera takes no track GFX

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
    auto* g = GfxOf<TNode_GFX_Track>("bird");
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->TrackName, "Path1");
    EXPECT_STREQ(g->TrigerName, "end");
    EXPECT_EQ(g->Rotate, -90.0f);
    ASSERT_EQ(g->actions.size(), 3u);
    EXPECT_STREQ(g->actions[0].triger, "a");
    EXPECT_EQ(g->actions[0].index, 2);
    EXPECT_STREQ(g->actions[1].triger, "b");
    // This action has no index in its text, so it keeps the default of -1.
    EXPECT_EQ(g->actions[1].index, -1);
    EXPECT_STREQ(g->actions[2].triger, "c");
    if (pass == 0) WriteAndReload();
  }
}

TEST_F(TrackTest, StaticCameraPropertiesCountdownAndAngles) {
  Load(Node("s", "StaticCamera",
            Value("x", "1") + Value("time", "25") + Value("FOV", "65") +
                Value("Str_Triger", "start me") + Value("End_Triger", "stop me") + "<Mat_Rotate>" +
                Value("m11", "0") + Value("m13", "-1") + Value("m31", "1") + Value("m33", "0") +
                "</Mat_Rotate>"));
  // The round trip comes before the first check, so each value below has been read, written and
  // read again.
  WriteAndReload();
  auto* s = Find<TNode_StaticCamera>("s");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->position.x, 1.0f);
  EXPECT_EQ(s->fTime, 25.0f);
  EXPECT_EQ(s->fFOV, 65.0f);
  EXPECT_STREQ(s->cStartTriger, "start me");
  EXPECT_STREQ(s->cEndTriger, "stop me");

  // Local +z turned onto +x: yaw 0, pitch 0.
  s->ComputeAngles();
  EXPECT_NEAR(s->yaw, 0.0f, 1e-4);
  EXPECT_NEAR(s->pitch, 0.0f, 1e-4);
  s->rotation = math::Matrix{};
  // Indices here start at 0, so m[2][0] is the m31 of the scene text. Row 2 is where local +z ends
  // up.
  s->rotation.m[2][0] = -1;
  s->rotation.m[2][2] = -1;  // towards -x, -z: 225 degrees
  s->ComputeAngles();
  // Yaw runs from 0 at +x through 180 at -x, and is given as 225 and not -135. The row is about
  // 1.41 long, so the angle depends on its direction and not on its length.
  EXPECT_NEAR(s->yaw, 225.0f, 1e-3);

  s->timeRemaining = 1.0f;
  Scene().Update(0.5f);
  EXPECT_EQ(s->timeRemaining, 1.0f);  // counts only while playing
  Scene().StartScene();
  Scene().Update(0.5f);
  EXPECT_FLOAT_EQ(s->timeRemaining, 0.5f);
  Scene().Update(2.0f);
  // Half a second was left and the step was 2 s: the countdown stops at 0 and does not run on to
  // -1.5.
  EXPECT_EQ(s->timeRemaining, 0.0f);
}

}  // namespace
}  // namespace kelvo::scene
