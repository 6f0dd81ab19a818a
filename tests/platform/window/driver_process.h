#pragma once
// The window driver as a child process: its stdout read line by line with deadlines, its
// stdin for commands.

#include <string>
#include <vector>

namespace kelvo::window::testing {

class DriverProcess {
 public:
  DriverProcess() = default;
  ~DriverProcess();
  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;

  bool Start(const std::vector<std::string>& args);
  // The next line that starts with prefix (earlier lines are skipped); empty after the
  // timeout or the end of the output.
  std::string WaitLine(const std::string& prefix, int timeout_ms = 10000);
  void Send(const std::string& line);
  void Signal(int signal_number);
  // The exit status, or -1 when it did not end in time.
  int WaitExit(int timeout_ms = 10000);
  // Every line read so far, for failure messages.
  const std::string& transcript() const { return transcript_; }
  bool alive();

 private:
  bool ReadLine(std::string* line, int timeout_ms);

  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::string transcript_;
};

// Runs a shell command (under a 10 s timeout) and returns its stdout without the final
// newline.
std::string Shell(const std::string& command);

// The X id of a visible top-level window whose name matches the pattern, waiting up to
// 10 s for it; empty if none came. xdotool dies on a window destroyed while it walks the
// tree (a client's short-lived helper window), so a failed walk is simply tried again.
std::string FindVisibleWindow(const std::string& name_pattern);

}  // namespace kelvo::window::testing
