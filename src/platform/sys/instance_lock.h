#pragma once
// InstanceLock: one saver (full screen or test window) and one configuration
// dialog per user and display. A lock file in the user's runtime folder carries an
// open-file-description lock: the kernel drops it when its holder ends, however it ends,
// and anyone can ask whether it is held without taking it.

#include <string>

namespace kelvo::sys {

class InstanceLock {
 public:
  enum Kind { kSaver, kDialog };
  enum class Result {
    kAcquired,
    kHeldElsewhere,  // another instance runs: the caller should end quietly
    kUnavailable,    // no usable lock folder or file: nothing is known, the caller may run
  };

  InstanceLock() = default;
  ~InstanceLock() { Release(); }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when some open lock of this kind (in this or another process) holds the file.
  static bool IsHeld(Kind kind);
  Result Acquire(Kind kind);
  void Release();
  bool held() const { return fd_ >= 0; }

  // "<folder>/kelvo-3d-saver-<saver|dialog>-<display>.lock"; empty without a usable
  // folder. The folder is $XDG_RUNTIME_DIR, else "<tmp_root>/kelvo-3d-saver-<uid>" made
  // 0700 and accepted only when it is ours, private and no symbolic link.
  static std::string LockPath(Kind kind, const std::string& tmp_root = "/tmp");
  // $DISPLAY (without a screen suffix), else $WAYLAND_DISPLAY, else "none"; characters
  // other than letters, digits, '.', '-' and '_' become '_'.
  static std::string DisplayTag();
  // The private fallback folder under tmp_root, made when missing; empty when unsafe.
  static std::string PrivateFolder(const std::string& tmp_root);

 private:
  int fd_ = -1;
};

}  // namespace kelvo::sys
