#pragma once
// Temporary files: made with mkstemp (mode 0600) so the name is new and nobody else can
// have opened it; removed by the owner after use. Nothing here throws.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace kelvo::sys {

// $TMPDIR when set and not empty, else "/tmp".
std::string TempDirectory();

// Creates "<dir>/<prefix>XXXXXX" and returns its open descriptor (-1 on failure, *path
// then empty). The caller closes it.
int OpenNewFile(const std::string& dir, const std::string& prefix, std::string* path);

// A new file in TempDirectory() holding the bytes; empty on failure (nothing is left
// behind).
std::string WriteTempFile(const std::string& prefix, const uint8_t* data, size_t size);

// Writes all of the bytes to the descriptor, retrying short writes and EINTR.
bool WriteAll(int fd, const uint8_t* data, size_t size);

bool RemoveFile(const std::string& path);

// A temporary file that is removed when the object goes.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const std::string& prefix, const uint8_t* data, size_t size)
      : path_(WriteTempFile(prefix, data, size)) {}
  ~TempFile() { Remove(); }
  TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  void Remove();

 private:
  std::string path_;
};

}  // namespace kelvo::sys
