// Placeholder: state shadowing.
#include "platform/gfx/device.h"
#include "platform/gfx/device_state.h"

namespace kelvo::gfx {

bool Device::InitState(std::string*) { return false; }
void Device::ShutdownState() {}
Result Device::SetRenderState(RS, uint32_t) { return kFail; }
Result Device::GetRenderState(RS, uint32_t*) const { return kFail; }
Result Device::SetSamplerState(uint32_t, SS, uint32_t) { return kFail; }
Result Device::GetSamplerState(uint32_t, SS, uint32_t*) const { return kFail; }
Result Device::SetTextureStageState(uint32_t, TSS, uint32_t) { return kFail; }
Result Device::GetTextureStageState(uint32_t, TSS, uint32_t*) const { return kFail; }
Result Device::SetTexture(uint32_t, BaseTexture*) { return kFail; }
BaseTexture* Device::GetTexture(uint32_t) const { return nullptr; }
void Device::SetProgram(unsigned) {}
unsigned Device::program() const { return 0; }
void Device::SetForceFullState(bool) {}
void Device::InvalidateGlState() {}

}  // namespace kelvo::gfx
