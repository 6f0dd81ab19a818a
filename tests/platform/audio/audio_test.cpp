// The audio layer on OpenAL's loopback output: WAV decoding in every layout we read and
// with damaged data, samples with their channel limit, placement and volumes, streams
// that loop or end with their callback, and the output gain.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "audio/sound_fixtures.h"
#include "platform/audio/audio.h"
#include "platform/audio/decoder.h"

namespace kelvo::audio {
namespace {

using testing::Bytes;
using testing::RenderLevels;
using testing::ToneWav;

// OpenAL dithers its 16-bit output (half a step of noise) and ramps changes of gain over a
// few milliseconds instead of clicking.
constexpr double kSilence = 1e-4;
// Seconds of output rendered and thrown away after a sound is muted or stopped, so that the tail
// of the gain ramp stays out of the block then held against kSilence.
constexpr double kSettle = 0.02;

int Peak(const Pcm& pcm) {
  int peak = 0;
  // The sample is widened to int because the magnitude of -32768 does not fit in 16 bits.
  for (int16_t s : pcm.samples) peak = std::max(peak, std::abs(int(s)));
  return peak;
}

TEST(WavDecoding, EveryLayoutGivesTheToneAtItsLevel) {
  struct Case {
    int channels, bits, tag;
  };
  // In a WAV header tag 1 means integer PCM and tag 3 means IEEE floating point, so 32 bits
  // appears under both.
  for (const Case c : {Case{1, 8, 1}, Case{2, 8, 1}, Case{1, 16, 1}, Case{2, 16, 1},
                       Case{1, 24, 1}, Case{2, 32, 1}, Case{1, 32, 3}, Case{2, 32, 3}}) {
    SCOPED_TRACE(::testing::Message() << c.channels << " ch " << c.bits << " bits tag " << c.tag);
    const Bytes wav = ToneWav(c.channels, 2205, 441, 0.5, c.bits, 22050, c.tag);
    Pcm pcm;
    std::string error;
    ASSERT_TRUE(DecodeAll(wav.data(), wav.size(), 1 << 20, &pcm, &error)) << error;
    EXPECT_EQ(pcm.channels, c.channels);
    EXPECT_EQ(pcm.rate, 22050);
    EXPECT_EQ(pcm.frames(), 2205u);
    // Half of full scale is 16383 in 16 bits. The 2 % margin is about 327, which leaves room for
    // one step of an 8-bit source, worth 256.
    EXPECT_NEAR(Peak(pcm), 16383, 16383 * 0.02);
  }
}

TEST(WavDecoding, DamagedFilesFailOrKeepTheirWholeFrames) {
  const Bytes good = ToneWav(1, 100, 441, 0.5);
  // Overwrites bytes in a fresh copy of the good file without changing its length, so each case
  // carries a single defect and a patch has to fit inside the file.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + at);
    return b;
  };
  struct Case {
    const char* what;
    Bytes data;
  };
  // The offsets follow the plain 44-byte WAV header, little-endian: chunk name at 12, chunk length
  // at 16, tag at 20, channels at 22, rate at 24, bits at 34.
  const Case fails[] = {
      {"empty", {}},
      {"header only", Bytes(good.begin(), good.begin() + 12)},
      {"ADPCM", with(20, {2, 0})},
      {"three channels", with(22, {3, 0})},
      {"rate 0", with(24, {0, 0, 0, 0})},
      {"12 bits", with(34, {12, 0})},
      {"format chunk too short", with(16, {8, 0, 0, 0})},
      {"no format chunk", with(12, {'j', 'u', 'n', 'k'})},
      {"neither format", with(0, {'M', 'T', 'h', 'd'})},
      {"Ogg page of garbage", with(0, {'O', 'g', 'g', 'S'})},
  };
  for (const Case& c : fails) {
    Pcm pcm;
    std::string error;
    EXPECT_FALSE(DecodeAll(c.data.data(), c.data.size(), 1 << 20, &pcm, &error)) << c.what;
    // A refusal must also give a reason, so a decoder path that returns false without filling in
    // the error fails here.
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // A data chunk that claims more than the file holds plays what is there, in whole frames.
  Bytes cut = ToneWav(2, 100, 441, 0.5);
  // Stereo at 16 bits takes 4 bytes a frame, so after the 44-byte header there are ten whole
  // frames and 3 bytes of an eleventh, which must be dropped. The header still claims 100 frames.
  cut.resize(44 + 4 * 10 + 3);
  Pcm pcm;
  std::string error;
  ASSERT_TRUE(DecodeAll(cut.data(), cut.size(), 1 << 20, &pcm, &error)) << error;
  EXPECT_EQ(pcm.frames(), 10u);
}

class LoopbackTest : public ::testing::Test {
 protected:
  // Loopback output advances only when a test renders, so the seconds passed to RenderLevels are
  // the playback time and no test waits on a real clock.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Init(Output::kLoopback, 44100, &error)) << error;
  }
  void TearDown() override {
    // This runs even when the test has already called Free itself, so Free has to accept an output
    // that is closed.
    Free();
    SetVolume(100);
  }
  // Callers pass temporaries that die with the calling statement, so a loaded sample must not
  // depend on these bytes later. The channel limit defaults to one, which the single-channel test
  // relies on.
  static Handle Load(const Bytes& wav, uint32_t flags, int max = 1) {
    return SampleLoad(wav.data(), wav.size(), max, flags);
  }
};

TEST_F(LoopbackTest, ASamplePlaysOnceOnItsOnlyChannel) {
  const Handle sample = Load(ToneWav(1, 22050, 440, 0.5), 0);
  ASSERT_NE(sample, 0u);
  EXPECT_NEAR(RenderLevels(0.1).both(), 0, kSilence);
  const Handle idle = SampleGetChannel(sample);
  ASSERT_NE(idle, 0u);
  // An idle channel is taken over under a new handle; the old one reaches nothing.
  const Handle playing = SampleGetChannel(sample);
  ASSERT_NE(playing, 0u);
  EXPECT_NE(playing, idle);
  EXPECT_FALSE(ChannelPlay(idle, true));
  ASSERT_TRUE(ChannelPlay(playing, true));
  EXPECT_EQ(ChannelIsActive(playing), 1);
  EXPECT_EQ(SampleGetChannel(sample), 0u) << "its one playback runs";
  EXPECT_GT(RenderLevels(0.25).both(), 0.2);
  // With the block before it this makes 0.55 seconds, just past the end of the half-second tone.
  RenderLevels(0.3);
  EXPECT_EQ(ChannelIsActive(playing), 0) << "half a second of sound ended";
  EXPECT_NEAR(RenderLevels(0.1).both(), 0, kSilence);
}

TEST_F(LoopbackTest, PlacementPansAndVolumesScale) {
  const Handle sample = Load(ToneWav(1, 44100, 440, 0.5), k3D);
  const Handle channel = SampleGetChannel(sample);
  const Vec3 right{1, 0, 0};
  ASSERT_TRUE(ChannelSet3DAttributes(channel, k3DNormal, 100, 100, -1, -1, 0));
  ASSERT_TRUE(ChannelSet3DPosition(channel, &right, nullptr, nullptr));
  // Placement is set and applied before the channel starts, so the first block measured is already
  // panned.
  Apply3D();
  ChannelSetFlags(channel, kLoop);
  ChannelPlay(channel, true);
  const testing::Levels full = RenderLevels(0.2);
  EXPECT_GT(full.right, 2 * full.left) << "a sound on the right is louder on the right";
  EXPECT_GT(full.right, 0.2) << "within its minimum distance it is not faded";

  SetVolume(50);
  // The ratio to the full level cancels the tone's own amplitude. The tolerance absorbs the short
  // gain ramp at the start of the block, so no settling render is needed.
  EXPECT_NEAR(RenderLevels(0.2).right / full.right, 0.5, 0.05);
  // The master volume goes back first; left at 50, the channel's 25 would measure 0.125 instead of
  // 0.25.
  SetVolume(100);
  ChannelSetAttributes(channel, -1, 25, -1);
  EXPECT_NEAR(RenderLevels(0.2).right / full.right, 0.25, 0.03);
  SetSampleVolume(0);
  RenderLevels(kSettle);
  EXPECT_NEAR(RenderLevels(0.2).both(), 0, kSilence);
  EXPECT_EQ(ChannelIsActive(channel), 1) << "the loop plays on, silently";
}

// Atomic, so the count holds whichever thread the callback arrives on.
std::atomic<int> g_ends{0};
void CountEnd(Handle, Handle, uint32_t, void*) { ++g_ends; }

TEST_F(LoopbackTest, StreamsLoopOrEndWithTheirCallback) {
  const Bytes tenth = ToneWav(2, 4410, 440, 0.5);
  const Handle looped = StreamCreate(tenth.data(), tenth.size(), kLoop);
  const Handle once = StreamCreate(tenth.data(), tenth.size(), 0);
  ASSERT_NE(looped, 0u);
  ASSERT_NE(once, 0u);
  // The counter is global and would carry over when the test is repeated in one process.
  g_ends = 0;
  ASSERT_NE(ChannelSetEndSync(once, CountEnd, nullptr), 0u);
  ASSERT_NE(ChannelSetEndSync(looped, CountEnd, nullptr), 0u);

  ChannelPlay(looped, true);
  // The stream lasts a tenth of a second, so ten blocks take it through about ten passes, and a
  // loop that stopped would leave a silent block.
  for (int i = 0; i < 10; ++i) EXPECT_GT(RenderLevels(0.1).both(), 0.2) << "block " << i;
  EXPECT_EQ(g_ends, 0) << "a loop never ends";
  ChannelStop(looped);
  EXPECT_EQ(ChannelIsActive(looped), 0);
  RenderLevels(kSettle);
  EXPECT_NEAR(RenderLevels(0.1).both(), 0, kSilence);

  ChannelPlay(once, true);
  EXPECT_EQ(ChannelIsActive(once), 1);
  RenderLevels(0.3);
  // Both streams report to the same counter, so exactly one also shows that stopping the looped
  // stream did not count as an end.
  EXPECT_EQ(g_ends, 1);
  EXPECT_EQ(ChannelIsActive(once), 0);
  RenderLevels(0.3);
  EXPECT_EQ(g_ends, 1) << "once per end";
}

TEST_F(LoopbackTest, DeadHandlesAndUndecodableDataChangeNothing) {
  // A valid RIFF/WAVE opening followed by three bytes, too few for even one chunk header.
  const Bytes junk = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 1, 2, 3};
  EXPECT_EQ(SampleLoad(junk.data(), junk.size(), 1, 0), 0u);
  EXPECT_EQ(StreamCreate(junk.data(), junk.size(), 0), 0u);
  const Handle sample = Load(ToneWav(1, 100, 440, 0.5), 0);
  const Handle channel = SampleGetChannel(sample);
  // Freeing the sample must also kill the channel handle taken from it, and a second free must
  // report failure.
  ASSERT_TRUE(SampleFree(sample));
  EXPECT_FALSE(ChannelPlay(channel, true));
  EXPECT_FALSE(SampleFree(sample));
  EXPECT_EQ(SampleGetChannel(sample), 0u);
  EXPECT_EQ(ChannelIsActive(12345), 0);
  EXPECT_FALSE(ChannelSetAttributes(12345, 1, 2, 3));
  Free();
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(Load(ToneWav(1, 100, 440, 0.5), 0), 0u) << "nothing loads while closed";
  EXPECT_EQ(Render(nullptr, 0), 0u);
}

}  // namespace
}  // namespace kelvo::audio
