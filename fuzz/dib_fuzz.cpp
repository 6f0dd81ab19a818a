// Arbitrary bytes as a BMP picture: a loaded picture converts to exactly width x height
// pixels, a refused one to nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/dib_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kelvo::host::TDibPicture picture;
  const int result =
      picture.Load(data != nullptr ? data : reinterpret_cast<const uint8_t*>(""), size);
  const kelvo::window::Picture pixels = picture.ToPicture();
  const size_t expected =
      result == 0 ? static_cast<size_t>(picture.width()) * static_cast<size_t>(picture.height())
                  : 0;
  if ((result == 0) != picture.loaded() || pixels.pixels.size() != expected) std::abort();
  return 0;
}
