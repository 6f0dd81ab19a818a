/*
 * Finds where a piece's opening and loop lie in samples, and cuts a rendering at those points into
 * two buffers that join without a step. LayoutFromMidi works from the score: it turns bars into
 * ticks and ticks into frames, and confirms that the loop's events occur twice in a row. CutParts
 * takes the resulting PieceLayout and blends the end of each part towards the end of the first
 * pass. LargestStep and SeamStep measure jumps between samples, so a seam can be compared with the
 * sound around it.
 */
#include "music_cut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace kelvo::music {
namespace {

// Ticks as frames, exactly, or false when they fall between two samples.
bool TicksToFrames(uint64_t ticks, uint64_t tempo_us, int division, int rate, size_t* frames) {
  // Multiplies everything before dividing, so the remainder shows whether the result is exact.
  // With 480 ticks per quarter, 500000 us and 48000 Hz, 1920 ticks give 96000 frames; at 44100 Hz
  // a single tick would be 45.9375 frames and is refused.
  const uint64_t numerator = ticks * tempo_us * static_cast<uint64_t>(rate);
  const uint64_t denominator = static_cast<uint64_t>(division) * 1000000u;
  if (numerator % denominator != 0) return false;
  *frames = static_cast<size_t>(numerator / denominator);
  return true;
}

// The events from `from` for `length` ticks, at times relative to `from`. Note-offs at the
// very start end notes of the part before and are left out.
std::vector<MidiEvent> Pass(const MidiFile& midi, uint64_t from, uint64_t length) {
  std::vector<MidiEvent> pass;
  for (MidiEvent e : midi.events) {
    if (e.tick < from || e.tick >= from + length) continue;
    // Without this, the first pass would hold the ends of the opening's notes and the second the
    // ends of the loop's own, and equal passes could compare as different. Note-offs at the far
    // end already fall outside the half-open range.
    if (e.tick == from && (e.status >> 4) == 0x8) continue;
    e.tick -= static_cast<uint32_t>(from);
    pass.push_back(e);
  }
  return pass;
}

// Rises from 0 to exactly 1 at the last of n steps.
float RisingWeight(size_t k, size_t n) {
  // Counting from k + 1 makes the last step land on 1: for n = 4 the weights are about 0.15, 0.5,
  // 0.85 and 1.
  return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(k + 1) /
                                                  static_cast<double>(n)));
}

}  // namespace

bool LayoutFromMidi(const MidiFile& midi, int start_bars, int loop_bars, int rate,
                    PieceLayout* out, std::string* error) {
  if (start_bars < 0 || loop_bars < 1 || rate <= 0 || midi.division <= 0) {
    *error = "the piece needs at least one bar of loop";
    return false;
  }
  uint64_t tempo = 500000;
  if (!midi.tempos.empty()) tempo = midi.tempos.front().second;
  // Repeated tempo events are accepted as long as they all carry the first one's value.
  for (const auto& [tick, us] : midi.tempos) {
    if (us != tempo) {
      *error = "the tempo changes at tick " + std::to_string(tick) +
               ": the loop points need one tempo throughout";
      return false;
    }
  }
  // Four quarters make a whole note, so 6/8 at 480 ticks per quarter gives 480 * 4 * 6 / 8 = 1440
  // ticks a bar.
  const uint64_t whole = static_cast<uint64_t>(midi.division) * 4 * midi.numerator;
  if (whole % midi.denominator != 0) {
    *error = "a bar is not a whole number of ticks";
    return false;
  }
  const uint64_t bar = whole / midi.denominator;
  const uint64_t start = bar * start_bars, loop = bar * loop_bars;
  if (!TicksToFrames(start, tempo, midi.division, rate, &out->start_frames) ||
      !TicksToFrames(loop, tempo, midi.division, rate, &out->loop_frames)) {
    *error = "at this tempo the opening or the loop does not end on a sample";
    return false;
  }
  if (midi.last_tick < start + 2 * loop) {
    *error = "the piece is shorter than its opening and two passes of the loop";
    return false;
  }
  const std::vector<MidiEvent> first = Pass(midi, start, loop);
  const std::vector<MidiEvent> second = Pass(midi, start + loop, loop);
  // An empty loop is refused too, as two silent passes would match without proving a repeat.
  if (first.empty() || first != second) {
    *error = "bars " + std::to_string(start_bars + 1) + " to " +
             std::to_string(start_bars + loop_bars) +
             " are not played again as the same notes right after: check the repeat";
    return false;
  }
  return true;
}

bool CutParts(const FloatWav& render, const PieceLayout& layout, const CutSettings& settings,
              MusicParts* out, std::string* error) {
  const size_t ch = static_cast<size_t>(render.channels);
  const size_t s = layout.start_frames, l = layout.loop_frames;
  if (ch == 0 || l == 0 || render.frames() < s + 2 * l) {
    *error = "the rendering is shorter than the opening and two passes of the loop";
    return false;
  }
  const auto& x = render.samples;
  // At most a quarter of the loop, so the blend leaves the earlier part of the second pass as
  // rendered.
  const size_t fade = std::min(l / 4, static_cast<size_t>(settings.crossfade_seconds * render.rate));
  if (fade == 0) {
    *error = "the cross-fade is too short";
    return false;
  }

  // The loop: pass two, ending as pass one ends.
  out->loop.assign(x.begin() + static_cast<long>((s + l) * ch),
                   x.begin() + static_cast<long>((s + 2 * l) * ch));
  for (size_t k = 0; k < fade; ++k) {
    // Frame j of the loop is blended with the same moment one pass earlier. With s = 100 and l =
    // 1000, the last frame becomes rendered frame 1099, and the loop's first is frame 1100, its
    // direct successor.
    const size_t j = l - fade + k;
    const float w = RisingWeight(k, fade);
    for (size_t c = 0; c < ch; ++c) {
      float& v = out->loop[j * ch + c];
      v = (1 - w) * v + w * x[(s + j) * ch + c];
    }
  }

  // The opening: from silence, ending as pass one ends, so it runs into the loop.
  out->start.assign(x.begin(), x.begin() + static_cast<long>(s * ch));
  if (s > 0) {
    const size_t tail = std::min(fade, s / 2);
    for (size_t k = 0; k < tail; ++k) {
      // The partner frame lies one loop later, so the opening ends on frame s + l - 1, just before
      // the loop's first frame. Its own last frame would lead into pass one instead.
      const size_t i = s - tail + k;
      const float w = RisingWeight(k, tail);
      for (size_t c = 0; c < ch; ++c) {
        float& v = out->start[i * ch + c];
        v = (1 - w) * v + w * x[(i + l) * ch + c];
      }
    }
    // Tail and rise each take at most half of the opening, so the fade-in never touches the
    // blended end.
    const size_t rise = std::min(s / 2, static_cast<size_t>(settings.fade_in_seconds * render.rate));
    for (size_t k = 0; k < rise; ++k) {
      const float w = static_cast<float>(
          0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(k) / static_cast<double>(rise)));
      for (size_t c = 0; c < ch; ++c) out->start[k * ch + c] *= w;
    }
  }
  return true;
}

float LargestStep(const std::vector<float>& x, int channels) {
  const size_t ch = static_cast<size_t>(channels);
  float step = 0;
  // Samples are interleaved, so the same channel's previous sample lies ch places back.
  for (size_t i = ch; i < x.size(); ++i) step = std::max(step, std::fabs(x[i] - x[i - ch]));
  return step;
}

float SeamStep(const std::vector<float>& a, const std::vector<float>& b, int channels) {
  const size_t ch = static_cast<size_t>(channels);
  if (a.size() < ch || b.size() < ch) return 0;
  float step = 0;
  for (size_t c = 0; c < ch; ++c) step = std::max(step, std::fabs(b[c] - a[a.size() - ch + c]));
  return step;
}

}  // namespace kelvo::music
