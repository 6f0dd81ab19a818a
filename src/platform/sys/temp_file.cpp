/*
 * Creates uniquely named files, fills them and removes them. WriteTempFile returns a path only
 * when creation, writing and closing all succeed, and deletes the file otherwise; TempFile owns
 * such a path, with an empty one meaning there is nothing to remove.
 */
#include "platform/sys/temp_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kelvo::sys {

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || dir[0] == '\0') return "/tmp";
  return dir;
}

int OpenNewFile(const std::string& dir, const std::string& prefix, std::string* path) {
  path->clear();
  std::string name = dir;
  if (name.empty() || name.back() != '/') name += '/';
  name += prefix;
  name += "XXXXXX";
  // mkstemp replaces the six X characters in place, so it needs a writable, terminated copy.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemp creates with mode 0600 whatever the umask.
  const int fd = mkstemp(buffer.data());
  if (fd >= 0) path->assign(buffer.data());
  return fd;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string WriteTempFile(const std::string& prefix, const uint8_t* data, size_t size) {
  std::string path;
  const int fd = OpenNewFile(TempDirectory(), prefix, &path);
  if (fd < 0) return {};
  // Size 0 gives an empty file even with null data; null data with a larger size fails.
  const bool written = size == 0 || (data != nullptr && WriteAll(fd, data, size));
  // Closed even after a failed write; close can itself report a write error.
  const bool closed = close(fd) == 0;
  if (written && closed) return path;
  RemoveFile(path);
  return {};
}

bool RemoveFile(const std::string& path) {
  return !path.empty() && unlink(path.c_str()) == 0;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    // A moved-from string has no guaranteed content; clearing it keeps the other object from
    // deleting this file.
    other.path_.clear();
  }
  return *this;
}

void TempFile::Remove() {
  if (path_.empty()) return;
  RemoveFile(path_);
  path_.clear();
}

}  // namespace kelvo::sys
