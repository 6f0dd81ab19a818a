#pragma once
// Helpers for the animation tests: a scratch folder that goes with the test, and a media
// archive built in memory from named files.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kelvo-mesh/clip_writer.h"
#include "media/archive.h"
#include "rar_writer.h"

namespace kelvo::model::testing {

using Bytes = std::vector<uint8_t>;

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvo_anim_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes relative (with "/" separators) under the folder, making its folders.
  void Write(const std::string& relative, const Bytes& bytes) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(meshio::SaveBytes(file.string(), bytes));
  }
  void Write(const std::string& relative, const std::string& text) const {
    Write(relative, Bytes(text.begin(), text.end()));
  }

 private:
  std::filesystem::path path_;
};

// Changes the current directory for the length of a test.
class CurrentDir {
 public:
  explicit CurrentDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDir() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
  }
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  std::filesystem::path old_;
};

// A stored RAR archive of the files ("\" separators in the names).
class MemoryArchive {
 public:
  explicit MemoryArchive(const std::vector<std::pair<std::string, Bytes>>& files) {
    rarpack::VectorSink sink;
    rarpack::WriterOptions options;
    options.store = true;
    rarpack::RarWriter writer(sink, options);
    writer.Begin();
    for (const auto& [name, data] : files) writer.Add(name, data, 0);
    writer.Finish();
    bytes_ = std::move(sink.data);
  }
  TArchiveBlock block() const {
    return TArchiveBlock{bytes_.data(), static_cast<uint32_t>(bytes_.size()), 0};
  }

 private:
  Bytes bytes_;
};

inline Bytes TextBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace kelvo::model::testing
