#pragma once
// Programs run as child processes in a folder of the test's choosing, for tests that watch
// them die: how they ended and what they left behind.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::media::testing {

struct ChildOptions {
  std::string dir;               // the working directory
  std::vector<std::string> env;  // NAME=VALUE to set, NAME alone to unset
  bool remove_dir = false;  // rmdir the working directory once in it: nothing can be made there
};

// The sanitizers would catch the faults first and end the process their own way; the
// options the test runs with are kept.
inline std::string NoSanitizerFaultHandling() {
  const char* inherited = std::getenv("ASAN_OPTIONS");
  const std::string base =
      inherited != nullptr && inherited[0] != '\0' ? std::string(inherited) + ":" : "";
  return "ASAN_OPTIONS=" + base +
         "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}

// The child's pid, or -1. It writes to the test's own output.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
                   const ChildOptions& options) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The test is single-threaded: the environment can be changed after fork.
  if (chdir(options.dir.c_str()) != 0) _exit(126);
  if (options.remove_dir && rmdir(options.dir.c_str()) != 0) _exit(126);
  for (const std::string& e : options.env) {
    const size_t eq = e.find('=');
    if (eq == std::string::npos) {
      unsetenv(e.c_str());
    } else {
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }
  execv(argv[0], argv.data());
  _exit(127);
}

// The wait status, or -1 when the child did not end in time (it is killed then).
inline int WaitStatus(pid_t pid, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Waits until the child has a handler for the signal (SigCgt in /proc/PID/status).
inline bool WaitUntilCatching(pid_t pid, int signal_number, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  const std::string status_file = "/proc/" + std::to_string(pid) + "/status";
  do {
    std::ifstream in(status_file);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      if ((caught >> (signal_number - 1) & 1) != 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// "killed by SIGSEGV", "exit status 77": for failure messages.
inline std::string DescribeStatus(int status) {
  if (status == -1) return "still running";
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace kelvo::media::testing
