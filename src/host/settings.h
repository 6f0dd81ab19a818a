#pragma once
// The saver's user settings in their three layers: built-in values, factory defaults from
// the settings file in the media archive, and the user's own values in the per-user
// store. Also the captions of the configuration dialog, read from the dialog text file so
// it can be translated without rebuilding the saver.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/archive.h"
#include "platform/store/user_store.h"

namespace kelvo::host {

struct TSaverSettings {
  bool show_fps = false;
  bool exit_on_mouse_move = true;
  bool show_time = true;
  int32_t master_volume = 100;  // 1..100
  int32_t music_volume = 100;
  int32_t sound_volume = 100;
  bool enable_music = true;
  bool enable_effects = true;
  int32_t width = 800;
  int32_t height = 600;
  int32_t bit_count = 32;    // 16 or 32
  int32_t antialiasing = 0;  // multisample count, 0 = none
  bool use_desktop_settings = false;
  bool clock_24h = true;
  int32_t gamma = 100;  // percent, 10..200
  // Ours, kept with the others: a cap on the frame rate (0: none; halved on battery), the
  // scene on every display instead of the main one only, and sound also when a screen
  // saver or locker started the saver (other hacks are silent there).
  int32_t max_fps = 60;
  bool every_monitor = false;
  bool sound_when_locked = false;

  bool operator==(const TSaverSettings&) const = default;
};

// The keys of the dialog text file's "DIALOG" section, in file order.
enum class DialogText {
  kOptionsCaption,
  kVideoModeSelection,
  kBits,
  kUseDesktop,
  kSoundControl,
  kMasterVolume,
  kEnableMusic,
  kEnableSfx,
  kGraphics,
  kGamma,
  kFullscreenAa,
  kAaSamples,
  kAaNone,
  kMiscOptions,
  kShowFps,
  kShowTime,
  kStyle12h,
  kStyle24h,
  kExitMouseMove,
  kAbout,
  kRestoreDef,
  kOk,
  kCancel,
  kAboutCaption,
  kAboutCredits,
  kAboutButton,
  // Ours, after the others: the frame-rate cap's label ("%s %i %s" with the count and the
  // unit, or "%s %s" with the no-limit word) and the locked-sound check box.
  kFrameRateLimit,
  kNoLimit,
  kFramesPerSecond,
  kSoundWhenLocked,
  kCount
};

inline constexpr size_t kDialogTextCount = static_cast<size_t>(DialogText::kCount);
inline constexpr size_t kDialogTextCapacity = 256;  // characters with the terminator
inline constexpr size_t kKeyPathCapacity = 512;
inline constexpr const char* kBuiltInKeyPath = "Software\\Kelvo\\3D Saver";
inline constexpr const char* kSettingsFileName = "Data\\cfg\\settings.txt";
inline constexpr const char* kDialogTextFileName = "Data\\cfg\\text.txt";

// The file key of a text ("OptionsCaption" ...); "" for kCount.
const char* DialogTextKey(DialogText id);

class TDialogTexts {
 public:
  // The About box's credits: a heading and its lines.
  using Credits = std::vector<std::pair<std::string, std::vector<std::string>>>;

  TDialogTexts();
  // Reads section "DIALOG"; a missing key gives "text"; "%" in the credits becomes "\n".
  // Section "CREDITS" gives the credits: each key a heading, its value the lines with "%"
  // between them, in file order.
  void Read(const store::IniFile& file);

  const std::string& Get(DialogText id) const;
  // By file key, ignoring case; null for an unknown key.
  const std::string* Find(std::string_view key) const;
  const Credits& credits() const { return credits_; }

 private:
  std::array<std::string, kDialogTextCount> texts_;
  Credits credits_;
};

class TSaverConfig {
 public:
  // The store the user's values live in; null: the per-user store at its usual place.
  // An injected store must outlive the object.
  explicit TSaverConfig(store::UserStore* store = nullptr);

  // Reads the settings file (into the factory defaults, then copied into the current
  // settings) and the dialog text file. A file missing from the archive changes nothing.
  void ReadConfigFiles(const TArchiveBlock& archive);
  // Overlays the stored values on the block; nothing changes when the key cannot be read.
  // Every number of the block is then brought into its range (one log line each that
  // moves), and a stored flag other than 1 or 2 is not used.
  void ReadStoredSettings(TSaverSettings& settings);
  // Stores the block, each number brought into its range first; nothing is stored when the
  // key cannot be opened.
  void WriteStoredSettings(const TSaverSettings& settings);
  // The range of the display's modes, which width and height are kept in (until set: 1 to
  // 16384). An empty range changes nothing.
  void SetSizeRange(int32_t min_width, int32_t min_height, int32_t max_width, int32_t max_height);

  // The current settings, each with its value and where it comes from, and where the
  // stored values are kept.
  std::string DescribeSettings();

  TSaverSettings& settings() { return settings_; }
  const TSaverSettings& settings() const { return settings_; }
  const TSaverSettings& defaults() const { return defaults_; }
  void RestoreDefaults() { settings_ = defaults_; }
  const std::string& key_path() const { return key_path_; }
  const TDialogTexts& texts() const { return texts_; }
  const store::UserStore& store() const { return *store_; }

 private:
  void ReadSettingsFile(const store::IniFile& file);
  // Returns a bit per field (in declaration order) taken from the store.
  uint32_t ApplyStored(TSaverSettings& settings);
  // The number in its field's range (unchanged for a field without one).
  int32_t Checked(int32_t TSaverSettings::*number, int64_t value, bool from_file) const;
  void CheckAll(TSaverSettings& settings, const char* origin) const;

  std::unique_ptr<store::UserStore> owned_store_;
  store::UserStore* store_;
  std::string key_path_ = kBuiltInKeyPath;
  TDialogTexts texts_;
  TSaverSettings defaults_;
  TSaverSettings settings_;
  int32_t min_width_ = 1, min_height_ = 1, max_width_ = 16384, max_height_ = 16384;
};

}  // namespace kelvo::host
