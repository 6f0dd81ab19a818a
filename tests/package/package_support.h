#pragma once
// The built Debian package for the tests: where it is, its contents unpacked into a scratch
// root, and shell commands run on them.

#include <string>

namespace kelvo::package::testing {

// The package and its debug symbols, as the package.build fixture leaves them.
inline constexpr const char* kDeb = KELVO_DEB_PATH;
inline constexpr const char* kDdeb = KELVO_DDEB_PATH;
inline constexpr const char* kSourceDir = KELVO_SOURCE_DIR;

struct Result {
  int status = -1;     // the exit status; -1 when it did not exit by itself
  std::string output;  // stdout and stderr together
};

// Runs the command through sh under a timeout of that many seconds.
Result RunCommand(const std::string& command, int timeout_s = 30);

// The text as one shell word.
std::string Quote(const std::string& text);

// A file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// A fresh folder under /tmp that any user may read (XScreenSaver's daemon runs the hack as
// another user), removed with everything in it at destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// dpkg -x of the package into a scratch folder: path() is the root the package's /usr
// lands under.
class Unpacked {
 public:
  explicit Unpacked(const std::string& deb);

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& relative) const { return dir_.path() + "/" + relative; }

 private:
  ScratchDir dir_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace kelvo::package::testing
