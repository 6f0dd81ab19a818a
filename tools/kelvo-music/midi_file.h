#pragma once
// Just enough of a Standard MIDI File to check a rendered piece: its tempo, metre, and the
// channel events of every track on one time line. The notation compiler writes the
// repeats out in full, so a loop shows as the same events again one loop later.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::music {

struct MidiEvent {
  uint32_t tick = 0;
  uint8_t status = 0;  // with the channel
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  bool operator==(const MidiEvent&) const = default;
};

struct MidiFile {
  int division = 0;  // ticks per quarter note
  // Microseconds per quarter note at each change, in tick order; 500000 until the first.
  std::vector<std::pair<uint32_t, uint32_t>> tempos;
  int numerator = 4;  // the first time signature
  int denominator = 4;
  bool has_metre = false;
  std::vector<MidiEvent> events;  // channel events of all tracks, by tick, stable
  uint32_t last_tick = 0;
};

// False with a message for anything that is not a well-formed file of SMPTE-free timing.
bool ParseMidi(const std::vector<uint8_t>& bytes, MidiFile* out, std::string* error);

}  // namespace kelvo::music
