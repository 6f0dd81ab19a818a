#pragma once
// The saver's command line: the screen-saver switches read the way the system passes
// them (/s, /t, /c, /p N, /a N, also with "-"), the XScreenSaver options (-window-id ID,
// -root, $XSCREENSAVER_WINDOW, and the options every hack takes: -fps, -delay, -help,
// -display, ...) and the options for authors and tests (all "--"). A word after one dash
// is a switch only when it is a single letter (/c, -c, /c:ID); any other unknown word is
// an error. Parsing only; nothing here opens a window or a file.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::host {

enum TRunMode : int32_t {
  kModeConfig = 0,
  kModePreview = 1,
  kModeFullScreen = 2,
  kModeTestWindow = 3,
  kModeChangePassword = 4,
};

// The mode the whole command line selects; *parent gets the window number after /a, /c
// or /p (0 without one). The first token is the program's own path.
int32_t ParseCommandLine(const char* text, uint64_t* parent);

struct TRunOptions {
  // The command line ParseCommandLine reads: the quoted program name and every argument
  // that is not one of the options below.
  std::string command_line;
  bool help = false;
  bool version = false;
  // XScreenSaver: draw into this window as in full-screen mode.
  bool has_window_id = false;
  uint64_t window_id = 0;
  bool root = false;
  // Authors and tests.
  std::string data_dir;
  std::string archive_file;
  bool headless = false;
  // The device reports no shader support: the drawing takes its fixed-function paths.
  bool no_shaders = false;
  // --no-shortcut: the drawing shortcuts to switch off, comma-separated (render/shortcuts.h).
  std::string no_shortcuts;
  // Log every node whose drawing leaves a device state changed (on in builds made with
  // KELVO_STATE_CHECK).
#ifdef KELVO_STATE_CHECK
  bool check_states = true;
#else
  bool check_states = false;
#endif
  int width = 0;  // --size; 0 when not given
  int height = 0;
  int64_t frames = -1;  // -1: until ended
  double dt = -1;       // seconds; < 0: the clock
  bool has_seed = false;
  uint32_t seed = 0;
  bool has_clock = false;
  int clock_seconds = 0;  // seconds after midnight
  std::string capture_dir;
  int capture_every = 1;
  // Record the mix here (repeatable with --dt) instead of playing it.
  std::string audio_out;
  // No sound at all, whatever the settings say.
  bool no_sound = false;
  // Settings for this run only, over the stored ones (XScreenSaver's settings file passes
  // them); -1 or false: as stored.
  int max_fps = -1;
  // -delay: microseconds from one frame to the next, as XScreenSaver's hacks take it (0: no
  // wait); -1 when not given.
  int64_t delay_us = -1;
  // Sound also when started by a screen saver or locker.
  bool sound_when_locked = false;
  bool every_monitor = false;
  bool show_fps = false;
  bool no_clock = false;
  bool no_music = false;
  bool no_effects = false;
  int volume = -1;
  std::string log_file;
  // -display: the X display to use instead of $DISPLAY.
  std::string display;
};

// Reads argv. False with *error for an unknown "--" option or a bad value. window_env is
// $XSCREENSAVER_WINDOW (null when unset): it names the window when the command line asks
// for full screen (or gives no switch at all) and has no -window-id of its own.
bool ParseRunOptions(int argc, const char* const* argv, const char* window_env, TRunOptions* out,
                     std::string* error);

// The mode for these options: -window-id, -root and the environment's window run full
// screen; otherwise the command line decides.
int32_t ModeOf(const TRunOptions& options, uint64_t* parent);

const char* UsageText();

}  // namespace kelvo::host
