// Arbitrary bytes through the DDS reader, then every level it accepted decoded to ARGB,
// as texture creation would.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/image/image.h"
#include "platform/image/pixels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvo::image;
  const DecodeLimits limits{4096, uint64_t{1} << 22};
  ImageData image;
  std::string error;
  if (!DecodeDds(data, size, &image, &error, limits)) {
    if (error.empty()) std::abort();  // every refusal says why
    return 0;
  }
  const ImageInfo& info = image.info;
  for (int face = 0; face < image.Faces(); ++face) {
    for (int level = 0; level < info.mip_levels; ++level) {
      const auto& bytes = image.Level(face, level);
      Pixels pixels;
      const int w = info.width >> level, h = info.height >> level, d = info.depth >> level;
      if (!DecodeLevel(info.format, bytes.data(), bytes.size(), w > 0 ? w : 1, h > 0 ? h : 1,
                       d > 0 ? d : 1, &pixels))
        std::abort();  // an accepted file holds every level it claims
    }
  }
  return 0;
}
