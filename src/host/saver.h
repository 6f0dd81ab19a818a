#pragma once
// CSSWrapper: the saver's application object. It reads the command line, picks one of the
// five run modes, refuses a second instance, makes the windows (one per display in full
// screen), brings up the device and the shared render resources, loads the scene from the
// media archive and runs one loop that handles window messages and draws a frame whenever
// none is waiting. Input ends the saver; ending releases everything in a fixed order.
//
// The scene itself belongs to TScene; the configuration dialog is not built here (the
// config mode describes the settings instead). Everything runs on one thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/dib_picture.h"
#include "host/settings.h"
#include "host/state_check.h"
#include "platform/audio/wav_writer.h"
#include "platform/sys/instance_lock.h"
#include "platform/window/window_system.h"
#include "render/texture_library.h"

namespace kelvo::host {

struct TMonitorRecord {
  char adapter_description[128] = {};
  char monitor_description[128] = {};
  uint64_t monitor_handle = 0;
  window::Rect rect;
  window::WindowHandle window = 0;
  int32_t adapter_index = -1;
};

class CSSWrapper {
 public:
  static constexpr int kMaxMonitors = 9;
  static constexpr uint32_t kFpsTimerId = 7;
  static constexpr uint32_t kFpsTimerPeriodMs = 1000;
  static constexpr int kMouseMoveAllowance = 65;
  static constexpr int kDigitCount = 15;
  static constexpr const char* kWindowTitle = "Kelvo 3D Saver";
  static constexpr const char* kNoDeviceText = "Could not find any compatible Direct3D\ndevices.";

  // options: the parsed command line. store: where the user's values live (null: the
  // usual per-user store).
  explicit CSSWrapper(TRunOptions options, store::UserStore* store = nullptr);
  virtual ~CSSWrapper();
  CSSWrapper(const CSSWrapper&) = delete;
  CSSWrapper& operator=(const CSSWrapper&) = delete;

  // Replaces the window system Start would make (tests).
  void UseWindowSystem(std::unique_ptr<window::WindowSystem> system);

  void Start();
  void Run();
  // 0, or 2 when no device could be made.
  int Init3D(window::WindowHandle window);
  long Frame();
  int64_t HandleMessage(const window::Message& message);
  void Quit();
  // What an end signal does (tests call it directly): the same teardown as an end request.
  void RequestEnd() { end_requested_ = true; }
  bool EndRequested() const;

  // ---- hooks, in their fixed order; empty unless noted ----------------------------------
  virtual void OnSettingsRead() {}
  virtual void OnSettingsWritten() {}
  virtual void OnDialogDefaults() {}
  virtual void OnDialogControls(void* /*dialog*/) {}
  virtual int64_t DefaultDialogProc(void*, uint32_t, uint64_t, int64_t) { return 0; }
  virtual int64_t DefaultWindowProc(const window::Message&) { return 0; }
  virtual void OnBeforeWindows() {}
  virtual void SetupRenderState();
  virtual void ShowLoadingScreen();
  virtual int OnBeforeSceneLoad() { return 0; }
  virtual void UpdateCamera(float dt);
  virtual void RenderFrame();
  virtual int OnShutdown() { return 0; }

  // ---- overlays ---------------------------------------------------------------------------
  void LoadDigitTextures();
  void DrawOverlays();

  // ---- inspection (tests) -----------------------------------------------------------------
  int32_t mode() const { return mode_; }
  uint64_t parent_window() const { return parent_window_; }
  bool started() const { return started_; }
  bool exit_flag() const { return exit_; }
  window::WindowHandle main_window() const { return main_window_; }
  int monitor_count() const { return monitor_count_; }
  const TMonitorRecord& monitor(int i) const { return monitors_[i]; }
  TSaverConfig& config() { return config_; }
  TSaverSettings& settings() { return config_.settings(); }
  int frame_parity() const { return frame_parity_; }
  int fps_shown() const { return fps_shown_; }
  int frame_counter() const { return frame_counter_; }
  int mouse_allowance() const { return mouse_allowance_; }
  int64_t frames_drawn() const { return frames_drawn_; }
  bool on_battery() const { return on_battery_; }
  window::WindowSystem* windows() { return windows_.get(); }
  const TDibPicture& preview_picture() const { return preview_; }
  int overlay_buffer() const { return overlay_buffer_; }
  const TRunOptions& options() const { return options_; }
  // What the process returns: 1 when it could not show anything (no display, no device).
  int exit_status() const { return exit_status_; }

 private:
  // saver.cpp
  bool MakeWindowSystem();
  void SetUpLog();
  bool OtherInstanceRuns();
  bool KeepsToOneInstance() const;
  void RunLoop();
  void LoadScene();
  void EndRequest();
  bool EndedWhileLoading();
  void KeepSizesInModeRange();
  void ApplyModeSelection();
  void ApplyRunSettings();
  void ApplySaverIndex();
  void PaceFrames();
  // The wait from one frame to the next that the cap in force asks for; zero for none.
  std::chrono::microseconds FrameInterval();
  bool WindowCanBeSeen();
  // saver_windows.cpp
  void EnumerateMonitors();
  bool CreateSaverWindows();
  // saver_frame.cpp
  void PresentFrame();
  void CaptureFrame();
  bool FixedSize() const { return options_.width > 0; }
  bool DrawsAtWindowSize();
  void SelectDeviceMode(window::WindowHandle window);
  // A message box where someone can answer it; elsewhere stderr (the caller logs).
  bool CanAskUser() const;
  void ShowBox(const char* text, const char* caption);
  // saver_messages.cpp
  void LoadPreviewPicture();
  // saver_dialog.cpp
  void RunConfig();
  void ShowConfigDialog();
  // saver_monitors.cpp
  std::vector<std::string> MonitorArguments(uint64_t xid, uint32_t seed) const;
  void StartMonitorSavers();
  void StopMonitorSavers();
  // saver_sound.cpp
  void OpenSoundSystem(void* native_window);
  bool StartedByLocker() const;
  void RecordSound(float dt);
  void ShutdownSoundSystem();
  // overlays.cpp
  void DrawGlyph(const render::TTextureRef& texture, float x, float y, float pivot_x,
                 float pivot_y);
  void DrawClock();
  void DrawCounter();

  TRunOptions options_;
  TSaverConfig config_;
  bool exit_ = false;
  bool started_ = false;
  uint64_t parent_window_ = 0;
  int32_t mode_ = kModeConfig;
  window::WindowHandle main_window_ = 0;
  std::array<TMonitorRecord, kMaxMonitors> monitors_{};
  int monitor_count_ = 0;
  int frame_parity_ = 1;
  int fps_shown_ = 0;
  int frame_counter_ = 0;
  uint64_t previous_frame_ms_ = 0;
  int mouse_allowance_ = kMouseMoveAllowance;
  TDibPicture preview_;

  // Overlay state.
  int overlay_buffer_ = -1;
  std::array<render::TTextureRef, kDigitCount> digits_{};
  std::array<render::TTextureRef, 5> loader_{};

  // Linux plumbing.
  std::unique_ptr<window::WindowSystem> windows_;
  sys::InstanceLock instance_lock_;
  bool device_created_ = false;
  bool quit_done_ = false;
  bool timer_started_ = false;
  std::atomic<bool> end_requested_{false};
  int64_t frames_drawn_ = 0;
  int64_t presents_ = 0;
  int64_t captures_ = 0;
  bool capture_failed_ = false;
  int exit_status_ = 0;
  std::chrono::steady_clock::time_point next_frame_time_{};
  // On battery the cap is halved; the power source is looked at every few seconds.
  bool on_battery_ = false;
  std::chrono::steady_clock::time_point next_power_check_{};
  static constexpr int kPowerCheckSeconds = 5;
  bool drawing_ = true;
  std::vector<int> monitor_savers_;  // processes drawing on the other displays
  static constexpr int kHiddenPollMs = 100;
  TStateCheck state_check_;
  // --audio-out: the loopback mix, rendered up to the scene time of each frame.
  std::unique_ptr<audio::WavWriter> audio_out_;
  double audio_seconds_ = 0;
  uint64_t audio_frames_ = 0;
  std::vector<int16_t> audio_buffer_;
};

// The glyph textures of the clock for a time of day: ten positions (index into the digit
// textures, -1 for an empty position). The 24-hour style uses the first eight.
std::array<int, 10> ClockGlyphs(int hour, int minute, int second, bool style_24h);

}  // namespace kelvo::host
