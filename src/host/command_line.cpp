// The saver's command line and its options.
#include "host/command_line.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/window/window_system.h"
#include "render/shortcuts.h"

namespace kelvo::host {
namespace {

// Past the program's own path: a quoted path to one past its closing quote, otherwise to
// one past the first blank.
const char* SkipProgramName(const char* p) {
  // A quoted path may contain blanks, so only the closing quote ends it: in "/opt/my saver" /s the
  // result points at the blank before /s.
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    // With no closing quote the loop stops on the terminator, and stepping one further would leave
    // the text.
    return *p ? p + 1 : p;
  }
  while (*p && *p != ' ') ++p;
  return *p ? p + 1 : p;
}

// The decimal number after the switch letter, past any non-digits; 0 without one.
uint64_t ReadParent(const char* p) {
  while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
  // ParseCommandLine passes the text just after the letter, so for "/c:1234" this sees ":1234",
  // skips the colon and gives 1234. Too many digits wrap around, as the arithmetic is unsigned.
  uint64_t value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    ++p;
  }
  return value;
}

// Succeeds only when the whole text is one decimal number within low and high, both included.
// "12a" and "0x10" fail because strtoll stops before the end. *out is written on success only.
bool ParseInt(const char* text, int64_t low, int64_t high, int64_t* out) {
  if (!text || !*text) return false;
  // strtoll sets errno on overflow but does not reset it on success, so a value left from an
  // earlier call would make a good number fail.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // Text without digits leaves end at its start; since empty text was refused above, *end is then
  // not the terminator and the text is refused too.
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

// Splits at the first lower-case x: "1280x720" gives "1280" and "720", each of which must lie in
// 16 to 16384. A second x stays in the right half and makes it fail. Neither output is touched
// unless both halves are good.
bool ParseSize(const char* text, int* width, int* height) {
  const char* x = std::strchr(text, 'x');
  if (!x) return false;
  int64_t w = 0;
  int64_t h = 0;
  const std::string left(text, x);
  if (!ParseInt(left.c_str(), 16, 16384, &w) || !ParseInt(x + 1, 16, 16384, &h)) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// Takes HH:MM:SS and gives seconds since midnight: "23:59:59" is 23 * 3600 + 59 * 60 + 59 = 86399,
// the largest result.
bool ParseClock(const char* text, int* seconds) {
  int h = 0;
  int m = 0;
  int s = 0;
  char tail = 0;
  // The tail character catches anything after the seconds: it would be a fourth conversion, and
  // exactly three are wanted.
  if (std::strlen(text) != 8 || std::sscanf(text, "%2d:%2d:%2d%c", &h, &m, &s, &tail) != 3) {
    return false;
  }
  // %2d skips blanks and takes a sign, so the scan alone is not enough. "1:02:  3" has eight
  // characters and three numbers but its colons are misplaced, and "-1:02:03" gives a negative
  // hour.
  if (text[2] != ':' || text[5] != ':' || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) {
    return false;
  }
  *seconds = h * 3600 + m * 60 + s;
  return true;
}

// Takes 0 to 10 seconds, both included, with nothing after the number.
bool ParseSeconds(const char* text, double* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // strtod also reads "nan" and "inf". A NaN compares false with both bounds, so the range test
  // alone would let it through.
  if (*end != '\0' || !std::isfinite(v) || v < 0 || v > 10) return false;
  *out = v;
  return true;
}

// Options that take a value; the value is the next argument.
enum class Opt {
  kData,
  kArchive,
  kSize,
  kFrames,
  kDt,
  kSeed,
  kClock,
  kCapture,
  kEvery,
  kAudio,
  kLog,
  kWindowId,
  kMaxFps,
  kVolume,
  kDelay,
  kDisplay,
  kNoShortcut,
  kIgnored
};

// One spelling of an option. Several spellings may share an Opt, which is how the one-dash and
// two-dash forms reach the same case in ApplyValue.
struct ValueOption {
  const char* name;
  Opt opt;
};

constexpr ValueOption kValueOptions[] = {
    {"--data", Opt::kData},         {"--archive", Opt::kArchive}, {"--size", Opt::kSize},
    {"--frames", Opt::kFrames},     {"--dt", Opt::kDt},           {"--seed", Opt::kSeed},
    {"--clock", Opt::kClock},       {"--capture", Opt::kCapture}, {"--capture-every", Opt::kEvery},
    {"--audio-out", Opt::kAudio},   {"--log", Opt::kLog},         {"--window-id", Opt::kWindowId},
    {"-window-id", Opt::kWindowId}, {"--max-fps", Opt::kMaxFps},   {"--volume", Opt::kVolume},
    // XScreenSaver's hacks take these with one dash; its settings write some with two.
    {"-delay", Opt::kDelay},        {"--delay", Opt::kDelay},     {"-display", Opt::kDisplay},
    {"--display", Opt::kDisplay},   {"-visual", Opt::kIgnored},   {"--visual", Opt::kIgnored},
    {"-geometry", Opt::kIgnored},   {"--geometry", Opt::kIgnored},
    {"--no-shortcut", Opt::kNoShortcut},
};

// Options every hack accepts that mean nothing here: the saver picks its own visual and
// colours, and its window sizes are those of the run modes.
constexpr const char* kIgnoredFlags[] = {"-install", "--install", "-noinstall", "--noinstall",
                                         "-window",  "--window",  "-mono",      "--mono"};

// Checks one value and stores it; false means a bad value. Some cases store before they check,
// which does no harm because ParseRunOptions works on a local copy and drops it on failure.
bool ApplyValue(Opt opt, const char* value, TRunOptions* o) {
  int64_t n = 0;
  switch (opt) {
    case Opt::kData:
      o->data_dir = value;
      return *value != '\0';
    case Opt::kArchive:
      o->archive_file = value;
      return *value != '\0';
    case Opt::kSize:
      return ParseSize(value, &o->width, &o->height);
    case Opt::kFrames:
      if (!ParseInt(value, 0, INT64_MAX, &n)) return false;
      o->frames = n;
      return true;
    case Opt::kDt:
      return ParseSeconds(value, &o->dt);
    case Opt::kSeed:
      // The range is checked on 64 bits before the cast to 32, so 4294967296 is refused and does
      // not become seed 0.
      if (!ParseInt(value, 0, UINT32_MAX, &n)) return false;
      o->has_seed = true;
      o->seed = static_cast<uint32_t>(n);
      return true;
    case Opt::kClock:
      o->has_clock = ParseClock(value, &o->clock_seconds);
      return o->has_clock;
    case Opt::kCapture:
      o->capture_dir = value;
      return *value != '\0';
    case Opt::kEvery:
      if (!ParseInt(value, 1, 1000000, &n)) return false;
      o->capture_every = static_cast<int>(n);
      return true;
    case Opt::kAudio:
      o->audio_out = value;
      return *value != '\0';
    case Opt::kLog:
      o->log_file = value;
      return *value != '\0';
    case Opt::kWindowId:
      o->has_window_id = window::ParseWindowId(value, &o->window_id);
      return o->has_window_id;
    case Opt::kMaxFps:
      if (!ParseInt(value, 0, 1000, &n)) return false;
      o->max_fps = static_cast<int>(n);
      return true;
    case Opt::kVolume:
      if (!ParseInt(value, 1, 100, &n)) return false;
      o->volume = static_cast<int>(n);
      return true;
    case Opt::kDelay:
      // Microseconds, so the upper bound is a wait of ten seconds between frames.
      if (!ParseInt(value, 0, 10000000, &n)) return false;
      o->delay_us = n;
      return true;
    case Opt::kDisplay:
      o->display = value;
      return *value != '\0';
    case Opt::kNoShortcut:
      // A misspelt name is an error now; the list is applied when the saver starts.
      if (!render::ShortcutListValid(value, nullptr)) return false;
      // Repeated options add up here, where other options keep the last value: ocean-lod and then
      // sky-late give "ocean-lod,sky-late".
      if (!o->no_shortcuts.empty()) o->no_shortcuts += ',';
      o->no_shortcuts += value;
      return true;
    case Opt::kIgnored:
      // The value is dropped, but the option must still sit in the table so that its argument is
      // consumed and not read as a stray word.
      return true;
  }
  return false;
}

// Compares whole names, so "--size=640x480" is not found. The result points into the constant
// table and stays valid.
const ValueOption* FindValueOption(const char* arg) {
  for (const ValueOption& v : kValueOptions) {
    if (std::strcmp(arg, v.name) == 0) return &v;
  }
  return nullptr;
}

// Flags; false when arg is none of them.
bool ApplyFlag(const char* arg, TRunOptions* o) {
  for (const char* ignored : kIgnoredFlags) {
    // Returning true without a change makes ParseRunOptions move on; otherwise "-window" would end
    // as an unknown option.
    if (std::strcmp(arg, ignored) == 0) return true;
  }
  // "-h" also has the shape of a one-letter switch. It has to be caught here, before
  // ParseRunOptions tests for switches, or it would select full screen.
  if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-help") == 0 ||
      std::strcmp(arg, "-h") == 0) {
    o->help = true;
  } else if (std::strcmp(arg, "--version") == 0) {
    o->version = true;
  } else if (std::strcmp(arg, "--headless") == 0) {
    o->headless = true;
  } else if (std::strcmp(arg, "--no-shaders") == 0) {
    o->no_shaders = true;
  } else if (std::strcmp(arg, "--no-sound") == 0) {
    o->no_sound = true;
  } else if (std::strcmp(arg, "--every-monitor") == 0) {
    o->every_monitor = true;
  } else if (std::strcmp(arg, "--show-fps") == 0 || std::strcmp(arg, "--fps") == 0 ||
             std::strcmp(arg, "-fps") == 0) {
    o->show_fps = true;
  } else if (std::strcmp(arg, "--sound-when-locked") == 0) {
    o->sound_when_locked = true;
  } else if (std::strcmp(arg, "--no-clock") == 0) {
    o->no_clock = true;
  } else if (std::strcmp(arg, "--no-music") == 0) {
    o->no_music = true;
  } else if (std::strcmp(arg, "--no-effects") == 0) {
    o->no_effects = true;
  } else if (std::strcmp(arg, "--check-states") == 0) {
    o->check_states = true;
  } else if (std::strcmp(arg, "--root") == 0 || std::strcmp(arg, "-root") == 0) {
    o->root = true;
  } else {
    return false;
  }
  return true;
}

// A screen-saver switch: one letter after "/" or "-", alone or followed by what is not a
// letter ("/c:1234", "/p4711"). "-cycles" is no "-c".
bool IsSwitch(const char* arg) {
  // The tests run left to right and each stops at a terminator, so "" and "-" are refused without
  // reading past their end.
  if (arg[0] != '/' && arg[0] != '-') return false;
  return std::isalpha(static_cast<unsigned char>(arg[1])) &&
         !std::isalpha(static_cast<unsigned char>(arg[2]));
}

// The window number that may follow /a, /c or /p as a word of its own.
bool IsNumber(const char* arg) {
  // The loop below accepts text it finds no fault in, so an empty argument has to be refused
  // first.
  if (!*arg) return false;
  for (const char* p = arg; *p; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

}  // namespace

// Finds the mode from the first "/" or "-" after the program name; later switches are ignored. For
// "saver" /p 4711 the letter is p, ReadParent skips the blank, and the result is preview with
// parent 4711. Parent stays 0 for every mode but a, c and p.
int32_t ParseCommandLine(const char* text, uint64_t* parent) {
  *parent = 0;
  if (!text) return kModeConfig;
  const char* p = SkipProgramName(text);
  while (*p && *p != '/' && *p != '-') ++p;
  if (!*p) return kModeConfig;
  // After a lone "-" this reads the terminator, which falls to the default case. ReadParent gets p
  // + 2 only once a real letter was seen, so it starts inside the text.
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(p[1])));
  int32_t mode = kModeFullScreen;
  switch (letter) {
    case 'a':
      mode = kModeChangePassword;
      break;
    case 'c':
      mode = kModeConfig;
      break;
    case 'p':
      mode = kModePreview;
      break;
    case 't':
      return kModeTestWindow;
    default:
      return kModeFullScreen;
  }
  *parent = ReadParent(p + 2);
  return mode;
}

// Sorts each argument in turn: flag, option with a value, then mode switch or window number, which
// are gathered into command_line for ParseCommandLine. *out is written only on success, and each
// failure sets *error.
bool ParseRunOptions(int argc, const char* const* argv, const char* window_env, TRunOptions* out,
                     std::string* error) {
  TRunOptions o;
  // The quotes make ParseCommandLine skip the whole path, so its slashes, dashes and blanks are
  // not taken for switches.
  o.command_line = std::string("\"") + (argc > 0 && argv[0] ? argv[0] : "kelvo-3d-saver") + "\"";
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (ApplyFlag(arg, &o)) continue;
    if (const ValueOption* v = FindValueOption(arg)) {
      if (i + 1 >= argc) {
        *error = std::string(arg) + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like, so "--volume -5" reports a bad value
      // and not an unknown option.
      if (!ApplyValue(v->opt, argv[++i], &o)) {
        *error = std::string("bad value for ") + arg + ": \"" + argv[i] + "\"";
        return false;
      }
      continue;
    }
    // Known options such as "-root" were handled above, so a dash or slash left here must be a
    // one-letter switch; "-cycles" is refused.
    if (std::strncmp(arg, "--", 2) == 0 || ((arg[0] == '-' || arg[0] == '/') && !IsSwitch(arg))) {
      *error = std::string("unknown option ") + arg;
      return false;
    }
    if (!IsSwitch(arg) && !IsNumber(arg)) {
      *error = std::string("unexpected argument \"") + arg + "\"";
      return false;
    }
    // "/p" and "4711" are joined again as "/p 4711", where ReadParent finds the number past the
    // blank.
    o.command_line += ' ';
    o.command_line += arg;
  }
  uint64_t parent = 0;
  const int32_t mode = ParseCommandLine(o.command_line.c_str(), &parent);
  // The mode cannot tell "/c" from no switch, as both give kModeConfig. The search starts at the
  // closing quote, since the path may hold slashes of its own.
  const bool switch_given =
      o.command_line.find_first_of("/-", o.command_line.find('"', 1)) != std::string::npos;
  // An explicit window option wins over the environment, and without -root the switches for
  // settings, preview, password and test window keep their meaning although the variable is set. A
  // value that does not parse is no error; the run just has no window ID.
  if (!o.has_window_id && window_env && *window_env &&
      (o.root || !switch_given || mode == kModeFullScreen)) {
    o.has_window_id = window::ParseWindowId(window_env, &o.window_id);
  }
  *out = std::move(o);
  return true;
}

// A window ID or -root overrides any mode switch: "/p 4711 -root" runs full screen with parent 0.
int32_t ModeOf(const TRunOptions& options, uint64_t* parent) {
  if (options.has_window_id || options.root) {
    *parent = 0;
    return kModeFullScreen;
  }
  return ParseCommandLine(options.command_line.c_str(), parent);
}

// One constant string, not to be freed. The limits it quotes, such as 1 to 100 for the volume, are
// enforced in ApplyValue, so change both together.
const char* UsageText() {
  return "Usage: kelvo-3d-saver [/s | /t | /c | /p ID | /a ID] [options]\n"
         "Kelvo 3D Saver: a 3D screen saver (a ship at sea under a night sky).\n"
         "\n"
         "Modes (also written with '-'; one letter, as in /c, -c or /c:ID):\n"
         "  /s              run full screen on every display until a key, a click or focus loss\n"
         "  /t              run in a 600x400 test window (Space or closing it ends it)\n"
         "  /c              show the settings (the default without a switch)\n"
         "  /p ID           show the preview picture inside the X11 window ID\n"
         "  /a ID           change the password (nothing to do on Linux)\n"
         "\n"
         "XScreenSaver (also written with '--'):\n"
         "  -window-id ID   draw into the X11 window ID (hex with 0x, or decimal);\n"
         "                  $XSCREENSAVER_WINDOW does the same\n"
         "  -root           run full screen\n"
         "  -fps            show the frame counter\n"
         "  -delay N        wait N microseconds from one frame to the next (0: no wait)\n"
         "  -display NAME   the X display to use instead of $DISPLAY\n"
         "  -visual V, -geometry G, -install, -noinstall, -window, -mono: accepted, ignored\n"
         "  -help, -h       this text\n"
         "Started by a screen saver or a locker (-root, -window-id, $XSCREENSAVER_WINDOW) the\n"
         "saver is silent unless its settings say \"sound when locked\".\n"
         "\n"
         "Settings for this run, over the stored ones:\n"
         "  --max-fps N         at most N frames a second (0: no cap; halved on battery)\n"
         "  --every-monitor     the scene on every display, not only the main one\n"
         "  --show-fps, --fps   show the frame counter\n"
         "  --no-clock          hide the clock\n"
         "  --no-music, --no-effects   silence the music or the sound effects\n"
         "  --sound-when-locked sound also when started by a screen saver or a locker\n"
         "  --volume N          the master volume, 1 to 100\n"
         "\n"
         "Authors and tests:\n"
         "  --data DIR          files under DIR replace the same paths of the media archive\n"
         "  --archive FILE      read the media from this RAR archive instead of the built-in one\n"
         "  --headless          no window and no sound output: render offscreen\n"
         "  --check-states      log drawing that leaves the device's states changed\n"
         "  --no-shaders        act as if the graphics card had no shaders (fixed-function paths)\n"
         "  --size WxH          the back-buffer size, instead of the settings\n"
         "  --frames N          end after N frames\n"
         "  --dt SECONDS        a fixed frame time instead of the clock (no frame cap then,\n"
         "                      unless --max-fps or -delay sets one)\n"
         "  --seed N            seed the random numbers (with --dt and --clock a run repeats)\n"
         "  --clock HH:MM:SS    the local time at the first frame; it then runs with the frames\n"
         "  --capture DIR       write the presented frames as DIR/frame-000001.png, ...\n"
         "  --capture-every K   capture every K-th presented frame (default 1)\n"
         "  --audio-out FILE    record the mixed sound as a 16-bit stereo WAV file, in step\n"
         "                      with the frames, instead of playing it\n"
         "  --no-sound          no music and no effects\n"
         "  --log FILE          write the progress log to FILE\n"
         "  --no-shortcut LIST  draw without the named shortcuts (comma-separated, or all):\n"
         "                      work skipped where the picture stays the same, switched off\n"
         "                      to measure or compare it: ocean-fog-cull, ocean-lod,\n"
         "                      ocean-wake-trim, sky-hidden, sky-late, glow-small, glow-idle,\n"
         "                      plain-present, smoke-thin\n"
         "  --help, --version\n";
}

}  // namespace kelvo::host
