// Textures from image files: the image decides the kind, the caller's size, levels,
// usage, format and pool are passed through.

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/image/texture.h"
#include "render/render_device.h"

namespace kelvo::render {
namespace {

// Texture files larger than this are refused rather than read.
constexpr long kMaxTextureFileBytes = 256L << 20;

// Closes the file on every return path of ReadWholeFile. unique_ptr does not call its deleter for
// null, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file.get());
  // The size is checked before the resize, so neither a failed ftell (-1) nor an oversized file
  // leads to an allocation.
  if (size < 0 || size > kMaxTextureFileBytes || std::fseek(file.get(), 0, SEEK_SET) != 0)
    return false;
  out->resize(static_cast<size_t>(size));
  // An empty file succeeds with no bytes and is left to the image decoder to judge. A short read
  // counts as failure.
  return size == 0 || std::fread(out->data(), 1, out->size(), file.get()) == out->size();
}

// Uses the same numbers as CreateTexture for plain textures: 0 for 2D and 1 for a cube.
int KindNumber(gfx::TextureKind kind) {
  switch (kind) {
    case gfx::TextureKind::Cube:
      return 1;
    case gfx::TextureKind::Volume:
      return 2;
    case gfx::TextureKind::Texture2D:
      break;
  }
  return 0;
}

}  // namespace

gfx::Result TRenderDevice::TextureFromMemory(const void* data, uint32_t size, int width, int height,
                                             int mip_levels, uint32_t usage, gfx::Format format,
                                             gfx::Pool pool, gfx::BaseTexture** out, int* kind) {
  if (out == nullptr) return gfx::kInvalidCall;
  *out = nullptr;
  if (!device_) return gfx::kInvalidCall;
  const image::TextureRequest request{width, height, mip_levels, usage, format, pool};
  gfx::TextureKind made = gfx::TextureKind::Texture2D;
  const gfx::Result r =
      image::CreateTextureFromMemory(*device_, data, size, request, out, &made, nullptr);
  // The kind is optional and is written only on success, so after a failure the caller's variable
  // keeps its old value.
  if (!gfx::Failed(r) && kind != nullptr) *kind = KindNumber(made);
  return r;
}

gfx::Result TRenderDevice::TextureFromFile(const char* path, int width, int height, int mip_levels,
                                           uint32_t usage, gfx::Format format, gfx::Pool pool,
                                           gfx::BaseTexture** out, int* kind) {
  if (out == nullptr) return gfx::kInvalidCall;
  *out = nullptr;
  std::vector<uint8_t> bytes;
  // A null path and an unreadable file report the same code, and the device is not consulted until
  // the bytes are in memory.
  if (path == nullptr || !ReadWholeFile(path, &bytes)) return image::kInvalidData;
  // The narrowing cast cannot lose anything, because ReadWholeFile caps the size at 256 MiB.
  return TextureFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), width, height,
                           mip_levels, usage, format, pool, out, kind);
}

}  // namespace kelvo::render
