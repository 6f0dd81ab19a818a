// Music and SFX playing through the sound system's loopback output: the distance fade and
// direction of positional effects, fixed effects that ignore the camera, plays that are not
// restarted, the music's two-second fade-in, the start part handing over to the loop, and
// what deactivation does.
#include <gtest/gtest.h>

#include <fstream>

#include "audio/sound_fixtures.h"
#include "audio/sound_system.h"
#include "nodes/music.h"
#include "nodes/sfx.h"
#include "platform/math/matrix.h"
#include "platform/store/scratch_dir.h"
#include "render/render_device.h"
#include "scene_text.h"

namespace kelvo::scene {
namespace {

using audio::testing::RenderLevels;
using audio::testing::ToneWav;
using sound::TSoundSystem;
using testing::Node;
using testing::Value;

// Each test runs real nodes against the process-wide sound system, but its output goes to
// loopback, so the test pulls the sound itself with RenderLevels and can measure it.
// Scene().Update moves the nodes' clock and RenderLevels moves the audio, and the tests step the
// two separately.
class SoundNodesTest : public testing::SceneTextTest {
 protected:
  void SetUp() override {
    SceneTextTest::SetUp();
    // The device is a singleton and tests leave their own views on it, so each one starts again
    // from a camera at the origin with +x on its right.
    render::TRenderDevice::Instance().SetView(math::MatrixIdentity());
    Sound().SetOutput(audio::Output::kLoopback);
    Sound().SetLoadFromArchive(false);
    Sound().OpenSound(nullptr);
    ASSERT_TRUE(Sound().open());
  }
  // Reverse order of SetUp: the sound system goes down before the scene base does.
  void TearDown() override {
    Sound().ShutdownSound();
    SceneTextTest::TearDown();
  }
  static TSoundSystem& Sound() { return TSoundSystem::Instance(); }

  // The length is cut to whole frames at 44100 Hz, so 0.5 seconds gives 22050. The temporary
  // stream closes at the end of its statement, so the file is complete before the path is
  // returned.
  std::string Wav(const std::string& name, int channels, double seconds, double hz) {
    const auto wav = ToneWav(channels, static_cast<int>(seconds * 44100), hz, 0.5);
    const std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                                static_cast<std::streamsize>(wav.size()));
    return path;
  }
  // The extra keys come after the defaults, so a key may occur twice: the bell's text holds Looped
  // as 1 and then as 0.
  static std::string Effect(const std::string& name, const std::string& file, float x,
                            const std::string& more) {
    return Node(name, "SFX",
                Value("SFX", file) + Value("x", std::to_string(x)) + Value("y", "0") +
                    Value("z", "0") + Value("Looped", "1") + Value("ActiveOnStartUp", "1") + more);
  }
  // Goes from the node to its sample index and on to the system's record. The result is 0 when the
  // node is missing or its index has no record.
  static audio::Handle ChannelOf(const char* name) {
    sound::TSampleRecord r;
    const auto* node = Find<TNode_Sound>(name);
    return node && Sound().Sample(node->sample, &r) ? r.channel : 0;
  }
  // Starts at -1, outside the 0 to 100 scale, so a query that writes nothing is not mistaken for a
  // silent channel.
  static int VolumeOf(audio::Handle channel) {
    int volume = -1;
    audio::ChannelGetAttributes(channel, nullptr, &volume, nullptr);
    return volume;
  }
  // Takes an index because a music node has two streams, startStream and loopStream.
  static audio::Handle StreamOf(int index) {
    sound::TStreamRecord r;
    return Sound().Stream(index, &r) ? r.stream : 0;
  }

  store::testing::ScratchDir dir_;
};

TEST_F(SoundNodesTest, PositionalEffectsFadeWithDistanceAndFollowTheCamera) {
  const std::string hum = Wav("hum.wav", 1, 0.5, 440);
  // The fade covers the last 400 of the 800 units. At 300 the volume is the full 0.5, at 600 it is
  // 0.5 * (800 - 600) / 400 = 0.25, and at 900 it is 0.
  const std::string range = Value("Distance", "800") + Value("DistToFall", "400") +
                            Value("Volume", "0.5");
  Load(Effect("near", hum, 300, range) + Effect("mid", hum, 600, range) +
       Effect("far", hum, 900, range));
  Scene().StartScene();
  Scene().Update(0.04f);
  EXPECT_EQ(VolumeOf(ChannelOf("near")), 50);
  EXPECT_EQ(VolumeOf(ChannelOf("mid")), 25);
  EXPECT_EQ(VolumeOf(ChannelOf("far")), 0);
  sound::TSampleRecord r;
  ASSERT_TRUE(Sound().Sample(Find<TNode_Sound>("near")->sample, &r));
  EXPECT_FLOAT_EQ(r.position[0], 1.0f) << "only the direction goes to the library";
  const audio::testing::Levels right = RenderLevels(0.2);
  EXPECT_GT(right.right, 2 * right.left);

  // The camera turned around: the effects are now on the left, and 300 units further off.
  render::TRenderDevice::Instance().SetView(math::MatrixTranslation(-300, 0, 0) *
                                            math::MatrixRotationY(3.14159265f));
  Scene().Update(0.04f);
  // The camera is now at x = 300, so the distances are 0, 300 and 600. An offset of zero length
  // has no direction, so the last one is kept.
  EXPECT_EQ(VolumeOf(ChannelOf("near")), 50) << "the camera stands on it: the direction stays";
  EXPECT_EQ(VolumeOf(ChannelOf("mid")), 50);
  EXPECT_EQ(VolumeOf(ChannelOf("far")), 25);
  ASSERT_TRUE(Sound().Sample(Find<TNode_Sound>("near")->sample, &r));
  EXPECT_FLOAT_EQ(r.position[0], 1.0f);
  ASSERT_TRUE(Sound().Sample(Find<TNode_Sound>("mid")->sample, &r));
  // The half turn maps +x to -x; pi is rounded, hence the tolerance.
  EXPECT_NEAR(r.position[0], -1.0f, 1e-5);
  EXPECT_NEAR(r.position[2], 0.0f, 1e-5);
}

TEST_F(SoundNodesTest, FixedEffectsIgnoreTheCameraAndPlaysAreNotRestarted) {
  Load(Effect("bell", Wav("bell.wav", 2, 0.5, 440), 900,
              Value("SND3D", "0") + Value("Volume", "0.6") + Value("Looped", "0")));
  Scene().StartScene();
  render::TRenderDevice::Instance().SetView(math::MatrixTranslation(5000, 0, 0));
  Scene().Update(0.04f);
  const audio::Handle channel = ChannelOf("bell");
  EXPECT_EQ(VolumeOf(channel), 60);
  // Renders 0.2 of the bell's 0.5 seconds, so this unlooped effect is still sounding when it is
  // activated again below.
  const audio::testing::Levels levels = RenderLevels(0.2);
  EXPECT_NEAR(levels.left, levels.right, 0.01);
  EXPECT_GT(levels.both(), 0.1);

  Find<TNode_Sound>("bell")->SetActive(true);
  EXPECT_EQ(ChannelOf("bell"), channel) << "still playing";
  Find<TNode_Sound>("bell")->SetActive(false);
  EXPECT_EQ(audio::ChannelIsActive(channel), 0);
  Scene().Update(0.04f);
  Find<TNode_Sound>("bell")->RestoreStartState();
  EXPECT_EQ(Find<TNode_Sound>("bell")->sample, -1);
}

TEST_F(SoundNodesTest, MusicWithoutAStartPartFadesInOverTwoSeconds) {
  Load(Node("tune", "Music", Value("Loop", Wav("sea.wav", 2, 0.3, 220)) + Value("Volume", "0.77")));
  auto* tune = Find<TNode_Music>("tune");
  ASSERT_GE(tune->loopStream, 0);
  Scene().StartScene();
  const audio::Handle loop = StreamOf(tune->loopStream);
  // The stream already runs at volume 0; the fade only raises its volume.
  EXPECT_EQ(VolumeOf(loop), 0);
  EXPECT_EQ(audio::ChannelIsActive(loop), 1);
  // Frame times that add up exactly, so the seconds are whole.
  for (int i = 0; i < 4; ++i) Scene().Update(0.25f);
  // Halfway through the fade 0.77 gives 38.5, which is expected as 38.
  EXPECT_EQ(VolumeOf(loop), 38);
  for (int i = 0; i < 4; ++i) Scene().Update(0.25f);
  EXPECT_EQ(VolumeOf(loop), 77);
  // At 2.25 seconds an unclamped fade would reach 86, so this checks that it stops at 77.
  Scene().Update(0.25f);
  EXPECT_EQ(VolumeOf(loop), 77);

  tune->SetActive(false);
  EXPECT_EQ(audio::ChannelIsActive(loop), 1) << "deactivation leaves the music playing";
  EXPECT_GT(RenderLevels(1.0).both(), 0.1) << "and it loops";
  // Unlike an effect, which SetActive(false) stops, music ends only here in this test.
  tune->RestoreStartState();
  EXPECT_EQ(audio::ChannelIsActive(loop), 0);
}

TEST_F(SoundNodesTest, TheStartPartHandsOverToTheLoopByItself) {
  Load(Node("tune", "Music",
            Value("Start", Wav("intro.wav", 2, 0.2, 330)) + Value("Loop", Wav("loop.wav", 2, 0.1, 660)) +
                Value("Volume", "0.5")));
  auto* tune = Find<TNode_Music>("tune");
  Scene().StartScene();
  const audio::Handle start = StreamOf(tune->startStream);
  const audio::Handle loop = StreamOf(tune->loopStream);
  // With a start part there is no fade-in: both streams have their full volume at once.
  EXPECT_EQ(VolumeOf(start), 50);
  EXPECT_EQ(VolumeOf(loop), 50);
  EXPECT_GT(RenderLevels(0.1).both(), 0.1);
  EXPECT_EQ(audio::ChannelIsActive(start), 1);
  EXPECT_EQ(audio::ChannelIsActive(loop), 0);
  // That makes 0.3 seconds in all, past the 0.2 second intro. No Update has run since StartScene,
  // so the handover cannot depend on the frame tick.
  RenderLevels(0.2);
  EXPECT_EQ(audio::ChannelIsActive(start), 0);
  EXPECT_EQ(audio::ChannelIsActive(loop), 1);
  // The loop repeats, without a gap longer than the mixer's step.
  for (int i = 0; i < 10; ++i) EXPECT_GT(RenderLevels(0.1).both(), 0.1) << i;
}

TEST_F(SoundNodesTest, MissingFilesAndHostileVolumesStaySilent) {
  Load(Node("tune", "Music", Value("Loop", dir_.File("none.ogg")) + Value("Volume", "nan")) +
       Effect("shot", dir_.File("none.wav"), 10, Value("Volume", "1e30")) +
       Effect("mute", "", 10, ""));
  Scene().StartScene();
  // Several frames, so that the per-frame volume work also meets the odd values.
  for (int i = 0; i < 3; ++i) Scene().Update(0.04f);
  EXPECT_EQ(ChannelOf("mute"), 0u);
  EXPECT_EQ(Find<TNode_Sound>("mute")->sample, -1);
  EXPECT_LT(RenderLevels(0.1).both(), 1e-4);
}

}  // namespace
}  // namespace kelvo::scene
