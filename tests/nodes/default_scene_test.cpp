// The shipped scene (data/Scene.xml): it loads and plays as a film of its cameras.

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
#include "nodes/ocean.h"
#include "nodes/saver_controller.h"
#include "nodes/skybox.h"
#include "nodes/sun.h"
#include "nodes/scene_text.h"
#include "render/post_effect_chain.h"

namespace kelvo::scene {
namespace {

// Reads the whole file in binary, so the bytes reach the parser unchanged. A file that can't be
// opened gives an empty string rather than an error, which is why SetUp checks for that before
// parsing.
std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(KELVO_SOURCE_DIR) + "/" + path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Gives the tests a scene that is loaded but not yet started: they call StartScene themselves, so
// they can look up nodes and check loaded values first.
class DefaultSceneTest : public testing::SceneTextTest {
 protected:
  // A fatal failure here keeps the test body from running, so the bodies can take a loaded scene
  // for granted. LoadSceneFromText returns 0 on success.
  void SetUp() override {
    model::TEMDLibrary::Instance().SetQuiet(true);
    testing::SceneTextTest::SetUp();
    const std::string text = ReadSource("data/Scene.xml");
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(Scene().LoadSceneFromText(text.data(), text.size()), 0) << Scene().LoadError();
  }
};

TEST_F(DefaultSceneTest, ItPlaysAsAFilmOfEveryCamera) {
  ASSERT_EQ(Scene().ControllersRoot().children.size(), 1u);
  auto* director = dynamic_cast<TNode_SaverController*>(Scene().ControllersRoot().children[0]);
  ASSERT_NE(director, nullptr);
  Scene().StartScene();
  // Tracks and static cameras are different types, so their addresses are kept as plain pointers
  // in one set; a camera that comes round again adds nothing.
  std::set<const void*> shown;
  for (int frame = 0; frame < 3000; ++frame) {  // five minutes at 0.1 s
    Scene().Update(0.1f);
    // Checked before the cast below, which would turn a negative index into a huge one.
    ASSERT_GE(director->current, 0);
    const TPlaylistEntry& e = director->playlist[static_cast<size_t>(director->current)];
    shown.insert(e.kind == TPlaylistEntry::kTrack ? static_cast<const void*>(e.cameraTrack)
                                                  : e.staticCamera);
    const TCameraPose& pose = Scene().CameraPose();
    ASSERT_TRUE(std::isfinite(pose.eye.x) && std::isfinite(pose.yaw) && std::isfinite(pose.pitch));
    ASSERT_LT(std::fabs(pose.eye.x), 500.0f);
    ASSERT_LT(std::fabs(pose.eye.z), 500.0f);
  }
  // The set holds distinct cameras, so matching the size of the two groups together means that
  // none was left out during the run.
  EXPECT_EQ(shown.size(), Scene().FindGroup("StaticCamera")->nodes.size() +
                              Scene().FindGroup("CameraTrack")->nodes.size());
  // Keeps the equality above from passing on a scene that has lost most of its cameras.
  EXPECT_GE(shown.size(), 10u);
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
  // 20 frames are 2 s, 1.5 s into the clearing: 1 - 1.5 / 2.5 = 0.4. One frame changes the power
  // by 0.04, so the tolerance allows for a step either way.
  EXPECT_NEAR(opening->fPower, 0.4f, 0.05f);  // 1.5 s of the 2.5
  // This brings the time to 3.5 s, past the end of the fade at 3 s, so the power must rest at
  // exactly 0.
  for (int frame = 0; frame < 15; ++frame) Scene().Update(0.1f);
  EXPECT_FLOAT_EQ(opening->fPower, 0.0f);
  const render::TPostEffectSlot* glow = render::TPostEffectChain::Instance().FindSlot("Glow");
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->enabled, 1);
}

// Night falls over the dusk sky in the film's first minute and a half while the moon comes
// up; the moon node looks where the sky pictures have their moon (front-right, about 12.6
// degrees up), and the sea eases from the dusk's colours to the night's.
TEST_F(DefaultSceneTest, NightFallsOverTheDuskSkyUnderTheMoon) {
  auto* dusk = Find<TNode_SkyBox>("dusk sky");
  auto* night = Find<TNode_SkyBox>("night sky");
  auto* moon = Find<TNode_Sun>("moon");
  auto* sea = Find<TNode_Ocean>("sea");
  ASSERT_NE(dusk, nullptr);
  ASSERT_NE(night, nullptr);
  ASSERT_NE(moon, nullptr);
  ASSERT_NE(sea, nullptr);
  // The second row of the node's rotation is its direction. The expected unit vector has a yaw of
  // 0.2 and a pitch of 0.22 radians, about (0.194, 0.218, 0.956).
  const math::Vec3 towards{moon->rotation.m[1][0], moon->rotation.m[1][1], moon->rotation.m[1][2]};
  EXPECT_NEAR(towards.x, std::sin(0.2f) * std::cos(0.22f), 1e-4f);
  EXPECT_NEAR(towards.y, std::sin(0.22f), 1e-4f);
  EXPECT_NEAR(towards.z, std::cos(0.2f) * std::cos(0.22f), 1e-4f);
  Scene().StartScene();
  EXPECT_FLOAT_EQ(night->power, 0.0f);
  EXPECT_FLOAT_EQ(dusk->power, 1.0f);
  EXPECT_FLOAT_EQ(moon->sun_pow, 0.0f);
  // Taken before the first Update, while the sea still has its starting colour, for the comparison
  // half way.
  const float duskEnv = sea->env_color[0];
  for (int frame = 0; frame < 400; ++frame) Scene().Update(0.1f);  // 40 s: half way
  EXPECT_NEAR(night->power, 0.5f, 0.05f);
  EXPECT_GT(moon->sun_pow, 0.1f);
  EXPECT_LT(sea->env_color[0], duskEnv);
  // 500 more frames make 90 s in all, by which time the changes are over and the end values can be
  // checked closely.
  for (int frame = 0; frame < 500; ++frame) Scene().Update(0.1f);  // 90 s
  EXPECT_FLOAT_EQ(night->power, 1.0f);
  EXPECT_NEAR(moon->sun_pow, 0.3f, 1e-4f);
  EXPECT_NEAR(sea->env_color[0], 0.5f, 1e-3f);
  EXPECT_NEAR(sea->wt_color[2], 0.028f, 1e-3f);
}

// The comment line and the blank line give no keys, and the leading space and trailing comment on
// the second key do no harm, so two keys come out.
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
  // In turn: a key with two coordinates, a speed that isn't a number, a look point with two parts,
  // and a lone key, which is well formed but too short for a path.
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
