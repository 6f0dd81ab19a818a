// Placeholder: the present pass.
#include "platform/gfx/device.h"
#include "platform/gfx/present_pass.h"

namespace kelvo::gfx {

Result Device::Present() { return kOk; }
void Device::SetGammaRamp(const GammaRamp& ramp) { gamma_ = ramp; }
const GammaRamp& Device::GetGammaRamp() const { return gamma_; }
Image Device::ReadPresentedImage() { return {}; }
Image Device::ReadBackBuffer() { return {}; }

}  // namespace kelvo::gfx
