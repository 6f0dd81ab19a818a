/*
 * Gives file tests a folder of their own under the system's temporary path, named after the
 * running test, with helpers that move whole strings in and out of files unchanged.
 */
#pragma once
// A fresh, empty folder per test, removed afterwards.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kelvo::store::testing {

class ScratchDir {
 public:
  ScratchDir() {
    // This is null when no test is running, so create a ScratchDir only inside a test or its
    // fixture.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Unique per run: two builds' suites may run the same test at once.
    std::string pattern = (std::filesystem::temp_directory_path() /
                           ("kelvo_store_" + std::string(info->test_suite_name()) + "_" +
                            info->name() + "_XXXXXX"))
                              .string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteText(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the text can be read back on
  // return.
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace kelvo::store::testing
