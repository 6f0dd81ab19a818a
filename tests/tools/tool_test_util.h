#pragma once
// Helpers for the kelvo-archive tests: scratch folders, deterministic inputs, running
// programs, and reading back archives with our reader and with unar.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kelvo::tooltest {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Deterministic inputs (fixed seeds).
Bytes RandomBytes(size_t n, uint32_t seed);
Bytes TextBytes(size_t n, uint32_t seed);   // English-like words and lines
Bytes TableBytes(size_t n, uint32_t seed);  // little-endian records: slow-moving numbers
Bytes MixedBytes(size_t n, uint32_t seed);  // text, records and random runs in turn

void WriteFile(const std::filesystem::path& path, const Bytes& data);
Bytes ReadFile(const std::filesystem::path& path);

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
// Runs argv[0] with the arguments; env entries ("NAME=value") are added to the
// environment of the child only.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// Path of an installed program, empty when it is missing.
std::string FindProgram(const std::string& name);

// Every file below root, by "/" separated relative path.
std::map<std::string, Bytes> ReadTree(const std::filesystem::path& root);

// A RAR archive put together byte by byte: stored entries with their name fields exactly as
// given, flag 0x200 (Unicode name) set on each. What pack never makes: 8-bit names of
// question marks as RAR on Windows writes them, or Unicode names that say something else.
struct RawEntry {
  Bytes nameField;
  Bytes data;
};
Bytes HandMadeArchive(const std::vector<RawEntry>& entries);
// An 8-bit name, a NUL and the Unicode name (UTF-8 given) in RAR's compact form.
Bytes UnicodeNameField(const std::string& narrow, const std::string& utf8);

}  // namespace kelvo::tooltest
