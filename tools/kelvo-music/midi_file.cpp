/*
 * Turns the bytes of a MIDI file into one tick-ordered list of channel events, with its tempos,
 * first metre and end time. ParseMidi checks the header, then gives each track chunk to ReadTrack
 * through a bounded reader of its own. ReadTrack appends to the shared MidiFile, so events lie
 * track after track until the sorts at the end put them on one time line.
 */
#include "midi_file.h"

#include <algorithm>

namespace kelvo::music {
namespace {

// Past the end, Byte yields 0 and sets a flag that nothing clears, so several reads can share one
// test of failed(). at_ never exceeds size_, which keeps the subtraction in Has from wrapping.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Has(size_t n) const { return n <= size_ - at_; }
  size_t at() const { return at_; }
  uint8_t Byte() { return Has(1) ? data_[at_++] : (failed_ = true, 0); }
  uint8_t Peek() const { return Has(1) ? data_[at_] : 0; }
  uint32_t Big(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | Byte();
    return v;
  }
  // A variable-length quantity: at most four bytes.
  uint32_t Vlq() {
    // Seven bits per byte, high group first; a clear top bit ends the number. 0x81 0x48 gives 1 *
    // 128 + 72 = 200.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t b = Byte();
      v = v << 7 | (b & 0x7f);
      if ((b & 0x80) == 0) return v;
    }
    failed_ = true;
    return 0;
  }
  void Skip(size_t n) {
    if (!Has(n)) {
      failed_ = true;
      at_ = size_;
    } else {
      at_ += n;
    }
  }
  bool failed() const { return failed_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool failed_ = false;
};

bool ReadTrack(Reader& r, MidiFile* out, std::string* error) {
  // Wider than a stored tick, so the sum cannot wrap before the range check.
  uint64_t tick = 0;
  uint8_t running = 0;
  while (r.Has(1) && !r.failed()) {
    tick += r.Vlq();
    if (tick > 0xffffffffu) {
      *error = "a track runs past the longest time a file can hold";
      return false;
    }
    const uint32_t t = static_cast<uint32_t>(tick);
    out->last_tick = std::max(out->last_tick, t);
    uint8_t status = r.Peek();
    // A byte below 0x80 is already data for an event that reuses the last channel status, so it is
    // only peeked at and left for the data1 read.
    if (status & 0x80) {
      r.Byte();
    } else if (running != 0) {
      status = running;
    } else {
      *error = "data byte without a status";
      return false;
    }
    if (status == 0xff) {
      const uint8_t type = r.Byte();
      const uint32_t length = r.Vlq();
      if (!r.Has(length)) break;
      if (type == 0x51 && length == 3) {
        out->tempos.emplace_back(t, r.Big(3));
      } else if (type == 0x58 && length >= 2 && !out->has_metre) {
        out->has_metre = true;
        out->numerator = r.Byte();
        // The denominator is stored as a power of two: 6/8 comes as 6 and 3, and 1 << 3 is 8. The
        // cap holds it to 64.
        out->denominator = 1 << std::min<int>(r.Byte(), 6);
        r.Skip(length - 2);
      } else {
        r.Skip(length);
      }
      if (type == 0x2f) return !r.failed();
      continue;
    }
    if (status == 0xf0 || status == 0xf7) {
      r.Skip(r.Vlq());
      continue;
    }
    if (status >= 0xf0) {
      *error = "system message inside a track";
      return false;
    }
    running = status;
    const int kind = status >> 4;
    MidiEvent e;
    e.tick = t;
    e.status = status;
    e.data1 = r.Byte() & 0x7f;
    // Kinds 0xc and 0xd carry one data byte; a second read would eat the next event's delta time.
    if (kind != 0xc && kind != 0xd) e.data2 = r.Byte() & 0x7f;
    // A note-on at velocity 0 is a note-off: keep one spelling.
    if (kind == 0x9 && e.data2 == 0) e.status = static_cast<uint8_t>(0x80 | (status & 0x0f));
    out->events.push_back(e);
  }
  if (r.failed()) *error = "a track ends in the middle of an event";
  return !r.failed();
}

}  // namespace

bool ParseMidi(const std::vector<uint8_t>& bytes, MidiFile* out, std::string* error) {
  *out = MidiFile{};
  Reader r(bytes.data(), bytes.size());
  if (!r.Has(14) || r.Big(4) != 0x4d546864 /* MThd */) {
    *error = "not a MIDI file";
    return false;
  }
  const uint32_t header = r.Big(4);
  const uint32_t format = r.Big(2);
  const uint32_t tracks = r.Big(2);
  const uint32_t division = r.Big(2);
  if (header < 6 || format > 1 || (division & 0x8000) || division == 0) {
    *error = "unsupported MIDI header (format 0 or 1 with ticks per quarter note)";
    return false;
  }
  // The subtraction cannot wrap, since headers under 6 were refused above.
  r.Skip(header - 6);
  out->division = static_cast<int>(division);
  for (uint32_t i = 0; i < tracks; ++i) {
    if (!r.Has(8) || r.Big(4) != 0x4d54726b /* MTrk */) {
      *error = "track " + std::to_string(i) + " is missing";
      return false;
    }
    const uint32_t length = r.Big(4);
    if (!r.Has(length)) {
      *error = "track " + std::to_string(i) + " is cut short";
      return false;
    }
    Reader track(bytes.data() + r.at(), length);
    if (!ReadTrack(track, out, error)) return false;
    r.Skip(length);
  }
  // Events on one tick keep their track order, which lets LayoutFromMidi compare two passes
  // element by element.
  std::stable_sort(out->events.begin(), out->events.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
  std::stable_sort(out->tempos.begin(), out->tempos.end());
  return true;
}

}  // namespace kelvo::music
