// Textures: creation with immutable GL storage, per-level CPU copies for locking, and
// release. Render targets and copies between surfaces are in texture_targets.cpp.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/device.h"
#include "platform/gfx/dxt.h"
#include "platform/gfx/texture_formats.h"
#include "platform/gfx/texture_targets.h"

namespace kelvo::gfx {
namespace {

// Counts mip levels by halving the longest edge, rounding down, until it reaches 1. A 256x64
// picture gives 256, 128, 64, 32, 16, 8, 4, 2, 1, so 9 levels; an edge of 5 gives 5, 2, 1, so 3.
int FullChain(int w, int h, int d) {
  int edge = std::max({w, h, d});
  int levels = 1;
  while (edge > 1) {
    edge /= 2;
    ++levels;
  }
  return levels;
}

// The shorter edges reach 1 first and must stay there: level 7 of 256x64 is 2x1, because 64 >> 7
// would be 0.
int Shrink(int size, int level) {
  return std::max(1, size >> level);
}

// Clears pending GL errors so that the next check sees only ours.
void DrainGlErrors() {
  // The bound ends the loop even if glGetError keeps answering with an error, as it may without a
  // current context.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// The first pending error decides the result; the rest are dropped so that they cannot be blamed
// on a later call.
Result StorageResult() {
  const GLenum e = glGetError();
  DrainGlErrors();
  if (e == GL_NO_ERROR) return kOk;
  return e == GL_OUT_OF_MEMORY ? kOutOfVideoMemory : kInvalidCall;
}

// One level of DXT blocks as ARGB words (B, G, R, A bytes), w x h x d texels.
std::vector<uint32_t> DecodeBlocks(Format format, const std::vector<uint8_t>& blocks, int w, int h,
                                   int d) {
  // Starts as zeros, so if the blocks run out early the remaining texels are transparent black.
  std::vector<uint32_t> argb(static_cast<size_t>(w) * h * d);
  // Partial blocks at the right and bottom edges count as whole ones: 6 texels across need (6 + 3)
  // / 4 = 2 blocks.
  const int across = (w + 3) / 4, down = (h + 3) / 4;
  const size_t block_bytes = static_cast<size_t>(DxtBlockBytes(format));
  uint32_t texels[16];
  for (int z = 0; z < d; ++z) {
    for (int by = 0; by < down; ++by) {
      for (int bx = 0; bx < across; ++bx) {
        // Blocks are stored row by row, then slice by slice. In an 8x8 level with 8-byte blocks,
        // block (1, 1) is number 1 * 2 + 1 = 3 and starts at byte 24.
        const size_t at = ((static_cast<size_t>(z) * down + by) * across + bx) * block_bytes;
        if (at + block_bytes > blocks.size()) return argb;
        DecodeDxtBlock(format, blocks.data() + at, texels);
        // A block always decodes to 4x4 texels, so those beyond the level's edge are skipped; a
        // 2x2 level keeps just the top left quarter of its one block.
        for (int y = 0; y < 4 && by * 4 + y < h; ++y)
          for (int x = 0; x < 4 && bx * 4 + x < w; ++x)
            argb[(static_cast<size_t>(z) * h + by * 4 + y) * w + bx * 4 + x] = texels[y * 4 + x];
      }
    }
  }
  return argb;
}

}  // namespace

// ---- BaseTexture ----------------------------------------------------------------------

BaseTexture::~BaseTexture() {
  // Also runs for a texture whose InitTexture failed, which may have no GL object yet.
  if (gl_name_ != 0) glDeleteTextures(1, &gl_name_);
}

int BaseTexture::LevelWidth(int level) const {
  return Shrink(width_, level);
}
int BaseTexture::LevelHeight(int level) const {
  return Shrink(height_, level);
}
int BaseTexture::LevelDepth(int level) const {
  return Shrink(depth_, level);
}

// GL draws into target textures, and nothing here reads such pixels back into the CPU copies, so a
// lock would hand out stale data.
bool BaseTexture::Lockable() const {
  return (usage_ & (Usage::RenderTarget | Usage::DepthStencil)) == 0;
}

// Surfaces are made on first request and kept by the texture, so repeated calls return the same
// pointer, which dies with the texture. Volumes have none.
Surface* BaseTexture::SurfaceAt(int face, int level) {
  if (kind_ == TextureKind::Volume || face < 0 || face >= Faces() || level < 0 || level >= levels_)
    return nullptr;
  // Slots run level by level within each face: with 4 levels, face 2 level 1 is slot 2 * 4 + 1 =
  // 9.
  auto& slot = surfaces_[static_cast<size_t>(face * levels_ + level)];
  if (!slot) {
    slot.reset(new Surface());
    slot->format_ = format_;
    slot->width_ = LevelWidth(level);
    slot->height_ = LevelHeight(level);
    // The container marks the surface as owned by a texture: Device::Release(Surface*) leaves it
    // alone, and framebuffer attachment goes through the texture's GL name.
    slot->container_ = this;
    slot->level_ = level;
    slot->face_ = face;
  }
  return slot.get();
}

// Hands out a pointer into the level's CPU copy without calling GL; the pixels reach GL in
// UnlockLevel. Every check comes before the first write, so a refused lock changes neither the
// level nor the outputs.
Result BaseTexture::LockLevel(int face, int level, const Rect* rect, int* pitch, int* slice_pitch,
                              void** bits) {
  if (!Lockable() || face < 0 || face >= Faces() || level < 0 || level >= levels_)
    return kInvalidCall;
  const size_t index = static_cast<size_t>(face * levels_ + level);
  // A level takes one lock at a time, even for rectangles that do not overlap.
  if (locked_[index]) return kInvalidCall;
  const int w = LevelWidth(level), h = LevelHeight(level), d = LevelDepth(level);
  const int row_pitch = RowPitch(format_, w);
  const int rows = RowCount(format_, h);
  size_t offset = 0;
  if (rect != nullptr) {
    // Compressed data can be addressed only in whole 4x4 blocks, so the rectangle's corner must
    // fall on a block boundary.
    const int block = IsCompressed(format_) ? 4 : 1;
    const bool inside = rect->x >= 0 && rect->y >= 0 && rect->width > 0 && rect->height > 0 &&
                        rect->x + rect->width <= w && rect->y + rect->height <= h;
    if (!inside || rect->x % block != 0 || rect->y % block != 0) return kInvalidCall;
    // RowPitch treats a width below 1 as 1, so x = 0 needs its own case or the pointer would move
    // one texel or block too far. For DXT1, x = 8 skips 2 blocks, 16 bytes.
    const int skip = rect->x == 0 ? 0 : RowPitch(format_, rect->x);  // bytes left of the rect
    offset = static_cast<size_t>(rect->y / block) * row_pitch + static_cast<size_t>(skip);
  }
  auto& copy = level_data_[index];
  const size_t bytes = static_cast<size_t>(row_pitch) * rows * d;
  // The first lock allocates zeroed memory; later locks find the size right and keep what was
  // written before.
  if (copy.size() != bytes) copy.assign(bytes, 0);
  locked_[index] = true;
  *pitch = row_pitch;
  if (slice_pitch) *slice_pitch = row_pitch * rows;
  *bits = copy.data() + offset;
  return kOk;
}

// Sends the whole level to GL, even after a lock of a small rectangle, since the CPU copy holds
// all of it.
Result BaseTexture::UnlockLevel(int face, int level) {
  if (face < 0 || face >= Faces() || level < 0 || level >= levels_) return kInvalidCall;
  const size_t index = static_cast<size_t>(face * levels_ + level);
  if (!locked_[index]) return kInvalidCall;
  locked_[index] = false;
  GlFormat gl;
  // Must choose the format the same way as InitTexture, which allocated the storage from it.
  if (!GlFormatOf(decoded_ ? Format::A8R8G8B8 : format_, &gl)) return kInvalidCall;
  const auto& copy = level_data_[index];
  const int w = LevelWidth(level), h = LevelHeight(level), d = LevelDepth(level);
  const auto size = static_cast<GLsizei>(copy.size());
  // The CPU copy has no padding between rows. GL's default alignment of 4 would expect 8 bytes for
  // a row of three 16-bit texels that takes 6.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  const bool layered = kind_ != TextureKind::Texture2D;
  // GL's direct state access calls address a cube face as a layer, so the face number serves as
  // the z offset and one slice is sent.
  const int z = kind_ == TextureKind::Cube ? face : 0;
  const int slices = kind_ == TextureKind::Volume ? d : 1;
  if (decoded_) {
    const std::vector<uint32_t> argb = DecodeBlocks(format_, copy, w, h, slices);
    if (layered)
      glTextureSubImage3D(gl_name_, level, 0, 0, z, w, h, slices, gl.format, gl.type, argb.data());
    else
      glTextureSubImage2D(gl_name_, level, 0, 0, w, h, gl.format, gl.type, argb.data());
  } else if (IsCompressed(format_)) {
    // InitTexture refuses compressed volumes, so a layered texture here is a cube.
    if (layered)
      glCompressedTextureSubImage3D(gl_name_, level, 0, 0, z, w, h, slices, gl.internal, size,
                                    copy.data());
    else
      glCompressedTextureSubImage2D(gl_name_, level, 0, 0, w, h, gl.internal, size, copy.data());
  } else if (layered) {
    glTextureSubImage3D(gl_name_, level, 0, 0, z, w, h, slices, gl.format, gl.type, copy.data());
  } else {
    glTextureSubImage2D(gl_name_, level, 0, 0, w, h, gl.format, gl.type, copy.data());
  }
  return kOk;
}

// ---- the three kinds --------------------------------------------------------------------

Surface* Texture::GetSurfaceLevel(int level) {
  return SurfaceAt(0, level);
}

// On failure the caller's LockedRect keeps its old contents.
Result Texture::LockRect(int level, LockedRect* out, const Rect* rect) {
  if (out == nullptr) return kInvalidCall;
  return LockLevel(0, level, rect, &out->pitch, nullptr, &out->bits);
}

Result Texture::UnlockRect(int level) {
  return UnlockLevel(0, level);
}

Surface* CubeTexture::GetCubeMapSurface(CubeFace face, int level) {
  return SurfaceAt(static_cast<int>(face), level);
}

Result CubeTexture::LockRect(CubeFace face, int level, LockedRect* out, const Rect* rect) {
  if (out == nullptr) return kInvalidCall;
  return LockLevel(static_cast<int>(face), level, rect, &out->pitch, nullptr, &out->bits);
}

Result CubeTexture::UnlockRect(CubeFace face, int level) {
  return UnlockLevel(static_cast<int>(face), level);
}

// Locks the whole level; there is no sub-box, so the pointer is the start of the first slice.
Result VolumeTexture::LockBox(int level, LockedBox* out) {
  if (out == nullptr) return kInvalidCall;
  return LockLevel(0, level, nullptr, &out->row_pitch, &out->slice_pitch, &out->bits);
}

Result VolumeTexture::UnlockBox(int level) {
  return UnlockLevel(0, level);
}

// ---- creation -----------------------------------------------------------------------------

namespace {

ResourceType TypeOf(TextureKind kind) {
  switch (kind) {
    case TextureKind::Cube:
      return ResourceType::CubeTexture;
    case TextureKind::Volume:
      return ResourceType::VolumeTexture;
    case TextureKind::Texture2D:
      break;
  }
  return ResourceType::Texture;
}

GLenum TargetOf(TextureKind kind) {
  switch (kind) {
    case TextureKind::Cube:
      return GL_TEXTURE_CUBE_MAP;
    case TextureKind::Volume:
      return GL_TEXTURE_3D;
    case TextureKind::Texture2D:
      break;
  }
  return GL_TEXTURE_2D;
}

}  // namespace

// Checks every argument before touching t, then fills it in and allocates GL storage. If the
// storage fails, t already holds the GL name, and the caller's unique_ptr deletes both.
Result Device::InitTexture(BaseTexture* t, TextureKind kind, int width, int height, int depth,
                           int levels, uint32_t usage, Format format, Pool pool) {
  const bool volume = kind == TextureKind::Volume;
  const int max_edge = static_cast<int>(volume ? caps_.max_volume_extent : caps_.max_texture_width);
  if (width < 1 || height < 1 || depth < 1 || width > max_edge || height > max_edge ||
      depth > max_edge || levels < 0)
    return kInvalidCall;
  if (Failed(CheckDeviceFormat(usage, TypeOf(kind), format))) return kInvalidCall;
  if (volume && (usage & (Usage::RenderTarget | Usage::DepthStencil))) return kInvalidCall;
  // GL has no block-compressed 3D textures; refuse them however they would be held.
  if (volume && IsCompressed(format)) return kInvalidCall;
  // Zero levels asks for the full chain. A 64x64 texture has 7, so a request for 8 is refused.
  const int chain = FullChain(width, height, depth);
  if (levels == 0) levels = chain;
  if (levels > chain) return kInvalidCall;
  // A software rasteriser decodes a DXT block for every texel it samples; held decoded,
  // such textures draw several times faster. Locking still deals in blocks.
  const bool decoded = IsCompressed(format) && decode_compressed_;
  GlFormat gl;
  if (!GlFormatOf(decoded ? Format::A8R8G8B8 : format, &gl)) return kInvalidCall;

  t->kind_ = kind;
  t->decoded_ = decoded;
  t->format_ = format;
  t->width_ = width;
  t->height_ = height;
  t->depth_ = depth;
  t->levels_ = levels;
  t->usage_ = usage;
  t->pool_ = pool;
  t->gl_target_ = TargetOf(kind);
  // One slot for each face and level, in the order SurfaceAt and LockLevel index them. The CPU
  // copies stay empty until a level is first locked.
  const size_t slots = static_cast<size_t>(t->Faces() * levels);
  t->surfaces_.resize(slots);
  t->level_data_.resize(slots);
  t->locked_.assign(slots, false);

  DrainGlErrors();
  glCreateTextures(t->gl_target_, 1, &t->gl_name_);
  // For a cube map the 2D storage call allocates all six faces at once.
  if (volume)
    glTextureStorage3D(t->gl_name_, levels, gl.internal, width, height, depth);
  else
    glTextureStorage2D(t->gl_name_, levels, gl.internal, width, height);
  const Result made = StorageResult();
  if (Failed(made)) return made;
  glTextureParameteri(t->gl_name_, GL_TEXTURE_MAX_LEVEL, levels - 1);
  if (!IsDepthFormat(format))
    glTextureParameteriv(t->gl_name_, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
  return kOk;
}

// The caller owns the texture until it passes it to Device::Release. On any failure after the null
// check *out is null and the half-built texture is destroyed.
Result Device::CreateTexture(int width, int height, int levels, uint32_t usage, Format format,
                             Pool pool, Texture** out) {
  if (out == nullptr) return kInvalidCall;
  *out = nullptr;
  std::unique_ptr<Texture> t(new Texture());
  const Result r =
      InitTexture(t.get(), TextureKind::Texture2D, width, height, 1, levels, usage, format, pool);
  if (Failed(r)) return r;
  *out = t.release();
  return kOk;
}

Result Device::CreateCubeTexture(int edge, int levels, uint32_t usage, Format format, Pool pool,
                                 CubeTexture** out) {
  if (out == nullptr) return kInvalidCall;
  *out = nullptr;
  std::unique_ptr<CubeTexture> t(new CubeTexture());
  const Result r =
      InitTexture(t.get(), TextureKind::Cube, edge, edge, 1, levels, usage, format, pool);
  if (Failed(r)) return r;
  *out = t.release();
  return kOk;
}

Result Device::CreateVolumeTexture(int width, int height, int depth, int levels, uint32_t usage,
                                   Format format, Pool pool, VolumeTexture** out) {
  if (out == nullptr) return kInvalidCall;
  *out = nullptr;
  std::unique_ptr<VolumeTexture> t(new VolumeTexture());
  const Result r =
      InitTexture(t.get(), TextureKind::Volume, width, height, depth, levels, usage, format, pool);
  if (Failed(r)) return r;
  *out = t.release();
  return kOk;
}

// The device keeps plain pointers to the texture and its surfaces, so they must be cleared before
// the delete.
void Device::Release(BaseTexture* texture) {
  if (texture == nullptr) return;
  ForgetTexture(texture);
  delete texture;
}

}  // namespace kelvo::gfx
