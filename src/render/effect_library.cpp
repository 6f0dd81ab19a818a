// The effect library: loading every effect of the archive, lookups by file name, and the
// pass loop the drawing code runs.
#include "render/effect_library.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace kelvo::render {
namespace {

constexpr char kShaderPrefix[] = "Data\\Shaders";
// sizeof counts the terminating NUL, so the subtraction leaves 12, the characters strncmp has to
// match.
constexpr size_t kShaderPrefixLength = sizeof kShaderPrefix - 1;

// Longer than the prefix, starting with it exactly, ending in "fx".
bool IsEffectEntry(const char* name) {
  const size_t length = std::strlen(name);
  // This length test must come first: it guarantees at least 13 characters, so name + length - 2
  // below stays inside the string.
  return length > kShaderPrefixLength &&
         std::strncmp(name, kShaderPrefix, kShaderPrefixLength) == 0 &&
         std::strcmp(name + length - 2, "fx") == 0;
}

// Copies at most capacity - 1 characters and terminates.
void CopyText(char* out, size_t capacity, std::string_view text) {
  // capacity must be at least 1, because 0 would wrap around to a huge size_t. Longer text is cut
  // silently.
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// File name and folder split after the last "\" or "/".
void SplitName(const char* name, TEffectEntry* entry) {
  const std::string_view full(name);
  const size_t cut = full.find_last_of("\\/");
  // For "Data\Shaders\Ocean.fx" the cut is 12 and start 13, giving "Ocean.fx" and "Data\Shaders\".
  // Without a separator start is 0 and the folder stays empty.
  const size_t start = cut == std::string_view::npos ? 0 : cut + 1;
  CopyText(entry->file_name, sizeof entry->file_name, full.substr(start));
  CopyText(entry->folder, sizeof entry->folder, full.substr(0, start));
}

}  // namespace

TEffectLibrary& TEffectLibrary::Instance() {
  static TEffectLibrary library;
  return library;
}

TEffectLibrary::TEffectLibrary(TRenderDevice& device, TLog& log) : device_(device), log_(log) {}

// The entries themselves are destroyed after this body, as members, so abandoning them here still
// comes in time.
TEffectLibrary::~TEffectLibrary() {
  // Effects made on a device that is gone must not reach for it.
  if (device_.device() != loaded_on_) {
    for (TEffectEntry& e : entries_) e.effect->Abandon();
  }
}

void TEffectLibrary::SetArchive(const TArchiveBlock& block) {
  archive_ = block;
  archive_set_ = true;
}

// A TEffectRef holds a position in entries_, so references found earlier stop resolving here.
// After another load they must be looked up again, since the same index may then mean a different
// effect.
void TEffectLibrary::Release() {
  entries_.clear();
  running_ = TEffectRef{};
  current_pass_ = pass_count_ = 0;
}

void TEffectLibrary::LoadAll(void* window) {
  window_ = window;
  loaded_on_ = device_.device();
  if (loaded_on_ == nullptr) return;
  // SetArchive also raises the flag, so the default archive is read at most once and later loads
  // reuse the block.
  if (!archive_set_) SetArchive(LoadArchive(kArchiveId));
  TArchiveEntry* first = nullptr;
  ListEntries(archive_, &first);
  char message[kMessageCapacity] = {};
  for (TArchiveEntry* e = first; e != nullptr; e = e->next) {
    if (e->name != nullptr && IsEffectEntry(e->name)) LoadEntry(e->name, message);
  }
  // The list is freed only after the loop, which still reads each entry's name and next pointer.
  FreeEntries(first);
}

void TEffectLibrary::LoadEntry(const char* name, char* message) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  // A file that cannot be extracted is skipped without a log line, unlike one that fails to
  // compile.
  if (!ExtractFile(&data, &size, name, archive_, nullptr)) return;
  // The explicit size means the data needs no terminating NUL; the copy lets the extracted buffer
  // be freed before compiling.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::free(data);
  std::string error;
  std::unique_ptr<gfx::Effect> effect = gfx::Effect::FromText(*loaded_on_, text, &error);
  if (effect == nullptr) {
    CopyText(message, kMessageCapacity, std::string(name) + ": " + error);
    log_.Write("%s", message);
    return;
  }
  // The entry is added only once compiling has succeeded, so each entry holds a non-null effect.
  // The destructor relies on that when it calls Abandon unchecked.
  TEffectEntry& entry = entries_.emplace_back();
  SplitName(name, &entry);
  entry.effect = std::move(effect);
}

TEffectRef TEffectLibrary::FindEffect(const char* name) const {
  TEffectRef ref;
  if (name == nullptr) return ref;
  // The search uses this copy, so a name over 127 characters is matched in its shortened form. The
  // name is kept even when nothing is found.
  CopyText(ref.name, sizeof ref.name, name);
  const std::string wanted = std::string(ref.name) + ".fx";
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (strcasecmp(entries_[i].file_name, wanted.c_str()) == 0) {
      ref.index = static_cast<int32_t>(i);
      break;
    }
  }
  return ref;
}

gfx::Effect* TEffectLibrary::EffectOf(const TEffectRef& ref) const {
  if (ref.index < 0 || static_cast<size_t>(ref.index) >= entries_.size()) return nullptr;
  return entries_[static_cast<size_t>(ref.index)].effect.get();
}

bool TEffectLibrary::HasTechnique(const TEffectRef& ref, const char* technique) const {
  const gfx::Effect* effect = EffectOf(ref);
  return effect != nullptr && technique != nullptr && effect->HasTechnique(technique);
}

void TEffectLibrary::Begin(const TEffectRef& ref, const char* technique) {
  gfx::Effect* effect = EffectOf(ref);
  if (effect == nullptr) return;
  effect->SetTechnique(technique != nullptr ? technique : "");
  uint32_t passes = 0;
  effect->Begin(&passes);
  pass_count_ = static_cast<int32_t>(passes);
  current_pass_ = 0;
  running_ = ref;
}

// Does not advance the counter; EndPass does. With two passes the calls see 0, then 1, then 2 and
// return false, so a loop that leaves out EndPass never ends.
bool TEffectLibrary::BeginPass(const TEffectRef& ref) {
  gfx::Effect* effect = EffectOf(ref);
  if (effect == nullptr || current_pass_ >= pass_count_) return false;
  effect->BeginPass(static_cast<uint32_t>(current_pass_));
  // Set after the effect has begun its pass, so that this cull mode wins over one the pass may
  // have chosen.
  if (cull_none_ == 1 && loaded_on_ != nullptr) {
    loaded_on_->SetRenderState(gfx::RS::CullMode, gfx::Cull::None);
  }
  return true;
}

void TEffectLibrary::EndPass(const TEffectRef& ref) {
  gfx::Effect* effect = EffectOf(ref);
  if (effect == nullptr) return;
  effect->EndPass();
  ++current_pass_;
}

void TEffectLibrary::End(const TEffectRef& ref) {
  gfx::Effect* effect = EffectOf(ref);
  if (effect == nullptr) return;
  effect->End();
  // Only the index is reset: the name and the pass counters keep their last values until the next
  // Begin or Release.
  running_.index = -1;
}

// Like the other setters, ignores an unresolved reference or a null name, so callers need not
// check whether the effect was loaded.
void TEffectLibrary::SetFloat(const TEffectRef& ref, const char* name, float value) {
  if (gfx::Effect* e = EffectOf(ref); e && name) e->SetFloat(name, value);
}

void TEffectLibrary::SetFloatArray(const TEffectRef& ref, const char* name, const float* values,
                                   uint32_t count) {
  if (gfx::Effect* e = EffectOf(ref); e && name) e->SetFloatArray(name, values, count);
}

void TEffectLibrary::SetVector(const TEffectRef& ref, const char* name, const math::Vec4& value) {
  if (gfx::Effect* e = EffectOf(ref); e && name) e->SetVector(name, value);
}

void TEffectLibrary::SetVectorArray(const TEffectRef& ref, const char* name,
                                    const math::Vec4* values, uint32_t count) {
  if (gfx::Effect* e = EffectOf(ref); e && name) e->SetVectorArray(name, values, count);
}

void TEffectLibrary::SetMatrix(const TEffectRef& ref, const char* name, const math::Matrix& value) {
  if (gfx::Effect* e = EffectOf(ref); e && name) e->SetMatrix(name, value);
}

void TEffectLibrary::SetMatrixArray(const TEffectRef& ref, const char* name,
                                    const math::Matrix* values, uint32_t count) {
  if (gfx::Effect* e = EffectOf(ref); e && name) e->SetMatrixArray(name, values, count);
}

void TEffectLibrary::CommitChanges(const TEffectRef& ref) {
  if (gfx::Effect* e = EffectOf(ref)) e->CommitChanges();
}

}  // namespace kelvo::render
