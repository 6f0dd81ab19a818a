/*
 * Builds the inputs of the texture tests in memory, so no picture files are needed on disk. Pixels
 * start as tightly packed RGBA bytes, pass through one of the encoders to become a picture file's
 * bytes, and can then be packed with others into an archive. The TGA, JPG and PNG encoders share
 * one stb callback that collects the output, while the DDS is assembled field by field. The
 * archive object owns the packed bytes and lends out a pointer to them, so it has to outlive its
 * readers.
 */
#include "render/textures/texture_files.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstring>

#include "rar_writer.h"

namespace kelvo::render::testing {
namespace {

// stb may deliver a file in several pieces, so each call appends to the vector passed as context.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

void Put32(Bytes* out, uint32_t v) {
  // Lowest byte first, as DDS expects: 124 becomes 7C 00 00 00.
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

Bytes TwoBands(int w, int h, uint32_t top, uint32_t bottom) {
  Bytes rgba;
  for (int y = 0; y < h; ++y) {
    // The division rounds down, so an odd height gives the extra row to the bottom colour.
    const uint32_t c = y < h / 2 ? top : bottom;
    for (int x = 0; x < w; ++x) {
      rgba.insert(rgba.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                               static_cast<uint8_t>(c), 255});
    }
  }
  return rgba;
}

Bytes EncodeTga(int w, int h, const Bytes& rgba) {
  Bytes out;
  stbi_write_tga_to_func(Append, &out, w, h, 4, rgba.data());
  return out;
}

Bytes EncodeJpg(int w, int h, const Bytes& rgba) {
  Bytes out;
  // JPG has no alpha, so the fourth channel is lost; quality 95 keeps the colour error small.
  stbi_write_jpg_to_func(Append, &out, w, h, 4, rgba.data(), 95);
  return out;
}

Bytes EncodePng(int w, int h, const Bytes& rgba) {
  Bytes out;
  stbi_write_png_to_func(Append, &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

Bytes EncodeDds(int w, int h, const Bytes& rgba, int depth) {
  const bool volume = depth > 1;
  Bytes out = {'D', 'D', 'S', ' '};
  Put32(&out, 124);
  // caps, height, width, pitch, pixel format, depth
  Put32(&out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | (volume ? 0x800000u : 0u));
  Put32(&out, static_cast<uint32_t>(h));
  Put32(&out, static_cast<uint32_t>(w));
  Put32(&out, static_cast<uint32_t>(w * 4));
  Put32(&out, volume ? static_cast<uint32_t>(depth) : 0u);
  Put32(&out, 0);                               // mip levels
  for (int i = 0; i < 11; ++i) Put32(&out, 0);  // reserved
  Put32(&out, 32);                              // pixel format size
  Put32(&out, 0x40 | 0x1);                      // RGB with alpha
  Put32(&out, 0);
  Put32(&out, 32);
  Put32(&out, 0x00FF0000);
  Put32(&out, 0x0000FF00);
  Put32(&out, 0x000000FF);
  Put32(&out, 0xFF000000);
  Put32(&out, 0x1000 | (volume ? 0x8u : 0u));  // texture, complex
  Put32(&out, volume ? 0x200000u : 0u);        // volume
  for (int i = 0; i < 3; ++i) Put32(&out, 0);
  // A depth of zero or one still writes one slice; a larger depth repeats the same picture.
  for (int slice = 0; slice < std::max(depth, 1); ++slice) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
      // Red and blue change places: the masks above, read from little-endian pixels, put blue in
      // the first byte.
      out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
    }
  }
  return out;
}

Bytes ListText(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::string text;
  for (const auto& [name, duration] : lines) text += name + " " + duration + "\r\n";
  return Bytes(text.begin(), text.end());
}

TestArchive::TestArchive(const std::vector<std::pair<std::string, Bytes>>& files) {
  rarpack::VectorSink sink;
  rarpack::RarWriter writer(sink, rarpack::WriterOptions{});
  writer.Begin();
  // A constant time keeps the clock out of the archive.
  for (const auto& [name, data] : files) writer.Add(name, data, rarpack::DosTime(1704067200, true));
  writer.Finish();
  bytes_ = std::move(sink.data);
}

TArchiveBlock TestArchive::block() const {
  TArchiveBlock b;
  b.data = bytes_.data();
  b.size = static_cast<uint32_t>(bytes_.size());
  return b;
}

}  // namespace kelvo::render::testing
