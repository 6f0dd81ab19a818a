// CSSWrapper: start-up, the run modes, the message loop and teardown.
#include "host/saver.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "media/archive.h"
#include "media/log.h"
#include "model/emd_model.h"
#include "platform/gfx/system.h"
#include "platform/sys/clock.h"
#include "platform/sys/end_signal.h"
#include "platform/sys/power.h"
#include "render/effect_library.h"
#include "render/post_effect_chain.h"
#include "render/render_device.h"
#include "render/shortcuts.h"
#include "render/vertex_buffer_pool.h"
#include "scene/commands.h"
#include "scene/scene.h"

namespace kelvo::host {
namespace {

constexpr int kMediaArchiveId = 455;
constexpr const char* kSceneFile = "Data\\Scene.xml";
// A virtual display for headless runs when no size is given.
constexpr int kHeadlessWidth = 1024;
constexpr int kHeadlessHeight = 768;

bool DrawsFrames(int32_t mode) {
  return mode == kModeFullScreen || mode == kModeTestWindow;
}

bool HasWindows(int32_t mode) {
  return mode == kModePreview || DrawsFrames(mode);
}

}  // namespace

CSSWrapper::CSSWrapper(TRunOptions options, store::UserStore* store)
    : options_(std::move(options)), config_(store) {}

CSSWrapper::~CSSWrapper() {
  Quit();
}

bool CSSWrapper::EndRequested() const {
  return end_requested_ || sys::EndSignalled();
}

void CSSWrapper::UseWindowSystem(std::unique_ptr<window::WindowSystem> system) {
  windows_ = std::move(system);
}

// Nobody can answer a dialog without a display, inside a host's window or on the root
// window (a daemon or a locker holds the keyboard and the pointer and covers the screen)
// or in the preview box: a box there would only hide behind them until it timed out.
bool CSSWrapper::CanAskUser() const {
  const char* locker_window = std::getenv("XSCREENSAVER_WINDOW");
  const bool under_locker = locker_window != nullptr && locker_window[0] != '\0';
  return windows_ && windows_->HasDisplay() && !options_.has_window_id && !options_.root &&
         !under_locker && mode_ != kModePreview;
}

void CSSWrapper::ShowBox(const char* text, const char* caption) {
  if (CanAskUser()) {
    window::ShowMessageBox(text, caption, true);
  } else {
    std::fprintf(stderr, "kelvo-3d-saver: %s: %s\n", caption, text);
  }
}

void CSSWrapper::SetUpLog() {
  auto box = [this](const char* text, const char* caption) { ShowBox(text, caption); };
  TLog::Instance().SetMessageBoxHook(box);
  render::TRenderDevice::Instance().SetMessageBoxHook(box);

  TLog& log = TLog::Instance();
  log.SetEnabled(!options_.log_file.empty());
  if (mode_ == kModeChangePassword) return;
  if (!options_.log_file.empty()) {
    log.Open(options_.log_file.c_str());
  } else {
    log.Open(mode_ == kModeConfig ? "Config_Log.txt" : "Saver_Log.txt");
  }
}

bool CSSWrapper::MakeWindowSystem() {
  if (windows_) return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool display_named = (x11 && *x11) || (wayland && *wayland);
  if (!options_.headless) {
    std::string error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    // Without a named display SDL would try the console's graphics devices.
    if (display_named) windows_ = window::CreateSdlWindowSystem(&error);
    if (windows_) return true;
    if (HasWindows(mode_)) {
      std::fprintf(stderr,
                   "kelvo-3d-saver: no display (%s); run with --headless to render offscreen\n",
                   error.c_str());
      exit_status_ = 1;
      return false;
    }
  }
  const int w = options_.width > 0 ? options_.width : kHeadlessWidth;
  const int h = options_.height > 0 ? options_.height : kHeadlessHeight;
  windows_ = window::CreateHeadlessWindowSystem(w, h);
  return true;
}

// One full-screen saver (or test window) at a time per user and display, and one settings
// dialog. What runs inside another window (-window-id, XScreenSaver's window, the
// preview), -root and the settings run beside any other instance, so that a preview or
// the settings and a running hack can be up together. Offscreen runs are no screen savers
// of the desktop.
bool CSSWrapper::KeepsToOneInstance() const {
  return windows_->HasDisplay() && !options_.has_window_id && !options_.root &&
         (mode_ == kModeFullScreen || mode_ == kModeTestWindow);
}

bool CSSWrapper::OtherInstanceRuns() {
  if (mode_ == kModeConfig) {
    return windows_->HasDisplay() && sys::InstanceLock::IsHeld(sys::InstanceLock::kDialog);
  }
  if (!KeepsToOneInstance()) return false;
  return sys::InstanceLock::IsHeld(sys::InstanceLock::kSaver) ||
         sys::InstanceLock::IsHeld(sys::InstanceLock::kDialog);
}

void CSSWrapper::Start() {
  TLog::Instance().SetProblemsToStderr(true);
  // A damaged archive still gives what it can; whoever made it hears where it is damaged.
  for (const std::string& problem : media::CheckArchiveLayout(LoadArchive(kMediaArchiveId))) {
    TLog::Instance().Problem("the media archive %s", problem.c_str());
  }
  config_.ReadConfigFiles(LoadArchive(kMediaArchiveId));
  mode_ = ModeOf(options_, &parent_window_);
  if (!MakeWindowSystem()) return;
  SetUpLog();
  windows_->SetWindowProc([this](const window::Message& m) { return HandleMessage(m); });
  windows_->SetClock([] { return sys::TClock::Instance().Milliseconds(); });

  std::unique_ptr<gfx::GfxSystem> system;
  if (windows_->HasDisplay()) {
    std::string error;
    system = gfx::CreateSdlGfxSystem(&error);
  } else {
    const window::Rect r = windows_->Monitors().front().rect;
    system = gfx::CreateHeadlessGfxSystem(r.width(), r.height());
  }
  render::TRenderDevice::Instance().HideShaders(options_.no_shaders);
  render::SwitchOffShortcuts(options_.no_shortcuts, nullptr);
  if (render::TRenderDevice::Instance().CreateAndEnumerate(std::move(system)) != 0) {
    exit_status_ = 1;
    return;
  }
  KeepSizesInModeRange();
  if (OtherInstanceRuns()) return;

  started_ = true;
  OnBeforeWindows();
  EnumerateMonitors();
  if (HasWindows(mode_)) {
    if (KeepsToOneInstance()) instance_lock_.Acquire(sys::InstanceLock::kSaver);
    if (!CreateSaverWindows()) TLog::Instance().Write("Cannot create Saver Window!");
  }
  TLog::Instance().Write("Create Saver Window complete");
}

// Stored sizes outside everything the display offers are brought into its range.
void CSSWrapper::KeepSizesInModeRange() {
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  const render::TAdapterRecord* adapter = device.adapter(device.current_adapter());
  if (adapter == nullptr || adapter->mode_count == 0) return;
  uint32_t min_w = UINT32_MAX, min_h = UINT32_MAX, max_w = 0, max_h = 0;
  const uint32_t count = std::min<uint32_t>(adapter->mode_count, render::TAdapterRecord::kMaxModes);
  for (uint32_t i = 0; i < count; ++i) {
    const render::TModeEntry& m = adapter->modes[i];
    min_w = std::min(min_w, m.width);
    min_h = std::min(min_h, m.height);
    max_w = std::max(max_w, m.width);
    max_h = std::max(max_h, m.height);
  }
  if (max_w > INT32_MAX || max_h > INT32_MAX) return;
  config_.SetSizeRange(static_cast<int32_t>(min_w), static_cast<int32_t>(min_h),
                       static_cast<int32_t>(max_w), static_cast<int32_t>(max_h));
}

// The size the window gives is asked for here already, so that the bit count copied back
// is the one the settings asked for, not that of a fallback mode.
void CSSWrapper::ApplyModeSelection() {
  TSaverSettings& s = settings();
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  SelectDeviceMode(main_window_);
  const render::TSelectedMode& chosen = device.mode();
  s.width = static_cast<int32_t>(chosen.width);
  s.height = static_cast<int32_t>(chosen.height);
  s.bit_count = render::FormatBitCount(chosen.format) == 32 ? 32 : 16;
  s.antialiasing = device.samples();
}

// What the command line sets for this run only; nothing of it is stored.
void CSSWrapper::ApplyRunSettings() {
  TSaverSettings& s = settings();
  if (options_.max_fps >= 0) s.max_fps = options_.max_fps;
  if (options_.every_monitor) s.every_monitor = true;
  if (options_.show_fps) s.show_fps = true;
  if (options_.no_clock) s.show_time = false;
  if (options_.no_music) s.enable_music = false;
  if (options_.no_effects) s.enable_effects = false;
  if (options_.volume > 0) s.master_volume = options_.volume;
  if (options_.sound_when_locked) s.sound_when_locked = true;
  ApplySaverIndex();
}

// Lockers that run one saver per monitor (xsecurelock) number them: each shows its own
// order of cameras, and only the first one sounds.
void CSSWrapper::ApplySaverIndex() {
  const char* text = std::getenv("XSCREENSAVER_SAVER_INDEX");
  if (text == nullptr || !options_.has_window_id) return;
  char* end = nullptr;
  const long index = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || index <= 0 || index > 64) return;
  options_.no_sound = true;
  const uint64_t base = options_.has_seed ? options_.seed : static_cast<uint64_t>(std::time(nullptr));
  scene::SetRandomSeed(base + static_cast<uint64_t>(index) * 7919u);
}

void CSSWrapper::Run() {
  // An end signal during start-up (a message box, say) ends the run before it begins.
  if (!started_ || EndRequested()) return;
  switch (mode_) {
    case kModeConfig:
      instance_lock_.Acquire(sys::InstanceLock::kDialog);
      RunConfig();
      instance_lock_.Release();
      TLog::Instance().Close();
      return;
    case kModeChangePassword:
      // There is no separate screen-saver password on this system.
      return;
    default:
      break;
  }
  if (mode_ == kModePreview && main_window_ == 0) {
    // The host's window is gone (or never was): nothing could ever end the loop.
    TLog::Instance().Write("No preview window.");
    return;
  }
  config_.ReadStoredSettings(settings());
  OnSettingsRead();
  ApplyRunSettings();
  ApplyModeSelection();
  StartMonitorSavers();
  RunLoop();
  // Closing or destroying the window ends the loop without teardown; the device and its
  // context must still go while the window that carries the context exists.
  Quit();
  if (windows_ && main_window_ != 0) windows_->DestroyWindow(main_window_);
  main_window_ = 0;
  instance_lock_.Release();
}

void CSSWrapper::LoadScene() {
  scene::TScene& scene = scene::TScene::Instance();
  scene.Build();
  uint8_t* data = nullptr;
  uint32_t size = 0;
  // Parsed where it was unpacked: a full or read-only temporary folder cannot lose it.
  if (ExtractFile(&data, &size, kSceneFile, LoadArchive(kMediaArchiveId), "") == 1) {
    // A signal ends a long load between nodes.
    scene.SetLoadCancel([this] { return EndRequested(); });
    if (scene.LoadSceneFromText(reinterpret_cast<const char*>(data), size, kSceneFile) != 0) {
      // The saver plays on with an empty scene, but whoever made the file must hear why.
      TLog::Instance().Problem("the scene %s cannot be read, %s; playing without it", kSceneFile,
                               scene.LoadError().c_str());
    }
    scene.SetLoadCancel(nullptr);
    std::free(data);
  }
  scene.StartScene();
  TLog::Instance().Write("All Data Was Loaded.");
}

void CSSWrapper::RunLoop() {
  if (mode_ != kModePreview) {
    if (Init3D(main_window_) == 2) {
      TLog::Instance().Write("%s", kNoDeviceText);
      ShowBox(kNoDeviceText, "Error!");
      exit_status_ = 1;
      return;
    }
    // A signal while loading ends the saver between the steps (and between the scene's
    // nodes) instead of after everything was loaded.
    if (EndedWhileLoading()) return;
    LoadDigitTextures();
    if (EndedWhileLoading()) return;
    OnBeforeSceneLoad();
    LoadScene();
    if (EndedWhileLoading()) return;
    if (options_.check_states) {
      scene::TScene::Instance().SetDrawnHook([this](const scene::TDrawEntry& entry) {
        if (gfx::Device* device = render::TRenderDevice::Instance().device()) {
          state_check_.Check(*device, entry);
        }
      });
    }
  }
  windows_->SetTimer(main_window_, kFpsTimerId, kFpsTimerPeriodMs);
  timer_started_ = true;
  exit_ = false;
  previous_frame_ms_ = sys::TClock::Instance().Milliseconds();

  while (!exit_) {
    if (EndRequested()) {
      EndRequest();
      continue;
    }
    window::Message message;
    if (windows_->PeekMessage(&message)) {
      if (message.message == window::kMsgQuit) break;
      windows_->DispatchMessage(message);
      continue;
    }
    if (options_.frames >= 0 && frames_drawn_ >= options_.frames) {
      EndRequest();
      continue;
    }
    if (mode_ != kModePreview && !WindowCanBeSeen()) {
      // Nothing of the window shows: sleep on the messages instead of drawing.
      std::this_thread::sleep_for(std::chrono::milliseconds(kHiddenPollMs));
      continue;
    }
    if (mode_ == kModePreview || Frame() != 0) {
      // Nothing to draw: wait a little instead of spinning on an empty queue.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
      PaceFrames();
    }
  }
}

// Whether the main window shows anything. Drawing stops while it does not, and the scene
// clock takes up where it stopped when drawing resumes.
bool CSSWrapper::WindowCanBeSeen() {
  const bool seen = windows_->CanBeSeen(main_window_);
  if (seen == drawing_) return seen;
  drawing_ = seen;
  TLog::Instance().Write(seen ? "Drawing resumed." : "Nothing to see: drawing paused.");
  if (seen) previous_frame_ms_ = sys::TClock::Instance().Milliseconds();
  return seen;
}

// With a frame-rate cap, frames start one interval apart: this waits out the rest of the
// frame's share. A frame that ran late is followed at once, with no wait and no burst of
// frames to make up for it: the next interval counts from now.
void CSSWrapper::PaceFrames() {
  const std::chrono::microseconds interval = FrameInterval();
  if (interval.count() <= 0) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  if (next_frame_time_ > now) {
    std::this_thread::sleep_until(next_frame_time_);
    next_frame_time_ += interval;
  } else {
    next_frame_time_ = now + interval;
  }
}

// -delay says the wait itself; otherwise the cap of the settings (or of --max-fps) does.
// Stepped time (--dt) is for making pictures as fast as they come: no cap unless asked.
std::chrono::microseconds CSSWrapper::FrameInterval() {
  int64_t us = 0;
  if (options_.delay_us >= 0) {
    us = options_.delay_us;
  } else if (options_.dt < 0 || options_.max_fps >= 0) {
    const int cap = settings().max_fps;
    us = cap > 0 ? 1000000 / cap : 0;
  }
  if (us <= 0) return std::chrono::microseconds(0);
  const auto now = std::chrono::steady_clock::now();
  if (now >= next_power_check_) {
    next_power_check_ = now + std::chrono::seconds(kPowerCheckSeconds);
    const bool battery = sys::OnBatteryPower(sys::PowerSupplyFolder());
    if (battery != on_battery_) {
      TLog::Instance().Write(battery ? "On battery power: the frame-rate cap is halved."
                                     : "On mains power: the frame-rate cap is as set.");
    }
    on_battery_ = battery;
  }
  return std::chrono::microseconds(on_battery_ ? us * 2 : us);
}

bool CSSWrapper::EndedWhileLoading() {
  if (!EndRequested()) return false;
  TLog::Instance().Write("Ended while loading.");
  EndRequest();
  return true;
}

void CSSWrapper::EndRequest() {
  // No password check exists here, so an end request always ends.
  Quit();
}

void CSSWrapper::Quit() {
  if (quit_done_) {
    exit_ = true;
    return;
  }
  quit_done_ = true;
  StopMonitorSavers();
  scene::TScene::Instance().SetDrawnHook(nullptr);
  render::TRenderDevice& device = render::TRenderDevice::Instance();
  if (device_created_) {
    device.SetGamma(100);
    device.ApplyGamma();
  }
  render::TTextureLibrary::Instance().ReleaseAll();
  render::TPostEffectChain::Instance().ReleaseTargets();
  OnShutdown();
  if (device_created_) {
    // Our buffers and programs live in the device's context: they go before it.
    model::TEMDLibrary::Instance().Release();
    render::TVertexBufferPool::Instance().Release();
    render::TEffectLibrary::Instance().Release();
    device.Shutdown();
    device_created_ = false;
  }
  ShutdownSoundSystem();
  if (windows_ && timer_started_) windows_->KillTimer(main_window_, kFpsTimerId);
  timer_started_ = false;
  exit_ = true;
  TLog::Instance().Close();
}

}  // namespace kelvo::host
