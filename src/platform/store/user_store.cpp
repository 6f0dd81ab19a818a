/*
 * Keeps named 32-bit numbers in an ini file through key objects that work on their own copy.
 * Opening a key reads and checks the whole file, then copies the values of the matching sections;
 * reads are answered from that copy. Writes change the copy and a pending list, and Flush merges
 * the pending list into a fresh read of the file before replacing it. Nothing here locks the file,
 * so two flushes that overlap can still lose one side's values.
 */
#include "platform/store/user_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/sys/temp_file.h"

namespace kelvo::store {
namespace {

constexpr const char* kFolder = "kelvo-3d-saver";
constexpr const char* kFileName = "settings.ini";

// Accepts decimal digits only, over the whole text: "12" passes, "12x" fails because parsing stops
// early, and 4294967296 fails as out of range for 32 bits.
bool ParseDword(std::string_view text, uint32_t* value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The path is written between brackets on one line, so a "]" or a line break in it would cut the
// name short when read back.
bool UsableKeyPath(std::string_view path) {
  return !path.empty() && path.find_first_of("]\r\n") == std::string_view::npos;
}

// Rejects names that would read back differently: "a=b" would split at the equals sign, a leading
// "[" or ";" would turn the line into a section or a comment, and outer blanks would be trimmed
// off.
bool UsableValueName(std::string_view name) {
  if (name.empty() || name.find_first_of("=\r\n") != std::string_view::npos) return false;
  if (name.front() == '[' || name.front() == ';') return false;
  return name.find_first_of(" \t") != 0 && name.find_last_of(" \t") != name.size() - 1;
}

// The first value of the key that does not parse as a stored number, if any.
const IniEntry* FirstBadValue(const IniFile& ini) {
  for (const IniSection& section : ini.sections()) {
    uint32_t unused = 0;
    for (const IniEntry& entry : section.entries) {
      if (!ParseDword(entry.value, &unused)) return &entry;
    }
  }
  return nullptr;
}

// The reference points into the section vector, so it must not be used after another section has
// been added.
IniSection& SectionFor(IniFile& ini, std::string_view name) {
  for (IniSection& section : ini.sections()) {
    if (SameName(section.name, name)) return section;
  }
  ini.sections().push_back({std::string(name), {}});
  return ini.sections().back();
}

// Changes the first match, which is also the one a reader takes. If only a later section of the
// same name holds the value, the entry appended here comes earlier in the file and wins.
void SetValue(IniSection& section, const std::string& name, uint32_t value) {
  for (IniEntry& entry : section.entries) {
    if (SameName(entry.key, name)) {
      entry.value = std::to_string(value);
      return;
    }
  }
  section.entries.push_back({name, std::to_string(value)});
}

// Syncing the directory makes a rename in it durable; syncing the file alone covers its contents,
// not its name.
bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

UserStore::UserStore(std::string file_path) : path_(std::move(file_path)) {}

std::string UserStore::DefaultPath() {
  std::filesystem::path base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // XDG base-directory rules: a relative value is ignored.
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else if (home != nullptr && home[0] != '\0') {
    base = std::filesystem::path(home) / ".config";
  } else {
    // The constructor accepts this empty path, and both open calls then return null.
    return {};
  }
  return (base / kFolder / kFileName).string();
}

void UserStore::Report(const std::string& line) const {
  if (reporter_) {
    reporter_(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

IniFile UserStore::ReadFile(bool* damaged) const {
  *damaged = false;
  IniFile ini;
  std::error_code ec;
  // A file that does not exist yet is a normal empty store: nothing is reported and damaged stays
  // false.
  if (!std::filesystem::exists(path_, ec)) return ini;
  if (!IniFile::Load(path_, &ini)) {
    Report("Settings store " + path_ + " cannot be read (" + std::strerror(errno) +
           "); stored settings are ignored");
    *damaged = true;
    return IniFile();
  }
  // One skipped line rejects the whole file, as does one bad number below, so callers never get
  // part of a damaged store.
  if (ini.skipped_lines() > 0) {
    Report("Settings store " + path_ + " is damaged at line " +
           std::to_string(ini.first_skipped_line()) + "; stored settings are ignored");
    *damaged = true;
    return IniFile();
  }
  if (const IniEntry* bad = FirstBadValue(ini)) {
    Report("Settings store " + path_ + " is damaged: value \"" + bad->key +
           "\" is not a number; stored settings are ignored");
    *damaged = true;
    return IniFile();
  }
  return ini;
}

bool UserStore::WriteFile(const IniFile& ini) const {
  const std::filesystem::path target(path_);
  const std::string folder = target.parent_path().string();
  std::string temp;
  // The new file goes into the target's own folder because rename cannot move a file across file
  // systems.
  const int fd = sys::OpenNewFile(folder, "." + target.filename().string() + ".", &temp);
  if (fd < 0) return false;
  const std::string text = ini.Serialize();
  bool ok = sys::WriteAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // The call stands before "&& ok" so that it runs even after a failed write; in the next line
  // this order is what keeps the descriptor from leaking. Syncing before the rename keeps the new
  // name from pointing at data not yet on disk.
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), path_.c_str()) == 0;
  if (!ok) {
    sys::RemoveFile(temp);
    return false;
  }
  SyncFolder(folder);  // best effort: the rename itself is already atomic
  return true;
}

// A key that is not in the file opens as an empty StoreKey, not as null. The values are a
// snapshot: later changes to the file do not show in it.
std::unique_ptr<StoreKey> UserStore::OpenForRead(std::string_view key_path) {
  if (path_.empty() || !UsableKeyPath(key_path)) return nullptr;
  // Plain new, because the constructor is private and make_unique cannot reach it.
  std::unique_ptr<StoreKey> key(new StoreKey(*this, std::string(key_path), false));
  bool damaged = false;
  const IniFile ini = ReadFile(&damaged);
  for (const IniSection& section : ini.sections()) {
    if (!SameName(section.name, key_path)) continue;
    for (const IniEntry& entry : section.entries) {
      uint32_t value = 0;
      if (ParseDword(entry.value, &value)) key->values_.emplace_back(entry.key, value);
    }
  }
  return key;
}

std::unique_ptr<StoreKey> UserStore::OpenForWrite(std::string_view key_path) {
  if (path_.empty() || !UsableKeyPath(key_path)) return nullptr;
  const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec || (!folder.empty() && !std::filesystem::is_directory(folder, ec))) {
    Report("Settings store folder " + folder.string() + " cannot be created");
    return nullptr;
  }
  // Not null, since the same path checks have already passed above. This read-only key has nothing
  // pending, so its destructor writes nothing.
  std::unique_ptr<StoreKey> read = OpenForRead(key_path);
  std::unique_ptr<StoreKey> key(new StoreKey(*this, std::string(key_path), true));
  key->values_ = std::move(read->values_);
  return key;
}

StoreKey::StoreKey(const UserStore& store, std::string key_path, bool writable)
    : store_(store), key_path_(std::move(key_path)), writable_(writable) {}

bool StoreKey::ReadDword(std::string_view name, uint32_t* value) const {
  for (const Value& v : values_) {
    if (SameName(v.first, name)) {
      *value = v.second;
      return true;
    }
  }
  return false;
}

bool StoreKey::WriteDword(std::string_view name, uint32_t value) {
  if (!writable_ || !UsableValueName(name)) return false;
  // Both lists take the value: values_ so that ReadDword sees it before a flush, pending_ so that
  // Flush writes it. Writing a name twice leaves one pending entry with the last value.
  for (std::vector<Value>* list : {&values_, &pending_}) {
    bool found = false;
    for (Value& v : *list) {
      if (SameName(v.first, name)) {
        v.second = value;
        found = true;
      }
    }
    if (!found) list->emplace_back(std::string(name), value);
  }
  return true;
}

bool StoreKey::Flush() {
  // Also the way out for keys opened for reading, whose pending list stays empty because
  // WriteDword refuses them.
  if (pending_.empty()) return true;
  // Read again so that what others wrote since this key was opened is kept.
  bool damaged = false;
  IniFile ini = store_.ReadFile(&damaged);
  IniSection& section = SectionFor(ini, key_path_);
  // Only values written through this key are merged, so an old value in the snapshot cannot
  // overwrite a newer one in the file.
  for (const Value& v : pending_) SetValue(section, v.first, v.second);
  // Cleared whether or not the write succeeds, so the destructor's Flush does not repeat a failed
  // write.
  pending_.clear();
  if (store_.WriteFile(ini)) return true;
  store_.Report("Settings store " + store_.path() + " cannot be written; it is left as it was");
  return false;
}

}  // namespace kelvo::store
