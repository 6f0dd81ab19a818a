/*
 * Keeps one holder per kind, user and display by locking a file whose path each process works out
 * in the same way. LockPath joins a usable folder, the kind and the display tag; Acquire opens
 * that file and takes a write lock without waiting, while IsHeld only queries it. The lock lives
 * as long as the descriptor in fd_, and the file stays on disk after Release, so its presence
 * alone means nothing.
 */
#include "platform/sys/instance_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kelvo::sys {
namespace {

// Leaves out '/', so a display name cannot add a folder level to the lock path.
bool IsSafeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

// ":0.0" and ":0" are the same display to a user: drop the screen number.
std::string WithoutScreen(std::string display) {
  const size_t colon = display.rfind(':');
  const size_t dot = display.rfind('.');
  // The dot must follow the colon: "host.lan:0.1" becomes "host.lan:0", but "host.lan:0" keeps the
  // dot in its host name.
  if (colon != std::string::npos && dot != std::string::npos && dot > colon) {
    display.resize(dot);
  }
  return display;
}

const char* NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

bool IsUsableRuntimeDir(const char* dir) {
  struct stat st;
  return dir != nullptr && dir[0] == '/' && stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

// A length of 0 reaches to the end of the file however long it is, so an empty file can be locked.
// The zeroed struct matters too: open-file-description locks require l_pid to be 0.
struct flock WholeFile(short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace

std::string InstanceLock::DisplayTag() {
  std::string tag;
  if (const char* x11 = NonEmptyEnv("DISPLAY")) {
    tag = WithoutScreen(x11);
  } else if (const char* wayland = NonEmptyEnv("WAYLAND_DISPLAY")) {
    tag = wayland;
  } else {
    tag = "none";
  }
  for (char& c : tag) {
    if (!IsSafeChar(c)) c = '_';
  }
  return tag;
}

std::string InstanceLock::PrivateFolder(const std::string& tmp_root) {
  const std::string folder = tmp_root + "/kelvo-3d-saver-" + std::to_string(getuid());
  // An existing folder is accepted here and then has to pass the checks below.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) return {};
  // lstat looks at a link itself, so a link to a folder fails S_ISDIR. Mode 0755 & 077 is 055, so
  // that folder is refused.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) return {};
  return folder;
}

std::string InstanceLock::LockPath(Kind kind, const std::string& tmp_root) {
  const char* runtime = NonEmptyEnv("XDG_RUNTIME_DIR");
  const std::string folder = IsUsableRuntimeDir(runtime) ? runtime : PrivateFolder(tmp_root);
  if (folder.empty()) return {};
  const char* name = kind == kSaver ? "saver" : "dialog";
  return folder + "/kelvo-3d-saver-" + name + "-" + DisplayTag() + ".lock";
}

bool InstanceLock::IsHeld(Kind kind) {
  const std::string path = LockPath(kind);
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // never made: nobody holds it
  // Asks without taking anything, so a holder is never disturbed.
  struct flock probe = WholeFile(F_WRLCK);
  // The kernel sets l_type to F_UNLCK when nothing conflicts, else describes the conflicting lock.
  // A failed query counts as not held.
  const bool held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return held;
}

InstanceLock::Result InstanceLock::Acquire(Kind kind) {
  // Must come first: the new open gets its own description, so a lock still held through fd_ would
  // conflict and be reported as held elsewhere.
  Release();
  const std::string path = LockPath(kind);
  if (path.empty()) return Result::kUnavailable;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Result::kUnavailable;
  struct flock lock = WholeFile(F_WRLCK);
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    // Read before close, which may change errno.
    const bool busy = errno == EAGAIN || errno == EACCES;
    close(fd);
    return busy ? Result::kHeldElsewhere : Result::kUnavailable;
  }
  fd_ = fd;
  return Result::kAcquired;
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  close(fd_);  // closing the last descriptor of the description drops its lock
  fd_ = -1;
}

}  // namespace kelvo::sys
