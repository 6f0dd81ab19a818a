#include "ogg_vorbis.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace kelvo::assets {

namespace {

// Any fixed number will do; a random one would change the file on every run.
constexpr int kStreamSerial = 0x4b6c766f;
// Frames handed to the encoder at a time.
constexpr long kChunkFrames = 4096;

void AppendPage(const ogg_page& page, std::vector<uint8_t>* out) {
  out->insert(out->end(), page.header, page.header + page.header_len);
  out->insert(out->end(), page.body, page.body + page.body_len);
}

// libvorbis's state for one stream, released in the reverse order of setting up.
class Encoder {
 public:
  Encoder() {
    vorbis_info_init(&info_);
    vorbis_comment_init(&comment_);
  }
  ~Encoder() {
    if (started_) {
      ogg_stream_clear(&stream_);
      vorbis_block_clear(&block_);
      vorbis_dsp_clear(&dsp_);
    }
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  bool Start(int channels, int rate, float quality) {
    if (vorbis_encode_init_vbr(&info_, channels, rate, quality) != 0) return false;
    vorbis_comment_add_tag(&comment_, "ENCODER", "kelvo-assets");
    vorbis_analysis_init(&dsp_, &info_);
    vorbis_block_init(&dsp_, &block_);
    ogg_stream_init(&stream_, kStreamSerial);
    started_ = true;

    ogg_packet id, comments, codebooks;
    vorbis_analysis_headerout(&dsp_, &comment_, &id, &comments, &codebooks);
    ogg_stream_packetin(&stream_, &id);
    ogg_stream_packetin(&stream_, &comments);
    ogg_stream_packetin(&stream_, &codebooks);
    // The headers end on a page of their own, as the format asks, before any audio.
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page) != 0) AppendPage(page, &out_);
    return true;
  }

  void Feed(const float* interleaved, long frames, int channels) {
    float** buffer = vorbis_analysis_buffer(&dsp_, static_cast<int>(frames));
    for (long i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[i * channels + c];
    vorbis_analysis_wrote(&dsp_, static_cast<int>(frames));
    Drain();
  }

  // libvorbis marks the last packet with the true sample count, so decoders drop the
  // padding of the final block.
  std::vector<uint8_t> Finish() {
    vorbis_analysis_wrote(&dsp_, 0);
    Drain();
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page) != 0) AppendPage(page, &out_);
    return std::move(out_);
  }

 private:
  void Drain() {
    while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
      vorbis_analysis(&block_, nullptr);
      vorbis_bitrate_addblock(&block_);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp_, &packet) == 1) {
        ogg_stream_packetin(&stream_, &packet);
        ogg_page page;
        while (ogg_stream_pageout(&stream_, &page) != 0) AppendPage(page, &out_);
      }
    }
  }

  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_{};
  vorbis_block block_{};
  ogg_stream_state stream_{};
  bool started_ = false;
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& interleaved, int channels,
                                     int rate, float quality) {
  if (channels < 1 || channels > 2 || rate <= 0 || interleaved.empty() ||
      interleaved.size() % static_cast<size_t>(channels) != 0) {
    return {};
  }
  Encoder encoder;
  if (!encoder.Start(channels, rate, quality)) return {};
  const long frames = static_cast<long>(interleaved.size() / static_cast<size_t>(channels));
  for (long at = 0; at < frames; at += kChunkFrames) {
    encoder.Feed(interleaved.data() + at * channels, std::min(kChunkFrames, frames - at),
                 channels);
  }
  return encoder.Finish();
}

}  // namespace kelvo::assets
