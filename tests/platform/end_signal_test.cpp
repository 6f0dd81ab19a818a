// End signals in a child process: the first one is what counts, and an ending that takes
// longer than the grace period is cut short with a line naming the signal.
#include "platform/sys/end_signal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace kelvo::sys {
namespace {

struct Ended {
  int status = -1;
  std::string err;
  double seconds = 0;
};

// Runs body in a child whose stderr comes back; its exit status as the shell gives it.
template <typename Body>
Ended InChild(Body body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    _exit(body());
  }
  close(fds[1]);
  Ended out;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.err.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return out;
}

TEST(EndSignals, TheFirstCountsAndASlowEndingIsCutShort) {
  const Ended cut = InChild([] {
    InstallEndSignals(200);
    if (EndSignalled()) return 10;
    raise(SIGHUP);
    raise(SIGTERM);
    if (!EndSignalled() || EndSignalNumber() != SIGHUP) return 11;
    // An ending that never finishes.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return 12;
  });
  EXPECT_EQ(cut.status, 128 + SIGHUP) << cut.err;
  EXPECT_GE(cut.seconds, 0.15);
  EXPECT_LT(cut.seconds, 2.0);
  EXPECT_NE(cut.err.find(": SIGHUP: ending took too long; stopped at once\n"), std::string::npos)
      << cut.err;

  // An ending in time is never cut, and a signal forgotten stops its deadline.
  const Ended in_time = InChild([] {
    InstallEndSignals(300);
    raise(SIGINT);
    if (EndSignalNumber() != SIGINT) return 11;
    ClearEndSignal();
    if (EndSignalled()) return 12;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return 0;
  });
  EXPECT_EQ(in_time.status, 0) << in_time.err;
  EXPECT_EQ(in_time.err, "");
}

TEST(EndSignals, SignalsHaveTheirNames) {
  EXPECT_STREQ(SignalName(SIGBUS), "SIGBUS");
  EXPECT_STREQ(SignalName(SIGSEGV), "SIGSEGV");
  EXPECT_STREQ(SignalName(SIGTERM), "SIGTERM");
  EXPECT_STREQ(SignalName(0), "signal");
}

}  // namespace
}  // namespace kelvo::sys
