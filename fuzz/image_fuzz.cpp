// Arbitrary bytes through the generic image entry (JPG, PNG, BMP, TGA, DDS), then the
// levels a small texture request would build from whatever decoded. The header reading
// that judges an image before it is decoded must see the size the decoder gives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/image/image.h"
#include "platform/image/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvo::image;
  const DecodeLimits limits{2048, uint64_t{1} << 20};
  ImageData image;
  std::string error;
  ImageInfo header;
  const bool known = ReadImageInfo(data, size, &header, nullptr);
  if (!DecodeImage(data, size, &image, &error, limits)) return 0;
  if (!known || header.width != image.info.width || header.height != image.info.height ||
      header.depth != image.info.depth || header.kind != image.info.kind)
    std::abort();
  // The 16-bit fallback at a small size: decode, resize, mips, convert.
  TextureLevels levels;
  if (!BuildLevels(image, kelvo::gfx::Format::R5G6B5, 8, 8, 0x7FFF, &levels, &error))
    std::abort();  // a decoded image always converts
  return 0;
}
