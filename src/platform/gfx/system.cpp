// Placeholder: the graphics systems.
#include "platform/gfx/system.h"

namespace kelvo::gfx {

std::unique_ptr<GfxSystem> CreateHeadlessGfxSystem(int, int) { return nullptr; }
std::unique_ptr<GfxSystem> CreateSdlGfxSystem(std::string* error) {
  if (error) *error = "not built yet";
  return nullptr;
}

}  // namespace kelvo::gfx
