#pragma once
// TTextureLibrary: the one owner of every texture, render-target texture and depth surface.
// Callers ask for an image by file name and folder and keep a small by-value handle; the
// library extracts the file from the media archive, creates it once (compressed when the
// adapter allows it) and shares it with every later request for the same file. It also
// makes render targets and depth surfaces, keeps a small stack of saved render targets,
// animates texture lists (".ifl") and holds the desktop picture taken at construction.
//
// Nothing throws and nothing is freed while the saver runs: a released entry keeps its
// index and can be loaded again by name. Call ReleaseAll before the device goes away.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/archive.h"
#include "platform/window/desktop_capture.h"
#include "render/render_device.h"

namespace kelvo::render {

// The handle callers keep. Callers start from the default: {"none", -1}.
struct TTextureRef {
  static constexpr size_t kNameCapacity = 256;
  char name[kNameCapacity] = "none";  // the requested file name; empty for render targets
  int32_t index = -1;                 // -1: no texture
};

// {name cut to capacity less one, index}.
TTextureRef MakeTextureRef(const char* name, int32_t index);

struct TTextureFrame {
  float duration = 0.0f;  // seconds
  TTextureRef handle;     // the frame's own entry
};

// Entry kinds.
inline constexpr int32_t kKindTexture2D = 0;
inline constexpr int32_t kKindCube = 1;
inline constexpr int32_t kKindVolume = 2;
inline constexpr int32_t kKindRenderTarget = 3;
inline constexpr int32_t kKindDepthSurface = 5;
inline constexpr int32_t kKindList = 6;
inline constexpr int32_t kKindCubeRenderTarget = 7;

struct TTextureEntry {
  static constexpr size_t kNameCapacity = 128;
  gfx::BaseTexture* texture = nullptr;  // 2D, cube or volume
  gfx::Surface* depth = nullptr;        // kind 5 only
  char name[kNameCapacity] = "";
  char folder[kNameCapacity] = "";  // archive folder with its final separator
  uint8_t loaded = 0;               // kind 6: the list has a frame
  uint8_t list = 0;
  uint8_t generated = 0;  // render targets and depth surfaces
  float time = 0.0f;      // a list's clock, seconds
  std::vector<TTextureFrame> frames;
  int32_t width = 0;  // render targets and depth surfaces
  int32_t height = 0;
  gfx::Format format = gfx::Format::Unknown;  // render targets
  int32_t kind = kKindTexture2D;
  uint64_t bytes = 0;  // what a loaded image takes, counted against the budget
};

// The frame a list shows at its clock: the first whose running sum of durations exceeds
// the time, else the last. -1 for a list without frames.
int CurrentFrameIndex(const TTextureEntry& entry);

class TTextureLibrary {
 public:
  static constexpr int kStackDepth = 5;
  static constexpr int kMaxStage = 7;
  static constexpr int kArchiveResourceId = 455;
  static constexpr uint32_t kRetrySize = 256;
  static constexpr int kRenderRetrySize = 128;
  // Images are judged by their headers before they are decoded: more pixels than this (all
  // faces and slices together), or a side beyond the device's, and the image is refused.
  static constexpr uint64_t kMaxImagePixels = uint64_t{64} << 20;
  // What all loaded images together may take; loads past it are refused.
  static constexpr uint64_t kImageBudgetBytes = uint64_t{512} << 20;
  // A larger file is not even unpacked: no image within the limits needs as much.
  static constexpr uint64_t kMaxImageFileBytes = uint64_t{256} << 20;

  // The process-wide library, on the process-wide device.
  static TTextureLibrary& Instance();

  // Empty, compression on, archive switch off; captures the desktop.
  explicit TTextureLibrary(TRenderDevice& device = TRenderDevice::Instance());
  ~TTextureLibrary();
  TTextureLibrary(const TTextureLibrary&) = delete;
  TTextureLibrary& operator=(const TTextureLibrary&) = delete;

  // ---- set-up -------------------------------------------------------------------------------
  // Reads the maximum texture width, picks the compressed and fallback formats, empties
  // the render-target stack.
  void Setup(gfx::Format back_buffer_format, void* window);
  // Where files come from while the archive switch is on. Until this is called the
  // executable's own media archive is used.
  void SetArchive(const TArchiveBlock& block);
  void SetUseArchive(bool on) { use_archive_ = on; }
  bool UseArchive() const { return use_archive_; }
  void SetCompression(bool on) { compression_ = on; }
  // Replaces the two limits above (tests).
  void SetImageLimits(uint64_t max_pixels, uint64_t budget_bytes) {
    max_image_pixels_ = max_pixels;
    image_budget_bytes_ = budget_bytes;
  }
  // What the loaded images take now.
  uint64_t ImageBytes() const { return image_bytes_; }
  // Replaces the desktop picture GetScreenTexture turns into a texture.
  void SetDesktopCapture(window::DesktopBitmap bitmap) { desktop_ = std::move(bitmap); }
  const window::DesktopBitmap& DesktopCapture() const { return desktop_; }

  // ---- textures -------------------------------------------------------------------------------
  // folder + name from the archive; shared by name and folder (ignoring case).
  TTextureRef LoadTexture(const char* name, const char* folder);
  // The bytes of folder + name, from the archive or the disk as LoadTexture reads them.
  bool ReadFile(const char* name, const char* folder, std::vector<uint8_t>* out);
  // kind 0, 1, 3, 7 or 5 (depth surface). With share an equal loaded entry is reused
  // (kind 5: one at least as large).
  TTextureRef CreateRenderTexture(int width, int height, int kind, gfx::Format format, bool share);
  // The desktop picture as the texture "Screen"; {"None", -1} on failure.
  TTextureRef GetScreenTexture();
  void SetTexture(int stage, const TTextureRef& ref);
  void Advance(float dt);
  bool IsLoaded(const TTextureRef& ref) const;
  // Width over height of the picture a stage would show now (a list's current frame); 0
  // when there is none.
  float PictureAspect(const TTextureRef& ref) const;
  void ReleaseTexture(const TTextureRef& ref);
  void ReleaseAll();

  // ---- surfaces and targets -----------------------------------------------------------------
  // The depth surface for kind 5, the level's surface otherwise; null when there is none.
  // Surfaces belong to their texture here: the caller never releases one.
  gfx::Surface* GetSurface(const TTextureRef& ref, int level);
  void SetRenderTargets(const TTextureRef& colour, int level, const TTextureRef& depth);
  void PushRenderTarget();
  void PopRenderTarget();
  void Stretch(const TTextureRef& source, const TTextureRef& target);
  void CopyBackBuffer(const TTextureRef& target);
  gfx::LockedRect LockRect(const TTextureRef& ref, int level);
  void UnlockRect(const TTextureRef& ref, int level);

  // ---- inspection ---------------------------------------------------------------------------
  int32_t count() const { return static_cast<int32_t>(entries_.size()); }
  // Null for an index outside the array.
  const TTextureEntry* Entry(int32_t index) const;
  bool CompressionAvailable() const { return compressed_available_; }
  gfx::Format CompressedFormat() const { return compressed_format_; }
  gfx::Format FallbackFormat() const { return fallback_format_; }
  uint32_t MaxTextureWidth() const { return max_texture_width_; }
  int LastClearedStage() const { return last_cleared_stage_; }
  int StackTop() const { return stack_top_; }

 private:
  TTextureEntry* EntryAt(int32_t index);
  int32_t FindEntry(const char* name, const char* folder) const;
  int32_t FindShareable(int width, int height, int kind) const;
  int32_t PrepareEntry(const char* name, const char* folder);
  const TArchiveBlock& Archive();
  TTextureRef LoadFromMemory(const char* name, const char* folder,
                             const std::vector<uint8_t>& data);
  void CreateImage(TTextureEntry* entry, const std::vector<uint8_t>& data, const char* name);
  gfx::Result TryCreateImage(TTextureEntry* entry, const std::vector<uint8_t>& data, uint32_t side,
                             gfx::Format format);
  // False (with one line naming the file and its size) for an image that may not load.
  bool ImageFits(const std::vector<uint8_t>& data, gfx::Format wanted, const char* folder,
                 const char* name, uint64_t* bytes) const;
  void BuildList(int32_t index, const std::vector<uint8_t>& text);
  gfx::Result CreateGenerated(TTextureEntry* entry, int width, int height);
  void ReleaseEntry(TTextureEntry* entry);
  static void LogFailure(gfx::Result result, const char* name);
  gfx::BaseTexture* FrameTexture(const TTextureEntry& entry) const;
  gfx::Surface* LevelSurface(const TTextureRef& ref, int level);

  TRenderDevice& device_;
  std::vector<TTextureEntry> entries_;
  void* window_ = nullptr;
  gfx::Format back_buffer_format_ = gfx::Format::Unknown;
  uint32_t max_texture_width_ = 0;
  uint32_t max_volume_extent_ = 0;
  uint64_t max_image_pixels_ = kMaxImagePixels;
  uint64_t image_budget_bytes_ = kImageBudgetBytes;
  uint64_t image_bytes_ = 0;
  gfx::Format compressed_format_ = gfx::Format::Unknown;
  bool compressed_available_ = false;
  bool compression_ = true;
  gfx::Format fallback_format_ = gfx::Format::R5G6B5;
  bool use_archive_ = false;
  bool archive_set_ = false;
  TArchiveBlock archive_;
  int last_cleared_stage_ = -1;
  std::array<gfx::Surface*, kStackDepth> saved_targets_{};
  std::array<gfx::Surface*, kStackDepth> saved_depths_{};
  int stack_top_ = -1;
  int list_nesting_ = 0;
  window::DesktopBitmap desktop_;
};

// Parses an ".ifl" text into (file name, duration) pairs: lines of a name, one blank, a
// duration in seconds and a line break; stops once name length + duration length + 3 per
// line reaches the text's size, or at a line it cannot read.
struct TListLine {
  std::string name;
  float duration = 0.0f;
};
std::vector<TListLine> ParseTextureList(const uint8_t* text, size_t size);

}  // namespace kelvo::render
