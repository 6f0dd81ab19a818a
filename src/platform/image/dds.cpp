// DDS reader: header validation, format from FourCC or bit masks, and every level of
// every face or slice checked against the buffer before anything is copied.

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/image/image.h"

namespace kelvo::image {
namespace {

using gfx::Format;

// Turns a DDS file in memory into an ImageInfo, or into an ImageData with one byte block per face
// and level. Both entries go through ReadInfo, which checks the signature and header, picks the
// format and lets ReadShape fill in dimensions, kind and level count. ReadDdsInfo stops there;
// DecodeDds then runs CheckSizes and only afterwards CopyLevels, which has no bounds checks of its
// own. Those two must measure levels the same way, through Halve and LevelBytes, or the checked
// total would not cover the copy.
constexpr size_t kHeaderSize = 124;
constexpr size_t kDataStart = 4 + kHeaderSize;

// Header flags and capability bits as stored in the file.
constexpr uint32_t kFlagDepth = 0x800000;
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfAlpha = 0x2;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kPfLuminance = 0x20000;
constexpr uint32_t kCaps2Cube = 0x200;
// The six face bits, 0x400 to 0x8000. ReadShape wants all of them, because a cube is laid out as
// six faces.
constexpr uint32_t kCaps2AllFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;

struct PixelFormat {
  uint32_t flags, fourcc, bits, r, g, b, a;
};

struct Header {
  uint32_t size, flags, height, width, depth, mip_count, caps2, pf_size;
  PixelFormat pf;
};

// Builds the value lowest byte first, so alignment and host byte order do not matter. Each byte is
// widened before its shift, since 0x80 or more shifted by 24 would not fit a signed int.
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Offsets count from just after the signature, and h must have 124 readable bytes, which ReadInfo
// ensures.
Header ReadHeader(const uint8_t* h) {
  Header out{};
  out.size = Read32(h);
  out.flags = Read32(h + 4);
  out.height = Read32(h + 8);
  out.width = Read32(h + 12);
  out.depth = Read32(h + 20);
  out.mip_count = Read32(h + 24);
  const uint8_t* pf = h + 72;
  out.pf_size = Read32(pf);
  out.pf = {Read32(pf + 4),  Read32(pf + 8),  Read32(pf + 12), Read32(pf + 16),
            Read32(pf + 20), Read32(pf + 24), Read32(pf + 28)};
  out.caps2 = Read32(h + 108);
  return out;
}

// The stored number is compared with the Format values themselves, which is why a match can simply
// be cast.
Format FormatFromFourCC(uint32_t fourcc) {
  switch (fourcc) {
    case static_cast<uint32_t>(Format::DXT1):
    case static_cast<uint32_t>(Format::DXT2):
    case static_cast<uint32_t>(Format::DXT3):
    case static_cast<uint32_t>(Format::DXT4):
    case static_cast<uint32_t>(Format::DXT5):
    case static_cast<uint32_t>(Format::A16B16G16R16):
    case static_cast<uint32_t>(Format::R16F):
    case static_cast<uint32_t>(Format::A16B16G16R16F):
    case static_cast<uint32_t>(Format::R32F):
    case static_cast<uint32_t>(Format::A32B32G32R32F):
      return static_cast<Format>(fourcc);
    default:
      return Format::Unknown;
  }
}

struct MaskFormat {
  uint32_t bits, r, g, b, a;
  Format format;
};

// Uncompressed layouts by bit count and channel masks (alpha mask 0 = no alpha).
constexpr MaskFormat kRgbFormats[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, Format::A8R8G8B8},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, Format::X8R8G8B8},
    {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, Format::A8B8G8R8},
    {32, 0xFF, 0xFF00, 0xFF0000, 0, Format::X8B8G8R8},
    {24, 0xFF0000, 0xFF00, 0xFF, 0, Format::R8G8B8},
    {16, 0xF800, 0x7E0, 0x1F, 0, Format::R5G6B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0x8000, Format::A1R5G5B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0, Format::X1R5G5B5},
    {16, 0xF00, 0xF0, 0xF, 0xF000, Format::A4R4G4B4},
};
constexpr MaskFormat kLuminanceFormats[] = {
    {8, 0xFF, 0, 0, 0, Format::L8},
    {16, 0xFF, 0, 0, 0xFF00, Format::A8L8},
    {16, 0xFFFF, 0, 0, 0, Format::L16},
};

template <size_t N>
Format FindMasks(const MaskFormat (&table)[N], const PixelFormat& pf) {
  // An alpha mask counts only when its flag is set: 32-bit pixels with red at 0xFF0000 and alpha
  // at 0xFF000000 but no flag match X8R8G8B8, not A8R8G8B8.
  const uint32_t a = (pf.flags & kPfAlphaPixels) ? pf.a : 0;
  for (const MaskFormat& m : table) {
    if (m.bits == pf.bits && m.r == pf.r && m.g == pf.g && m.b == pf.b && m.a == a) return m.format;
  }
  return Format::Unknown;
}

Format FormatOf(const PixelFormat& pf) {
  // A FourCC wins over the other flags, and an unsupported one gives Unknown without trying the
  // masks.
  if (pf.flags & kPfFourCC) return FormatFromFourCC(pf.fourcc);
  if (pf.flags & kPfRgb) return FindMasks(kRgbFormats, pf);
  if (pf.flags & kPfLuminance) return FindMasks(kLuminanceFormats, pf);
  if ((pf.flags & kPfAlpha) && pf.bits == 8 && pf.a == 0xFF) return Format::A8;
  return Format::Unknown;
}

bool Fail(std::string* error, const char* why) {
  if (error) *error = std::string("DDS: ") + why;
  return false;
}

// Kind, sizes and level count from a header, checked against the limits.
bool ReadShape(const Header& h, const DecodeLimits& limits, ImageInfo* info, std::string* error) {
  const bool cube = (h.caps2 & kCaps2Cube) != 0;
  // Needs both the capability bit and the header flag; otherwise the depth field is ignored and
  // the image has one slice.
  const bool volume = (h.caps2 & kCaps2Volume) != 0 && (h.flags & kFlagDepth) != 0;
  if (cube && volume) return Fail(error, "both a cube map and a volume");
  if (cube && (h.caps2 & kCaps2AllFaces) != kCaps2AllFaces)
    return Fail(error, "cube map without all six faces");
  const uint32_t max_edge = static_cast<uint32_t>(limits.max_edge);
  const uint32_t depth = volume ? h.depth : 1;
  if (h.width == 0 || h.height == 0 || depth == 0) return Fail(error, "zero size");
  // Compared while still unsigned: 0xFFFFFFFF cast to int first would turn negative and slip under
  // the limit.
  if (h.width > max_edge || h.height > max_edge || depth > max_edge)
    return Fail(error, "size beyond the limit");
  if (cube && h.width != h.height) return Fail(error, "cube faces are not square");
  info->width = static_cast<int>(h.width);
  info->height = static_cast<int>(h.height);
  info->depth = static_cast<int>(depth);
  info->kind = cube ? gfx::TextureKind::Cube
                    : (volume ? gfx::TextureKind::Volume : gfx::TextureKind::Texture2D);
  const uint32_t chain = static_cast<uint32_t>(FullChain(info->width, info->height, info->depth));
  // A missing flag or a count of 0 means just the top level. The chain bound below also keeps
  // Halve's shift smaller than the width of an int: 256x64 allows 9 levels, so a count of 10 is
  // refused.
  const uint32_t levels = (h.flags & kFlagMipCount) && h.mip_count > 0 ? h.mip_count : 1;
  if (levels > chain) return Fail(error, "more mip levels than the size allows");
  info->mip_levels = static_cast<int>(levels);
  return true;
}

int Halve(int v, int level) {
  return std::max(1, v >> level);
}

// Total pixels and bytes of every level of every face; false beyond the limits or data.
bool CheckSizes(const ImageInfo& info, int faces, uint64_t available, const DecodeLimits& limits,
                std::string* error) {
  uint64_t pixels = 0, bytes = 0;
  for (int level = 0; level < info.mip_levels; ++level) {
    const int w = Halve(info.width, level), h = Halve(info.height, level);
    const int d = Halve(info.depth, level);
    pixels += static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * static_cast<uint64_t>(d);
    bytes += LevelBytes(info.format, w, h, d);
  }
  // Faces are equal in size, so one is summed and multiplied. A 4x4 A8R8G8B8 cube with 3 levels
  // has 16 + 4 + 1 = 21 pixels a face, so 126 pixels and 504 bytes in all.
  pixels *= static_cast<uint64_t>(faces);
  bytes *= static_cast<uint64_t>(faces);
  if (pixels > limits.max_pixels) return Fail(error, "more pixels than the limit");
  if (bytes > available) return Fail(error, "data shorter than the header claims");
  return true;
}

void CopyLevels(const uint8_t* data, ImageData* out) {
  const ImageInfo& info = out->info;
  const int faces = out->Faces();
  out->levels.resize(static_cast<size_t>(faces * info.mip_levels));
  // The data holds the whole chain of one face before the next, the same order as the levels
  // index, so a running offset is enough. With 9 levels, face 2 level 3 lands in block 21.
  size_t offset = 0;
  for (int face = 0; face < faces; ++face) {
    for (int level = 0; level < info.mip_levels; ++level) {
      const auto bytes =
          static_cast<size_t>(LevelBytes(info.format, Halve(info.width, level),
                                         Halve(info.height, level), Halve(info.depth, level)));
      out->levels[static_cast<size_t>(face * info.mip_levels + level)].assign(
          data + offset, data + offset + bytes);
      offset += bytes;
    }
  }
}

}  // namespace

uint64_t LevelBytes(gfx::Format format, int width, int height, int depth) {
  // Widened before multiplying so that the product is formed in 64 bits. A depth of 0 counts as
  // one slice.
  return static_cast<uint64_t>(gfx::RowPitch(format, width)) *
         static_cast<uint64_t>(gfx::RowCount(format, height)) *
         static_cast<uint64_t>(std::max(1, depth));
}

int FullChain(int width, int height, int depth) {
  int edge = std::max({width, height, depth, 1});
  int levels = 1;
  // Halving rounds down, as in Halve: 5 goes to 2 and then 1, three levels.
  while (edge > 1) {
    edge >>= 1;
    ++levels;
  }
  return levels;
}

namespace {

// The header's description of the image, checked against the limits.
bool ReadInfo(const void* data, size_t size, const DecodeLimits& limits, ImageInfo* info,
              std::string* error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || size < 4 || std::memcmp(bytes, "DDS ", 4) != 0)
    return Fail(error, "no DDS signature");
  if (size < kDataStart) return Fail(error, "truncated header");
  const Header h = ReadHeader(bytes + 4);
  if (h.size != kHeaderSize) return Fail(error, "bad header size");
  if (h.pf_size != 32) return Fail(error, "bad pixel format size");
  *info = ImageInfo{};
  info->file_type = FileType::Dds;
  info->format = FormatOf(h.pf);
  if (info->format == Format::Unknown) return Fail(error, "unsupported pixel format");
  return ReadShape(h, limits, info, error);
}

}  // namespace

bool ReadDdsInfo(const void* data, size_t size, ImageInfo* out, std::string* error) {
  // Any size the header can state: judging it is the caller's business.
  DecodeLimits any;
  // Only the edge limit matters here, as CheckSizes does not run; a file whose pixel data is cut
  // short still gives its info.
  any.max_edge = std::numeric_limits<int>::max();
  return ReadInfo(data, size, any, out, error);
}

bool DecodeDds(const void* data, size_t size, ImageData* out, std::string* error,
               const DecodeLimits& limits) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Filled locally, so out keeps its old contents on failure.
  ImageData image;
  if (!ReadInfo(data, size, limits, &image.info, error)) return false;
  // ReadInfo has already refused anything shorter than kDataStart, so the subtraction cannot wrap.
  if (!CheckSizes(image.info, image.Faces(), size - kDataStart, limits, error)) return false;
  CopyLevels(bytes + kDataStart, &image);
  *out = std::move(image);
  return true;
}

}  // namespace kelvo::image
