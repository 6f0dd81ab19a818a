#pragma once
// The music's two files cut from one continuous rendering of opening, loop and loop again.
//
// The loop file is the second pass: its first seconds already carry the reverberation and
// the dying notes of the pass before, which is what it follows when it repeats. Its last
// moments are cross-faded into the last moments of the first pass, which flow into the
// second pass's first sample in the rendering itself, so the file's end runs into its own
// start with no step. The opening ends the same way, so it runs into the loop's first
// sample too. Both passes play the same notes at the same sample offsets, so the cross-fade
// mixes near-identical sound and is not heard.

#include <cstddef>
#include <string>
#include <vector>

#include "midi_file.h"
#include "wav_file.h"

namespace kelvo::music {

struct PieceLayout {
  size_t start_frames = 0;  // the opening
  size_t loop_frames = 0;   // one pass of the loop
};

// The opening and loop lengths at `rate` from bar counts: the piece must keep one tempo,
// both lengths must be whole numbers of samples, and the events of the loop's second pass
// must be those of the first, one loop later.
bool LayoutFromMidi(const MidiFile& midi, int start_bars, int loop_bars, int rate,
                    PieceLayout* out, std::string* error);

struct CutSettings {
  double crossfade_seconds = 0.5;
  double fade_in_seconds = 0.05;  // the opening's very first moment
};

struct MusicParts {
  std::vector<float> start;  // interleaved, the rendering's channel count
  std::vector<float> loop;
};

bool CutParts(const FloatWav& render, const PieceLayout& layout, const CutSettings& settings,
              MusicParts* out, std::string* error);

// The largest step between neighbouring samples of one channel, and the step from the
// last sample of `a` into the first of `b` (a == b for a loop's own seam).
float LargestStep(const std::vector<float>& x, int channels);
float SeamStep(const std::vector<float>& a, const std::vector<float>& b, int channels);

}  // namespace kelvo::music
