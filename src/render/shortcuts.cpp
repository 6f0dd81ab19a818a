/*
 * Keeps one on/off switch per shortcut in a single process-wide array and maps the switches to
 * their command-line names. Both tables are indexed by the enum's value, and values outside the
 * enum read as an empty name and as off. A list from the command line is first parsed into a
 * scratch array, which is then either dropped (a mere check) or applied.
 */
#include "render/shortcuts.h"

#include <array>

namespace kelvo::render {

namespace {

constexpr int kCount = static_cast<int>(TShortcut::kCount);

// Same order as TShortcut: a name's position is its enum value.
constexpr std::array<std::string_view, kCount> kNames = {
    "ocean-fog-cull", "ocean-lod", "ocean-wake-trim", "sky-hidden", "sky-late",
    "glow-small",     "glow-idle", "plain-present",   "smoke-thin",
};

// Built at the first call, so a caller that runs during static initialisation also finds every
// switch on.
std::array<bool, kCount>& States() {
  static std::array<bool, kCount> on = [] {
    std::array<bool, kCount> all{};
    all.fill(true);
    return all;
  }();
  return on;
}

bool Valid(TShortcut s) {
  return static_cast<int>(s) >= 0 && static_cast<int>(s) < kCount;
}

}  // namespace

std::string_view ShortcutName(TShortcut s) {
  return Valid(s) ? kNames[static_cast<int>(s)] : std::string_view{};
}

bool ShortcutOn(TShortcut s) {
  return Valid(s) && States()[static_cast<int>(s)];
}

void SetShortcut(TShortcut s, bool on) {
  if (Valid(s)) States()[static_cast<int>(s)] = on;
}

namespace {

bool ParseList(std::string_view list, std::array<bool, kCount>& off, std::string* error) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view word = list.substr(start, end - start);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (word == "all") {
      off.fill(true);
    } else if (!word.empty()) {
      bool found = false;
      for (int i = 0; i < kCount; ++i) {
        if (kNames[i] == word) off[i] = found = true;
      }
      if (!found) {
        if (error) *error = std::string(word);
        return false;
      }
    }
    // The last word has end equal to the size, so start passes it and the loop ends; empty words,
    // as in "sky-late,,ocean-lod", are skipped.
    start = end + 1;
  }
  return true;
}

}  // namespace

bool ShortcutListValid(std::string_view list, std::string* error) {
  std::array<bool, kCount> off{};
  return ParseList(list, off, error);
}

bool SwitchOffShortcuts(std::string_view list, std::string* error) {
  std::array<bool, kCount> off{};
  // An unknown last word must leave the earlier ones on, hence the scratch array.
  if (!ParseList(list, off, error)) return false;
  for (int i = 0; i < kCount; ++i) {
    if (off[i]) States()[i] = false;
  }
  return true;
}

std::string ShortcutNames() {
  std::string names;
  for (std::string_view n : kNames) {
    if (!names.empty()) names += ", ";
    names += n;
  }
  return names;
}

}  // namespace kelvo::render
