// The music as the saver receives it: both parts from the built media archive, decoded
// with libvorbisfile as a player decodes them and measured with a loudness meter
// (libebur128). The opening rises from silence and runs into the loop, the loop runs into
// itself, and neither join clicks or jumps in level more than the music does at its own
// bar lines.
#include <ebur128.h>
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/archive.h"
#include "tool_test_util.h"

namespace {

namespace fs = std::filesystem;
using kelvo::tooltest::Bytes;

constexpr size_t kRate = 44100;
constexpr size_t kBar = 4 * kRate;  // 4/4 at 60 beats a minute
constexpr size_t kOpeningFrames = 8 * kBar;
constexpr size_t kLoopFrames = 40 * kBar;

struct Stereo {
  int channels = 0;
  long rate = 0;
  std::vector<float> samples;  // interleaved
  size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
  float at(size_t frame, int c) const { return samples[frame * channels + c]; }
};

struct Memory {
  const Bytes* bytes;
  size_t at = 0;
};

size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
  auto* m = static_cast<Memory*>(source);
  const size_t n = std::min(size * count, m->bytes->size() - m->at);
  std::memcpy(out, m->bytes->data() + m->at, n);
  m->at += n;
  return size == 0 ? 0 : n / size;
}

Stereo Extract(const std::string& name) {
  const Bytes archive = kelvo::tooltest::ReadFile(fs::path(KELVO_BINARY_DIR) / "media.rar");
  TArchiveBlock block;
  block.data = archive.data();
  block.size = static_cast<uint32_t>(archive.size());
  uint8_t* data = nullptr;
  uint32_t size = 0;
  Stereo out;
  if (!ExtractFile(&data, &size, name.c_str(), block, "")) {
    ADD_FAILURE() << name << " is not in the archive";
    return out;
  }
  const Bytes bytes(data, data + size);
  std::free(data);
  Memory memory{&bytes};
  OggVorbis_File vf;
  const ov_callbacks callbacks{ReadMemory, nullptr, nullptr, nullptr};
  if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) {
    ADD_FAILURE() << name << " is not Ogg Vorbis";
    return out;
  }
  out.channels = ov_info(&vf, -1)->channels;
  out.rate = ov_info(&vf, -1)->rate;
  float** block_out = nullptr;
  int section = 0;
  for (long n; (n = ov_read_float(&vf, &block_out, 4096, &section)) > 0;) {
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < out.channels; ++c) out.samples.push_back(block_out[c][i]);
  }
  ov_clear(&vf);
  return out;
}

double RmsDb(const Stereo& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i)
    for (int c = 0; c < s.channels; ++c) sum += static_cast<double>(s.at(i, c)) * s.at(i, c);
  return 10 * std::log10(std::max(sum / static_cast<double>((to - from) * s.channels), 1e-20));
}

// Steps between neighbouring samples of either channel, the largest ones first.
float StepPercentile(const Stereo& s, double q) {
  std::vector<float> steps;
  for (size_t i = 1; i < s.frames(); ++i)
    for (int c = 0; c < s.channels; ++c) steps.push_back(std::fabs(s.at(i, c) - s.at(i - 1, c)));
  auto nth = steps.begin() + static_cast<long>(q * static_cast<double>(steps.size() - 1));
  std::nth_element(steps.begin(), nth, steps.end());
  return *nth;
}

float JoinStep(const Stereo& before, const Stereo& after) {
  float step = 0;
  for (int c = 0; c < before.channels; ++c)
    step = std::max(step, std::fabs(after.at(0, c) - before.at(before.frames() - 1, c)));
  return step;
}

// How much the level changes across a point: 400 ms before against 400 ms after (the
// window of momentary loudness).
double LevelJump(const Stereo& before, size_t end, const Stereo& after, size_t start) {
  constexpr size_t kWindow = kRate * 4 / 10;
  return std::fabs(RmsDb(before, end - kWindow, end) - RmsDb(after, start, start + kWindow));
}

class BuiltMusic : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    opening_ = new Stereo(Extract("Data/Sound/nocturne_start.ogg"));
    loop_ = new Stereo(Extract("Data/Sound/nocturne_loop.ogg"));
  }
  static void TearDownTestSuite() {
    delete opening_;
    delete loop_;
  }
  static Stereo* opening_;
  static Stereo* loop_;
};
Stereo* BuiltMusic::opening_ = nullptr;
Stereo* BuiltMusic::loop_ = nullptr;

TEST_F(BuiltMusic, PartsAreStereoAtTheirExactLengths) {
  for (const Stereo* s : {opening_, loop_}) {
    EXPECT_EQ(s->channels, 2);
    EXPECT_EQ(s->rate, 44100);
  }
  EXPECT_EQ(opening_->frames(), kOpeningFrames) << "eight bars of opening";
  EXPECT_EQ(loop_->frames(), kLoopFrames) << "forty bars of loop";
}

TEST_F(BuiltMusic, TheOpeningRisesFromSilence) {
  ASSERT_EQ(opening_->frames(), kOpeningFrames);
  EXPECT_LT(std::fabs(opening_->at(0, 0)) + std::fabs(opening_->at(0, 1)), 1e-3);
  EXPECT_LT(RmsDb(*opening_, 0, kRate / 10), -60);
  EXPECT_LT(RmsDb(*opening_, 0, kRate), RmsDb(*opening_, 4 * kRate, 5 * kRate) - 10);
}

// No click: the step where one part runs into the next is no bigger than the music's own
// steps. No jump: the level across the join changes no more than it does at the loop's own
// bar lines, where notes start.
TEST_F(BuiltMusic, OpeningAndLoopJoinWithoutAClickOrAJump) {
  ASSERT_EQ(opening_->frames(), kOpeningFrames);
  ASSERT_EQ(loop_->frames(), kLoopFrames);
  const float ordinary = StepPercentile(*loop_, 0.999);
  EXPECT_LT(JoinStep(*loop_, *loop_), ordinary) << "the loop clicks where it repeats";
  EXPECT_LT(JoinStep(*opening_, *loop_), ordinary) << "the opening clicks into the loop";
  double bar_lines = 0;
  for (size_t bar = 1; bar < 40; ++bar)
    bar_lines = std::max(bar_lines, LevelJump(*loop_, bar * kBar, *loop_, bar * kBar));
  EXPECT_LE(LevelJump(*loop_, kLoopFrames, *loop_, 0), bar_lines);
  EXPECT_LE(LevelJump(*opening_, kOpeningFrames, *loop_, 0), bar_lines);
}

// The build levels the loop to -15.5 LUFS under a true peak of -1.5 dBTP; the codec moves
// both a little.
TEST_F(BuiltMusic, TheLoopIsLevelledByItsLoudness) {
  ASSERT_EQ(loop_->channels, 2);
  ebur128_state* meter = ebur128_init(2, 44100, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  ASSERT_NE(meter, nullptr);
  ebur128_add_frames_float(meter, loop_->samples.data(), loop_->frames());
  double lufs = 0, left = 0, right = 0;
  ebur128_loudness_global(meter, &lufs);
  ebur128_true_peak(meter, 0, &left);
  ebur128_true_peak(meter, 1, &right);
  ebur128_destroy(&meter);
  EXPECT_NEAR(lufs, -15.5, 0.5);
  EXPECT_LT(20 * std::log10(std::max(left, right)), -1.0);
}

}  // namespace
