// Building the emulation's programs and keeping the device's uniforms current on programs.
#include <epoxy/gl.h>

#include <cstddef>
#include <cstring>
#include <iterator>

#include "platform/gfx/fixed_function.h"
#include "platform/gfx/gl_program.h"

namespace kelvo::gfx {
namespace {

// Entry i is the GLSL name looked up for the slot whose enum value is i. The assert below catches
// a missing or extra name but not two swapped ones, which would send a value to the wrong uniform.
constexpr const char* kUniformNames[] = {
    "kelvo_pixel_offset", "kelvo_clip_plane", "kelvo_alpha_test",  "kelvo_viewport",
    "kelvo_wvp",          "kelvo_world",      "kelvo_world_plane", "kelvo_tfactor",
};
static_assert(std::size(kUniformNames) == static_cast<size_t>(UniformSlot::kCount));

// Where each slot's value sits inside UniformValues, in UniformSlot order.
struct SlotSpan {
  size_t offset, size;
};
#define KELVO_SLOT(field)                                        \
  SlotSpan {                                                     \
    offsetof(UniformValues, field), sizeof(UniformValues::field) \
  }
constexpr SlotSpan kSlots[] = {
    KELVO_SLOT(pixel_offset), KELVO_SLOT(clip_plane), KELVO_SLOT(alpha_test),  KELVO_SLOT(viewport),
    KELVO_SLOT(wvp),          KELVO_SLOT(world),      KELVO_SLOT(world_plane), KELVO_SLOT(tfactor),
};
#undef KELVO_SLOT
static_assert(std::size(kSlots) == static_cast<size_t>(UniformSlot::kCount));

// Matrices go up untransposed: GLSL then reads the rows as columns, so `m * v` in the
// shader is the row-vector product v * M.
void Send(unsigned program, int location, UniformSlot slot, const UniformValues& v) {
  // The slot fixes the GL call because GL rejects one whose type differs from the uniform's:
  // alpha_test is an ivec2 and needs the integer form. The glProgramUniform calls name their
  // program, so it need not be the one in use.
  switch (slot) {
    case UniformSlot::PixelOffset:
      glProgramUniform2fv(program, location, 1, v.pixel_offset.data());
      return;
    case UniformSlot::AlphaTest:
      glProgramUniform2iv(program, location, 1, v.alpha_test.data());
      return;
    case UniformSlot::Wvp:
      glProgramUniformMatrix4fv(program, location, 1, GL_FALSE, v.wvp.data());
      return;
    case UniformSlot::World:
      glProgramUniformMatrix4fv(program, location, 1, GL_FALSE, v.world.data());
      return;
    case UniformSlot::ClipPlane:
      glProgramUniform4fv(program, location, 1, v.clip_plane.data());
      return;
    case UniformSlot::Viewport:
      glProgramUniform4fv(program, location, 1, v.viewport.data());
      return;
    case UniformSlot::WorldPlane:
      glProgramUniform4fv(program, location, 1, v.world_plane.data());
      return;
    case UniformSlot::TFactor:
    case UniformSlot::kCount:
      glProgramUniform4fv(program, location, 1, v.tfactor.data());
      return;
  }
}

}  // namespace

// A name that is not an active uniform of the program yields location -1, which Upload skips.
// Clearing valid_ makes the next Upload send each slot that was found, whatever last_ still holds.
void ProgramUniforms::Find(unsigned program) {
  for (size_t i = 0; i < location_.size(); ++i) {
    location_[i] = glGetUniformLocation(program, kUniformNames[i]);
  }
  valid_ = 0;
}

int ProgramUniforms::Upload(unsigned program, const UniformValues& values, bool force) {
  int calls = 0;
  for (size_t i = 0; i < location_.size(); ++i) {
    if (location_[i] < 0) continue;
    const auto slot = static_cast<UniformSlot>(i);
    const auto* want = reinterpret_cast<const uint8_t*>(&values) + kSlots[i].offset;
    auto* have = reinterpret_cast<uint8_t*>(&last_) + kSlots[i].offset;
    // The shift binds tighter than &, so slot 2 tests bit 4. Without the bit, a value of all zeros
    // would match the zeroed last_ before anything was sent. The comparison is bytewise, so 0.0
    // and -0.0 count as different and merely cost one more upload.
    if (!force && (valid_ & 1u << i) && std::memcmp(want, have, kSlots[i].size) == 0) continue;
    Send(program, location_[i], slot, values);
    std::memcpy(have, want, kSlots[i].size);
    valid_ |= 1u << i;
    ++calls;
  }
  return calls;
}

FixedFunctionProgram* FixedFunctionCache::Get(const FixedFunctionKey& key, std::string* error) {
  const std::string bytes = key.Bytes();
  auto it = programs_.find(bytes);
  // A stored entry with program 0 records a failed build, so the same key gives null again without
  // another compile.
  if (it != programs_.end()) return it->second->program ? it->second.get() : nullptr;
  auto entry = std::make_unique<FixedFunctionProgram>();
  entry->program =
      LinkProgram(FixedFunctionVertexSource(key), FixedFunctionFragmentSource(key), error);
  if (entry->program) entry->uniforms.Find(entry->program);
  // Taken before the move below empties entry. The map owns the object through a unique_ptr, so
  // the pointer stays good when the map grows, until Clear.
  FixedFunctionProgram* result = entry->program ? entry.get() : nullptr;
  programs_.emplace(bytes, std::move(entry));
  return result;
}

void FixedFunctionCache::Clear() {
  // glDeleteProgram ignores 0, so failed entries need no test. Dropping them too means their keys
  // are built afresh on the next Get.
  for (auto& [bytes, entry] : programs_) glDeleteProgram(entry->program);
  programs_.clear();
}

}  // namespace kelvo::gfx
