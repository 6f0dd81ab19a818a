// Tracks, cameras and the saver controller while the scene plays, on straight tracks whose
// answers are worked out by hand: travellers and their triggers, the cameras' showing
// times and projections, the shuffled playlist with its cross-fades, and the clock.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "model/emd_model.h"
#include "nodes/camera_run.h"
#include "nodes/camera_track.h"
#include "nodes/clock3d.h"
#include "nodes/gfx_track.h"
#include "nodes/saver_controller.h"
#include "nodes/scene_text.h"
#include "nodes/static_camera.h"
#include "platform/math/matrix.h"
#include "scene/commands.h"

namespace kelvo::scene {
namespace {

using testing::Gfx;
using testing::Node;
using testing::Value;

// Straight segments through the keys, control points at thirds, speed 2 (20 units a second).
std::string StraightPoints(const std::vector<math::Vec3>& keys) {
  std::string text;
  auto point = [&text](math::Vec3 p) {
    text += "<Point>" + Value("x", std::to_string(p.x)) + Value("y", std::to_string(p.y)) +
            Value("z", std::to_string(p.z)) + "</Point>";
  };
  for (size_t i = 0; i < keys.size(); ++i) {
    point(keys[i]);
    if (i + 1 < keys.size()) {
      const math::Vec3 d = keys[i + 1] - keys[i];
      point(keys[i] + d * (1.0f / 3));
      point(keys[i] + d * (2.0f / 3));
    }
  }
  return text;
}

// A node to be activated by a trigger: inactive at the start.
std::string Target(const std::string& name) {
  return Node(name, "PointLight", Value("ActiveOnStartUp", "0"));
}

class TrackPlayTest : public testing::SceneTextTest {
 protected:
  void SetUp() override {
    model::TEMDLibrary::Instance().SetQuiet(true);
    SetRandomSeed(7);
    testing::SceneTextTest::SetUp();
  }
  static bool Active(const char* name) { return Scene().FindNodeByName(name)->IsActive(); }
  static math::Vec3 Forward(const TNode* node) {
    return math::Vec3TransformNormal({0, 0, 1}, node->rotation);
  }
};

TEST_F(TrackPlayTest, TravellersFireKeyActionsAndEndTriggers) {
  Load(Node("path", "Track", StraightPoints({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}})) +
       Node("bird", "PointLight", "",
            Gfx("Track", Value("TrackName", "path") + Value("TrigerName", "end") +
                             "<Action>" + Value("triger", "one") + Value("index", "1") +
                             "</Action><Action>" + Value("triger", "a") + Value("index", "2") +
                             "</Action><Action>" + Value("triger", "b") + Value("index", "2") +
                             "</Action>")) +
       Target("one") + Target("a") + Target("b") + Target("end"));
  Scene().StartScene();
  auto* g = GfxOf<TNode_GFX_Track>("bird");
  ASSERT_TRUE(g->running);
  Scene().Update(1.25f);  // 25 units: keys 1 and 2 in one step, only key 2 counts
  EXPECT_FALSE(Active("one"));
  EXPECT_TRUE(Active("a"));
  EXPECT_TRUE(Active("b"));
  EXPECT_FALSE(Active("end"));
  EXPECT_NEAR(Find<TNode>("bird")->position.x, 25, 1e-3f);
  // Past the end: the end trigger, every time.
  Scene().Update(0.5f);
  EXPECT_TRUE(Active("end"));
  Find<TNode>("end")->SetActive(false);
  Scene().Update(1.5f);
  EXPECT_TRUE(Active("end"));
}

TEST_F(TrackPlayTest, OwnersFaceTheTrackTurnedByRotateAndFreezeWhenInactive) {
  const std::string path = StraightPoints({{0, 0, 0}, {100, 0, 0}});
  Load(Node("path", "Track", path) +
       Node("plain", "PointLight", "", Gfx("Track", Value("TrackName", "path"))) +
       Node("turned", "PointLight", "",
            Gfx("Track", Value("TrackName", "path") + Value("Rotate", "-90"))) +
       Node("lost", "PointLight", Value("x", "7"), Gfx("Track", Value("TrackName", "PATH"))));
  Scene().StartScene();
  Scene().Update(0.5f);
  // The track heads along +x; Rotate -90 keeps that, Rotate 0 turns a quarter further.
  const math::Vec3 turned = Forward(Find<TNode>("turned"));
  EXPECT_NEAR(turned.x, 1, 1e-4f);
  const math::Vec3 plain = Forward(Find<TNode>("plain"));
  EXPECT_NEAR(plain.z, -1, 1e-4f);
  // The track's name in another letter case is another track.
  EXPECT_FALSE(GfxOf<TNode_GFX_Track>("lost")->running);
  EXPECT_EQ(Find<TNode>("lost")->position.x, 7.0f);

  // Deactivated, the traveller stays; activated, it goes on from there.
  TNode* bird = Find<TNode>("plain");
  const float at = bird->position.x;
  bird->SetActive(false);
  Scene().Update(0.5f);
  EXPECT_EQ(bird->position.x, at);
  bird->SetActive(true);
  Scene().Update(0.5f);
  EXPECT_NEAR(bird->position.x, at + 10, 1e-3f);
}

TEST_F(TrackPlayTest, CamerasRunForTheirTimeOrTrackWithTheirProjection) {
  Load(Node("still", "StaticCamera",
            Value("x", "3") + Value("time", "25") + Value("FOV", "65") +
                Value("Str_Triger", "go") + Value("End_Triger", "done")) +
       Node("never", "StaticCamera", Value("time", "0")) +
       Node("fly", "CameraTrack", StraightPoints({{0, 0, 0}, {40, 0, 0}})) + Target("go") +
       Target("done"));
  Scene().StartScene();
  TTrackCursor cursor;
  math::Matrix projection;
  const TPlaylistEntry still{TPlaylistEntry::kStatic, nullptr, Find<TNode_StaticCamera>("still")};
  StartCamera(still, cursor, &projection);
  EXPECT_TRUE(Active("go"));
  EXPECT_NEAR(projection.m[0][0], 1 / std::tan(32.5f * 0.017453292f), 1e-5f);
  EXPECT_NEAR(projection.m[1][1], 1 / std::tan(24.375f * 0.017453292f), 1e-5f);
  EXPECT_EQ(projection.m[2][3], 1.0f);
  int seconds = 0;
  while (!RunCamera(still, cursor, 1.0f, projection) && seconds < 100) {
    EXPECT_EQ(Scene().CameraPose().eye.x, 3.0f);
    Scene().Update(1.0f);  // the camera's own update counts its time down
    ++seconds;
  }
  EXPECT_EQ(seconds, 25);
  FinishCamera(still);
  EXPECT_TRUE(Active("done"));

  const TPlaylistEntry never{TPlaylistEntry::kStatic, nullptr, Find<TNode_StaticCamera>("never")};
  StartCamera(never, cursor, &projection);
  EXPECT_TRUE(RunCamera(never, cursor, 0.04f, projection));
  FinishCamera(never);  // empty trigger names fire nothing

  // 40 units at speed 2 (20 a second): finished after 2 s.
  const TPlaylistEntry fly{TPlaylistEntry::kTrack, Find<TNode_CameraTrack>("fly"), nullptr};
  StartCamera(fly, cursor, &projection);
  int steps = 0;
  while (!RunCamera(fly, cursor, 0.1f, projection) && steps < 100) ++steps;
  EXPECT_NEAR(steps * 0.1, 2.0, 0.11);
  const float yaw = Scene().CameraPose().yaw;  // along +x: 0, or a hair below 360
  EXPECT_NEAR(std::min(yaw, 360 - yaw), 0, 1e-3f);
}

// A camera track looking at a point above or below its way shows that point whichever way
// it heads: the view's pitch is the look direction's elevation, its yaw the heading.
TEST_F(TrackPlayTest, CameraTracksLookUpAndDownWhicheverWayTheyHead) {
  struct Case {
    math::Vec3 heading;
    float yaw;
  };
  const Case cases[] = {{{1, 0, 0}, 0}, {{0, 0, 1}, 90}, {{-1, 0, 0}, 180}, {{0, 0, -1}, 270}};
  for (const Case& c : cases) {
    for (const float rise : {10.0f, -10.0f}) {
      SCOPED_TRACE(::testing::Message() << "heading yaw " << c.yaw << ", rise " << rise);
      Scene().Clear();
      Scene().Build();
      // Both keys look at a point ten units ahead of the end and `rise` above it.
      const math::Vec3 end = c.heading * 10;
      const math::Vec3 look = end + c.heading * 10 + math::Vec3{0, rise, 0};
      // Key, two control points, key; both keys look at the point and turn at once.
      auto point = [&](math::Vec3 p, bool key) {
        std::string text = "<Point>" + Value("x", std::to_string(p.x)) +
                           Value("y", std::to_string(p.y)) + Value("z", std::to_string(p.z)) +
                           Value("qw", "1") + Value("Speed", "0.5") + Value("RotSpeed", "10");
        if (key) {
          text += Value("UseTPoint", "1") + Value("tx", std::to_string(look.x)) +
                  Value("ty", std::to_string(look.y)) + Value("tz", std::to_string(look.z));
        }
        return text + "</Point>";
      };
      Load(Node("fly", "CameraTrack",
                point({0, 0, 0}, true) + point(end * (1.0f / 3), false) +
                    point(end * (2.0f / 3), false) + point(end, true)));
      Scene().StartScene();
      TTrackCursor cursor;
      math::Matrix projection;
      const TPlaylistEntry fly{TPlaylistEntry::kTrack, Find<TNode_CameraTrack>("fly"), nullptr};
      StartCamera(fly, cursor, &projection);
      ASSERT_FALSE(RunCamera(fly, cursor, 0.1f, projection));
      const TCameraPose& pose = Scene().CameraPose();
      const math::Vec3 d = math::Normalize(look - pose.eye);
      EXPECT_NEAR(pose.pitch, std::asin(d.y) * 57.29578f, 0.5f);
      const float yaw_error = std::fabs(std::remainder(pose.yaw - c.yaw, 360.0f));
      EXPECT_LT(yaw_error, 0.5f);
    }
  }
}

TEST_F(TrackPlayTest, AStaticCameraFollowsWhateverMovesItEveryFrame) {
  Load(Node("still", "StaticCamera", Value("time", "10")));
  Scene().StartScene();
  TTrackCursor cursor;
  math::Matrix projection;
  auto* camera = Find<TNode_StaticCamera>("still");
  const TPlaylistEntry still{TPlaylistEntry::kStatic, nullptr, camera};
  StartCamera(still, cursor, &projection);
  camera->position = {5, 6, 7};
  camera->rotation = math::MatrixRotationY(-90 * 0.017453292f);  // +z turned onto -x... or +x
  RunCamera(still, cursor, 0.1f, projection);
  const TCameraPose& pose = Scene().CameraPose();
  EXPECT_EQ(pose.eye.x, 5.0f);
  EXPECT_EQ(pose.eye.z, 7.0f);
  const math::Vec3 f = math::Vec3TransformNormal({0, 0, 1}, camera->rotation);
  EXPECT_NEAR(pose.yaw, f.x < 0 ? 180 : 0, 1e-3f);
}

// Two camera tracks and nine static cameras: every cycle shows all eleven once, and no
// camera is shown twice in a row, also where one cycle ends and the next begins.
TEST_F(TrackPlayTest, ControllerShowsEveryCameraOncePerCycleAndNeverOneTwiceInARow) {
  std::string text;
  for (int i = 0; i < 9; ++i) {
    text += Node("s" + std::to_string(i), "StaticCamera", Value("time", "0"));
  }
  for (int i = 0; i < 2; ++i) {
    text += Node("t" + std::to_string(i), "CameraTrack", StraightPoints({{0, 0, 0}, {1, 0, 0}}));
  }
  Load(text);
  Scene().ControllersRoot().children.push_back(CreateNode("SaverController"));
  auto* controller = dynamic_cast<TNode_SaverController*>(Scene().ControllersRoot().children[0]);
  ASSERT_NE(controller, nullptr);
  Scene().StartScene();
  const auto camera = [](const TPlaylistEntry& e) {
    return e.kind == TPlaylistEntry::kTrack ? static_cast<const void*>(e.cameraTrack)
                                            : static_cast<const void*>(e.staticCamera);
  };
  std::vector<const void*> shown;
  int cycles = 0;
  int previousCurrent = -1;
  for (int frame = 0; frame < 400; ++frame) {
    Scene().Update(0.5f);  // every camera here finishes within one such frame
    // A new cycle: the position in the playlist went back to its start.
    if (controller->current < previousCurrent || previousCurrent == -1) {
      ++cycles;
      ASSERT_EQ(controller->playlist.size(), 11u);
      std::set<const void*> cameras;
      for (const TPlaylistEntry& e : controller->playlist) cameras.insert(camera(e));
      EXPECT_EQ(cameras.size(), 11u);
    }
    if (controller->current != previousCurrent)
      shown.push_back(camera(controller->playlist[static_cast<size_t>(controller->current)]));
    previousCurrent = controller->current;
  }
  ASSERT_GE(cycles, 5);
  ASSERT_GE(shown.size(), 50u);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_NE(shown[i], shown[i - 1]) << "cut " << i;
}

// A scene without cameras: the director keeps the view as it is, frame after frame.
TEST_F(TrackPlayTest, ControllerWithoutCamerasLeavesTheViewAlone) {
  Load("");
  Scene().ControllersRoot().children.push_back(CreateNode("SaverController"));
  auto* controller = dynamic_cast<TNode_SaverController*>(Scene().ControllersRoot().children[0]);
  ASSERT_NE(controller, nullptr);
  Scene().StartScene();
  for (int i = 0; i < 3; ++i) Scene().Update(0.5f);
  EXPECT_TRUE(controller->playlist.empty());
  EXPECT_EQ(controller->fade, 0.0f);
}

TEST_F(TrackPlayTest, CrossFadesExceptForASingleStaticCamera) {
  Load(Node("only", "StaticCamera", Value("time", "1")));
  Scene().ControllersRoot().children.push_back(CreateNode("SaverController"));
  auto* controller = dynamic_cast<TNode_SaverController*>(Scene().ControllersRoot().children[0]);
  Scene().StartScene();
  for (int i = 0; i < 10; ++i) {
    Scene().Update(0.25f);
    EXPECT_EQ(controller->fade, 0.0f) << i;
  }

  Scene().Clear();
  Scene().Build();
  Load(Node("fly", "CameraTrack", StraightPoints({{0, 0, 0}, {100, 0, 0}})));  // 5 s long
  Scene().ControllersRoot().children.push_back(CreateNode("SaverController"));
  controller = dynamic_cast<TNode_SaverController*>(Scene().ControllersRoot().children[0]);
  Scene().StartScene();
  Scene().Update(0.1f);
  EXPECT_EQ(controller->fade, 0.0f);  // the first start fades from nothing
  Scene().Update(4.8f);  // 98 units
  EXPECT_EQ(controller->fade, 0.0f);
  Scene().Update(0.15f);  // past the end: the restart fades from the last frame
  EXPECT_EQ(controller->fade, 1.0f);
  Scene().Update(1.0f);
  EXPECT_NEAR(controller->fade, 0.5f, 1e-5f);
  Scene().Update(1.0f);
  EXPECT_EQ(controller->fade, 0.0f);  // gone after two seconds
}

TEST_F(TrackPlayTest, ClockHandsAtQuarterPastTen) {
  int angles[3];
  TNode_Clock3D::HandAngles(10, 15, 30, angles);
  EXPECT_EQ(angles[0], -93);
  EXPECT_EQ(angles[1], -307);
  EXPECT_EQ(angles[2], -150);

  // A hand half a unit up the clock, turned a quarter about x, then by the clock's own
  // rotation (a quarter about y), placed at the clock.
  Load(Node("clock", "Clock3D", Value("x", "10") + Value("SA_Object", "hand")) +
       Node("hand", "PointLight", ""));
  auto* clock = Find<TNode_Clock3D>("clock");
  clock->rotation = math::MatrixRotationY(90 * 0.017453292f);
  TNode* hand = Find<TNode>("hand");
  clock->SetHand(hand, -90, 0.5f);
  const math::Matrix expected = math::MatrixTranslation(0, 0.5f, 0) *
                                math::MatrixRotationX(-90 * 0.017453292f) * clock->rotation;
  EXPECT_NEAR(hand->position.x, 10 + expected.m[3][0], 1e-5f);
  EXPECT_NEAR(hand->position.y, expected.m[3][1], 1e-5f);
  EXPECT_NEAR(hand->position.z, expected.m[3][2], 1e-5f);
  EXPECT_EQ(hand->rotation.m[3][0], 0.0f);
  EXPECT_NEAR(hand->rotation.m[1][2], expected.m[1][2], 1e-6f);
  EXPECT_EQ(hand->changeCounter, 1);
}

}  // namespace
}  // namespace kelvo::scene
