/*
 * Compares the device's render, sampler and stage states after a draw with a snapshot and logs
 * what was left different. Rest takes the snapshot; until then Check does nothing. A render state
 * must get past the effect marks, the intended leftovers and the values carried from earlier
 * entries before Report sees it. carried_ lasts until the next BeginFrame, reported_ and written_
 * for the life of the object.
 */
#include "host/state_check.h"

#include <cstdio>
#include <cstring>

#include "media/log.h"
#include "scene/node.h"

namespace kelvo::host {
namespace {

constexpr uint32_t kRedGreenBlue = 0x7;

const char* TypeOf(const scene::TNode* node) {
  const scene::TNode_Desc* desc = node != nullptr ? node->GetDesc() : nullptr;
  return desc != nullptr ? desc->TypeName() : "node";
}

// The node wins when the entry has one; otherwise the GFX and its owner are named, and with
// neither the text is GFX ? of "".
std::string Who(const scene::TDrawEntry& entry) {
  if (entry.node != nullptr) {
    return std::string(TypeOf(entry.node)) + " \"" + entry.node->GetName() + "\"";
  }
  const scene::TNode_GFX_Desc* desc = entry.gfx != nullptr ? entry.gfx->GetDesc() : nullptr;
  const scene::TNode* owner = entry.gfx != nullptr ? entry.gfx->Owner() : nullptr;
  return std::string("GFX ") + (desc != nullptr ? desc->TypeName() : "?") + " of \"" +
         (owner != nullptr ? owner->GetName() : "") + "\"";
}

// What the drawing code leaves behind on purpose.
bool Intended(const scene::TDrawEntry& entry, gfx::RS state, uint32_t value) {
  if (state == gfx::RS::ColorWriteEnable && value == kRedGreenBlue) return true;  // flares
  if (state != gfx::RS::DestBlend || value != gfx::StateWord(gfx::Blend::InvSrcAlpha) ||
      entry.node == nullptr) {
    return false;
  }
  // The full-screen quads: the cross-fade, the backdrop and the fade.
  const char* type = TypeOf(entry.node);
  return std::strcmp(type, "SaverController") == 0 || std::strcmp(type, "Back2D") == 0 ||
         std::strcmp(type, "Fade") == 0;
}

}  // namespace

void TStateCheck::Rest(const gfx::Device& device) {
  resting_ = device.States();
  rested_ = true;
}

int TStateCheck::Check(const gfx::Device& device, const scene::TDrawEntry& entry) {
  if (!rested_) return 0;
  const int before = written_;
  const gfx::StateWords now = device.States();
  const gfx::Device::EffectMarks& marks = device.effect_marks();
  for (size_t i = 0; i < now.render.size(); ++i) {
    const auto state = static_cast<gfx::RS>(i);
    if (now.render[i] == resting_.render[i] || marks.render[i]) continue;
    if (Intended(entry, state, now.render[i])) {
      carried_[i] = now.render[i];
      continue;
    }
    const auto carried = carried_.find(i);
    // Only the very value that was carried is excused: after a fade left DestBlend at InvSrcAlpha,
    // a later entry that leaves some other value there still goes to Report.
    if (carried != carried_.end() && carried->second == now.render[i]) continue;
    Report(entry, gfx::RenderStateName(state), now.render[i], resting_.render[i]);
  }
  for (size_t s = 0; s < now.sampler.size(); ++s) {
    for (size_t i = 0; i < now.sampler[s].size(); ++i) {
      if (now.sampler[s][i] == resting_.sampler[s][i] || marks.sampler[s][i]) continue;
      Report(entry,
             "sampler " + std::to_string(s) + " " + gfx::SamplerStateName(static_cast<gfx::SS>(i)),
             now.sampler[s][i], resting_.sampler[s][i]);
    }
  }
  // Stage states have no exemption at all, while samplers still honour the effect marks.
  for (size_t s = 0; s < now.stage.size(); ++s) {
    for (size_t i = 0; i < now.stage[s].size(); ++i) {
      if (now.stage[s][i] == resting_.stage[s][i]) continue;
      Report(entry,
             "stage " + std::to_string(s) + " " + gfx::StageStateName(static_cast<gfx::TSS>(i)),
             now.stage[s][i], resting_.stage[s][i]);
    }
  }
  // written_ runs on over all frames; the difference is this call's share.
  return written_ - before;
}

void TStateCheck::Report(const scene::TDrawEntry& entry, const std::string& state, uint32_t now,
                         uint32_t resting) {
  // Keyed by the state's name alone, so neither another entry nor another value brings a second
  // line. The sampler or stage number is part of the name, so each one counts separately.
  if (!reported_.insert(state).second) return;
  ++written_;
  TLog::Instance().Write("State check: %s left %s at %u (resting %u)", Who(entry).c_str(),
                         state.c_str(), now, resting);
}

}  // namespace kelvo::host
