/*
 * Runs named full-screen effects over the finished frame and keeps the list of slots that
 * describes them. Registration calls work on one current slot, so BeginSlot has to come before
 * AddStep and AddParameter. CreateTargets must have run before RunChain can draw, because a step
 * whose source or target is not loaded is skipped. In a frame, RunChain copies the back buffer
 * once and hands the working slots to RunSlot in the order they were registered. RunSlot passes a
 * picture from target to target, and RestoreTarget brings back the caller's target and viewport
 * for the closing draw.
 */
#include "render/post_effect_chain.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/effect_library.h"
#include "render/shortcuts.h"
#include "render/vertex_buffer_pool.h"

namespace kelvo::render {
namespace {

constexpr float kQuadDepth = 0.75f;

// Cuts a name that does not fit and still terminates it, so the fixed arrays hold valid strings. A
// null name is stored as an empty one.
void CopyName(char* out, size_t capacity, const char* name) {
  std::snprintf(out, capacity, "%s", name != nullptr ? name : "");
}

// A null on either side matches nothing, not even another null, so lookups with a null name find
// no slot.
bool SameName(const char* a, const char* b) {
  return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

}  // namespace

TPostEffectChain& TPostEffectChain::Instance() {
  // The device singleton is complete before the chain's constructor starts, so at exit it is
  // destroyed after the chain that refers to it.
  static TPostEffectChain chain(TRenderDevice::Instance(), TTextureLibrary::Instance(),
                                TVertexBufferPool::Instance(), TEffectLibrary::Instance());
  return chain;
}

TPostEffectChain::TPostEffectChain(TRenderDevice& device, TTextureLibrary& textures,
                                   TVertexBufferPool& pool, TEffectLibrary& effects)
    : device_(device), textures_(textures), pool_(pool), effects_(effects) {}

// ---- registration ---------------------------------------------------------------------------

void TPostEffectChain::BeginSlot(const char* name, int32_t value) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!SameName(slots_[i].name, name)) continue;
    slots_[i].stepCount = 0;
    slots_[i].parameterCount = 0;
    // The hints describe the old steps, so they go with them. The enabled flag and the value stay:
    // a slot that was switched off is still off after it is rebuilt.
    slots_[i].silent = 0;
    slots_[i].quietStep = -1;
    slots_[i].overwrites = 0;
    currentSlot_ = static_cast<int32_t>(i);
    return;
  }
  if (slots_.size() >= kMaxSlots) {
    // With no current slot, the AddStep and AddParameter calls that follow are dropped instead of
    // landing in the slot registered before.
    currentSlot_ = -1;
    return;
  }
  TPostEffectSlot& slot = slots_.emplace_back();
  CopyName(slot.name, sizeof slot.name, name);
  slot.value = value;
  // An index is kept rather than a pointer because a growing vector moves its slots.
  currentSlot_ = static_cast<int32_t>(slots_.size() - 1);
}

void TPostEffectChain::AddStep(const char* name) {
  if (currentSlot_ < 0) return;
  TPostEffectSlot& slot = slots_[static_cast<size_t>(currentSlot_)];
  // Steps past the limit of 30 are dropped silently; the ones already stored still run.
  if (slot.stepCount >= TPostEffectSlot::kMaxSteps) return;
  CopyName(slot.steps[slot.stepCount++], TPostEffectSlot::kStepCapacity, name);
}

void TPostEffectChain::AddParameter(const char* name, float value) {
  if (currentSlot_ < 0) return;
  TPostEffectSlot& slot = slots_[static_cast<size_t>(currentSlot_)];
  // The limit is checked but duplicates are not: adding a name twice makes two entries, which
  // RunSlot applies in order and SetParameter changes together.
  if (slot.parameterCount >= TPostEffectSlot::kMaxParameters) return;
  TPostEffectParameter& p = slot.parameters[static_cast<size_t>(slot.parameterCount++)];
  CopyName(p.name, sizeof p.name, name);
  p.value = value;
}

void TPostEffectChain::SetParameter(const char* slot_name, const char* parameter, float value) {
  for (TPostEffectSlot& slot : slots_) {
    if (!SameName(slot.name, slot_name)) continue;
    for (int32_t i = 0; i < slot.parameterCount; ++i) {
      TPostEffectParameter& p = slot.parameters[static_cast<size_t>(i)];
      if (SameName(p.name, parameter)) p.value = value;
    }
    return;
  }
}

void TPostEffectChain::SetSlotEnabled(const char* name, bool enabled) {
  for (TPostEffectSlot& slot : slots_) {
    if (SameName(slot.name, name)) slot.enabled = enabled ? 1 : 0;
  }
}

// The flag only has effect while the kGlowIdle shortcut is on; without it a silent slot runs like
// the others.
void TPostEffectChain::SetSlotSilent(const char* name, bool silent) {
  for (TPostEffectSlot& slot : slots_) {
    if (SameName(slot.name, name)) slot.silent = silent ? 1 : 0;
  }
}

// The number is an index into the stored steps, with DownFilter and UpFilter counted. For the
// steps A, DownFilter, B, C the picture drawn by B is step 2. An index that falls on a size change
// or on the last step never triggers the check.
void TPostEffectChain::SetSlotQuietStep(const char* name, int32_t step) {
  for (TPostEffectSlot& slot : slots_) {
    if (SameName(slot.name, name)) slot.quietStep = step;
  }
}

void TPostEffectChain::SetSlotOverwrites(const char* name, bool overwrites) {
  for (TPostEffectSlot& slot : slots_) {
    if (SameName(slot.name, name)) slot.overwrites = overwrites ? 1 : 0;
  }
}

bool TPostEffectChain::NextDrawCovers(const TPostEffectSlot& slot, int32_t step,
                                      const TEffectRef& effect,
                                      Target source, Target target) const {
  const int32_t next = step + 1;
  // The last step draws to the restored target, not to the one the size change prepared, so it
  // cannot cover it. With 5 steps, a size change at step 2 can be covered by step 3, but one at
  // step 3 cannot, since step 4 is the last.
  if (!slot.overwrites || next >= slot.stepCount - 1 || effect.index < 0) return false;
  const char* name = slot.steps[next];
  if (std::strcmp(name, "DownFilter") == 0 || std::strcmp(name, "UpFilter") == 0) return false;
  // RunSlot skips a draw when either texture is missing, and then nothing would overwrite the old
  // content, so the stretch is still needed.
  return textures_.IsLoaded(targets_[source]) && textures_.IsLoaded(targets_[target]);
}

void TPostEffectChain::ClearSlots() {
  slots_.clear();
  currentSlot_ = -1;
}

void TPostEffectChain::ReleaseTargets() {
  targets_.fill(TTextureRef{});
  depth_ = TTextureRef{};
  quad_ = -1;
  pushed_ = false;
}

// The pointer goes into the vector, so it is good only until BeginSlot appends a slot or
// ClearSlots runs.
const TPostEffectSlot* TPostEffectChain::Slot(int32_t index) const {
  if (index < 0 || index >= SlotCount()) return nullptr;
  return &slots_[static_cast<size_t>(index)];
}

const TPostEffectSlot* TPostEffectChain::FindSlot(const char* name) const {
  for (const TPostEffectSlot& slot : slots_) {
    if (SameName(slot.name, name)) return &slot;
  }
  return nullptr;
}

// ---- frame work -----------------------------------------------------------------------------

void TPostEffectChain::CreateTargets() {
  const auto make = [this](int width, int height) {
    return textures_.CreateRenderTexture(width, height, kKindRenderTarget, gfx::Format::A8R8G8B8,
                                         false);
  };
  targets_[kFullC] = make(kFullWidth, kFullHeight);
  targets_[kFullD] = make(kFullWidth, kFullHeight);
  // One depth surface serves both sizes: it has the full size, and a depth surface may be larger
  // than the colour target it is used with.
  depth_ = textures_.CreateRenderTexture(kFullWidth, kFullHeight, kKindDepthSurface,
                                         gfx::Format::Unknown, false);
  targets_[kFullG] = make(kFullWidth, kFullHeight);
  targets_[kReducedE] = make(kReducedWidth, kReducedHeight);
  targets_[kReducedF] = make(kReducedWidth, kReducedHeight);
  targets_[kSceneCopy] = make(kFullWidth, kFullHeight);
  targets_[kBackCopy] = make(kFullWidth, kFullHeight);

  pool_.CreateVertexBuffer(quad_, pool_.LayoutScreen, 4);
  if (auto* v = static_cast<TScreenVertex*>(pool_.LockVertexBuffer(quad_))) {
    // Four corners in strip order, so that two triangles cover the screen.
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) v[i] = {0, 0, 0.99f, 0.5f, 0xFFFFFFFFu, uv[i][0], uv[i][1]};
    pool_.UnlockVertexBuffer(quad_);
  }
  pool_.FillScreenQuad(quad_, 0, 0, 1, 1, 0xFFFFFFFFu, 0, 0, 1, 1, kQuadDepth);
}

void TPostEffectChain::RunChain() {
  if (device_.device() == nullptr || !device_.VertexShaderAtLeast(2, 0)) return;
  const bool idle = ShortcutOn(TShortcut::kGlowIdle);
  const auto works = [idle](const TPostEffectSlot& slot) {
    return slot.enabled && !(idle && slot.silent);
  };
  // Nothing would read the copy.
  if (idle && std::none_of(slots_.begin(), slots_.end(), works)) return;
  // Taken once, before the first slot. Each slot therefore starts from the frame as it was before
  // the chain, not from the result of the slot before it.
  textures_.CopyBackBuffer(targets_[kBackCopy]);
  for (const TPostEffectSlot& slot : slots_) {
    if (works(slot)) RunSlot(slot);
  }
}

bool TPostEffectChain::TargetIsBlack(Target target) {
  const TTextureEntry* entry = textures_.Entry(targets_[target].index);
  if (entry == nullptr || !entry->loaded || entry->texture == nullptr) return false;
  const gfx::Image image = device_.device()->ReadTexture(entry->texture);
  // False means "go on drawing", so a failed read-back costs time but never drops an effect.
  if (image.empty()) return false;
  const uint8_t* p = image.data();
  for (size_t i = 0; i < image.size_bytes(); i += 4) {
    // Pixels are four bytes with alpha last in memory; alpha is left out, so an opaque black pixel
    // still counts as black.
    if ((p[i] | p[i + 1] | p[i + 2]) != 0) return false;
  }
  return true;
}

void TPostEffectChain::RunSlot(const TPostEffectSlot& slot) {
  pool_.BindVertexBuffer(0, quad_);
  // Nothing in a slot writes B, so its steps can read it in place of a copy.
  const bool small = ShortcutOn(TShortcut::kGlowSmall);
  if (!small) textures_.Stretch(targets_[kBackCopy], targets_[kSceneCopy]);
  Target source = small ? kBackCopy : kSceneCopy;
  Target target = kFullC;
  int parity = 0;
  bool full = true;
  const bool several = slot.stepCount > 1;
  // A slot with a single step needs no intermediate target and draws straight onto the current
  // one. The viewport is saved because the steps in between set their own.
  if (several) {
    textures_.PushRenderTarget();
    pushed_ = true;
    const gfx::Viewport v = device_.GetViewport();
    savedViewport_[0] = v.x;
    savedViewport_[1] = v.y;
    savedViewport_[2] = v.width;
    savedViewport_[3] = v.height;
  }
  const TEffectRef effect = effects_.FindEffect(slot.name);
  for (int32_t i = 0; i < slot.parameterCount; ++i) {
    const TPostEffectParameter& p = slot.parameters[static_cast<size_t>(i)];
    effects_.SetFloat(effect, p.name, p.value);
  }
  // The texel size belongs to the picture being read, not the one being drawn. The first source
  // has the full size, hence 1/1024 and 1/768.
  float texel_x = 1.0f / kFullWidth;
  float texel_y = 1.0f / kFullHeight;

  for (int32_t step = 0; step < slot.stepCount; ++step) {
    const char* name = slot.steps[step];
    if (std::strcmp(name, "DownFilter") == 0) {
      // Asking for the size already in use does nothing, so a repeated DownFilter neither
      // stretches again nor resets the target order.
      if (full) {
        // The source stays: the next technique overwrites E whole before anything reads it.
        if (!small || !NextDrawCovers(slot, step, effect, source, kReducedE)) {
          textures_.Stretch(targets_[source], targets_[kReducedE]);
        }
        // The next technique draws into E, and parity 0 sends the one after it to F while E is
        // read.
        target = kReducedE;
        parity = 0;
        full = false;
      }
      continue;
    }
    if (std::strcmp(name, "UpFilter") == 0) {
      if (!full) {
        if (!small || !NextDrawCovers(slot, step, effect, source, kFullC)) {
          textures_.Stretch(targets_[source], targets_[kFullC]);
        }
        target = kFullC;
        parity = 0;
        full = true;
      }
      continue;
    }
    const int width = full ? kFullWidth : kReducedWidth;
    const int height = full ? kFullHeight : kReducedHeight;
    const bool last = step == slot.stepCount - 1;
    // A step whose target could not be made draws nothing; it still moves the chain on.
    bool draw = textures_.IsLoaded(targets_[source]);
    if (several) {
      if (!last) {
        draw = draw && textures_.IsLoaded(targets_[target]);
        // The target is set before the viewport, since changing the render target in Direct3D 9
        // resets the viewport to the whole target.
        if (draw) textures_.SetRenderTargets(targets_[target], 0, depth_);
        device_.SetViewport(0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
      } else {
        RestoreTarget();
      }
    }
    // Every pixel reads the source where its own centre lies: half a pixel of the picture
    // being drawn in from the edge, whatever the two sizes.
    const gfx::Viewport to = device_.GetViewport();
    // For a viewport 200 wide this is 0.5 / 200 = 0.0025. The lower bound of 1 prevents a division
    // by zero when the viewport comes back empty.
    const float half_u = 0.5f / static_cast<float>(std::max(1u, to.width));
    const float half_v = 0.5f / static_cast<float>(std::max(1u, to.height));
    pool_.FillScreenQuad(quad_, 0, 0, 1, 1, 0xFFFFFFFFu, half_u, half_v, 1 + half_u, 1 + half_v,
                         kQuadDepth);
    effects_.SetFloat(effect, "fTexelSizeX", texel_x);
    effects_.SetFloat(effect, "fTexelSizeY", texel_y);
    if (draw) {
      effects_.Begin(effect, name);
      while (effects_.BeginPass(effect)) {
        textures_.SetTexture(0, targets_[source]);
        device_.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
        effects_.EndPass(effect);
      }
      effects_.End(effect);
    }
    // A black picture here stays black through the rest: stop before spreading and
    // adding it. The read-back waits for the frame drawn so far, which the present
    // would wait for soon anyway.
    if (draw && several && !last && step == slot.quietStep &&
        ShortcutOn(TShortcut::kGlowIdle) && TargetIsBlack(target)) {
      // Leaving here skips the closing draw, so this slot adds nothing to the back buffer; the
      // restore after the loop still runs.
      break;
    }
    // At full size the first step writes C, the second reads C and writes D, the third reads D and
    // writes C. Source and target thus differ at each draw.
    source = target;
    const int before = parity;
    parity = 1 - parity;
    if (before == 1) {
      target = full ? kFullC : kReducedE;
    } else {
      target = full ? kFullD : kReducedF;
    }
    // The step just drawn is the next source: after a reduced step the next one gets 1/200 = 0.005
    // across.
    texel_x = 1.0f / width;
    texel_y = 1.0f / height;
  }
  // A slot ending in a size change never reached its last technique: the frame still
  // goes on on the back buffer.
  if (pushed_) RestoreTarget();
  // Unbinds the pictures so that none is still a texture input when a later slot draws into it.
  textures_.SetTexture(0, TTextureRef{});
  textures_.SetTexture(1, TTextureRef{});
}

void TPostEffectChain::RestoreTarget() {
  // The flag makes a second call harmless: RunSlot may restore before the last step and again
  // after the loop, but the push is popped once.
  if (!pushed_) return;
  pushed_ = false;
  textures_.PopRenderTarget();
  device_.SetViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
}

}  // namespace kelvo::render
