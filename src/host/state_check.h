#pragma once
// TStateCheck: a debug check that every drawing leaves the device's states as the frame
// found them (the resting state: the default render state and the frame's opening states).
// After each entry of the scene's main pass it compares the device's states with the
// resting ones and logs the first difference of each state once, naming the node. What
// the drawing code is meant to leave behind is not reported (docs/gfx.md lists it): the
// states an effect's passes set, colour writes at red, green and blue (flares), and the
// blending of the full-screen quads; nor is it blamed on the entries drawn after it.

#include <array>
#include <map>
#include <set>
#include <string>

#include "platform/gfx/device.h"
#include "scene/draw_queue.h"

namespace kelvo::host {

class TStateCheck {
 public:
  // The resting states, taken once (later frames start from the same ones).
  void Rest(const gfx::Device& device);
  bool resting() const { return rested_; }
  // A new frame: leftovers meant by an earlier entry no longer count.
  void BeginFrame() { carried_.clear(); }
  // After one entry drew: the first difference of each state, once. Returns how many
  // lines it wrote.
  int Check(const gfx::Device& device, const scene::TDrawEntry& entry);

 private:
  void Report(const scene::TDrawEntry& entry, const std::string& state, uint32_t now,
              uint32_t resting);

  bool rested_ = false;
  gfx::StateWords resting_;
  std::set<std::string> reported_;
  // Render states an entry of this frame left on purpose, with the value it left: the
  // entries after it draw from that value and are not blamed for it.
  std::map<size_t, uint32_t> carried_;
  int written_ = 0;
};

}  // namespace kelvo::host
