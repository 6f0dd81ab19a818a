/*
 * Records the first end signal in an atomic that ordinary code polls, and starts a one-shot timer
 * behind it. If the process is still running when the timer fires, the SIGALRM handler writes a
 * line to stderr and leaves with _exit. Both handlers and the public calls share g_signal and
 * g_grace_ms, so InstallEndSignals must run before polling can see anything.
 */
#include "platform/sys/end_signal.h"

#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace kelvo::sys {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_signal{0};
std::atomic<int> g_grace_ms{kEndGraceMs};
static_assert(std::atomic<int>::is_always_lock_free);

void WriteText(const char* text) {
  const size_t n = std::strlen(text);
  if (write(STDERR_FILENO, text, n) < 0) {
    // Nothing else to tell it to.
  }
}

void OnDeadline(int) {
  const int signal = g_signal.load();
  WriteText(program_invocation_short_name);
  WriteText(": ");
  WriteText(SignalName(signal));
  WriteText(": ending took too long; stopped at once\n");
  // _exit runs no atexit handlers and flushes no streams, which could hang in the code interrupted
  // here. SIGTERM (15) gives status 143.
  _exit(128 + signal);
}

// Fires once, since it_interval stays 0: 1500 ms becomes 1 s and 500000 us. 0 disarms the timer.
void SetTimer(int ms) {
  itimerval timer{};
  timer.it_value.tv_sec = ms / 1000;
  timer.it_value.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void ArmDeadline() {
  const int grace = g_grace_ms.load();
  if (grace <= 0) return;
  struct sigaction action {};
  action.sa_handler = OnDeadline;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  SetTimer(grace);
}

void OnEndSignal(int signal) {
  const int saved_errno = errno;
  int expected = 0;
  // Only the change from 0 arms the timer, so a second signal neither replaces the number nor
  // extends the grace period.
  if (g_signal.compare_exchange_strong(expected, signal)) ArmDeadline();
  errno = saved_errno;
}

}  // namespace

void InstallEndSignals(int grace_ms) {
  // Stored before the handlers go in, so a signal arriving at once finds this grace period.
  g_grace_ms.store(grace_ms);
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // Code that reads files or sleeps need not expect EINTR.
  action.sa_flags = SA_RESTART;
  for (int signal : kEndSignals) sigaction(signal, &action, nullptr);
}

bool EndSignalled() {
  return g_signal.load() != 0;
}

int EndSignalNumber() {
  return g_signal.load();
}

void ClearEndSignal() {
  if (g_signal.exchange(0) != 0 && g_grace_ms.load() > 0) SetTimer(0);
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGILL:
      return "SIGILL";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGKILL:
      return "SIGKILL";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGPIPE:
      return "SIGPIPE";
    case SIGALRM:
      return "SIGALRM";
    case SIGTERM:
      return "SIGTERM";
    case SIGSYS:
      return "SIGSYS";
    default:
      return "signal";
  }
}

}  // namespace kelvo::sys
