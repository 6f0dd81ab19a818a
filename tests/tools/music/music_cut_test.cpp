// The music cutter on pieces made here: loop points checked against a MIDI file written
// byte by byte, and the opening and loop cut from a "rendering" whose sound carries on
// across the loop points, as reverberation does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "midi_file.h"
#include "music_cut.h"

namespace kelvo::music {
namespace {

void Vlq(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t bytes[5];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(v & 0x7f);
    v >>= 7;
  } while (v != 0);
  while (n-- > 0) out->push_back(static_cast<uint8_t>(bytes[n] | (n > 0 ? 0x80 : 0)));
}

void Track(std::vector<uint8_t>* file, std::multimap<uint32_t, std::vector<uint8_t>> events,
           uint32_t end) {
  std::vector<uint8_t> body;
  uint32_t now = 0;
  events.emplace(end, std::vector<uint8_t>{0xff, 0x2f, 0x00});
  for (const auto& [tick, bytes] : events) {
    Vlq(&body, tick - now);
    now = tick;
    body.insert(body.end(), bytes.begin(), bytes.end());
  }
  for (char c : std::string("MTrk")) file->push_back(static_cast<uint8_t>(c));
  for (int s = 24; s >= 0; s -= 8) file->push_back(static_cast<uint8_t>(body.size() >> s));
  file->insert(file->end(), body.begin(), body.end());
}

std::vector<uint8_t> Tempo(uint32_t us) {
  return {0xff, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8),
          static_cast<uint8_t>(us)};
}

constexpr uint32_t kBar = 1920;  // 4/4 at 480 ticks a quarter

struct Piece {
  uint32_t tempo = 1000000;         // a bar of 4 s
  uint32_t second_tempo_at = 0;     // a tempo change there, unless 0
  int odd_key_in_second_pass = 0;   // a different note in the loop's second pass, unless 0
  uint32_t bars = 7;                // opening 1, loop 2 twice, 2 of tail
};

// A piece of one bar of opening and a two-bar loop written out twice: a note on every
// beat, its key rising through the loop.
std::vector<uint8_t> MidiOf(const Piece& p) {
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xe0};
  std::multimap<uint32_t, std::vector<uint8_t>> meta = {
      {0, Tempo(p.tempo)}, {0, {0xff, 0x58, 0x04, 4, 2, 24, 8}}};
  if (p.second_tempo_at != 0) meta.emplace(p.second_tempo_at, Tempo(p.tempo / 2));
  Track(&file, meta, p.bars * kBar);
  std::multimap<uint32_t, std::vector<uint8_t>> notes;
  const auto note = [&](uint32_t tick, int key) {
    notes.emplace(tick, std::vector<uint8_t>{0x90, static_cast<uint8_t>(key), 80});
    notes.emplace(tick + 400, std::vector<uint8_t>{0x80, static_cast<uint8_t>(key), 0});
  };
  for (uint32_t beat = 0; beat < 4; ++beat) note(beat * 480, 50);
  for (int pass = 0; pass < 2 && (1 + 2 * pass + 2) <= static_cast<int>(p.bars); ++pass) {
    for (uint32_t beat = 0; beat < 8; ++beat) {
      int key = 60 + static_cast<int>(beat);
      if (pass == 1 && beat == 5 && p.odd_key_in_second_pass != 0) key = p.odd_key_in_second_pass;
      note(kBar * (1 + 2 * pass) + beat * 480, key);
    }
  }
  Track(&file, notes, p.bars * kBar);
  return file;
}

TEST(MusicLayout, LoopPointsComeFromTheBarsAndMustRepeat) {
  MidiFile midi;
  std::string error;
  ASSERT_TRUE(ParseMidi(MidiOf({}), &midi, &error)) << error;
  PieceLayout layout;
  ASSERT_TRUE(LayoutFromMidi(midi, 1, 2, 44100, &layout, &error)) << error;
  EXPECT_EQ(layout.start_frames, 176400u);
  EXPECT_EQ(layout.loop_frames, 2 * 176400u);

  struct Case {
    const char* what;
    Piece piece;
    int start_bars, loop_bars;
    const char* says;
  };
  const Case cases[] = {
      {"the second pass differs", {.odd_key_in_second_pass = 70}, 1, 2, "not played again"},
      {"loop points off by a bar", {}, 1, 3, "not played again"},
      {"the tempo changes", {.second_tempo_at = 3 * kBar}, 1, 2, "tempo changes"},
      {"no second pass", {.bars = 3}, 1, 2, "shorter"},
      {"bars between samples", {.tempo = 1000001}, 1, 2, "sample"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ParseMidi(MidiOf(c.piece), &midi, &error)) << error;
    error.clear();
    EXPECT_FALSE(LayoutFromMidi(midi, c.start_bars, c.loop_bars, 44100, &layout, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::vector<uint8_t> cut = MidiOf({});
  cut.resize(cut.size() - 5);
  EXPECT_FALSE(ParseMidi(cut, &midi, &error));
  EXPECT_FALSE(ParseMidi({'R', 'I', 'F', 'F'}, &midi, &error));
}

// A slow wave that repeats every pass, over a tail that dies away across the passes: the
// loop's second pass does not end as it starts, so a plain cut would step at its seam.
TEST(MusicCut, TheLoopRunsIntoItselfAndTheOpeningRunsIntoTheLoop) {
  constexpr size_t kS = 100, kL = 300, kTail = 60;
  FloatWav render;
  render.channels = 2;
  render.rate = 1000;
  for (size_t t = 0; t < kS + 2 * kL + kTail; ++t) {
    const double v = std::sin(2 * M_PI * t / 100.0) + std::exp(-static_cast<double>(t) / 250.0);
    render.samples.push_back(static_cast<float>(v));
    render.samples.push_back(static_cast<float>(-0.5 * v));
  }
  const PieceLayout layout{kS, kL};
  CutSettings settings;
  settings.crossfade_seconds = 0.05;
  settings.fade_in_seconds = 0.02;
  MusicParts parts;
  std::string error;
  ASSERT_TRUE(CutParts(render, layout, settings, &parts, &error)) << error;
  ASSERT_EQ(parts.start.size(), 2 * kS);
  ASSERT_EQ(parts.loop.size(), 2 * kL);
  for (size_t j = 0; j + 50 < kL; ++j)
    ASSERT_EQ(parts.loop[2 * j], render.samples[2 * (kS + kL + j)]) << "the second pass, as played";
  EXPECT_EQ(parts.start[0], 0.0f) << "the opening starts from silence";

  const float inside = LargestStep(parts.loop, 2);
  const float plain = std::fabs(render.samples[2 * (kS + kL)] - render.samples[2 * (kS + 2 * kL - 1)]);
  ASSERT_GT(plain, 2 * inside) << "the made-up piece would not show a bad seam";
  EXPECT_LE(SeamStep(parts.loop, parts.loop, 2), inside);
  EXPECT_LE(SeamStep(parts.start, parts.loop, 2), inside);

  render.samples.resize(2 * (kS + 2 * kL - 1));
  EXPECT_FALSE(CutParts(render, layout, settings, &parts, &error)) << "too short for two passes";
}

}  // namespace
}  // namespace kelvo::music
