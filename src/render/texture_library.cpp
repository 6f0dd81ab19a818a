// TTextureLibrary: handles, entries, set-up, loading from the archive and texture lists.
// Render targets, surfaces and the target stack are in texture_library_targets.cpp.
#include "render/texture_library.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/log.h"
#include "platform/image/image.h"

namespace kelvo::render {
namespace {

// Lists inside lists are allowed; a list naming itself must not recurse forever.
constexpr int kMaxListNesting = 4;

// Cuts to N - 1 characters and always terminates; a null source gives an empty text.
template <size_t N>
void CopyCut(char (&dst)[N], const char* src) {
  std::snprintf(dst, N, "%s", src ? src : "");
}

// Judges by the last character of the whole file name, extension included: "wall.tga" and
// "sky.dds" keep their format, "wall.bmp" may be compressed. CreateImage asks this before it picks
// a format.
bool KeepsOwnFormat(const char* name) {
  const size_t n = std::strlen(name);
  if (n == 0) return false;
  const char last = name[n - 1];
  return last == 'a' || last == 'A' || last == 's' || last == 'S';
}

bool IsListName(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 3 && strcasecmp(name + n - 3, "ifl") == 0;
}

// Appends to *out; after a read error the bytes read so far stay in it and the result is false.
bool ReadDiskFile(const std::string& path, std::vector<uint8_t>* out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  uint8_t chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    out->insert(out->end(), chunk, chunk + got);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool IsSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// One whitespace-free token starting at pos after skipping whitespace; empty at the end.
std::string Token(const uint8_t* text, size_t size, size_t* pos) {
  while (*pos < size && IsSpace(text[*pos])) ++*pos;
  const size_t start = *pos;
  while (*pos < size && !IsSpace(text[*pos]) && text[*pos] != '\0') ++*pos;
  // A zero byte ends the token and is not stepped over, so a further call from there returns an
  // empty token and ParseTextureList stops.
  return std::string(reinterpret_cast<const char*>(text) + start, *pos - start);
}

}  // namespace

TTextureRef MakeTextureRef(const char* name, int32_t index) {
  TTextureRef ref;
  CopyCut(ref.name, name);
  ref.index = index;
  return ref;
}

// With durations 0.5 and 0.25, time 0.4 gives frame 0 and time 0.5 gives frame 1, since a sum must
// exceed the time, not just reach it.
int CurrentFrameIndex(const TTextureEntry& entry) {
  if (entry.frames.empty()) return -1;
  float sum = 0.0f;
  for (size_t i = 0; i < entry.frames.size(); ++i) {
    sum += entry.frames[i].duration;
    if (sum > entry.time) return static_cast<int>(i);
  }
  // Reached when the time equals the total, which Advance does not wrap, or when the durations add
  // up to nothing.
  return static_cast<int>(entry.frames.size() - 1);
}

std::vector<TListLine> ParseTextureList(const uint8_t* text, size_t size) {
  std::vector<TListLine> lines;
  size_t consumed = 0;
  while (text != nullptr && consumed < size) {
    size_t pos = consumed;
    TListLine line;
    line.name = Token(text, size, &pos);
    const std::string duration = Token(text, size, &pos);
    // An incomplete line ends the list, but the lines read before it are kept.
    if (line.name.empty() || duration.empty()) break;
    char* end = nullptr;
    line.duration = std::strtof(duration.c_str(), &end);
    // strtof leaves end at the start when it finds no number; trailing characters are ignored, so
    // "0.5s" reads as 0.5.
    if (end == duration.c_str()) break;
    lines.push_back(std::move(line));
    // The 3 stands for the blank and a two-byte line break: "a.bmp 0.1" with CR LF takes 5 + 3 + 3
    // = 11 bytes, and the next line starts at 11. The name is measured in lines.back() because
    // line has been moved from.
    consumed += lines.back().name.size() + duration.size() + 3;
  }
  return lines;
}

// ---- construction and set-up --------------------------------------------------------------

TTextureLibrary& TTextureLibrary::Instance() {
  static TTextureLibrary library;
  return library;
}

TTextureLibrary::TTextureLibrary(TRenderDevice& device)
    : device_(device), desktop_(window::CaptureDesktop()) {}

// After an earlier ReleaseAll this finds only null pointers and does nothing more to the device.
TTextureLibrary::~TTextureLibrary() {
  ReleaseAll();
}

void TTextureLibrary::Setup(gfx::Format back_buffer_format, void* window) {
  back_buffer_format_ = back_buffer_format;
  window_ = window;
  max_texture_width_ = device_.GetMaxTextureWidth();
  // Without a device the extent is 0, which ImageFits takes as no limit.
  max_volume_extent_ = device_.device() != nullptr ? device_.device()->caps().max_volume_extent : 0;
  compressed_available_ = false;
  compressed_format_ = gfx::Format::Unknown;
  // The order is the preference: the first format the device accepts beside this back buffer is
  // used for all compressed images.
  for (gfx::Format f : {gfx::Format::DXT4, gfx::Format::DXT5, gfx::Format::DXT1, gfx::Format::DXT2,
                        gfx::Format::DXT3}) {
    if (!gfx::Failed(device_.CheckTextureFormat(back_buffer_format, f))) {
      compressed_format_ = f;
      compressed_available_ = true;
      break;
    }
  }
  // Both candidates take 16 bits a pixel; A1R5G5B5 is preferred as it keeps one bit of alpha.
  const bool has_a1 =
      !gfx::Failed(device_.CheckTextureFormat(back_buffer_format, gfx::Format::A1R5G5B5));
  fallback_format_ = has_a1 ? gfx::Format::A1R5G5B5 : gfx::Format::R5G6B5;
  saved_targets_.fill(nullptr);
  saved_depths_.fill(nullptr);
  stack_top_ = -1;
}

void TTextureLibrary::SetArchive(const TArchiveBlock& block) {
  archive_ = block;
  archive_set_ = true;
}

// Loaded at the first need, so a SetArchive call made before that keeps the executable's own
// archive from being loaded at all.
const TArchiveBlock& TTextureLibrary::Archive() {
  if (!archive_set_) SetArchive(LoadArchive(kArchiveResourceId));
  return archive_;
}

void TTextureLibrary::LogFailure(gfx::Result result, const char* name) {
  if (result == gfx::kOutOfVideoMemory) {
    TLog::Instance().Write("Not enought video memory to load %s", name);
  } else {
    TLog::Instance().Write("Texture %s not loaded", name);
  }
}

// ---- entries ------------------------------------------------------------------------------

const TTextureEntry* TTextureLibrary::Entry(int32_t index) const {
  // The sign is tested first, because a negative index cast to size_t would become a huge number.
  // Handles with index -1 end here, so the queries built on Entry need no test of their own.
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

// The cast is legitimate because this method is not const, so the entries are not either. The
// pointer holds only until entries_ grows.
TTextureEntry* TTextureLibrary::EntryAt(int32_t index) {
  return const_cast<TTextureEntry*>(Entry(index));
}

// Released and failed entries are found too, so callers must look at loaded. Generated ones are
// passed over, because their texts are not file names.
int32_t TTextureLibrary::FindEntry(const char* name, const char* folder) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TTextureEntry& e = entries_[i];
    if (!e.generated && strcasecmp(e.name, name) == 0 && strcasecmp(e.folder, folder) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// The entry to load into: an unloaded one of that name and folder, else a new one.
int32_t TTextureLibrary::PrepareEntry(const char* name, const char* folder) {
  int32_t index = FindEntry(name, folder);
  if (index < 0) {
    entries_.emplace_back();
    index = static_cast<int32_t>(entries_.size() - 1);
  }
  TTextureEntry& e = entries_[static_cast<size_t>(index)];
  // Clears the frames, clock and kind left from an earlier load. The entry must not be loaded: a
  // texture it still held would be lost without release.
  e = TTextureEntry{};
  CopyCut(e.name, name);
  CopyCut(e.folder, folder);
  return index;
}

bool TTextureLibrary::IsLoaded(const TTextureRef& ref) const {
  const TTextureEntry* e = Entry(ref.index);
  return e != nullptr && e->loaded != 0;
}

float TTextureLibrary::PictureAspect(const TTextureRef& ref) const {
  const TTextureEntry* e = Entry(ref.index);
  if (e == nullptr || !e->loaded) return 0.0f;
  // A list has no texture of its own, so the frame its clock points at is measured.
  const gfx::BaseTexture* t = e->kind == kKindList ? FrameTexture(*e) : e->texture;
  if (t == nullptr || t->width() <= 0 || t->height() <= 0) return 0.0f;
  return static_cast<float>(t->width()) / static_cast<float>(t->height());
}

// ---- loading ------------------------------------------------------------------------------

bool TTextureLibrary::ReadFile(const char* name, const char* folder, std::vector<uint8_t>* out) {
  // Plain joining: the folder has to bring its final separator.
  const std::string path = std::string(folder) + name;
  if (!use_archive_) {
    std::string disk = path;
    // Folder texts may use backslashes, as archive paths do; the disk path needs forward slashes.
    for (char& c : disk) c = c == '\\' ? '/' : c;
    return ReadDiskFile(disk, out);
  }
  // Packed files can claim gigabytes in a few bytes: the size is judged first.
  uint64_t stored = 0;
  if (StoredFileSize(path.c_str(), Archive(), &stored) && stored > kMaxImageFileBytes) {
    TLog::Instance().Problem(
        "texture %s: a file of %llu MB, more than the %llu MB a texture "
        "file may have; not loaded",
        path.c_str(), static_cast<unsigned long long>(stored >> 20),
        static_cast<unsigned long long>(kMaxImageFileBytes >> 20));
    return false;
  }
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (!ExtractFile(&data, &size, path.c_str(), Archive(), nullptr)) return false;
  // The extracted buffer is ours to free once copied; unlike the disk branch, this replaces what
  // *out held.
  out->assign(data, data + size);
  std::free(data);
  return true;
}

TTextureRef TTextureLibrary::LoadTexture(const char* name, const char* folder) {
  if (name == nullptr) name = "";
  if (folder == nullptr) folder = "";
  std::vector<uint8_t> data;
  // A file that can't be read makes no entry; the handle keeps the name with index -1.
  if (!ReadFile(name, folder, &data)) return MakeTextureRef(name, -1);
  return LoadFromMemory(name, folder, data);
}

TTextureRef TTextureLibrary::LoadFromMemory(const char* name, const char* folder,
                                            const std::vector<uint8_t>& data) {
  // Entries compare by their stored (cut) texts.
  char entry_name[TTextureEntry::kNameCapacity];
  char entry_folder[TTextureEntry::kNameCapacity];
  CopyCut(entry_name, name);
  CopyCut(entry_folder, folder);
  // Without the cut, a name of 200 characters would never equal its stored 127, and each request
  // would add another entry.
  const int32_t existing = FindEntry(entry_name, entry_folder);
  if (existing >= 0 && entries_[static_cast<size_t>(existing)].loaded) {
    return MakeTextureRef(name, existing);
  }
  const int32_t index = PrepareEntry(entry_name, entry_folder);
  // Tests the full name, since the cut one may have lost its ending.
  if (IsListName(name)) {
    BuildList(index, data);
  } else {
    // A pointer will do here because CreateImage adds no entries; BuildList can, so it takes the
    // index.
    CreateImage(&entries_[static_cast<size_t>(index)], data, name);
  }
  // The handle points at the entry even when the load failed, so callers ask IsLoaded. A later
  // request finds the same unloaded entry and tries again under the same index.
  return MakeTextureRef(name, index);
}

// Touches the entry only on success and leaves the byte count to CreateImage, which knows what
// each attempt takes.
gfx::Result TTextureLibrary::TryCreateImage(TTextureEntry* entry, const std::vector<uint8_t>& data,
                                            uint32_t side, gfx::Format format) {
  const int s = static_cast<int>(side);
  int kind = kKindTexture2D;
  gfx::BaseTexture* texture = nullptr;
  const gfx::Result r =
      device_.TextureFromMemory(data.data(), static_cast<uint32_t>(data.size()), s, s, 0, 0, format,
                                gfx::Pool::Managed, &texture, &kind);
  if (!gfx::Failed(r) && texture != nullptr) {
    entry->texture = texture;
    entry->kind = kind;
    entry->loaded = 1;
  }
  // Success without a texture is turned into an error, so that callers need only test the result.
  return texture == nullptr && !gfx::Failed(r) ? gfx::kInvalidCall : r;
}

// Applies three limits in turn: side length, pixel count and total memory. For data without a
// readable header it returns true and leaves *bytes as the caller set it.
bool TTextureLibrary::ImageFits(const std::vector<uint8_t>& data, gfx::Format wanted,
                                const char* folder, const char* name, uint64_t* bytes) const {
  image::ImageInfo info;
  // What is no image at all fails in the decoder, which says why.
  if (!image::ReadImageInfo(data.data(), data.size(), &info, nullptr)) return true;
  const bool volume = info.kind == gfx::TextureKind::Volume;
  const uint64_t faces = info.kind == gfx::TextureKind::Cube ? 6 : 1;
  // Widened before multiplying: 65536 x 65536 alone would overflow 32 bits.
  const uint64_t pixels = static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height) *
                          static_cast<uint64_t>(info.depth) * faces;
  const gfx::Format format = wanted != gfx::Format::Unknown ? wanted : info.format;
  const int levels = image::FullChain(info.width, info.height, info.depth);
  *bytes = 0;
  // Sums the whole mipmap chain. A side stops at 1 while the others go on halving: level 7 of 256
  // x 64 is 2 x 1, as 64 >> 7 would be 0.
  for (int level = 0; level < levels; ++level) {
    *bytes +=
        image::LevelBytes(format, std::max(1, info.width >> level),
                          std::max(1, info.height >> level), std::max(1, info.depth >> level));
  }
  *bytes *= faces;

  char size[96];
  if (faces == 6) {
    std::snprintf(size, sizeof size, "6 faces of %d x %d pixels", info.width, info.height);
  } else if (volume) {
    std::snprintf(size, sizeof size, "%d x %d x %d pixels", info.width, info.height, info.depth);
  } else {
    std::snprintf(size, sizeof size, "%d x %d pixels", info.width, info.height);
  }
  const uint32_t max_edge = volume ? max_volume_extent_ : max_texture_width_;
  const auto edge = static_cast<uint32_t>(std::max({info.width, info.height, info.depth}));
  TLog& log = TLog::Instance();
  // A limit of 0 means none is known, and the test is skipped.
  if (max_edge > 0 && edge > max_edge) {
    log.Problem("texture %s%s: %s, larger than the %u this device can hold; not loaded", folder,
                name, size, max_edge);
    return false;
  }
  // Counts all faces: a cube of side 4096 has 6 x 16 = 96 megapixels and fails the default limit
  // of 64, while a flat 8192 x 8192 image has exactly 64 and passes.
  if (pixels > max_image_pixels_) {
    log.Problem("texture %s%s: %s, more than the limit of %g megapixels; not loaded", folder,
                name, size, static_cast<double>(max_image_pixels_) / (1 << 20));
    return false;
  }
  if (image_bytes_ + *bytes > image_budget_bytes_) {
    log.Problem(
        "texture %s%s: %s would take %llu KB, past the %llu KB all textures may take "
        "(%llu KB taken); not loaded",
        folder, name, size, static_cast<unsigned long long>(*bytes >> 10),
        static_cast<unsigned long long>(image_budget_bytes_ >> 10),
        static_cast<unsigned long long>(image_bytes_ >> 10));
    return false;
  }
  return true;
}

// Tries the image in the wanted format first, then once more as a small square in the 16-bit
// fallback format. Only a successful attempt is added to image_bytes_, and the same figure is kept
// in the entry so that ReleaseEntry can take it off again.
void TTextureLibrary::CreateImage(TTextureEntry* entry, const std::vector<uint8_t>& data,
                                  const char* name) {
  const bool compress = compressed_available_ && compression_ && !KeepsOwnFormat(name);
  const gfx::Format wanted = compress ? compressed_format_ : gfx::Format::Unknown;
  // Judged before a single pixel is decoded: the decoder would hold every one of them.
  uint64_t bytes = 0;
  // The refusal is already logged, and the entry stays unloaded.
  if (!ImageFits(data, wanted, entry->folder, name, &bytes)) return;
  if (!gfx::Failed(TryCreateImage(entry, data, 0, wanted))) {
    entry->bytes = bytes;
    image_bytes_ += bytes;
    return;
  }
  const uint32_t side = std::min(kRetrySize, max_texture_width_);
  const gfx::Result r = TryCreateImage(entry, data, side, fallback_format_);
  if (gfx::Failed(r)) {
    LogFailure(r, name);
    return;
  }
  const auto edge = static_cast<int>(side);
  // Each mipmap level takes a quarter of the one above, so the chain comes to about 4/3 of the top
  // level: 256 x 256 at 2 bytes is 131072, with the chain 174762.
  entry->bytes = image::LevelBytes(fallback_format_, edge, edge, 1) * 4 / 3;
  image_bytes_ += entry->bytes;
}

void TTextureLibrary::BuildList(int32_t index, const std::vector<uint8_t>& text) {
  std::vector<TTextureFrame> frames;
  // A list being built is not yet marked loaded, so one that names itself is read again by
  // LoadTexture. The fifth level gets no frames and stays unloaded, which ends the recursion.
  if (list_nesting_ < kMaxListNesting) {
    ++list_nesting_;
    // A copy, because loading a frame can reallocate entries_ and leave a pointer into the entry
    // dangling.
    const std::string folder = entries_[static_cast<size_t>(index)].folder;
    for (const TListLine& line : ParseTextureList(text.data(), text.size())) {
      TTextureFrame frame;
      frame.duration = line.duration;
      frame.handle = LoadTexture(line.name.c_str(), folder.c_str());
      // A frame that failed to load is kept: its duration still counts, so the timing of the
      // others does not shift.
      frames.push_back(frame);
    }
    --list_nesting_;
  }
  // Loading the frames may have grown the array: look the entry up again.
  TTextureEntry& e = entries_[static_cast<size_t>(index)];
  e.frames = std::move(frames);
  e.kind = kKindList;
  e.time = 0.0f;
  e.list = 1;
  e.loaded = e.frames.empty() ? 0 : 1;
}

TTextureRef TTextureLibrary::GetScreenTexture() {
  // Every Back2D asks; the picture is encoded and made once.
  const int32_t existing = FindEntry("Screen", "");
  // The texture made first is returned until it is released, so a later SetDesktopCapture does not
  // show before then.
  if (existing >= 0 && entries_[static_cast<size_t>(existing)].loaded) {
    return MakeTextureRef("Screen", existing);
  }
  const std::vector<uint8_t> bmp = window::EncodeBmp(desktop_);
  const TTextureRef ref = LoadFromMemory("Screen", "", bmp);
  // The failed entry stays in the array; the handle returned here does not refer to it.
  if (!IsLoaded(ref)) return MakeTextureRef("None", -1);
  return ref;
}

// ---- animation and stages -----------------------------------------------------------------

void TTextureLibrary::Advance(float dt) {
  // Past this many periods the subtraction loop would take too long.
  constexpr float kMaxWraps = 1024.0f;
  for (TTextureEntry& e : entries_) {
    if (e.kind != kKindList) continue;
    e.time += dt;
    // An infinite or NaN step would otherwise stay in the clock for good.
    if (!std::isfinite(e.time)) e.time = 0.0f;
    float total = 0.0f;
    for (const TTextureFrame& f : e.frames) total += f.duration;
    if (!(total > 0.0f)) continue;  // zero, negative or not a number: no wrap
    // With a total of 0.5 s the limit is 512 s: a clock at 600.2 is brought to about 0.2 in one
    // step instead of some 1200 subtractions.
    if (e.time > total * kMaxWraps) e.time = std::fmod(e.time, total);
    while (e.time > total) e.time -= total;
  }
}

// Looks one level deep only: a frame that is itself a list has no texture, so the result is null.
gfx::BaseTexture* TTextureLibrary::FrameTexture(const TTextureEntry& entry) const {
  const int frame = CurrentFrameIndex(entry);
  if (frame < 0) return nullptr;
  const TTextureEntry* shown = Entry(entry.frames[static_cast<size_t>(frame)].handle.index);
  return shown != nullptr && shown->loaded ? shown->texture : nullptr;
}

void TTextureLibrary::SetTexture(int stage, const TTextureRef& ref) {
  if (stage < 0 || stage > kMaxStage) return;
  const uint32_t s = static_cast<uint32_t>(stage);
  // Index -1 clears the stage. A handle whose entry is not loaded, or a list frame without a
  // texture, leaves the stage showing what it had.
  if (ref.index == -1) {
    device_.SetTexture(s, nullptr);
    last_cleared_stage_ = stage;
    return;
  }
  const TTextureEntry* e = Entry(ref.index);
  if (e == nullptr || !e->loaded) return;
  gfx::BaseTexture* texture = e->kind == kKindList ? FrameTexture(*e) : e->texture;
  if (texture != nullptr) device_.SetTexture(s, texture);
}

// ---- release ------------------------------------------------------------------------------

void TTextureLibrary::ReleaseEntry(TTextureEntry* entry) {
  // The kind goes along because one pointer type serves 2D, cube and volume textures. A list's
  // frames are not released with it: they are entries of their own, which other handles may share.
  if (entry->texture != nullptr) device_.ReleaseTexture(entry->texture, entry->kind);
  if (entry->depth != nullptr && device_.device() != nullptr)
    device_.device()->Release(entry->depth);
  entry->texture = nullptr;
  entry->depth = nullptr;
  entry->loaded = 0;
  // Both numbers are unsigned; the min keeps the total from wrapping below zero. With bytes then
  // set to 0, a second release takes nothing off.
  image_bytes_ -= std::min(image_bytes_, entry->bytes);
  entry->bytes = 0;
}

// No users are counted: every handle to this entry becomes unloaded at once.
void TTextureLibrary::ReleaseTexture(const TTextureRef& ref) {
  if (TTextureEntry* e = EntryAt(ref.index)) ReleaseEntry(e);
}

// The entries stay in the array, so indices in old handles keep their meaning and a later load by
// name reuses them.
void TTextureLibrary::ReleaseAll() {
  for (TTextureEntry& e : entries_) ReleaseEntry(&e);
}

}  // namespace kelvo::render
