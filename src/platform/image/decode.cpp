// JPG, PNG, BMP and TGA through stb_image, and the entry that recognises a file.
// stb_image also reads formats we do not accept (GIF, PSD, HDR, ...): only content that
// looks like one of ours reaches it.

#include <stb/stb_image.h>

#include <cstring>
#include <limits>
#include <memory>

#include "platform/image/image.h"

namespace kelvo::image {
namespace {

// Recognises an image by its leading bytes and either reads its header facts or decodes it.
// DetectFileType steers all three entries: DDS data goes to the DDS reader, the other known types
// go to stb_image. DecodePicture asks stb for the size first, holds it against the limits, and
// only then decodes and reorders the pixels into a single level.
bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t length) {
  return size >= length && std::memcmp(data, magic, length) == 0;
}

// TGA has no signature: a colour-map type of 0 or 1 and a known image type.
bool LooksLikeTga(const uint8_t* data, size_t size) {
  // Covers the fixed TGA header, and with it the two bytes read below.
  if (size < 18) return false;
  const uint8_t map_type = data[1], image_type = data[2];
  const bool known_type = image_type == 1 || image_type == 2 || image_type == 3 ||
                          image_type == 9 || image_type == 10 || image_type == 11;
  return map_type <= 1 && known_type;
}

std::string StbReason() {
  const char* reason = stbi_failure_reason();
  // A null reason must not reach the std::string constructor.
  return reason ? reason : "unknown reason";
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

struct StbFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// stb's RGBA to A8R8G8B8's bytes; without alpha in the file, alpha is 255.
std::vector<uint8_t> ToBgra(const stbi_uc* rgba, size_t count, bool alpha) {
  std::vector<uint8_t> bgra(count * 4);
  // Swaps red and blue: R, G, B, A of 10, 20, 30, 40 becomes 30, 20, 10, 40.
  for (size_t i = 0; i < count; ++i) {
    bgra[i * 4 + 0] = rgba[i * 4 + 2];
    bgra[i * 4 + 1] = rgba[i * 4 + 1];
    bgra[i * 4 + 2] = rgba[i * 4 + 0];
    bgra[i * 4 + 3] = alpha ? rgba[i * 4 + 3] : 255;
  }
  return bgra;
}

}  // namespace

FileType DetectFileType(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (p == nullptr) return FileType::Unknown;
  if (StartsWith(p, size, "DDS ", 4)) return FileType::Dds;
  if (StartsWith(p, size, "\xFF\xD8\xFF", 3)) return FileType::Jpg;
  if (StartsWith(p, size, "\x89PNG\r\n\x1A\n", 8)) return FileType::Png;
  if (StartsWith(p, size, "BM", 2)) return FileType::Bmp;
  // Last because it is only a guess from two bytes. Files with a signature above cannot pass it
  // anyway, as their second byte is greater than 1.
  if (LooksLikeTga(p, size)) return FileType::Tga;
  return FileType::Unknown;
}

bool DecodePicture(const void* data, size_t size, ImageData* out, std::string* error,
                   const DecodeLimits& limits) {
  const FileType type = DetectFileType(data, size);
  if (type == FileType::Unknown || type == FileType::Dds)
    return Fail(error, "not a JPG, PNG, BMP or TGA file");
  // stb takes the length as an int, so a larger size would be cut by the cast.
  if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
    return Fail(error, "file too large");
  const auto* bytes = static_cast<const stbi_uc*>(data);
  const int length = static_cast<int>(size);
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes, length, &w, &h, &channels))
    return Fail(error, "cannot read the picture: " + StbReason());
  // Checked before the decode allocates pixel memory. The product is formed in 64 bits; with the
  // default limits 16384x16384 is exactly 2^28 pixels and still passes.
  if (w < 1 || h < 1 || w > limits.max_edge || h > limits.max_edge ||
      static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > limits.max_pixels)
    return Fail(error, "picture size beyond the limit");
  // The final 4 makes stb return four channels per pixel, while channels still receives the file's
  // own count, which the alpha test below relies on.
  std::unique_ptr<stbi_uc, StbFree> rgba(
      stbi_load_from_memory(bytes, length, &w, &h, &channels, 4));
  if (!rgba) return Fail(error, "cannot decode the picture: " + StbReason());

  ImageData image;
  image.info = {w, h, 1, 1, gfx::Format::X8R8G8B8, gfx::TextureKind::Texture2D, type};
  // Two channels are grey with alpha, four are RGBA.
  const bool alpha = channels == 2 || channels == 4;
  if (alpha) image.info.format = gfx::Format::A8R8G8B8;
  image.levels.push_back(
      ToBgra(rgba.get(), static_cast<size_t>(w) * static_cast<size_t>(h), alpha));
  *out = std::move(image);
  return true;
}

bool ReadImageInfo(const void* data, size_t size, ImageInfo* out, std::string* error) {
  const FileType type = DetectFileType(data, size);
  if (type == FileType::Dds) return ReadDdsInfo(data, size, out, error);
  if (type == FileType::Unknown) return Fail(error, "not a JPG, PNG, BMP, TGA or DDS file");
  if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
    return Fail(error, "file too large");
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h,
                             &channels))
    return Fail(error, "cannot read the picture: " + StbReason());
  *out = ImageInfo{};
  out->width = w;
  out->height = h;
  // Has to stay the same choice as in DecodePicture, so that the info agrees with the decoded
  // image.
  out->format = channels == 2 || channels == 4 ? gfx::Format::A8R8G8B8 : gfx::Format::X8R8G8B8;
  out->file_type = type;
  return true;
}

bool DecodeImage(const void* data, size_t size, ImageData* out, std::string* error,
                 const DecodeLimits& limits) {
  // Null, empty or unknown data also falls through to DecodePicture, which refuses it with a
  // reason.
  if (DetectFileType(data, size) == FileType::Dds) return DecodeDds(data, size, out, error, limits);
  return DecodePicture(data, size, out, error, limits);
}

}  // namespace kelvo::image
