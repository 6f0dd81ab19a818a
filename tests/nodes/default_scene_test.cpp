// The shipped scene (data/Scene.xml): it loads, its camera flight is what kelvo-mesh makes
// of tools/scene/flight.keys, and it plays as a film of its cameras.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "kelvo-mesh/track_text.h"
#include "model/emd_model.h"
#include "nodes/camera_track.h"
#include "nodes/fade.h"
#include "nodes/saver_controller.h"
#include "nodes/skybox.h"
#include "nodes/sun.h"
#include "nodes/scene_text.h"
#include "render/post_effect_chain.h"

namespace kelvo::scene {
namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(KELVO_SOURCE_DIR) + "/" + path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class DefaultSceneTest : public testing::SceneTextTest {
 protected:
  void SetUp() override {
    model::TEMDLibrary::Instance().SetQuiet(true);
    testing::SceneTextTest::SetUp();
    const std::string text = ReadSource("data/Scene.xml");
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(Scene().LoadSceneFromText(text.data(), text.size()), 0) << Scene().LoadError();
  }
};

TEST_F(DefaultSceneTest, TheFlightIsTheToolsOutputForItsKeys) {
  std::vector<meshio::TrackKey> keys;
  std::string error;
  ASSERT_TRUE(meshio::ParseTrackText(ReadSource("tools/scene/flight.keys"), &keys, &error)) << error;
  meshio::TrackNodeOptions options;
  options.camera = true;
  options.name = "flight";
  options.fov = 50;
  options.end_trigger = "order port";
  const std::string made = "<Scene><SceneObjects>" + meshio::TrackNodeText(options, keys) +
                           "</SceneObjects></Scene>";
  TCameraPose pose;
  TScene tool(&pose);
  ASSERT_EQ(tool.LoadSceneFromText(made.data(), made.size()), 0);
  const auto* want = dynamic_cast<const TNode_CameraTrack*>(tool.ObjectsRoot().children.at(0));
  const auto* got = Find<TNode_CameraTrack>("flight");
  ASSERT_NE(want, nullptr);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->FOV, want->FOV);
  EXPECT_STREQ(got->cEndTriger, want->cEndTriger);
  ASSERT_EQ(got->track.pointCount, want->track.pointCount);
  for (int i = 0; i < want->track.pointCount; ++i) {
    EXPECT_NEAR(got->track.points[i].x, want->track.points[i].x, 1e-4f) << i;
    EXPECT_NEAR(got->track.points[i].y, want->track.points[i].y, 1e-4f) << i;
    EXPECT_NEAR(got->track.points[i].z, want->track.points[i].z, 1e-4f) << i;
    EXPECT_EQ(got->track.points[i].Speed, want->track.points[i].Speed) << i;
    EXPECT_EQ(got->track.points[i].UseTPoint, want->track.points[i].UseTPoint) << i;
    EXPECT_NEAR(got->track.points[i].tx, want->track.points[i].tx, 1e-4f) << i;
    EXPECT_NEAR(got->track.points[i].ty, want->track.points[i].ty, 1e-4f) << i;
    EXPECT_NEAR(got->track.points[i].tz, want->track.points[i].tz, 1e-4f) << i;
  }
}

TEST_F(DefaultSceneTest, ItPlaysAsAFilmOfEveryCamera) {
  ASSERT_EQ(Scene().ControllersRoot().children.size(), 1u);
  auto* director = dynamic_cast<TNode_SaverController*>(Scene().ControllersRoot().children[0]);
  ASSERT_NE(director, nullptr);
  Scene().StartScene();
  std::set<const void*> shown;
  for (int frame = 0; frame < 3000; ++frame) {  // five minutes at 0.1 s
    Scene().Update(0.1f);
    ASSERT_GE(director->current, 0);
    const TPlaylistEntry& e = director->playlist[static_cast<size_t>(director->current)];
    shown.insert(e.kind == TPlaylistEntry::kTrack ? static_cast<const void*>(e.cameraTrack)
                                                  : e.staticCamera);
    const TCameraPose& pose = Scene().CameraPose();
    ASSERT_TRUE(std::isfinite(pose.eye.x) && std::isfinite(pose.yaw) && std::isfinite(pose.pitch));
    ASSERT_LT(std::fabs(pose.eye.x), 200.0f);
  }
  EXPECT_EQ(shown.size(), 3u);
}

// The film opens from black: the fade covers the first half second, then clears in two
// and a half; the glow is on throughout.
TEST_F(DefaultSceneTest, TheFilmOpensFromBlackAndGlows) {
  auto* opening = Find<TNode_Fade>("opening");
  ASSERT_NE(opening, nullptr);
  EXPECT_TRUE(opening->bUseAlpha);
  Scene().StartScene();
  for (int frame = 0; frame < 5; ++frame) Scene().Update(0.1f);
  EXPECT_FLOAT_EQ(opening->fPower, 1.0f);
  for (int frame = 0; frame < 15; ++frame) Scene().Update(0.1f);
  EXPECT_NEAR(opening->fPower, 0.45f, 0.05f);
  for (int frame = 0; frame < 15; ++frame) Scene().Update(0.1f);
  EXPECT_FLOAT_EQ(opening->fPower, 0.0f);
  const render::TPostEffectSlot* glow = render::TPostEffectChain::Instance().FindSlot("Glow");
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->enabled, 1);
}

// Night falls over the dusk sky while the picture fades in; the moon node looks where the
// sky pictures have their moon (front-right, about 12.6 degrees up).
TEST_F(DefaultSceneTest, NightFallsOverTheDuskSkyUnderTheMoon) {
  auto* dusk = Find<TNode_SkyBox>("dusk sky");
  auto* night = Find<TNode_SkyBox>("night sky");
  auto* moon = Find<TNode_Sun>("moon");
  ASSERT_NE(dusk, nullptr);
  ASSERT_NE(night, nullptr);
  ASSERT_NE(moon, nullptr);
  const math::Vec3 towards{moon->rotation.m[1][0], moon->rotation.m[1][1], moon->rotation.m[1][2]};
  EXPECT_NEAR(towards.x, std::sin(0.2f) * std::cos(0.22f), 1e-4f);
  EXPECT_NEAR(towards.y, std::sin(0.22f), 1e-4f);
  EXPECT_NEAR(towards.z, std::cos(0.2f) * std::cos(0.22f), 1e-4f);
  Scene().StartScene();
  EXPECT_FLOAT_EQ(night->power, 0.0f);
  EXPECT_FLOAT_EQ(dusk->power, 1.0f);
  for (int frame = 0; frame < 30; ++frame) Scene().Update(0.1f);
  EXPECT_FLOAT_EQ(night->power, 1.0f);
}

TEST(TrackKeyText, KeysReadAndErrorsNameTheLine) {
  std::vector<meshio::TrackKey> keys;
  std::string error;
  ASSERT_TRUE(meshio::ParseTrackText("# path\n0 0 0\n\n 1 2 3 speed=4 freeze=0.5 turn=2 "
                                     "look=7,8,9 # end\n",
                                     &keys, &error))
      << error;
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].speed, 4.0f);
  EXPECT_EQ(keys[1].freeze, 0.5f);
  EXPECT_EQ(keys[1].turn, 2.0f);
  EXPECT_TRUE(keys[1].looks);
  EXPECT_EQ(keys[1].look.z, 9.0f);
  for (const char* bad : {"0 0 0\n1 1\n", "0 0 0\n1 1 1 speed=fast\n", "0 0 0\n1 1 1 look=1,2\n",
                          "0 0 0\n"}) {
    EXPECT_FALSE(meshio::ParseTrackText(bad, &keys, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(meshio::ParseTrackText("0 0 0\n1 1 nan\n", &keys, &error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

}  // namespace
}  // namespace kelvo::scene
