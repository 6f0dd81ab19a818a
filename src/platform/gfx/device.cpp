// Placeholder: the device core (creation, frame operations).
#include "platform/gfx/device.h"

#include "platform/gfx/device_state.h"
#include "platform/gfx/present_pass.h"
#include "platform/gfx/texture_targets.h"

namespace kelvo::gfx {

Device::Device() = default;
Device::~Device() = default;
std::unique_ptr<Device> Device::Create(std::unique_ptr<GlContext>, const PresentParams&, std::string* error) {
  if (error) *error = "not built yet";
  return nullptr;
}
Result Device::BeginScene() { return kOk; }
Result Device::EndScene() { return kOk; }
Result Device::Clear(uint32_t, const Rect*, unsigned, uint32_t, float, uint32_t) { return kFail; }
Result Device::SetViewport(const Viewport&) { return kFail; }
Result Device::GetViewport(Viewport*) const { return kFail; }
Result Device::SetTransform(TransformKind, const math::Matrix&) { return kFail; }
Result Device::GetTransform(TransformKind, math::Matrix*) const { return kFail; }
Result Device::SetClipPlane(uint32_t, const float[4]) { return kFail; }
bool Device::PrepareDraw() { return false; }
const char* ProgramInterface::VertexPrologue() { return ""; }
const char* ProgramInterface::FragmentPrologue() { return ""; }

}  // namespace kelvo::gfx
