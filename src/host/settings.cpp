#include "host/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "media/log.h"
#include "platform/sys/temp_file.h"

namespace kelvo::host {
namespace {

using S = TSaverSettings;

constexpr const char* kDialogKeys[kDialogTextCount] = {"OptionsCaption", "VideoModeSelection",
                                                       "Bits",           "UseDesktop",
                                                       "SoundControl",   "MasterVolume",
                                                       "EnableMusic",    "EnableSFX",
                                                       "Graphics",       "Gamma",
                                                       "FullscreenAA",   "AASamples",
                                                       "AANone",         "MiscOptions",
                                                       "ShowFPS",        "ShowTime",
                                                       "style12h",       "style24h",
                                                       "ExitMouseMove",  "About",
                                                       "RestoreDef",     "Ok",
                                                       "Cancel",         "AboutCaption",
                                                       "AboutCredits",   "AboutButton",
                                                       "FrameRateLimit", "NoLimit",
                                                       "FramesPerSecond", "SoundWhenLocked"};
constexpr const char* kMissingText = "text";

// A field of the settings block: exactly one of the two members is set.
struct Field {
  // Pointers to members, not to data, so one constant row can address the same field in defaults_,
  // settings_ or a caller's block.
  bool S::*flag;
  int32_t S::*number;
};

// The settings file's keys, with the text used when a key is missing.
struct FileKey {
  const char* name;
  const char* fallback;
  Field field;
};

constexpr FileKey kFileKeys[] = {
    {"ShowFPS", "false", {&S::show_fps, nullptr}},
    {"ExitOnMouseMove", "false", {&S::exit_on_mouse_move, nullptr}},
    {"MasterVolume", "100", {nullptr, &S::master_volume}},
    {"MusicVolume", "100", {nullptr, &S::music_volume}},
    {"SoundVolume", "100", {nullptr, &S::sound_volume}},
    {"Music", "false", {&S::enable_music, nullptr}},
    {"SFX", "false", {&S::enable_effects, nullptr}},
    {"Width", "800", {nullptr, &S::width}},
    {"Height", "600", {nullptr, &S::height}},
    {"BitCount", "32", {nullptr, &S::bit_count}},
    {"FSAA", "0", {nullptr, &S::antialiasing}},
    {"UseDktpSet", "false", {&S::use_desktop_settings, nullptr}},
    {"DigClock_24H", "false", {&S::clock_24h, nullptr}},
    {"GammControl", "100", {nullptr, &S::gamma}},
    {"MaxFps", "60", {nullptr, &S::max_fps}},
    {"SoundWhenLocked", "false", {&S::sound_when_locked, nullptr}},
};

// How a stored value applies: flags are 2 (true) or 1 (false); for numbers zero means
// "not stored"; gamma keeps only its low byte. The frame-rate cap is taken whenever it is
// there, as its 0 means "no cap".
enum class Rule { kFlag, kNonZero, kLowByte, kAny };

// The name need not match the field: "MusicVolume" carries master_volume, while music_volume and
// sound_volume have no stored value.
struct StoredValue {
  const char* name;
  Rule rule;
  Field field;
};

// In the order they are read.
constexpr StoredValue kStored[] = {
    {"ShowFPS", Rule::kFlag, {&S::show_fps, nullptr}},
    {"DigClock_24H", Rule::kFlag, {&S::clock_24h, nullptr}},
    {"GmCntrl", Rule::kLowByte, {nullptr, &S::gamma}},
    {"ShowTime", Rule::kFlag, {&S::show_time, nullptr}},
    {"ExitOnMouseMove", Rule::kFlag, {&S::exit_on_mouse_move, nullptr}},
    {"MusicVolume", Rule::kNonZero, {nullptr, &S::master_volume}},
    {"UseDesktopSettings", Rule::kFlag, {&S::use_desktop_settings, nullptr}},
    {"EnableMusic", Rule::kFlag, {&S::enable_music, nullptr}},
    {"EnableSFX", Rule::kFlag, {&S::enable_effects, nullptr}},
    {"Height", Rule::kNonZero, {nullptr, &S::height}},
    {"Width", Rule::kNonZero, {nullptr, &S::width}},
    {"BitCount", Rule::kNonZero, {nullptr, &S::bit_count}},
    {"FSAA", Rule::kNonZero, {nullptr, &S::antialiasing}},
    {"MaxFps", Rule::kAny, {nullptr, &S::max_fps}},
    {"EveryMonitor", Rule::kFlag, {&S::every_monitor, nullptr}},
    {"SoundWhenLocked", Rule::kFlag, {&S::sound_when_locked, nullptr}},
};
// ApplyStored gives each row one bit of a uint32_t, so the table can hold at most 32 rows.
constexpr size_t kStoredCount = std::size(kStored);

// Indices into kStored in the order they are written.
constexpr size_t kWriteOrder[] = {0, 1, 3, 4, 6, 7, 8, 2, 9, 10, 11, 12, 5, 13, 14, 15};
// Compares the lengths only; that each index occurs exactly once has to be kept by hand.
static_assert(std::size(kWriteOrder) == kStoredCount);

// The range of each number. A value outside it is clamped into it: a stored volume of
// 4294967295 means "as loud as it goes", not silence. The sizes' range is the display's.
struct Limit {
  const char* label;
  int32_t S::*number;
  int64_t low, high;
};

constexpr Limit kLimits[] = {
    {"master volume", &S::master_volume, 0, 100},
    {"music volume", &S::music_volume, 0, 100},
    {"sound volume", &S::sound_volume, 0, 100},
    // 16-bit modes exist on no display the saver draws on.
    {"bit count", &S::bit_count, 32, 32},
    {"antialiasing", &S::antialiasing, 0, 16},
    // The dialog's slider.
    {"gamma", &S::gamma, 10, 200},
    {"frame-rate cap", &S::max_fps, 0, 1000},
};

// What DescribeSettings lists, in declaration order; stored: index into kStored or -1.
struct Described {
  const char* label;
  Field field;
  int stored;
};

constexpr Described kDescribed[] = {
    {"show frame rate", {&S::show_fps, nullptr}, 0},
    {"exit on mouse move", {&S::exit_on_mouse_move, nullptr}, 4},
    {"show time", {&S::show_time, nullptr}, 3},
    {"master volume", {nullptr, &S::master_volume}, 5},
    {"music volume", {nullptr, &S::music_volume}, -1},
    {"sound volume", {nullptr, &S::sound_volume}, -1},
    {"enable music", {&S::enable_music, nullptr}, 7},
    {"enable effects", {&S::enable_effects, nullptr}, 8},
    {"width", {nullptr, &S::width}, 10},
    {"height", {nullptr, &S::height}, 9},
    {"bit count", {nullptr, &S::bit_count}, 11},
    {"antialiasing", {nullptr, &S::antialiasing}, 12},
    {"use desktop settings", {&S::use_desktop_settings, nullptr}, 6},
    {"24-hour clock", {&S::clock_24h, nullptr}, 1},
    {"gamma", {nullptr, &S::gamma}, 2},
    {"frame-rate cap", {nullptr, &S::max_fps}, 13},
    {"every monitor", {&S::every_monitor, nullptr}, 14},
    {"sound when locked", {&S::sound_when_locked, nullptr}, 15},
};

bool IsTrue(const std::string& text) {
  return store::SameName(text, "true");
}

// As C's "%i" reads: decimal, 0x hex or 0 octal, an optional sign, trailing text ignored;
// no number gives 0. Kept wide so a range check sees the number the file says.
int64_t ParseCInt(const std::string& text) {
  return std::strtoll(text.c_str(), nullptr, 0);
}

// The value into its range, with one line when it had to move.
int32_t Limited(const char* label, int64_t value, int64_t low, int64_t high, const char* origin,
                bool media) {
  const int64_t kept = std::clamp(value, low, high);
  if (kept != value) {
    char line[256];
    std::snprintf(line, sizeof line, "%s %s %lld is outside %lld to %lld: %lld is used", origin,
                  label, static_cast<long long>(value), static_cast<long long>(low),
                  static_cast<long long>(high), static_cast<long long>(kept));
    // The settings file is media: its author hears of it too.
    if (media) {
      TLog::Instance().Problem("%s", line);
    } else {
      TLog::Instance().Write("%s", line);
    }
  }
  return static_cast<int32_t>(kept);
}

const Limit* LimitOf(int32_t S::*number) {
  for (const Limit& l : kLimits) {
    if (l.number == number) return &l;
  }
  return nullptr;
}

// Extracts the file, reads it through a temporary file and removes that again. False
// when the archive has no such file.
bool ReadArchiveIni(const TArchiveBlock& archive, const char* name, store::IniFile* out) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (ExtractFile(&data, &size, name, archive, nullptr) == 0) return false;
  sys::TempFile temp("saver_cfg", data, size);
  // Without a temporary file the bytes are still good: read them where they are.
  if (!temp.ok() || !store::IniFile::Load(temp.path(), out)) {
    *out = store::IniFile(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  std::free(data);
  return true;
}

std::string FieldText(const TSaverSettings& s, const Field& f) {
  if (f.flag != nullptr) return s.*f.flag ? "yes" : "no";
  return std::to_string(s.*f.number);
}

void ReportToLog(const std::string& line) {
  TLog& log = TLog::Instance();
  if (log.IsOpen()) {
    log.Write("%s", line.c_str());
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace

const char* DialogTextKey(DialogText id) {
  const auto index = static_cast<size_t>(id);
  return index < kDialogTextCount ? kDialogKeys[index] : "";
}

TDialogTexts::TDialogTexts() {
  texts_.fill(kMissingText);
}

void TDialogTexts::Read(const store::IniFile& file) {
  for (size_t i = 0; i < kDialogTextCount; ++i) {
    std::string text = file.Get("DIALOG", kDialogKeys[i], kMissingText);
    if (text.size() > kDialogTextCapacity - 1) text.resize(kDialogTextCapacity - 1);
    texts_[i] = std::move(text);
  }
  for (char& c : texts_[static_cast<size_t>(DialogText::kAboutCredits)]) {
    if (c == '%') c = '\n';
  }
  credits_.clear();
  for (const store::IniSection& section : file.sections()) {
    if (!store::SameName(section.name, "CREDITS")) continue;
    for (const store::IniEntry& entry : section.entries) {
      std::vector<std::string> lines;
      size_t from = 0;
      for (size_t to; (to = entry.value.find('%', from)) != std::string::npos; from = to + 1) {
        lines.push_back(entry.value.substr(from, to - from));
      }
      lines.push_back(entry.value.substr(from));
      credits_.push_back({entry.key, std::move(lines)});
    }
  }
}

// An id out of range gets the first text instead of failing, so the reference is valid for as long
// as the object lives.
const std::string& TDialogTexts::Get(DialogText id) const {
  const auto index = static_cast<size_t>(id);
  static_assert(kDialogTextCount > 0);
  return texts_[index < kDialogTextCount ? index : 0];
}

const std::string* TDialogTexts::Find(std::string_view key) const {
  for (size_t i = 0; i < kDialogTextCount; ++i) {
    if (store::SameName(kDialogKeys[i], key)) return &texts_[i];
  }
  return nullptr;
}

// After construction store_ is set in both cases and the other methods use it alone; owned_store_
// is filled only when no store was passed in, and exists to delete it.
TSaverConfig::TSaverConfig(store::UserStore* store) : store_(store) {
  if (store_ == nullptr) {
    owned_store_ = std::make_unique<store::UserStore>(store::UserStore::DefaultPath());
    owned_store_->SetReporter(ReportToLog);
    store_ = owned_store_.get();
  }
}

void TSaverConfig::ReadConfigFiles(const TArchiveBlock& archive) {
  store::IniFile file;
  if (ReadArchiveIni(archive, kSettingsFileName, &file)) ReadSettingsFile(file);
  if (ReadArchiveIni(archive, kDialogTextFileName, &file)) texts_.Read(file);
}

void TSaverConfig::ReadSettingsFile(const store::IniFile& file) {
  for (const FileKey& key : kFileKeys) {
    const std::string text = file.Get("settings", key.name, key.fallback);
    if (key.field.flag != nullptr) {
      defaults_.*key.field.flag = IsTrue(text);
    } else {
      defaults_.*key.field.number = Checked(key.field.number, ParseCInt(text), true);
    }
  }
  // An empty path would name the store's root; the built-in one is the safer reading.
  if (const std::string* path = file.Find("settings", "Reg_Path"); path && !path->empty()) {
    key_path_ = path->substr(0, kKeyPathCapacity - 1);
  }
  settings_ = defaults_;
}

void TSaverConfig::SetSizeRange(int32_t min_width, int32_t min_height, int32_t max_width,
                                int32_t max_height) {
  if (min_width < 1 || min_height < 1 || max_width < min_width || max_height < min_height) return;
  min_width_ = min_width;
  min_height_ = min_height;
  max_width_ = max_width;
  max_height_ = max_height;
}

int32_t TSaverConfig::Checked(int32_t S::*number, int64_t value, bool from_file) const {
  const char* origin = from_file ? "the settings file's" : "the stored";
  if (number == &S::width)
    return Limited("width", value, min_width_, max_width_, origin, from_file);
  if (number == &S::height) {
    return Limited("height", value, min_height_, max_height_, origin, from_file);
  }
  const Limit* limit = LimitOf(number);
  if (limit == nullptr) return static_cast<int32_t>(value);
  return Limited(limit->label, value, limit->low, limit->high, origin, from_file);
}

void TSaverConfig::CheckAll(TSaverSettings& settings, const char* origin) const {
  for (const Limit& l : kLimits) {
    settings.*l.number = Limited(l.label, settings.*l.number, l.low, l.high, origin, false);
  }
  settings.width = Limited("width", settings.width, min_width_, max_width_, origin, false);
  settings.height = Limited("height", settings.height, min_height_, max_height_, origin, false);
}

uint32_t TSaverConfig::ApplyStored(TSaverSettings& settings) {
  const std::unique_ptr<store::StoreKey> key = store_->OpenForRead(key_path_);
  if (!key) return 0;
  uint32_t taken = 0;
  for (size_t i = 0; i < kStoredCount; ++i) {
    const StoredValue& v = kStored[i];
    uint32_t value = 0;
    if (!key->ReadDword(v.name, &value)) continue;
    if (v.rule == Rule::kFlag) {
      if (value != 1 && value != 2) {
        if (value != 0) {
          TLog::Instance().Write("the stored %s %u is neither 1 (off) nor 2 (on): not used", v.name,
                                 value);
        }
        continue;
      }
      settings.*v.field.flag = value == 2;
    } else {
      if (value == 0 && v.rule != Rule::kAny) continue;
      if (v.rule == Rule::kLowByte) value &= 0xFF;
      // A stored number is unsigned: 4294967295 is far too much, not -1.
      settings.*v.field.number = Checked(v.field.number, value, false);
    }
    taken |= 1u << i;
  }
  return taken;
}

void TSaverConfig::ReadStoredSettings(TSaverSettings& settings) {
  ApplyStored(settings);
  // The settings file's sizes are checked here too: the display's range is known by now.
  CheckAll(settings, "the");
}

void TSaverConfig::WriteStoredSettings(const TSaverSettings& given) {
  const std::unique_ptr<store::StoreKey> key = store_->OpenForWrite(key_path_);
  if (!key) return;
  // A value out of range is never stored.
  TSaverSettings settings = given;
  CheckAll(settings, "the");
  for (size_t index : kWriteOrder) {
    const StoredValue& v = kStored[index];
    const uint32_t value = v.field.flag != nullptr
                               ? (settings.*v.field.flag ? 2u : 1u)
                               : static_cast<uint32_t>(settings.*v.field.number);
    key->WriteDword(v.name, value);
  }
  key->Flush();
}

std::string TSaverConfig::DescribeSettings() {
  // Works on a copy, so describing does not alter settings_. The output shows the store's present
  // content over the current settings, which may differ from what settings_ holds.
  TSaverSettings current = settings_;
  const uint32_t taken = ApplyStored(current);
  std::string out = "Settings (stored: the user's own value; default: the settings file):\n";
  for (const Described& d : kDescribed) {
    // The test for -1 comes first because a shift by a negative count is undefined. For gamma, row
    // 2, the mask is 4.
    const bool stored = d.stored >= 0 && (taken & (1u << d.stored)) != 0;
    char line[128];
    std::snprintf(line, sizeof line, "  %-22s %-6s (%s)\n", d.label,
                  FieldText(current, d.field).c_str(), stored ? "stored" : "default");
    out += line;
  }
  if (store_->path().empty()) {
    out += "Stored values: none (neither XDG_CONFIG_HOME nor HOME is set)\n";
  } else {
    out += "Stored values: " + store_->path() + ", key [" + key_path_ + "]\n";
  }
  return out;
}

}  // namespace kelvo::host
