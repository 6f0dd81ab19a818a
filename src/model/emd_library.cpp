// TEMDLibrary: one slot per (file name, folder) ever asked for, compared byte for byte.
// Slots are never removed, so handles stay valid; a slot whose load failed is tried again
// at the next request for the same names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/emd_model.h"

namespace kelvo::model {
namespace {

constexpr int kArchiveResourceId = 455;

// Keeps at most capacity - 1 characters so the terminator always fits; a 200-character name in a
// 128-byte field keeps 127. The capacity must be at least 1, or the subtraction wraps.
void CopyCut(char* out, size_t capacity, const char* text) {
  const size_t kept = std::min(std::strlen(text), capacity - 1);
  std::memcpy(out, text, kept);
  out[kept] = '\0';
}

void StderrMessageBox(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace

TEMDLibrary& TEMDLibrary::Instance() {
  static TEMDLibrary library;
  return library;
}

TEMDLibrary::TEMDLibrary(render::TVertexBufferPool& pool, render::TTextureLibrary& textures)
    : pool_(pool), textures_(textures), message_box_(StderrMessageBox) {}

TEMDLibrary::~TEMDLibrary() = default;

void TEMDLibrary::SetArchive(const TArchiveBlock& block) {
  archive_ = block;
  archive_set_ = true;
}

// Returns a handle with a valid slot even when the load fails; Get then answers null for it. Null
// names count as "". Both the comparison and the path use the names as cut into the handle.
TModelHandle TEMDLibrary::Load(const char* file_name, const char* directory) {
  TModelHandle handle;
  CopyCut(handle.file_name, sizeof handle.file_name, file_name != nullptr ? file_name : "");
  CopyCut(handle.directory, sizeof handle.directory, directory != nullptr ? directory : "");
  for (size_t i = 0; i < slots_.size() && handle.slot < 0; ++i) {
    if (std::strcmp(slots_[i].file_name, handle.file_name) == 0 &&
        std::strcmp(slots_[i].directory, handle.directory) == 0) {
      handle.slot = static_cast<int32_t>(i);
    }
  }
  if (handle.slot < 0) {
    // Growing the vector may move the slots, so this reference ends with the block and the slot is
    // fetched again by index below. The models sit behind unique_ptr and do not move.
    Slot& fresh = slots_.emplace_back();
    fresh.model = std::make_unique<TEMDModel>(pool_, textures_);
    std::memcpy(fresh.file_name, handle.file_name, sizeof fresh.file_name);
    std::memcpy(fresh.directory, handle.directory, sizeof fresh.directory);
    handle.slot = static_cast<int32_t>(slots_.size() - 1);
  }
  Slot& slot = slots_[static_cast<size_t>(handle.slot)];
  if (slot.loaded) return handle;

  // Joined without a separator, so the directory has to end in its own.
  const std::string path = std::string(handle.directory) + handle.file_name;
  if (use_archive_) {
    if (!archive_set_) SetArchive(LoadArchive(kArchiveResourceId));
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // Not in the archive: the scene names a mesh this build does not carry.
    if (!ExtractFile(&data, &size, path.c_str(), archive_, nullptr)) return handle;
    // The extracted bytes are copied so the malloc block can be freed before parsing starts.
    const std::vector<uint8_t> block(data, data + size);
    std::free(data);
    slot.loaded = slot.model->Load(path.c_str(), &block);
  } else {
    slot.loaded = slot.model->Load(path.c_str(), nullptr);
  }
  // A name absent from the archive has already returned above, so it raises no message.
  if (!slot.loaded && !quiet_ && message_box_) {
    const std::string text = std::string("EMD file ") + handle.file_name +
                             " not loaded. There why some objects will be missed.";
    message_box_(text.c_str(), "Warning!");
  }
  return handle;
}

TEMDModel* TEMDLibrary::Get(const TModelHandle& handle) {
  if (handle.slot < 0 || static_cast<size_t>(handle.slot) >= slots_.size()) return nullptr;
  Slot& slot = slots_[static_cast<size_t>(handle.slot)];
  return slot.loaded ? slot.model.get() : nullptr;
}

// Slot numbers start at 0 again afterwards, so handles and model pointers obtained earlier must
// not be used any more.
void TEMDLibrary::Release() {
  slots_.clear();
}

}  // namespace kelvo::model
