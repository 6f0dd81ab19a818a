// Placeholder: textures, surfaces, render targets.
#include "platform/gfx/device.h"
#include "platform/gfx/texture_targets.h"

namespace kelvo::gfx {

Surface::~Surface() = default;
BaseTexture::~BaseTexture() = default;
Surface* Texture::GetSurfaceLevel(int) { return nullptr; }
Result Texture::LockRect(int, LockedRect*, const Rect*) { return kFail; }
Result Texture::UnlockRect(int) { return kFail; }
Surface* CubeTexture::GetCubeMapSurface(CubeFace, int) { return nullptr; }
Result CubeTexture::LockRect(CubeFace, int, LockedRect*, const Rect*) { return kFail; }
Result CubeTexture::UnlockRect(CubeFace, int) { return kFail; }
Result VolumeTexture::LockBox(int, LockedBox*) { return kFail; }
Result VolumeTexture::UnlockBox(int) { return kFail; }
bool Device::InitTargets(std::string*) { return false; }
void Device::ShutdownTargets() {}
void Device::InvalidateTargets() {}
void Device::BindTargets() {}
Result Device::CreateTexture(int, int, int, uint32_t, Format, Pool, Texture**) { return kFail; }
Result Device::CreateCubeTexture(int, int, uint32_t, Format, Pool, CubeTexture**) { return kFail; }
Result Device::CreateVolumeTexture(int, int, int, int, uint32_t, Format, Pool, VolumeTexture**) { return kFail; }
Result Device::CreateDepthStencilSurface(int, int, Format, int, Surface**) { return kFail; }
Result Device::SetRenderTarget(uint32_t, Surface*) { return kFail; }
Result Device::GetRenderTarget(uint32_t, Surface**) const { return kFail; }
Result Device::SetDepthStencilSurface(Surface*) { return kFail; }
Result Device::GetDepthStencilSurface(Surface**) const { return kFail; }
Surface* Device::GetBackBuffer() const { return nullptr; }
Result Device::StretchRect(Surface*, const Rect*, Surface*, const Rect*, Filter) { return kFail; }
Result Device::CheckDeviceFormat(uint32_t, ResourceType, Format) const { return kFail; }
void Device::Release(BaseTexture* t) { delete t; }
void Device::Release(Surface* s) { delete s; }

}  // namespace kelvo::gfx
