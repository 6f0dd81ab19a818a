#pragma once
// The current user's key/value store: keys named by paths such as "Software\Kelvo\3D Saver"
// hold named 32-bit values. Everything lives in one text file, one "[key path]" section
// per key and one "name=decimal" line per value. Names compare ignoring case.
//
// A written key reaches the file when the key is flushed or closed: the whole file is
// rewritten into a new file beside it, synced and renamed over the old one, so a crash
// leaves either the old file or the new one. Other keys and values are kept. A damaged
// file reads as empty (reported once per open) and is replaced by the next write.
// Keys must be closed before their store goes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store/ini_file.h"

namespace kelvo::store {

class StoreKey;

class UserStore {
 public:
  // Receives one line for each problem met (damaged file, failed write).
  using Reporter = std::function<void(const std::string& line)>;

  // The store kept in file_path. An empty path makes a store that cannot be opened.
  explicit UserStore(std::string file_path);

  // $XDG_CONFIG_HOME/kelvo-3d-saver/settings.ini, else $HOME/.config/kelvo-3d-saver/...;
  // empty when neither variable is set.
  static std::string DefaultPath();

  const std::string& path() const { return path_; }
  // Replaces the reporter; the default writes the line to stderr.
  void SetReporter(Reporter reporter) { reporter_ = std::move(reporter); }

  // Null when the key path is unusable (empty, or holding "]" or a line break), or, for
  // writing, when the folder of the file cannot be created.
  std::unique_ptr<StoreKey> OpenForRead(std::string_view key_path);
  std::unique_ptr<StoreKey> OpenForWrite(std::string_view key_path);

 private:
  friend class StoreKey;

  // The file's contents; empty (and reported) when it exists but is damaged.
  IniFile ReadFile(bool* damaged) const;
  bool WriteFile(const IniFile& ini) const;
  void Report(const std::string& line) const;

  std::string path_;
  Reporter reporter_;
};

class StoreKey {
 public:
  ~StoreKey() { Flush(); }
  StoreKey(const StoreKey&) = delete;
  StoreKey& operator=(const StoreKey&) = delete;

  // False when the value is missing.
  bool ReadDword(std::string_view name, uint32_t* value) const;
  // False for a name that cannot be stored (empty, or with "=", "[", ";" or a line break)
  // or a key opened for reading.
  bool WriteDword(std::string_view name, uint32_t value);
  // Writes pending values to the file; true when nothing was pending or all were written.
  bool Flush();

  const std::string& key_path() const { return key_path_; }

 private:
  friend class UserStore;
  StoreKey(const UserStore& store, std::string key_path, bool writable);

  using Value = std::pair<std::string, uint32_t>;

  const UserStore& store_;
  std::string key_path_;
  bool writable_;
  std::vector<Value> values_;   // as read when opened, with the writes since
  std::vector<Value> pending_;  // written since the last flush, in order
};

}  // namespace kelvo::store
