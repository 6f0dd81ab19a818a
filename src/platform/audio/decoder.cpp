/*
 * Turns Ogg Vorbis or WAV bytes held in memory into interleaved 16-bit samples of one or two
 * channels. OpenDecoder picks a decoder by the first four bytes and hands it out only after its
 * Open has accepted the headers, so channels and rate are set by then. Read moves a position
 * forward until it returns 0, and Rewind takes it back to the start. DecodeAll runs that loop into
 * one buffer. The decoders point into the caller's bytes without copying them, so those bytes must
 * outlive the decoder.
 */
#include "platform/audio/decoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvo::audio {
namespace {

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// ---- Ogg Vorbis ------------------------------------------------------------------------

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// Follows fread: counts whole items and returns a short count at the end of the data. With 100
// bytes left, a request for 8500 one-byte items yields 100.
size_t MemRead(void* ptr, size_t size, size_t count, void* source) {
  auto* r = static_cast<MemoryReader*>(source);
  if (size == 0) return 0;
  const size_t want = std::min(count, (r->size - r->pos) / size);
  std::memcpy(ptr, r->data + r->pos, want * size);
  r->pos += want * size;
  return want;
}

// A target equal to the size is allowed, as vorbisfile seeks to the end to learn the length.
// Anything outside fails and leaves pos alone, so pos never exceeds size and the subtraction in
// MemRead cannot wrap.
int MemSeek(void* source, ogg_int64_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(r->pos);
  if (whence == SEEK_END) base = static_cast<ogg_int64_t>(r->size);
  const ogg_int64_t to = base + offset;
  if (to < 0 || to > static_cast<ogg_int64_t>(r->size)) return -1;
  r->pos = static_cast<size_t>(to);
  return 0;
}

long MemTell(void* source) { return static_cast<long>(static_cast<MemoryReader*>(source)->pos); }

class VorbisDecoder : public Decoder {
 public:
  VorbisDecoder(const uint8_t* data, size_t size) : reader_{data, size, 0} {}
  ~VorbisDecoder() override {
    if (open_) ov_clear(&file_);
  }

  bool Open(std::string* error) {
    // The null entry is the close callback: the bytes belong to the caller, so there is nothing to
    // close.
    const ov_callbacks callbacks = {MemRead, MemSeek, nullptr, MemTell};
    if (ov_open_callbacks(&reader_, &file_, nullptr, 0, callbacks) != 0) {
      *error = "not a readable Ogg Vorbis stream";
      return false;
    }
    // Set before the format checks, so that a stream refused below is still cleared by the
    // destructor. When ov_open_callbacks itself fails, the library has already cleaned up.
    open_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate < kMinRate ||
        info->rate > kMaxRate) {
      *error = "Ogg Vorbis stream with unsupported channels or rate";
      return false;
    }
    channels_ = info->channels;
    rate_ = static_cast<int>(info->rate);
    return true;
  }

  size_t Read(int16_t* out, size_t frames) override {
    size_t done = 0;
    // ov_read may return far less than asked, so it is called until the request is full or the
    // stream ends.
    while (done < frames && !ended_) {
      const size_t bytes_left = (frames - done) * channels_ * sizeof(int16_t);
      const int ask = static_cast<int>(std::min<size_t>(bytes_left, 1 << 16));
      int link = 0;
      const long got = ov_read(&file_, reinterpret_cast<char*>(out + done * channels_), ask,
                               0, 2, 1, &link);
      if (got == OV_HOLE) continue;  // a gap in the data: carry on after it
      // 0 is the end and other negative values are errors; both end the stream until Rewind.
      if (got <= 0) {
        ended_ = true;
        break;
      }
      // A chained stream whose next link has another layout cannot join this one.
      const vorbis_info* info = ov_info(&file_, link);
      // The block just decoded is already in out but is not added to done, so the caller never
      // counts it.
      if (info == nullptr || info->channels != channels_ || info->rate != rate_) {
        ended_ = true;
        break;
      }
      done += static_cast<size_t>(got) / (sizeof(int16_t) * channels_);
    }
    return done;
  }

  // Seeks to the first sample where possible; otherwise closes the stream and opens it again from
  // byte 0. ended_ must be reset, or Read would return 0 at once.
  bool Rewind() override {
    ended_ = false;
    if (ov_seekable(&file_) && ov_pcm_seek(&file_, 0) == 0) return true;
    ov_clear(&file_);
    open_ = false;
    reader_.pos = 0;
    std::string error;
    return Open(&error);
  }

 private:
  // file_ holds a pointer to this member while open, so the decoder must stay at one address.
  MemoryReader reader_;
  OggVorbis_File file_{};
  bool open_ = false;
  bool ended_ = false;
};

// ---- WAV -------------------------------------------------------------------------------

class WavDecoder : public Decoder {
 public:
  WavDecoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Open(std::string* error) {
    if (size_ < 12 || std::memcmp(data_, "RIFF", 4) != 0 || std::memcmp(data_ + 8, "WAVE", 4)) {
      *error = "not a RIFF WAVE file";
      return false;
    }
    bool have_format = false;
    size_t pos = 12;
    while (pos + 8 <= size_) {
      const uint8_t* chunk = data_ + pos;
      const size_t length = Le32(chunk + 4);
      const size_t body = pos + 8;
      // A chunk may claim more bytes than the file has; only those present are used.
      const size_t avail = std::min(length, size_ - body);
      if (std::memcmp(chunk, "fmt ", 4) == 0) {
        if (!ReadFormat(chunk + 8, avail, error)) return false;
        have_format = true;
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        // Without the format the frame size is unknown, so sound data ahead of it is refused.
        if (!have_format) break;
        begin_ = body;
        // With 4-byte frames, 1003 available bytes give 1000, or 250 frames.
        end_ = body + avail - avail % frame_bytes_;  // a cut file keeps its whole frames
        pos_ = begin_;
        return true;
      }
      // Tested only after the chunk was handled, so a cut data chunk still plays. It also keeps
      // pos from running past the end.
      if (length > size_ - body) break;
      // Chunks are padded to even length: a body of 5 bytes at 20 puts the next chunk at 26.
      pos = body + length + (length & 1);
    }
    *error = have_format ? "WAVE file without data" : "WAVE file without a format";
    return false;
  }

  size_t Read(int16_t* out, size_t frames) override {
    const size_t n = std::min(frames, (end_ - pos_) / frame_bytes_);
    const int sample_bytes = bits_ / 8;
    for (size_t i = 0; i < n * channels_; ++i) {
      out[i] = Convert(data_ + pos_ + i * sample_bytes);
    }
    pos_ += n * frame_bytes_;
    return n;
  }

  bool Rewind() override {
    pos_ = begin_;
    return true;
  }

 private:
  bool ReadFormat(const uint8_t* f, size_t n, std::string* error) {
    if (n < 16) {
      *error = "WAVE format chunk too short";
      return false;
    }
    uint16_t tag = Le16(f);
    const int channels = Le16(f + 2);
    const uint32_t rate = Le32(f + 4);
    bits_ = Le16(f + 14);
    if (tag == 0xFFFE && n >= 26) tag = Le16(f + 24);  // extensible: the sub-format's tag
    float_ = tag == 3;
    const bool pcm_ok = tag == 1 && (bits_ == 8 || bits_ == 16 || bits_ == 24 || bits_ == 32);
    const bool float_ok = float_ && bits_ == 32;
    if (!(pcm_ok || float_ok) || channels < 1 || channels > 2 || rate < kMinRate ||
        rate > kMaxRate) {
      *error = "WAVE format not supported (PCM 8-32 bits or 32-bit float, mono or stereo)";
      return false;
    }
    channels_ = channels;
    rate_ = static_cast<int>(rate);
    // Computed from the accepted values, so it is never 0: stereo at 24 bits gives 6.
    frame_bytes_ = static_cast<size_t>(channels) * (bits_ / 8);
    return true;
  }

  // Wider integers keep their top 16 bits, which come last in little-endian order. 8-bit samples
  // are unsigned around 128, so 0 becomes -32768 and 255 becomes 32512.
  int16_t Convert(const uint8_t* p) const {
    switch (bits_) {
      case 8:
        return static_cast<int16_t>((p[0] - 128) << 8);
      case 16:
        return static_cast<int16_t>(Le16(p));
      case 24:
        return static_cast<int16_t>(Le16(p + 1));
      default:
        break;
    }
    if (!float_) return static_cast<int16_t>(Le16(p + 2));
    float v;
    const uint32_t bits = Le32(p);
    std::memcpy(&v, &bits, sizeof v);
    // Only NaN differs from itself; clamp would let it through to lround.
    if (!(v == v)) v = 0.0f;
    return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
  }

  const uint8_t* data_;
  size_t size_;
  size_t begin_ = 0;
  size_t end_ = 0;
  size_t pos_ = 0;
  size_t frame_bytes_ = 1;
  int bits_ = 16;
  bool float_ = false;
};

}  // namespace

std::unique_ptr<Decoder> OpenDecoder(const uint8_t* data, size_t size, std::string* error) {
  if (data == nullptr || size < 12) {
    *error = "too short for a sound file";
    return nullptr;
  }
  if (std::memcmp(data, "OggS", 4) == 0) {
    auto d = std::make_unique<VorbisDecoder>(data, size);
    if (d->Open(error)) return d;
    return nullptr;
  }
  if (std::memcmp(data, "RIFF", 4) == 0) {
    auto d = std::make_unique<WavDecoder>(data, size);
    if (d->Open(error)) return d;
    return nullptr;
  }
  *error = "neither Ogg Vorbis nor WAVE";
  return nullptr;
}

// Stops at max_frames and still returns true, so a longer sound is cut. A failure after the
// decoder has opened leaves out modified.
bool DecodeAll(const uint8_t* data, size_t size, size_t max_frames, Pcm* out, std::string* error) {
  std::unique_ptr<Decoder> decoder = OpenDecoder(data, size, error);
  if (!decoder) return false;
  out->channels = decoder->channels();
  out->rate = decoder->rate();
  out->samples.clear();
  constexpr size_t kChunk = 8192;
  size_t frames = 0;
  while (frames < max_frames) {
    const size_t ask = std::min(kChunk, max_frames - frames);
    // Grown ahead so Read can write in place, then trimmed after the loop. A sound of 10000 frames
    // under a larger limit arrives as 8192, 1808 and 0.
    out->samples.resize((frames + ask) * out->channels);
    const size_t got = decoder->Read(out->samples.data() + frames * out->channels, ask);
    frames += got;
    if (got == 0) break;
  }
  out->samples.resize(frames * out->channels);
  if (frames == 0) {
    *error = "no sound in the file";
    return false;
  }
  return true;
}

}  // namespace kelvo::audio
