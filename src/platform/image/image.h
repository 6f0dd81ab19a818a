#pragma once
// Image files as the texture code needs them: JPG, PNG, BMP and TGA through stb_image,
// DDS through our own reader (2D, cube maps, volumes, mip chains, DXT1-5, plain and float
// formats). A decoded image keeps its data in the file's own format, level by level, in
// the byte layout the device locks (Direct3D's: A8R8G8B8 is bytes B, G, R, A; row 0 at
// the top). Nothing throws; bad input answers false with a reason.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"

namespace kelvo::image {

// The failure for bytes that are not a usable image (distinct from device failures).
inline constexpr gfx::Result kInvalidData = static_cast<gfx::Result>(0x88760B59u);

enum class FileType { Unknown, Jpg, Png, Bmp, Tga, Dds };

struct ImageInfo {
  int width = 0;
  int height = 0;
  int depth = 1;       // slices of a volume; 1 otherwise
  int mip_levels = 1;  // levels stored in the file
  // The file's own format: A8R8G8B8 for decoded pictures with alpha, X8R8G8B8 without;
  // a DDS file's stored format.
  gfx::Format format = gfx::Format::Unknown;
  gfx::TextureKind kind = gfx::TextureKind::Texture2D;
  FileType file_type = FileType::Unknown;
};

// Guards against files that claim absurd sizes; the defaults allow every real texture.
struct DecodeLimits {
  int max_edge = 16384;
  uint64_t max_pixels = uint64_t{1} << 28;  // all levels, faces and slices together
};

struct ImageData {
  ImageInfo info;
  // One block of bytes per face (6 for a cube, in +X, -X, +Y, -Y, +Z, -Z order; else 1)
  // and level, indexed face * mip_levels + level. A level holds its rows (of pixels or
  // of 4x4 blocks) tightly packed at gfx::RowPitch, slice after slice.
  std::vector<std::vector<uint8_t>> levels;

  int Faces() const { return info.kind == gfx::TextureKind::Cube ? 6 : 1; }
  const std::vector<uint8_t>& Level(int face, int level) const {
    return levels[static_cast<size_t>(face * info.mip_levels + level)];
  }
};

FileType DetectFileType(const void* data, size_t size);

// The size, kind, levels and format from the file's header alone, without decoding any
// pixels: what a caller checks before it lets a file claim memory. False for content
// that is no supported image (or a header it cannot read).
bool ReadImageInfo(const void* data, size_t size, ImageInfo* out, std::string* error);
bool ReadDdsInfo(const void* data, size_t size, ImageInfo* out, std::string* error);

// Any supported file, recognised by its content.
bool DecodeImage(const void* data, size_t size, ImageData* out, std::string* error,
                 const DecodeLimits& limits = {});
// DDS only.
bool DecodeDds(const void* data, size_t size, ImageData* out, std::string* error,
               const DecodeLimits& limits = {});
// JPG, PNG, BMP, TGA: one level in A8R8G8B8 (or X8R8G8B8 with alpha 255).
bool DecodePicture(const void* data, size_t size, ImageData* out, std::string* error,
                   const DecodeLimits& limits = {});

// Bytes of one level of a format at this size (rows of blocks for DXT).
uint64_t LevelBytes(gfx::Format format, int width, int height, int depth);
// Levels of the full chain down to 1x1x1.
int FullChain(int width, int height, int depth);

}  // namespace kelvo::image
