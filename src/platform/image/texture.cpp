// Texture creation from decoded images. The level building is pure (testable without
// GL); the device part only creates, locks, copies and unlocks.

#include "platform/image/texture.h"

#include <algorithm>
#include <cstring>

#include "platform/image/pixels.h"

namespace kelvo::image {
namespace {

using gfx::Format;
using gfx::Result;

// Size of a dimension at a mip level, held at 1 once it runs out: 5 gives 5, 2, 1, 1 for levels 0
// to 3.
int Halve(int v, int level) {
  return std::max(1, v >> level);
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Unpacks one stored level to ARGB. The dimensions come from the file's own size, not from that of
// the texture being built, which may differ.
bool DecodeStored(const ImageData& image, int face, int level, Pixels* out) {
  const ImageInfo& info = image.info;
  const auto& bytes = image.Level(face, level);
  return DecodeLevel(info.format, bytes.data(), bytes.size(), Halve(info.width, level),
                     Halve(info.height, level), Halve(info.depth, level), out);
}

// Every level of one face: stored levels where format and size allow, else the file's
// level converted, the top level resized and the rest box filtered from the one above.
bool BuildFace(const ImageData& image, int face, TextureLevels* out, std::string* error) {
  const ImageInfo& info = image.info;
  const bool same_size =
      out->width == info.width && out->height == info.height && out->depth == info.depth;
  // The ARGB picture of the level before, from which the next one is filtered. It is marked
  // invalid after a raw copy, because such a level was never unpacked.
  Pixels current;
  bool current_valid = false;
  // For a 256x256 DXT file with 3 levels, asked for 9 in its own format and size, levels 0 to 2
  // are copied, level 3 unpacks stored level 2 and halves it, and levels 4 to 8 each halve the one
  // before.
  for (int level = 0; level < out->levels; ++level) {
    const bool from_file = same_size && level < info.mip_levels;
    // Copying the bytes spares a decode and re-encode, which for DXT would lose quality.
    if (from_file && out->format == info.format) {
      out->data.push_back(image.Level(face, level));
      current_valid = false;
      continue;
    }
    bool ok = true;
    // Only the format differs here, so the file's own mip levels are kept and converted one by one
    // instead of being filtered anew.
    if (from_file) {
      ok = DecodeStored(image, face, level, &current);
    } else if (level == 0) {
      Pixels top;
      ok = DecodeStored(image, face, 0, &top);
      current = Resize(top, out->width, out->height, out->depth);
    } else {
      // This happens only right after a raw copy, so level - 1 is sure to be stored in the file.
      if (!current_valid) ok = DecodeStored(image, face, level - 1, &current);
      current = NextMip(current);
    }
    current_valid = ok;
    std::vector<uint8_t> bytes;
    if (!ok) return Fail(error, "cannot read the image's pixel format");
    if (!EncodeLevel(out->format, current, &bytes))
      return Fail(error, "cannot convert to the format");
    out->data.push_back(std::move(bytes));
  }
  return true;
}

// The device fills in a pointer to the exact texture class, so each case needs a local of that
// class before it is widened to BaseTexture. A cube passes only the width, as its edge.
Result CreateEmpty(gfx::Device& device, const TextureLevels& t, const TextureRequest& request,
                   gfx::BaseTexture** out) {
  switch (t.kind) {
    case gfx::TextureKind::Cube: {
      gfx::CubeTexture* cube = nullptr;
      const Result r =
          device.CreateCubeTexture(t.width, t.levels, request.usage, t.format, request.pool, &cube);
      *out = cube;
      return r;
    }
    case gfx::TextureKind::Volume: {
      gfx::VolumeTexture* volume = nullptr;
      const Result r = device.CreateVolumeTexture(t.width, t.height, t.depth, t.levels,
                                                  request.usage, t.format, request.pool, &volume);
      *out = volume;
      return r;
    }
    case gfx::TextureKind::Texture2D:
      break;
  }
  gfx::Texture* texture = nullptr;
  const Result r = device.CreateTexture(t.width, t.height, t.levels, request.usage, t.format,
                                        request.pool, &texture);
  *out = texture;
  return r;
}

// Copies tight rows into a locked level whose rows lie pitch bytes apart.
void CopyRows(const uint8_t* src, size_t row_bytes, size_t rows, int pitch, uint8_t* dst) {
  // Only row_bytes are written per row, so padding in the locked level stays untouched. With
  // 12-byte rows and a pitch of 16, row 1 is read at offset 12 and written at 16.
  for (size_t row = 0; row < rows; ++row)
    std::memcpy(dst + row * static_cast<size_t>(pitch), src + row * row_bytes, row_bytes);
}

// A view into one entry of TextureLevels::data, valid only while that object lives. The rows are
// those of a single slice, and for DXT they are rows of blocks.
struct LevelRows {
  const uint8_t* data;
  size_t row_bytes, rows;
  int slices;
};

LevelRows RowsOf(const TextureLevels& t, int face, int level) {
  // BuildFace appends a whole face before the next one starts, which gives this order: level 3 of
  // face 2 in a 9-level cube is entry 21.
  const auto& src = t.data[static_cast<size_t>(face * t.levels + level)];
  return {src.data(), static_cast<size_t>(gfx::RowPitch(t.format, Halve(t.width, level))),
          static_cast<size_t>(gfx::RowCount(t.format, Halve(t.height, level))),
          Halve(t.depth, level)};
}

Result FillVolumeLevel(gfx::VolumeTexture* volume, const LevelRows& src, int level) {
  gfx::LockedBox box;
  const Result r = volume->LockBox(level, &box);
  // A level that failed to lock is not unlocked.
  if (gfx::Failed(r)) return r;
  for (int z = 0; z < src.slices; ++z) {
    // Source slices follow each other without gaps, while the locked ones lie slice_pitch apart,
    // so the two offsets are worked out separately.
    CopyRows(src.data + static_cast<size_t>(z) * src.row_bytes * src.rows, src.row_bytes, src.rows,
             box.row_pitch,
             static_cast<uint8_t*>(box.bits) + static_cast<size_t>(z) * box.slice_pitch);
  }
  return volume->UnlockBox(level);
}

// The downcasts rest on t.kind, the same value by which CreateEmpty chose the class to create; the
// texture passed in must come from that call.
Result FillLevel(gfx::BaseTexture* texture, const TextureLevels& t, int face, int level) {
  const LevelRows src = RowsOf(t, face, level);
  if (t.kind == gfx::TextureKind::Volume)
    return FillVolumeLevel(static_cast<gfx::VolumeTexture*>(texture), src, level);
  gfx::LockedRect rect;
  if (t.kind == gfx::TextureKind::Cube) {
    auto* cube = static_cast<gfx::CubeTexture*>(texture);
    // The face number is cast directly, so CubeFace must count its faces in the order in which the
    // levels are stored.
    const auto cube_face = static_cast<gfx::CubeFace>(face);
    const Result r = cube->LockRect(cube_face, level, &rect);
    if (gfx::Failed(r)) return r;
    CopyRows(src.data, src.row_bytes, src.rows, rect.pitch, static_cast<uint8_t*>(rect.bits));
    return cube->UnlockRect(cube_face, level);
  }
  auto* plain = static_cast<gfx::Texture*>(texture);
  const Result r = plain->LockRect(level, &rect);
  if (gfx::Failed(r)) return r;
  CopyRows(src.data, src.row_bytes, src.rows, rect.pitch, static_cast<uint8_t*>(rect.bits));
  return plain->UnlockRect(level);
}

gfx::ResourceType TypeOf(gfx::TextureKind kind) {
  if (kind == gfx::TextureKind::Cube) return gfx::ResourceType::CubeTexture;
  if (kind == gfx::TextureKind::Volume) return gfx::ResourceType::VolumeTexture;
  return gfx::ResourceType::Texture;
}

// The file's own format unless asked otherwise; one the device cannot make (a DXT file
// without S3TC) becomes A8R8G8B8.
Format ChooseFormat(const gfx::Device& device, const ImageInfo& info,
                    const TextureRequest& request) {
  // A requested format is not tried on the device here. CreateTextureFromImage checks that it can
  // be encoded, and the create call gives the device's answer.
  if (request.format != Format::Unknown) return request.format;
  // Being able to encode matters even for the file's own format, since a new size or a missing mip
  // level has to be written in it.
  const bool usable = CanEncode(info.format) && !gfx::Failed(device.CheckDeviceFormat(
                                                    request.usage, TypeOf(info.kind), info.format));
  return usable ? info.format : Format::A8R8G8B8;
}

}  // namespace

bool BuildLevels(const ImageData& image, Format format, int width, int height, int levels,
                 TextureLevels* out, std::string* error) {
  const ImageInfo& info = image.info;
  // The count must match exactly, because ImageData::Level indexes by face and level without a
  // check of its own.
  if (width < 1 || height < 1 || levels < 1 ||
      image.levels.size() != static_cast<size_t>(image.Faces() * info.mip_levels))
    return Fail(error, "bad texture shape");
  TextureLevels t;
  t.kind = info.kind;
  t.format = format;
  t.width = width;
  // Cube faces are square, so the width stands for both edges and the height passed in is ignored.
  t.height = info.kind == gfx::TextureKind::Cube ? width : height;
  t.depth = info.depth;
  // A request for more levels than the size allows is cut to the full chain: 8x4 has four (8x4,
  // 4x2, 2x1, 1x1), so asking for 10 gives 4.
  t.levels = std::min(levels, FullChain(t.width, t.height, t.depth));
  for (int face = 0; face < image.Faces(); ++face) {
    if (!BuildFace(image, face, &t, error)) return false;
  }
  *out = std::move(t);
  return true;
}

Result CreateTextureFromImage(gfx::Device& device, const ImageData& image,
                              const TextureRequest& request, gfx::BaseTexture** out,
                              std::string* error) {
  if (out == nullptr) return gfx::kInvalidCall;
  *out = nullptr;
  const ImageInfo& info = image.info;
  const bool volume = info.kind == gfx::TextureKind::Volume;
  const auto max_edge =
      static_cast<int>(volume ? device.caps().max_volume_extent : device.caps().max_texture_width);
  // A size beyond the device's limit is reduced to it rather than failing.
  const int limit = max_edge > 0 ? max_edge : 1 << 30;
  // Width and height are limited separately, so with a limit of 4096 an 8192x1024 picture becomes
  // 4096x1024.
  const int width = std::min(request.width > 0 ? request.width : info.width, limit);
  const int height = std::min(request.height > 0 ? request.height : info.height, limit);
  // For a cube the height can still differ from the edge here: 64 wide and 256 high counts 9
  // levels, which BuildLevels then cuts to the 7 of a 64 edge.
  const int levels =
      request.mip_levels > 0 ? request.mip_levels : FullChain(width, height, info.depth);
  // Conversion works on whole levels in memory: refuse what could never be held.
  const uint64_t texels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                          static_cast<uint64_t>(info.depth) * static_cast<uint64_t>(image.Faces());
  // Only the top level counts, over all faces and slices. Six faces of 8192x8192 make about 403
  // million texels, above the default 2^28 (about 268 million), while six of 4096x4096 pass.
  if (texels > DecodeLimits{}.max_pixels) return gfx::kOutOfMemory;
  const Format format = ChooseFormat(device, info, request);
  // Tested before the levels are built, so an unsupported format answers kInvalidCall and not the
  // kInvalidData of a bad image.
  if (!CanEncode(format)) {
    if (error) *error = "cannot make textures of the requested format from images";
    return gfx::kInvalidCall;
  }
  TextureLevels t;
  if (!BuildLevels(image, format, width, height, levels, &t, error)) return kInvalidData;
  Result r = CreateEmpty(device, t, request, out);
  if (gfx::Failed(r)) {
    *out = nullptr;
    return r;
  }
  // Both loop conditions test r, so filling stops at the first failure and that result is the one
  // returned.
  for (int face = 0; face < image.Faces() && !gfx::Failed(r); ++face) {
    for (int level = 0; level < t.levels && !gfx::Failed(r); ++level)
      r = FillLevel(*out, t, face, level);
  }
  if (gfx::Failed(r)) {
    // A partly filled texture is released, so the caller gets either a complete texture or null
    // with a failure.
    device.Release(*out);
    *out = nullptr;
  }
  return r;
}

Result CreateTextureFromMemory(gfx::Device& device, const void* data, size_t size,
                               const TextureRequest& request, gfx::BaseTexture** out,
                               gfx::TextureKind* kind, std::string* error) {
  if (out == nullptr) return gfx::kInvalidCall;
  *out = nullptr;
  ImageData image;
  if (!DecodeImage(data, size, &image, error)) return kInvalidData;
  const Result r = CreateTextureFromImage(device, image, request, out, error);
  // The kind is written only on success; after a failure the caller's value is unchanged.
  if (!gfx::Failed(r) && kind != nullptr) *kind = image.info.kind;
  return r;
}

}  // namespace kelvo::image
