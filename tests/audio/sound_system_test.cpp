// The sound system's tables and rules on the loopback output: plays that do not restart,
// freed records that keep their place, defaults, stream names from disk and archive, the
// master volume and its restoration, and a closed system that does nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "audio/sound_fixtures.h"
#include "audio/sound_system.h"
#include "platform/store/scratch_dir.h"
#include "render/textures/texture_files.h"

namespace kelvo::sound {
namespace {

using audio::testing::Bytes;
using audio::testing::RenderLevels;
using audio::testing::ToneWav;

// The loopback output lets a test pull the mix itself: sound advances by the seconds it renders,
// not by the clock. Each test gets a new system and scratch directory.
class SoundSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_.SetOutput(audio::Output::kLoopback);
    system_.SetLoadFromArchive(false);
  }
  void TearDown() override {
    // Shutdown comes first because it gives back the volume found at opening, which would
    // otherwise undo the reset below. That volume lives outside the fixture and would carry over
    // into the next test.
    system_.ShutdownSound();
    audio::SetVolume(100);
  }
  std::string WriteWav(const std::string& name, const Bytes& wav) {
    const std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                                static_cast<std::streamsize>(wav.size()));
    return path;
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Call it again
  // after each action to see the current channel.
  TSampleRecord Record(int index) const {
    TSampleRecord r;
    EXPECT_TRUE(system_.Sample(index, &r));
    return r;
  }

  TSoundSystem system_;
  store::testing::ScratchDir dir_;
};

TEST_F(SoundSystemTest, APlayingSampleIsNotRestartedAndAFreedOneKeepsItsPlace) {
  system_.OpenSound(nullptr);
  ASSERT_TRUE(system_.open());
  // 11025 frames at 44100 Hz last 0.25 s: the sample is still playing after the first 0.1 s
  // rendered, and over after 0.2 s more.
  const std::string shot = WriteWav("shot.wav", ToneWav(1, 11025, 440, 0.5));
  int index = system_.LoadSample(shot.c_str(), 0);
  ASSERT_EQ(index, 0);
  EXPECT_STREQ(Record(index).name, shot.c_str());
  system_.PlaySample(index, false);
  const audio::Handle first = Record(index).channel;
  ASSERT_NE(first, 0u);
  RenderLevels(0.1);
  system_.PlaySample(index, false);
  EXPECT_EQ(Record(index).channel, first) << "still playing: not restarted";
  RenderLevels(0.2);
  EXPECT_EQ(audio::ChannelIsActive(first), 0);
  system_.PlaySample(index, false);
  EXPECT_NE(Record(index).channel, first) << "ended: a new play";
  // A sine of amplitude 0.5 has an RMS of about 0.35, well above the limit.
  EXPECT_GT(RenderLevels(0.1).both(), 0.2);

  // The caller's index is set to -1, but the record stays counted and the next load gets 1, so
  // indexes held elsewhere do not shift.
  system_.FreeSample(index);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(system_.sampleCount(), 1u);
  EXPECT_EQ(system_.LoadSample(shot.c_str(), 0), 1);
  // The freed record plays no more; operations on it and on bad indexes do nothing.
  system_.PlaySample(0, true);
  system_.PlaySample(7, true);
  system_.PlaySample(-1, true);
  system_.SetSample3DPosition(0, 1, 0, 0, 0, 0, 0);
  // This render is not measured, which keeps any leftover of the earlier play out of the check.
  RenderLevels(0.05);
  EXPECT_LT(RenderLevels(0.1).both(), 1e-4);
}

TEST_F(SoundSystemTest, SampleDefaultsTakeOnlyValuesInTheirRanges) {
  system_.OpenSound(nullptr);
  const int index = system_.LoadSample(WriteWav("a.wav", ToneWav(1, 100, 440, 0.5)).c_str(), 0);
  system_.SetSampleDefaults(index, 22050, 40, 30);
  // Each argument is judged by itself: the volume of 100 is taken although the frequency and pan
  // beside it are refused.
  system_.SetSampleDefaults(index, 50, 100, -1);
  audio::SampleInfo info;
  ASSERT_TRUE(audio::SampleGetInfo(Record(index).sample, &info));
  EXPECT_EQ(info.frequency, 22050) << "50 is below 100";
  EXPECT_EQ(info.volume, 100);
  EXPECT_EQ(info.pan, 30);
  // One step outside the limits each time, so all three values stay.
  system_.SetSampleDefaults(index, 100001, 101, -101);
  ASSERT_TRUE(audio::SampleGetInfo(Record(index).sample, &info));
  EXPECT_EQ(info.frequency, 22050);
  EXPECT_EQ(info.volume, 100);
  EXPECT_EQ(info.pan, 30);
}

TEST_F(SoundSystemTest, StreamsFromDiskAreOpenedOnceFromTheArchiveEachTime) {
  system_.OpenSound(nullptr);
  const std::string tune = WriteWav("tune.wav", ToneWav(2, 4410, 440, 0.5));
  const int a = system_.LoadStream(tune.c_str(), kSampleLoop);
  // The name alone decides: other flags do not open the file a second time.
  EXPECT_EQ(system_.LoadStream(tune.c_str(), 0), a);
  EXPECT_EQ(system_.streamCount(), 1u);
  // A file that cannot be decoded still gets its (silent) record from disk.
  const int bad = system_.LoadStream(WriteWav("bad.wav", {'R', 'I', 'F', 'F'}).c_str(), 0);
  TStreamRecord record;
  ASSERT_TRUE(system_.Stream(bad, &record));
  EXPECT_FALSE(record.loaded);
  // Nothing is checked afterwards; playing a record without a stream just has to return.
  system_.PlayStream(bad, true);

  render::testing::TestArchive archive({{"Data\\Sound\\tune.wav", ToneWav(2, 4410, 440, 0.5)}});
  system_.SetArchive(archive.block());
  system_.SetLoadFromArchive(true);
  const int b = system_.LoadStream("Data\\Sound\\tune.wav", 0);
  const int c = system_.LoadStream("Data/Sound/TUNE.wav", 0);
  // Records 0 and 1 are the two disk streams. The other slashes and letter case in the second name
  // still find the entry, yet it gets a record of its own.
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  ASSERT_TRUE(system_.Stream(c, &record));
  EXPECT_STREQ(record.name, "Stream");
  // Unlike the undecodable disk file, a name not in the archive gets no record.
  EXPECT_EQ(system_.LoadStream("Data\\Sound\\none.wav", 0), -1);
  EXPECT_EQ(system_.LoadSample("Data\\Sound\\none.wav", 0), -1);
  // The archive's stream plays from the block the system keeps.
  system_.PlayStream(c, true);
  // The tone lasts 0.1 s. Played once within 0.5 s it would average only about 0.16, so it has to
  // repeat to pass.
  EXPECT_GT(RenderLevels(0.5).both(), 0.2);
}

TEST_F(SoundSystemTest, TheMasterVolumeScalesTheOutputAndIsGivenBack) {
  // Must precede OpenSound, which takes the current volume as the system's own.
  audio::SetVolume(80);  // as the machine had it
  system_.OpenSound(nullptr);
  EXPECT_EQ(system_.systemVolume(), 80);
  system_.SetMasterVolume(50);
  // The setting is a percentage of the system volume: 50 percent of 80 is 40.
  EXPECT_EQ(system_.masterVolume(), 40);
  EXPECT_EQ(audio::GetVolume(), 40);
  system_.SetMusicVolume(30);
  system_.SetSfxVolume(0);
  EXPECT_EQ(system_.musicVolume(), 30);
  EXPECT_EQ(system_.effectsVolume(), 0);
  system_.ShutdownSound();
  EXPECT_FALSE(system_.open());
  EXPECT_EQ(audio::GetVolume(), 80);
}

TEST_F(SoundSystemTest, AClosedSystemLoadsNothingAndChangesNothing) {
  const std::string shot = WriteWav("shot.wav", ToneWav(1, 100, 440, 0.5));
  EXPECT_EQ(system_.LoadSample(shot.c_str(), 0), -1);
  EXPECT_EQ(system_.LoadStream(shot.c_str(), 0), -1);
  system_.SetMasterVolume(10);
  system_.SetMusicVolume(10);
  // The setters were ignored, leaving the defaults.
  EXPECT_EQ(system_.masterVolume(), 100);
  EXPECT_EQ(system_.musicVolume(), 100);
  int index = 0;
  system_.FreeSample(index);
  // On an open system, freeing would have set this to -1.
  EXPECT_EQ(index, 0);
  system_.PlayStream(0, true);
  EXPECT_EQ(system_.sampleCount() + system_.streamCount(), 0u);
}

}  // namespace
}  // namespace kelvo::sound
