// CSSWrapper: the device and its resources, one frame, the camera, and frame captures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/saver.h"
#include "media/log.h"
#include "model/anim_loader.h"
#include "model/emd_model.h"
#include "platform/gfx/driver_residency.h"
#include "platform/gfx/image.h"
#include "platform/math/matrix.h"
#include "platform/sys/clock.h"
#include "render/effect_library.h"
#include "render/post_effect_chain.h"
#include "render/render_device.h"
#include "render/vertex_buffer_pool.h"
#include "render/view_camera.h"
#include "scene/camera_pose.h"
#include "scene/scene.h"

namespace kelvo::host {
namespace {

using gfx::RS;
using gfx::SS;
using gfx::TSS;

constexpr float kDegToRad = 0.017453292f;


// Without with_mip the sampler's mip filter keeps whatever was set before.
void SetSamplerFilters(render::TRenderDevice& d, uint32_t sampler, bool with_mip) {
  d.SetSamplerState(sampler, SS::MinFilter, gfx::Filter::Linear);
  d.SetSamplerState(sampler, SS::MagFilter, gfx::Filter::Linear);
  if (with_mip) d.SetSamplerState(sampler, SS::MipFilter, gfx::Filter::Linear);
}

}  // namespace

// The test window and a host's window draw at their own size (their owner chose it), full
// screen does when the desktop settings are on; --size wins over both. A window's size is
// used even where the display does not list it (the device scales when presenting).
bool CSSWrapper::DrawsAtWindowSize() {
  if (FixedSize()) return false;
  return mode_ == kModeTestWindow || options_.has_window_id || settings().use_desktop_settings;
}

// The size comes from --size, else from the window's client area, else from the stored settings. A
// zero window handle or an empty client area falls through to the stored size, and then whatever
// mode SelectMode picks is accepted. ApplyModeSelection calls this before the device exists and
// Init3D calls it again.
void CSSWrapper::SelectDeviceMode(window::WindowHandle window) {
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  const TSaverSettings& s = settings();
  int width = s.width;
  int height = s.height;
  bool exact = FixedSize();
  if (exact) {
    width = options_.width;
    height = options_.height;
  } else if (DrawsAtWindowSize() && window != 0) {
    int w = 0, h = 0;
    windows_->ClientSize(window, &w, &h);
    if (w > 0 && h > 0) {
      width = w;
      height = h;
      exact = true;
    }
  }
  const auto w = static_cast<uint32_t>(std::max(width, 0));
  const auto h = static_cast<uint32_t>(std::max(height, 0));
  device.SelectMode(w, h, static_cast<uint32_t>(s.bit_count), s.antialiasing);
  // An exact size overrides the choice from the list. If a 1000x700 window led SelectMode to
  // 1024x768, ForceMode puts 1000x700 back.
  if (exact && (device.mode().width != w || device.mode().height != h)) {
    device.ForceMode(w, h, static_cast<uint32_t>(s.bit_count));
  }
}

// The device comes first, because the libraries set up below need its back buffer format or the
// native window. RunLoop treats the result 2 as fatal and loads the digit textures and the scene
// only after this succeeds.
int CSSWrapper::Init3D(window::WindowHandle window) {
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  const TSaverSettings& s = settings();
  SelectDeviceMode(window);
  void* native = windows_->NativeWindow(window);
  if (device.CreateDevice(native) != 0) return 2;
  // Quit restores the gamma and shuts the device down only when this is set. Setting it before the
  // resources load lets an end request during loading still release them.
  device_created_ = true;
  gfx::KeepDriverLoaded();

  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  textures.Setup(device.present_params().back_buffer_format, native);
  textures.SetUseArchive(true);
  render::TVertexBufferPool::Instance().Setup(native);
  render::TEffectLibrary::Instance().LoadAll(native);
  model::TEMDLibrary& models = model::TEMDLibrary::Instance();
  models.SetUseArchive(true);
  models.SetWindow(native);
  models.SetMessageBoxHook(
      [this](const char* text, const char* caption) { ShowBox(text, caption); });
  model::TAnimLoader::Instance().SetUseArchive(true);
  model::TAnimLoader::Instance().SetWindow(native);
  OpenSoundSystem(native);

  // The shape of what is drawn, the back buffer actually made (a safe mode may differ).
  render::TViewCamera::Instance().SetScreenSize(
      static_cast<uint32_t>(std::max(device.present_params().width, 0)),
      static_cast<uint32_t>(std::max(device.present_params().height, 0)));
  device.SetGamma(s.gamma);
  device.ApplyGamma();
  TLog::Instance().Write("Create D3D_Device Complete");
  SetupRenderState();
  TLog::Instance().Write("Init D3D_Device Complete");
  render::TPostEffectChain::Instance().CreateTargets();
  ShowLoadingScreen();
  return 0;
}

void CSSWrapper::SetupRenderState() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  d.SetRenderState(RS::SrcBlend, gfx::Blend::SrcAlpha);
  d.SetRenderState(RS::DestBlend, gfx::Blend::One);
  // Stage 1 samples with the same texture coordinates as stage 0, so one coordinate set serves
  // both textures.
  d.SetTextureStageState(1, TSS::TexCoordIndex, 0);
  // Render states hold 32-bit integers, so the floats are passed as their bit patterns. With
  // linear fog over 0 to 2200, a point at distance 550 keeps 75% of its own colour.
  d.SetRenderState(RS::FogStart, gfx::FloatBits(0.0f));
  d.SetRenderState(RS::FogEnd, gfx::FloatBits(2200.0f));
  d.SetRenderState(RS::FogVertexMode, gfx::Fog::None);
  d.SetRenderState(RS::FogTableMode, gfx::Fog::Linear);
  d.SetRenderState(RS::FogColor, 0xFFA0A0A0u);

  // The colours multiply through the stages: texture 0 times diffuse, then times texture 1. Values
  // of 0.5, 0.8 and 0.5 give 0.2.
  d.SetTextureStageState(0, TSS::ColorOp, gfx::TOP::Modulate);
  d.SetTextureStageState(0, TSS::ColorArg1, gfx::TA::Texture);
  d.SetTextureStageState(0, TSS::ColorArg2, gfx::TA::Diffuse);
  d.SetTextureStageState(0, TSS::AlphaOp, gfx::TOP::Modulate);
  d.SetTextureStageState(0, TSS::AlphaArg1, gfx::TA::Texture);
  d.SetTextureStageState(0, TSS::AlphaArg2, gfx::TA::Diffuse);
  d.SetTextureStageState(1, TSS::ColorOp, gfx::TOP::Modulate);
  d.SetTextureStageState(1, TSS::ColorArg1, gfx::TA::Texture);
  d.SetTextureStageState(1, TSS::ColorArg2, gfx::TA::Current);
  d.SetTextureStageState(1, TSS::AlphaOp, gfx::TOP::Disable);

  // Under the alpha test a pixel of alpha 48 passes and one of 47 is dropped. RenderFrame lowers
  // the reference to 5 for each frame.
  d.SetRenderState(RS::AlphaRef, 48);
  d.SetRenderState(RS::AlphaFunc, gfx::Cmp::GreaterEqual);

  for (uint32_t sampler = 0; sampler < 3; ++sampler) {
    SetSamplerFilters(d, sampler, true);
    // Samplers 0 and 1 repeat their texture; sampler 2 clamps at the edges.
    const auto address = sampler < 2 ? gfx::Address::Wrap : gfx::Address::Clamp;
    d.SetSamplerState(sampler, SS::AddressU, address);
    d.SetSamplerState(sampler, SS::AddressV, address);
  }

  d.SetRenderState(RS::DitherEnable, 1);
  d.SetRenderState(RS::SpecularEnable, 0);
  d.SetRenderState(RS::NormalizeNormals, 1);
  d.SetRenderState(RS::ShadeMode, 2);
  d.SetRenderState(RS::ZEnable, 1);
  d.SetRenderState(RS::Lighting, 0);

  d.SetWorld(math::MatrixIdentity());
  render::TViewCamera::Instance().Apply(render::HostDefaultLens());

  for (uint32_t sampler = 0; sampler < 4; ++sampler) SetSamplerFilters(d, sampler, false);
  // This overrides the ZEnable set above, so the loading screen that Init3D shows next starts
  // without a depth test. RenderFrame turns it on again.
  d.SetRenderState(RS::ZEnable, 0);
  d.SetRenderState(RS::Lighting, 0);
}

// Zero means a frame was drawn, and RunLoop then paces the next one; any other result makes it
// sleep briefly and try again.
long CSSWrapper::Frame() {
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  if (!device_created_ || device.device() == nullptr) return gfx::kFail;
  sys::TClock& clock = sys::TClock::Instance();
  // A --dt of 0 counts as fixed too: frames are drawn while the scene's time stands still.
  const bool fixed = options_.dt >= 0;
  if (fixed) clock.Step(options_.dt);
  const uint64_t now = clock.Milliseconds();
  // The times are unsigned, so a clock that reads earlier than the last frame would wrap to a huge
  // step; it gives 0 instead. From 1000 to 1016 the step is 16 ms, or 0.016 s.
  const uint64_t dt_ms = now > previous_frame_ms_ ? now - previous_frame_ms_ : 0;
  // Stored before the device is tested, so that time passing while the device is unavailable does
  // not pile up into one large step later.
  previous_frame_ms_ = clock.Milliseconds();

  const gfx::Result level = device.TestCooperativeLevel();
  if (level == gfx::kDeviceNotReset) {
    TLog& log = TLog::Instance();
    log.Write("Device was lost.");
    log.Write("Try to restore.");
    log.Write("Restore state to complete.");
    log.Write("%s", "");
    frame_parity_ = 1;
    previous_frame_ms_ = clock.Milliseconds();
    return level;
  }
  if (gfx::Failed(level)) return level;

  const float dt = fixed ? static_cast<float>(options_.dt) : static_cast<float>(dt_ms) * 0.001f;
  if (!fixed) clock.Step(dt);
  render::TTextureLibrary::Instance().Advance(dt);
  scene::TScene::Instance().Update(dt);
  // The view matrix has to be set before RenderFrame draws with it.
  UpdateCamera(dt);
  RecordSound(dt);
  RenderFrame();
  frame_parity_ = 1 - frame_parity_;
  ++frame_counter_;
  // RunLoop compares this with the --frames limit, so calls that return early do not use up the
  // limit.
  ++frames_drawn_;
  return 0;
}

// The look-at point lies one unit from the eye. Pitch 0 and yaw 0 look along +x, and yaw 90 along
// +z. As pitch nears 90 degrees either way, the direction approaches the fixed up vector and the
// sideways axis is no longer well defined.
void CSSWrapper::UpdateCamera(float /*dt*/) {
  const scene::TCameraPose& pose = scene::TCameraPose::Instance();
  const float p = pose.pitch * kDegToRad;
  const float y = pose.yaw * kDegToRad;
  const math::Vec3 eye = pose.eye;
  const math::Vec3 at{eye.x + std::cos(p) * std::cos(y), eye.y + std::sin(p),
                      eye.z + std::cos(p) * std::sin(y)};
  render::TRenderDevice::Instance().SetView(math::MatrixLookAtLH(eye, at, {0, 1, 0}));
}

void CSSWrapper::RenderFrame() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  d.Clear(0, nullptr, gfx::kClearColor | gfx::kClearDepth | gfx::kClearStencil, 0xFF000000u, 1.0f,
          0);
  d.BeginScene();
  // Drawing in the previous frame may have changed these states, so each frame sets them again
  // before the scene is drawn.
  d.SetRenderState(RS::Lighting, 0);
  d.SetRenderState(RS::AlphaBlendEnable, 0);
  d.SetRenderState(RS::ZEnable, 1);
  d.SetRenderState(RS::SrcBlend, gfx::Blend::SrcAlpha);
  d.SetRenderState(RS::DestBlend, gfx::Blend::One);
  d.SetRenderState(RS::AlphaRef, 5);
  // The state every frame's drawing starts from, for the state check.
  if (options_.check_states && d.device() != nullptr) {
    if (!state_check_.resting()) state_check_.Rest(*d.device());
    state_check_.BeginFrame();
  }
  scene::TScene::Instance().Render(true);
  // The overlays are drawn after the effect chain has run, so the clock and counter are not part
  // of its input.
  render::TPostEffectChain::Instance().RunChain();
  DrawOverlays();
  d.EndScene();
  PresentFrame();
}

void CSSWrapper::PresentFrame() {
  render::TRenderDevice::Instance().Present();
  ++presents_;
  // The count was already raised, hence the minus one: the first present is captured, and with
  // capture_every at 3 so are the fourth and seventh. capture_every must not be 0, as it is the
  // divisor.
  if (!options_.capture_dir.empty() && (presents_ - 1) % options_.capture_every == 0) {
    CaptureFrame();
  }
}

void CSSWrapper::CaptureFrame() {
  gfx::Device* device = render::TRenderDevice::Instance().device();
  if (device == nullptr || capture_failed_) return;
  std::error_code ec;
  // The error code keeps this from throwing. If the folder cannot be made, the write below fails
  // and reports it.
  std::filesystem::create_directories(options_.capture_dir, ec);
  char name[32];
  // Files are numbered by capture, not by frame: with capture_every at 3, the fourth present
  // becomes frame-000002.png.
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(++captures_));
  const std::string path = (std::filesystem::path(options_.capture_dir) / name).string();
  std::string error;
  if (!gfx::WritePng(path, device->ReadPresentedImage(), &error)) {
    // One report; a full disk should not flood the terminal every frame.
    std::fprintf(stderr, "kelvo-3d-saver: cannot write %s: %s\n", path.c_str(), error.c_str());
    // Set once, this ends capturing for the rest of the run while drawing goes on.
    capture_failed_ = true;
  }
}

}  // namespace kelvo::host
