// Device: presenting and reading the picture back. The present pass draws with GL
// directly, so the device forgets its GL shadow after every use of it.
#include "platform/gfx/device.h"
#include "platform/gfx/present_pass.h"

#include <epoxy/gl.h>

#include "platform/gfx/resources.h"

namespace kelvo::gfx {

namespace {

PresentPass* EnsurePass(std::unique_ptr<PresentPass>* pass) {
  if (*pass == nullptr) *pass = PresentPass::Create(nullptr);
  return pass->get();
}

}  // namespace

Result Device::Present() {
  if (!context_->HasWindow()) {
    back_buffer_->Resolve();
    return kOk;
  }
  PresentPass* pass = EnsurePass(&present_);  // resolves while drawing
  if (pass == nullptr) return kFail;
  int width = 0, height = 0;
  context_->GetDrawableSize(&width, &height);
  // A minimised window has no pixels: nothing to show, not an error.
  pass->Draw(*back_buffer_, gamma_, {0, width, height, true}, plain_present_);
  context_->SwapBuffers();
  InvalidateGlState();
  return kOk;
}

void Device::SetGammaRamp(const GammaRamp& ramp) {
  gamma_ = ramp;
}
const GammaRamp& Device::GetGammaRamp() const {
  return gamma_;
}

Image Device::ReadPresentedImage() {
  PresentPass* pass = EnsurePass(&present_);
  if (pass == nullptr) return {};
  Image image = pass->Capture(*back_buffer_, gamma_, plain_present_);
  InvalidateGlState();
  return image;
}

Image Device::ReadBackBuffer() {
  Image image = back_buffer_->ReadPixels();
  InvalidateGlState();
  return image;
}

}  // namespace kelvo::gfx

namespace kelvo::gfx {

Image Device::ReadTexture(BaseTexture* texture) {
  if (texture == nullptr || texture->kind() != TextureKind::Texture2D || texture->gl_name() == 0) {
    return {};
  }
  Image image(texture->width(), texture->height());
  if (image.empty()) return {};
  GLint alignment = 4, buffer = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &buffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTextureImage(texture->gl_name(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    static_cast<GLsizei>(image.size_bytes()), image.data());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(buffer));
  return image;
}

}  // namespace kelvo::gfx
