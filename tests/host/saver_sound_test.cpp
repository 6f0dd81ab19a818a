// The saver's sound recorded offscreen with --audio-out: a trigger that starts an effect at
// one second, the effect heard on the camera's side, the music's fade-in, its opening
// handing over to its loop, and the same file on every run of the same command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/sound_fixtures.h"
#include "platform/store/scratch_dir.h"
#include "saver_process.h"

namespace kelvo::host {
namespace {

using audio::testing::SignalWav;
using audio::testing::ToneWav;
using testing::RunSaver;
namespace fs = std::filesystem;

// The value goes into the XML unescaped, so it must not contain quotes, ampersands or angle
// brackets. Backslashes in paths pass through as they are.
std::string Value(const std::string& key, const std::string& value) {
  return "<" + key + " val=\"" + value + "\"/>";
}

// A file that cannot be opened gives an empty string, which ReadRecording then turns down as
// shorter than a header.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Recording {
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> pcm;
  // RMS of one channel between two times, 0..1.
  double Level(double from, double to, int channel) const {
    // At 44100 Hz, 0.5 to 1.0 s covers frames 22050 up to but not including 44100.
    const size_t a = static_cast<size_t>(from * rate), b = static_cast<size_t>(to * rate);
    double sum = 0;
    // The indexing assumes two interleaved channels whatever the header says, so check channels
    // first.
    for (size_t i = a; i < b && 2 * i + 1 < pcm.size(); ++i) {
      sum += double(pcm[2 * i + channel]) * pcm[2 * i + channel];
    }
    // The divisor is the length asked for, not the samples found: time past the end of the
    // recording counts as silence. An empty span divides by 1 and gives 0.
    return std::sqrt(sum / double(b > a ? b - a : 1)) / 32768.0;
  }
};

bool ReadRecording(const std::string& path, Recording* out) {
  const std::string bytes = ReadAll(path);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return false;
  // The casts stop a signed char from spreading its sign: 44100 is stored as the bytes 44 AC
  // (hex), and AC would otherwise turn negative.
  auto u16 = [&](size_t at) { return uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8); };
  out->channels = u16(22);
  out->rate = u16(24) | (u16(26) << 16);
  // Samples are taken to start right after a 44-byte header, 16 bits each. An odd last byte is
  // dropped.
  out->pcm.resize((bytes.size() - 44) / 2);
  std::memcpy(out->pcm.data(), bytes.data() + 44, out->pcm.size() * 2);
  return true;
}

class SaverSound : public ::testing::Test {
 protected:
  void WriteSound(const std::string& name, const std::vector<uint8_t>& wav) {
    fs::create_directories(dir_.path() / "data/Data/Sound");
    std::ofstream(dir_.File("data/Data/Sound/" + name), std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
  }
  void WriteData(const std::string& objects) {
    fs::create_directories(dir_.path() / "data/Data/Sound");
    const std::string scene = "<Scene>" + Value("xc", "0") + Value("yc", "0") + Value("zc", "0") +
                              Value("alpha", "90") + Value("betta", "0") + "<SceneObjects>" +
                              objects + "</SceneObjects></Scene>";
    std::ofstream(dir_.File("data/Data/Scene.xml")) << scene;
    for (const auto& [name, wav] : {std::pair{"ping.wav", ToneWav(1, 22050, 440, 0.5)},
                                    std::pair{"hum.wav", ToneWav(2, 44100, 220, 0.5)}}) {
      std::ofstream(dir_.File(std::string("data/Data/Sound/") + name), std::ios::binary)
          .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    }
  }
  Recording Run(const std::string& wav, double seconds, const std::string& mode = "/s") {
    auto [status, output] = RunSaver(
        {mode, "--headless", "--size", "64x48", "--dt", "0.04", "--seed", "1", "--frames",
         std::to_string(static_cast<int>(seconds / 0.04)), "--data", dir_.File("data"),
         "--audio-out", dir_.File(wav)},
        {"XDG_CONFIG_HOME=" + dir_.File("config"), "XDG_RUNTIME_DIR=" + dir_.File("run")});
    EXPECT_EQ(status, 0) << output;
    Recording r;
    EXPECT_TRUE(ReadRecording(dir_.File(wav), &r)) << output;
    return r;
  }

  store::testing::ScratchDir dir_;
};

TEST_F(SaverSound, ATriggeredEffectIsHeardFromOneSecondOnTheCamerasSideTheSameEveryRun) {
  // The effect starts inactive, so only the trigger's activate command at 1.0 s can make it sound.
  WriteData("<Node>" + Value("Name", "ping") + Value("Type", "SFX") + "<Properties>" +
            Value("x", "20") + Value("y", "0") + Value("z", "0") + Value("SFX", "Data\\Sound\\ping.wav") +
            Value("Distance", "100") + Value("DistToFall", "50") + Value("ActiveOnStartUp", "0") +
            "</Properties></Node>" + "<Node>" + Value("Name", "go") + Value("Type", "Triger") +
            "<Properties>" + Value("TimeToSend", "1.0") + "<command>" + Value("Node", "ping") +
            Value("command", "activate") + "</command></Properties></Node>");
  const Recording r = Run("a.wav", 2.0);
  ASSERT_EQ(r.channels, 2);
  ASSERT_EQ(r.rate, 44100);
  // 50 frames of 0.04 s at 44100 Hz are 88200 samples for each of the two channels.
  EXPECT_EQ(r.pcm.size(), 2u * 88200u) << "the frames' time to the sample";
  // The spans checked stop 0.05 s before the trigger and resume 0.1 s after it, leaving room
  // around the start itself.
  EXPECT_LT(r.Level(0.0, 0.95, 0) + r.Level(0.0, 0.95, 1), 2e-4);
  EXPECT_GT(r.Level(1.1, 1.4, 1), 0.1);
  EXPECT_GT(r.Level(1.1, 1.4, 1), 2 * r.Level(1.1, 1.4, 0)) << "the effect is to the right";
  Run("b.wav", 2.0);
  EXPECT_EQ(ReadAll(dir_.File("a.wav")), ReadAll(dir_.File("b.wav")));
}

TEST_F(SaverSound, MusicRisesOverTwoSecondsAndNoSoundMeansNone) {
  WriteData("<Node>" + Value("Name", "tune") + Value("Type", "Music") + "<Properties>" +
            Value("Loop", "Data\\Sound\\hum.wav") + Value("Volume", "1") + "</Properties></Node>");
  const Recording r = Run("music.wav", 3.0);
  // Measured after the two-second rise has ended. Dividing by it below makes the checks
  // independent of the tone's own loudness.
  const double full = r.Level(2.3, 2.9, 0);
  EXPECT_GT(full, 0.1);
  // The spans are centred on 0.5, 1.0 and 1.5 s, where a linear rise over 2 s stands at 0.25, 0.5
  // and 0.75.
  EXPECT_NEAR(r.Level(0.4, 0.6, 0) / full, 0.25, 0.06);
  EXPECT_NEAR(r.Level(0.9, 1.1, 0) / full, 0.5, 0.06);
  EXPECT_NEAR(r.Level(1.4, 1.6, 0) / full, 0.75, 0.06);

  // Run is not used here because it fails the test when there is no recording to read.
  auto [status, output] = RunSaver(
      {"/s", "--headless", "--size", "64x48", "--dt", "0.04", "--frames", "10", "--data",
       dir_.File("data"), "--no-sound", "--audio-out", dir_.File("none.wav")},
      {"XDG_CONFIG_HOME=" + dir_.File("config"), "XDG_RUNTIME_DIR=" + dir_.File("run")});
  EXPECT_EQ(status, 0) << output;
  EXPECT_FALSE(fs::exists(dir_.File("none.wav")));

  // Music switched off in the stored settings: the recording is silent.
  fs::create_directories(dir_.path() / "config/kelvo-3d-saver");
  std::ofstream(dir_.File("config/kelvo-3d-saver/settings.ini"))
      << "[Software\\Kelvo\\3D Saver]\nEnableMusic=1\n";  // stored flags: 1 off, 2 on
  // Unlike with --no-sound, the file must exist here, since Run reads it back.
  const Recording off = Run("off.wav", 1.0);
  // Music that did play would already be between a quarter and half of its full level in this
  // span.
  EXPECT_LT(off.Level(0.5, 1.0, 0), 1e-4);
}

// The sound at the highest frequency there is: every sample is +level or -level, so the
// mix shows a part's level sample by sample, and where one part gives way to the next.
std::vector<double> Alternating(size_t frames, double level) {
  std::vector<double> v(frames);
  for (size_t i = 0; i < frames; ++i) v[i] = (i % 2 == 0) ? level : -level;
  return v;
}

// The opening plays once, then the loop, then the loop again, each on the sample after the
// last. Their lengths fall between the frames' times, so frames do not line them up.
TEST_F(SaverSound, MusicPlaysItsOpeningThenItsLoopAgainAndAgainWithoutAGap) {
  constexpr size_t kOpening = 13729, kLoop = 18835, kMark = 882;
  std::vector<double> loop = Alternating(kLoop, 0.45);
  for (size_t i = 0; i < kMark; ++i) loop[i] *= 0.8 / 0.45;  // the loop's first 20 ms stand out
  WriteSound("opening.wav", SignalWav(Alternating(kOpening, 0.2), 2));
  WriteSound("loop.wav", SignalWav(loop, 2));
  WriteData("<Node>" + Value("Name", "tune") + Value("Type", "Music") + "<Properties>" +
            Value("Start", "Data\\Sound\\opening.wav") + Value("Loop", "Data\\Sound\\loop.wav") +
            Value("Volume", "1") + "</Properties></Node>");
  const Recording r = Run("parts.wav", 2.0);
  const auto at = [&](size_t frame) { return std::abs(int(r.pcm[2 * frame])) / 32768.0; };
  size_t first = 0;
  while (2 * first < r.pcm.size() && at(first) < 0.02) ++first;
  ASSERT_LT(first, 44100u / 5) << "the music does not start";
  const double gain = at(first + 1000) / 0.2;
  ASSERT_GT(gain, 0.2);
  // Where each part begins and what level each sample has, through three passes of the loop.
  struct Part {
    size_t from, to;
    double level;
  };
  std::vector<Part> parts = {{0, kOpening, 0.2}};
  for (size_t pass = 0; pass < 3; ++pass) {
    const size_t start = kOpening + pass * kLoop;
    parts.push_back({start, start + kMark, 0.8});
    parts.push_back({start + kMark, start + kLoop, 0.45});
  }
  for (const Part& p : parts) {
    SCOPED_TRACE(::testing::Message() << "frames " << p.from << " to " << p.to);
    int wrong = 0;
    for (size_t i = p.from; i < p.to && 2 * (first + i) < r.pcm.size(); ++i)
      wrong += std::fabs(at(first + i) - gain * p.level) > 0.1 * gain * p.level;
    EXPECT_EQ(wrong, 0);
  }
}

// A gun on the camera's left is heard on the left, from the moment it fires.
TEST_F(SaverSound, ACannonOnTheLeftIsLouderOnTheLeft) {
  WriteData("<Node>" + Value("Name", "gun") + Value("Type", "SFX") + "<Properties>" +
            Value("x", "-30") + Value("y", "0") + Value("z", "5") +
            Value("SFX", "Data\\Sound\\cannon_1.ogg") + Value("Distance", "600") +
            Value("DistToFall", "60") + Value("ActiveOnStartUp", "0") + "</Properties></Node>" +
            "<Node>" + Value("Name", "fire") + Value("Type", "Triger") + "<Properties>" +
            Value("TimeToSend", "0.5") + "<command>" + Value("Node", "gun") +
            Value("command", "activate") + "</command></Properties></Node>");
  const Recording r = Run("gun.wav", 3.0);
  EXPECT_LT(r.Level(0.0, 0.45, 0) + r.Level(0.0, 0.45, 1), 2e-4) << "sounding before it fires";
  EXPECT_GT(r.Level(0.55, 1.5, 0), 0.05) << "the shot is not heard";
  EXPECT_GT(r.Level(0.55, 1.5, 0), 2 * r.Level(0.55, 1.5, 1));
  EXPECT_GT(r.Level(1.5, 2.5, 0), 2 * r.Level(1.5, 2.5, 1)) << "the echo comes from the side too";
}

// -root is how a screen-saver daemon starts a hack: silent, as every other hack is there,
// unless the settings ask for sound when locked.
TEST_F(SaverSound, StartedByAScreenSaverItIsSilentUnlessTheSettingsSayOtherwise) {
  WriteData("<Node>" + Value("Name", "tune") + Value("Type", "Music") + "<Properties>" +
            Value("Loop", "Data\\Sound\\hum.wav") + "</Properties></Node>");
  const Recording hushed = Run("hushed.wav", 3.0, "-root");
  EXPECT_EQ(hushed.pcm.size(), 2u * 3u * 44100u) << "a recording of the whole run";
  // Below -80 dBFS: what is left is the mixer's dither.
  EXPECT_LT(hushed.Level(0.0, 3.0, 0) + hushed.Level(0.0, 3.0, 1), 1e-4);

  fs::create_directories(dir_.path() / "config/kelvo-3d-saver");
  std::ofstream(dir_.File("config/kelvo-3d-saver/settings.ini"))
      << "[Software\\Kelvo\\3D Saver]\nSoundWhenLocked=2\n";
  const Recording heard = Run("heard.wav", 3.0, "-root");
  EXPECT_GT(heard.Level(2.3, 2.9, 0), 0.1);
}

}  // namespace
}  // namespace kelvo::host
