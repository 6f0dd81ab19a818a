// TTextureLibrary: render targets and depth surfaces, surfaces, the target stack, copies
// and locks.
#include <algorithm>

#include "render/texture_library.h"

namespace kelvo::render {
// Makes render targets and depth surfaces as library entries and gives access to them through
// handles. CreateRenderTexture reuses a matching loaded entry or appends a new one, and its index
// goes into the handle. Later calls look that index up again and do nothing, or give null or an
// empty lock, when the entry is absent or not loaded. PushRenderTarget and PopRenderTarget bracket
// a change of target, saving and restoring colour and depth as a pair.
int32_t TTextureLibrary::FindShareable(int width, int height, int kind) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TTextureEntry& e = entries_[i];
    if (!e.loaded || e.kind != kind) continue;
    // A depth surface may be larger than asked, since it only has to cover the colour target: a
    // 1280x1024 one serves a 1024x768 request. Other kinds must match exactly.
    const bool fits = kind == kKindDepthSurface ? e.width >= width && e.height >= height
                                                : e.width == width && e.height == height;
    if (fits) return static_cast<int32_t>(i);
  }
  return -1;
}

// Kind and format come from the entry, so the caller fills them in first; the size is passed
// separately so that a second attempt can use a smaller one.
gfx::Result TTextureLibrary::CreateGenerated(TTextureEntry* entry, int width, int height) {
  if (entry->kind == kKindDepthSurface)
    return device_.CreateDepthSurface(&entry->depth, width, height);
  return device_.CreateTexture(&entry->texture, width, height, entry->kind, entry->format);
}

TTextureRef TTextureLibrary::CreateRenderTexture(int width, int height, int kind,
                                                 gfx::Format format, bool share) {
  if (share) {
    const int32_t found = FindShareable(width, height, kind);
    if (found >= 0) return MakeTextureRef("", found);
  }
  // Appending can move the whole array, so entry pointers obtained earlier may not survive this
  // call; indices do.
  entries_.emplace_back();
  const int32_t index = static_cast<int32_t>(entries_.size() - 1);
  TTextureEntry& e = entries_.back();
  e.width = width;
  e.height = height;
  e.format = format;
  e.kind = kind;
  e.generated = 1;
  if (gfx::Failed(CreateGenerated(&e, width, height))) {
    // The second attempt is a square: with a maximum width of 2048 it is 128x128, whatever shape
    // was asked for.
    const int side = static_cast<int>(std::min<uint32_t>(kRenderRetrySize, max_texture_width_));
    const gfx::Result r = CreateGenerated(&e, side, side);
    if (gfx::Failed(r)) {
      LogFailure(r, e.name);
      // The handle carries a real index even now, but loaded stays 0, so GetSurface answers null
      // for it and FindShareable passes it over.
      return MakeTextureRef("", index);
    }
  }
  e.loaded = 1;
  return MakeTextureRef("", index);
}

// ---- surfaces and targets -----------------------------------------------------------------

gfx::Surface* TTextureLibrary::GetSurface(const TTextureRef& ref, int level) {
  const TTextureEntry* e = Entry(ref.index);
  if (e == nullptr || !e->loaded) return nullptr;
  if (e->kind == kKindDepthSurface) return e->depth;
  return device_.GetSurfaceLevel(e->texture, level);
}

void TTextureLibrary::SetRenderTargets(const TTextureRef& colour, int level,
                                       const TTextureRef& depth) {
  device_.SetRenderTarget(GetSurface(colour, level), GetSurface(depth, 0));
}

void TTextureLibrary::PushRenderTarget() {
  // A push onto a full stack stores nothing, so nesting must stay within kStackDepth for each pop
  // to restore its own push.
  if (stack_top_ + 1 >= kStackDepth) return;
  ++stack_top_;
  saved_targets_[static_cast<size_t>(stack_top_)] = device_.GetRenderTarget();
  saved_depths_[static_cast<size_t>(stack_top_)] = device_.GetDepthSurface();
}

void TTextureLibrary::PopRenderTarget() {
  if (stack_top_ < 0) return;
  const size_t top = static_cast<size_t>(stack_top_);
  device_.SetRenderTarget(saved_targets_[top], saved_depths_[top]);
  // Surfaces are not counted references here: forgetting them is the release.
  saved_targets_[top] = nullptr;
  saved_depths_[top] = nullptr;
  --stack_top_;
}

void TTextureLibrary::Stretch(const TTextureRef& source, const TTextureRef& target) {
  const TTextureEntry* from = Entry(source.index);
  const TTextureEntry* to = Entry(target.index);
  if (from == nullptr || to == nullptr || !from->loaded || !to->loaded) return;
  device_.StretchSurface(from->texture, to->texture);
}

void TTextureLibrary::CopyBackBuffer(const TTextureRef& target) {
  const TTextureEntry* to = Entry(target.index);
  if (to == nullptr || !to->loaded) return;
  device_.CopyBackBuffer(to->texture);
}

gfx::LockedRect TTextureLibrary::LockRect(const TTextureRef& ref, int level) {
  const TTextureEntry* e = Entry(ref.index);
  if (e == nullptr || !e->loaded || e->texture == nullptr) return {};
  return device_.LockRect(e->texture, level);
}

void TTextureLibrary::UnlockRect(const TTextureRef& ref, int level) {
  const TTextureEntry* e = Entry(ref.index);
  if (e != nullptr && e->loaded && e->texture != nullptr) device_.UnlockRect(e->texture, level);
}

}  // namespace kelvo::render
