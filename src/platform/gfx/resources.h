#pragma once
// The device's resources: vertex and index buffers, vertex declarations, 2D, cube and
// volume textures, and surfaces (texture levels, depth surfaces, the back buffer).
// Objects are made by a Device and released through it; they never outlive it. Buffers
// and textures keep a CPU copy where Direct3D's managed pool would, so locking is cheap
// and nothing is lost if the GL context is.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/types.h"

namespace kelvo::gfx {

class Device;

// ---- buffers (device_buffers.cpp) ------------------------------------------------------

class VertexBuffer {
 public:
  ~VertexBuffer();
  VertexBuffer(const VertexBuffer&) = delete;
  VertexBuffer& operator=(const VertexBuffer&) = delete;

  uint32_t size() const { return static_cast<uint32_t>(data_.size()); }
  uint32_t fvf() const { return fvf_; }
  // The whole buffer for writing; the upload happens at Unlock. Null when empty.
  void* Lock();
  void Unlock();
  const uint8_t* data() const { return data_.data(); }
  unsigned gl_buffer() const { return gl_buffer_; }

 private:
  friend class Device;
  VertexBuffer() = default;
  std::vector<uint8_t> data_;
  uint32_t fvf_ = 0;
  unsigned gl_buffer_ = 0;
  bool locked_ = false;
};

class IndexBuffer {  // 16-bit indices
 public:
  ~IndexBuffer();
  IndexBuffer(const IndexBuffer&) = delete;
  IndexBuffer& operator=(const IndexBuffer&) = delete;

  uint32_t count() const { return static_cast<uint32_t>(data_.size()); }
  uint16_t* Lock();
  void Unlock();
  const uint16_t* data() const { return data_.data(); }
  unsigned gl_buffer() const { return gl_buffer_; }

 private:
  friend class Device;
  IndexBuffer() = default;
  std::vector<uint16_t> data_;
  unsigned gl_buffer_ = 0;
  bool locked_ = false;
};

class VertexDeclaration {
 public:
  ~VertexDeclaration();
  VertexDeclaration(const VertexDeclaration&) = delete;
  VertexDeclaration& operator=(const VertexDeclaration&) = delete;

  // Without the end marker.
  const std::vector<VertexElement>& elements() const { return elements_; }
  // The FVF code this declaration was made for, 0 when none. SetFVF with the same code
  // keeps this declaration (see Device::SetFVF).
  uint32_t fvf() const { return fvf_; }
  // The attribute location of each element, in element order (Attrib).
  const std::vector<int>& locations() const { return locations_; }
  unsigned gl_vertex_array() const { return gl_vertex_array_; }

 private:
  friend class Device;
  VertexDeclaration() = default;
  std::vector<VertexElement> elements_;
  std::vector<int> locations_;
  uint32_t fvf_ = 0;
  unsigned gl_vertex_array_ = 0;
};

// ---- textures and surfaces (texture.cpp) ------------------------------------------------

enum class TextureKind { Texture2D, Cube, Volume };

struct LockedRect {
  int pitch = 0;  // bytes from one row (of pixels, or of 4x4 blocks) to the next
  void* bits = nullptr;
};
struct LockedBox {
  int row_pitch = 0;
  int slice_pitch = 0;
  void* bits = nullptr;
};

class BaseTexture;

// One picture a draw can target or a stretch can read: a level (and face) of a texture,
// a stand-alone depth surface, or the back buffer.
class Surface {
 public:
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  Format format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int samples() const { return samples_; }
  BaseTexture* container() const { return container_; }  // null when stand-alone
  int level() const { return level_; }
  int face() const { return face_; }
  bool is_back_buffer() const { return back_buffer_; }
  unsigned gl_renderbuffer() const { return gl_renderbuffer_; }  // stand-alone depth

 private:
  friend class Device;
  friend class BaseTexture;
  Surface() = default;
  Format format_ = Format::Unknown;
  int width_ = 0, height_ = 0, samples_ = 0;
  BaseTexture* container_ = nullptr;
  int level_ = 0, face_ = 0;
  bool back_buffer_ = false;
  unsigned gl_renderbuffer_ = 0;
};

class BaseTexture {
 public:
  virtual ~BaseTexture();
  BaseTexture(const BaseTexture&) = delete;
  BaseTexture& operator=(const BaseTexture&) = delete;

  TextureKind kind() const { return kind_; }
  Format format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int depth() const { return depth_; }  // 1 unless a volume
  int levels() const { return levels_; }
  uint32_t usage() const { return usage_; }
  bool is_render_target() const { return (usage_ & Usage::RenderTarget) != 0; }
  unsigned gl_name() const { return gl_name_; }
  unsigned gl_target() const { return gl_target_; }
  int LevelWidth(int level) const;
  int LevelHeight(int level) const;
  int LevelDepth(int level) const;

 protected:
  friend class Device;
  BaseTexture() = default;
  int Faces() const { return kind_ == TextureKind::Cube ? 6 : 1; }
  bool Lockable() const;
  // face is 0 except for cube maps; null for a level or face that does not exist.
  Surface* SurfaceAt(int face, int level);
  Result LockLevel(int face, int level, const Rect* rect, int* pitch, int* slice_pitch, void** bits);
  Result UnlockLevel(int face, int level);

  TextureKind kind_ = TextureKind::Texture2D;
  Format format_ = Format::Unknown;
  int width_ = 0, height_ = 0, depth_ = 1, levels_ = 1;
  uint32_t usage_ = 0;
  Pool pool_ = Pool::Managed;
  unsigned gl_name_ = 0;
  unsigned gl_target_ = 0;
  bool decoded_ = false;  // compressed, but GL holds the texels decoded
  // The level (and face) surfaces, made on first request; indexed face * levels + level.
  std::vector<std::unique_ptr<Surface>> surfaces_;
  // CPU copies of each level (and face, same indexing) while locked or kept for lock.
  std::vector<std::vector<uint8_t>> level_data_;
  std::vector<bool> locked_;
};

class Texture final : public BaseTexture {
 public:
  Surface* GetSurfaceLevel(int level);  // null for a level that does not exist
  // rect may be null for the whole level. Fails for a level that does not exist, is
  // already locked, or belongs to a render target or depth texture.
  Result LockRect(int level, LockedRect* out, const Rect* rect = nullptr);
  Result UnlockRect(int level);

 private:
  friend class Device;
  Texture() { kind_ = TextureKind::Texture2D; }
};

class CubeTexture final : public BaseTexture {
 public:
  Surface* GetCubeMapSurface(CubeFace face, int level);
  Result LockRect(CubeFace face, int level, LockedRect* out, const Rect* rect = nullptr);
  Result UnlockRect(CubeFace face, int level);

 private:
  friend class Device;
  CubeTexture() { kind_ = TextureKind::Cube; }
};

class VolumeTexture final : public BaseTexture {
 public:
  Result LockBox(int level, LockedBox* out);
  Result UnlockBox(int level);

 private:
  friend class Device;
  VolumeTexture() { kind_ = TextureKind::Volume; }
};

class OcclusionQuery {
 public:
  ~OcclusionQuery();
  OcclusionQuery(const OcclusionQuery&) = delete;
  OcclusionQuery& operator=(const OcclusionQuery&) = delete;
  unsigned gl_query() const { return gl_query_; }

 private:
  friend class Device;
  OcclusionQuery() = default;
  unsigned gl_query_ = 0;
  bool begun_ = false;
  bool issued_ = false;
};

}  // namespace kelvo::gfx
