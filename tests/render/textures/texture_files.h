#pragma once
// Small inputs for the texture-library tests: pictures written by stb_image_write, a
// plain DDS, texture lists, and archives packed with our RAR writer.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/archive.h"

namespace kelvo::render::testing {

using Bytes = std::vector<uint8_t>;

// A w x h RGBA picture: the top half one colour, the bottom half another (0xRRGGBB).
Bytes TwoBands(int w, int h, uint32_t top, uint32_t bottom);
Bytes EncodeTga(int w, int h, const Bytes& rgba);
Bytes EncodeJpg(int w, int h, const Bytes& rgba);
Bytes EncodePng(int w, int h, const Bytes& rgba);
// An uncompressed A8R8G8B8 DDS of one level; depth > 1 makes a volume of that many equal
// slices.
Bytes EncodeDds(int w, int h, const Bytes& rgba, int depth = 1);
// ".ifl" text: "name duration\r\n" per line.
Bytes ListText(const std::vector<std::pair<std::string, std::string>>& lines);

// An archive in memory; block() stays valid as long as the object lives.
class TestArchive {
 public:
  explicit TestArchive(const std::vector<std::pair<std::string, Bytes>>& files);
  TArchiveBlock block() const;

 private:
  Bytes bytes_;
};

}  // namespace kelvo::render::testing
