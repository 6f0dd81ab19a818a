// CSSWrapper: the sound system with the user's volumes, and the recorded mix.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/sound_system.h"
#include "host/saver.h"
#include "media/log.h"
#include "platform/audio/audio.h"

namespace kelvo::host {

// Started by a screen saver daemon or a screen locker, where every other hack is silent.
bool CSSWrapper::StartedByLocker() const {
  const char* window = std::getenv("XSCREENSAVER_WINDOW");
  return options_.has_window_id || options_.root || (window != nullptr && *window != '\0');
}

void CSSWrapper::OpenSoundSystem(void* native_window) {
  sound::TSoundSystem& sound = sound::TSoundSystem::Instance();
  sound.SetLoadFromArchive(true);
  // Tests and offscreen runs make no noise; a recording takes the loopback mix.
  if (options_.no_sound || (options_.headless && options_.audio_out.empty())) return;
  const bool recording = !options_.audio_out.empty();
  const TSaverSettings& s = settings();
  const bool hushed = StartedByLocker() && !s.sound_when_locked;
  if (hushed) {
    TLog::Instance().Write("Silent under a screen saver or locker (\"sound when locked\" is off).");
    // Nothing is opened; a recording still gets what would be heard: silence.
    if (!recording) return;
  }
  sound.SetOutput(recording ? audio::Output::kLoopback : audio::Output::kDevice);
  sound.OpenSound(native_window);
  if (!sound.open() && !recording) {
    std::fprintf(stderr, "kelvo-3d-saver: no sound device could be opened; sound is off\n");
  }
  sound.SetMasterVolume(s.master_volume);
  sound.SetMusicVolume(s.enable_music && !hushed ? s.music_volume : 0);
  sound.SetSfxVolume(s.enable_effects && !hushed ? s.sound_volume : 0);
  if (!recording || !sound.open()) return;
  audio_out_ = std::make_unique<audio::WavWriter>();
  if (!audio_out_->Open(options_.audio_out, audio::Frequency(), 2)) {
    TLog::Instance().Write("Cannot write the sound to %s", options_.audio_out.c_str());
    std::fprintf(stderr, "kelvo-3d-saver: cannot write %s\n", options_.audio_out.c_str());
    audio_out_.reset();
  }
}

void CSSWrapper::RecordSound(float dt) {
  if (!audio_out_ || !(dt > 0) || !std::isfinite(dt)) return;
  // Whole frames of sound up to the scene's time, so the rounding never drifts.
  audio_seconds_ += dt;
  const auto target = static_cast<uint64_t>(std::llround(audio_seconds_ * audio::Frequency()));
  while (audio_frames_ < target) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(target - audio_frames_, 8192));
    audio_buffer_.resize(n * 2);
    const size_t got = audio::Render(audio_buffer_.data(), n);
    if (got == 0) break;
    audio_out_->Write(audio_buffer_.data(), got);
    audio_frames_ += got;
  }
}

void CSSWrapper::ShutdownSoundSystem() {
  sound::TSoundSystem::Instance().ShutdownSound();
  if (audio_out_ && !audio_out_->Close()) {
    TLog::Instance().Write("The sound file %s is incomplete", options_.audio_out.c_str());
  }
  audio_out_.reset();
}

}  // namespace kelvo::host
