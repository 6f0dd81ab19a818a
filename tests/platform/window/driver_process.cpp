/*
 * Starts a program with pipes on its standard input and output, then drives it with text lines and
 * deadlines. Bytes read from the child collect in buffer_, are cut into lines there, and each
 * finished line is also added to the transcript. A line passed over while waiting for a prefix is
 * gone for later waits, so callers must wait in the order the child prints. Reaping the child sets
 * pid_ to -1, which turns later signals into no-ops. Two free helpers run shell commands and poll
 * for a window.
 */
#include "driver_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace kelvo::window::testing {
namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

DriverProcess::~DriverProcess() {
  // End of input asks the child to finish by itself; SIGKILL follows only after 3 s. The output
  // pipe closes last, so the child's final prints still have a reader.
  if (in_ >= 0) close(in_);
  if (pid_ > 0 && WaitExit(3000) == -1) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

bool DriverProcess::Start(const std::vector<std::string>& args) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0) return false;
  if (pipe(from_child) != 0) return false;
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    close(to_child[1]);
    close(from_child[0]);
    execv(argv[0], argv.data());
    // A failed exec shows up as exit status 127, not as a false return from Start. _exit skips the
    // exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  close(to_child[0]);
  // While the parent kept this write end open, read would never report the end of the child's
  // output.
  close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  // Writing to a child that has gone then fails with an error Send can report, instead of killing
  // the test process.
  signal(SIGPIPE, SIG_IGN);
  return pid_ > 0;
}

bool DriverProcess::ReadLine(std::string* line, int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    const size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      *line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      transcript_ += *line + "\n";
      return true;
    }
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd fd = {out_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[512];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::string DriverProcess::WaitLine(const std::string& prefix, int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  std::string line;
  // Clamping to 0 still lets ReadLine hand out lines already buffered, since it looks there before
  // checking its deadline.
  while (ReadLine(&line, static_cast<int>(std::max<int64_t>(deadline - NowMs(), 0)))) {
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
  }
  return {};
}

void DriverProcess::Send(const std::string& line) {
  const std::string text = line + "\n";
  if (in_ >= 0 && write(in_, text.data(), text.size()) < 0) perror("write to driver");
}

void DriverProcess::Signal(int signal_number) {
  if (pid_ > 0) kill(pid_, signal_number);
}

int DriverProcess::WaitExit(int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  while (pid_ > 0) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // A child ended by SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (NowMs() > deadline) return -1;
    usleep(10000);
  }
  return -1;
}

bool DriverProcess::alive() {
  return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

std::string Shell(const std::string& command) {
  FILE* pipe = popen(("timeout 10 " + command).c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char chunk[256];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string FindVisibleWindow(const std::string& name_pattern) {
  const int64_t deadline = NowMs() + 10000;
  do {
    const std::string id =
        Shell("xdotool search --onlyvisible --name '" + name_pattern + "' 2>/dev/null | head -n 1");
    if (!id.empty()) return id;
    usleep(100 * 1000);
  } while (NowMs() < deadline);
  return {};
}

}  // namespace kelvo::window::testing
