/*
 * Reads and writes files through POSIX descriptors. The archive sink expects Open, then Write,
 * then Commit; its first write error sticks and makes Commit refuse, so the target is replaced
 * only by a file whose writes all succeeded. Extraction works differently: it creates the parent
 * folders one by one, then writes straight to the final path.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace kelvo::archive_cli {
namespace {

// Error paths take this text before their cleanup close, which may itself change errno.
std::string ErrnoText() {
  return std::strerror(errno);
}

// write may accept fewer bytes than asked, so this loops over the rest; on false, errno still
// holds the cause.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void SetModificationTime(int fd, uint32_t dosTime) {
  std::tm tm{};
  // The DOS year counts from 1980 and tm_year from 1900: a field of 44 gives 124, which is 2024.
  // Months start at 1 there and at 0 in tm_mon.
  tm.tm_year = static_cast<int>(dosTime >> 25) + 80;
  tm.tm_mon = static_cast<int>((dosTime >> 21) & 15) - 1;
  tm.tm_mday = static_cast<int>((dosTime >> 16) & 31);
  tm.tm_hour = static_cast<int>((dosTime >> 11) & 31);
  tm.tm_min = static_cast<int>((dosTime >> 5) & 63);
  tm.tm_sec = static_cast<int>(dosTime & 31) * 2;
  // -1 leaves it to mktime to work out whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return;
  timespec times[2] = {{0, UTIME_OMIT}, {t, 0}};
  ::futimens(fd, times);  // a time we cannot set is not worth failing the file for
}

}  // namespace

bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out,
                   std::string* error) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = ErrnoText();
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *error = ErrnoText();
    ::close(fd);
    return false;
  }
  // Opening a folder read-only succeeds too, so the type has to be checked here.
  if (!S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    ::close(fd);
    return false;
  }
  // The size is only a first guess. A full buffer grows before the next read, because a read of
  // zero bytes would return 0 and look like the end of the file.
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (true) {
    if (got == out.size()) out.resize(got + 65536);  // the file may have grown
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = ErrnoText();
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  ::close(fd);
  return true;
}

AtomicFileSink::AtomicFileSink(std::filesystem::path target) : target_(std::move(target)) {}

// Commit clears fd_ before closing, so nothing is closed twice; if its rename fails, the temporary
// file is still removed here.
AtomicFileSink::~AtomicFileSink() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
}

bool AtomicFileSink::Open(std::string* error) {
  std::string pattern = target_.string() + ".partial-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) {
    *error = ErrnoText();
    return false;
  }
  // mkstemp has filled in the X's in place. It creates the file for its owner alone, hence the
  // wider mode set next.
  tempPath_ = name.data();
  ::fchmod(fd_, 0644);
  return true;
}

bool AtomicFileSink::Write(std::span<const uint8_t> bytes) {
  if (fd_ < 0 || !writeError_.empty()) return false;
  if (!WriteAll(fd_, bytes.data(), bytes.size())) {
    writeError_ = ErrnoText();
    return false;
  }
  return true;
}

bool AtomicFileSink::Commit(std::string* error) {
  if (fd_ < 0 || !writeError_.empty()) {
    *error = writeError_.empty() ? "not open" : writeError_;
    return false;
  }
  int fd = fd_;
  fd_ = -1;
  // close can report a delayed write error, so the rename waits for it to succeed.
  if (::close(fd) != 0 || ::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    *error = ErrnoText();
    return false;
  }
  committed_ = true;
  return true;
}

bool MakeFoldersUnder(const std::filesystem::path& root, const std::string& relative,
                      std::string* error) {
  std::filesystem::path dir = root;
  size_t start = 0;
  // For "a/b" this handles root/a, then root/a/b; root itself is neither checked nor created.
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    dir /= relative.substr(start, end - start);
    start = end + 1;
    struct stat st {};
    // lstat describes the link itself, where stat would describe what it points to.
    if (::lstat(dir.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        *error = dir.string() + " is a symbolic link; not following it";
        return false;
      }
      if (!S_ISDIR(st.st_mode)) {
        *error = dir.string() + " exists and is not a folder";
        return false;
      }
      continue;
    }
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot create " + dir.string() + ": " + ErrnoText();
      return false;
    }
  }
  return true;
}

WriteResult WriteFileUnder(const std::filesystem::path& root, const std::string& relative,
                           std::span<const uint8_t> data, uint32_t dosTime, bool overwrite,
                           std::string* error) {
  size_t slash = relative.rfind('/');
  if (slash != std::string::npos && !MakeFoldersUnder(root, relative.substr(0, slash), error)) {
    return WriteResult::kFailed;
  }
  std::filesystem::path path = root / relative;
  // O_EXCL also refuses a symbolic link in the way, dangling or not.
  const int mode = overwrite ? O_TRUNC : O_EXCL;
  // O_NOFOLLOW covers only the last component, so the folders above it are checked in
  // MakeFoldersUnder.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | mode | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) {
      *error = path.string() + " already exists; not overwriting it (--overwrite replaces it)";
      return WriteResult::kExists;
    }
    *error = "cannot write " + path.string() + ": " +
             (errno == ELOOP ? std::string("it is a symbolic link") : ErrnoText());
    return WriteResult::kFailed;
  }
  bool ok = WriteAll(fd, data.data(), data.size());
  if (!ok) *error = "cannot write " + path.string() + ": " + ErrnoText();
  // Comes after the data, since writing updates the modification time.
  if (ok) SetModificationTime(fd, dosTime);
  // A failed close counts as a failed write, but an earlier message is kept.
  if (::close(fd) != 0 && ok) {
    *error = "cannot write " + path.string() + ": " + ErrnoText();
    ok = false;
  }
  return ok ? WriteResult::kOk : WriteResult::kFailed;
}

}  // namespace kelvo::archive_cli
