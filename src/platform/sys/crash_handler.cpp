#include "platform/sys/crash_handler.h"

#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace kelvo::sys {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr size_t kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
// The report's symbol, line and variable lookups run on this stack: generous.
constexpr size_t kAlternateStackSize = 512 * 1024;

std::atomic<FaultReporter> g_reporter{nullptr};
bool g_installed = false;
struct sigaction g_previous[kSignalCount];
// The thread writing a report; 0 while none is.
std::atomic<pid_t> g_reporting_thread{0};
// The watchdog's: the signal being reported, and SIGALRM's action before.
volatile sig_atomic_t g_reported_signal = 0;
struct sigaction g_previous_alarm;

// Ends the process by the default action of the signal. A signal from a faulting
// instruction that is still pending here comes back when the instruction runs again.
void DieOf(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

void OnWatchdog(int) {
  DieOf(g_reported_signal);
}

// Returns the seconds left of an alarm the program had set.
unsigned StartWatchdog(int signal) {
  g_reported_signal = signal;
  struct sigaction action {};
  action.sa_handler = OnWatchdog;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  sigaction(SIGALRM, &action, &g_previous_alarm);
  return alarm(kReportSeconds);
}

void StopWatchdog(unsigned previous_alarm) {
  alarm(previous_alarm);
  sigaction(SIGALRM, &g_previous_alarm, nullptr);
}

// False when the fault came from inside this thread's own report. A fault in another
// thread waits: the report under way normally ends the process.
bool EnterReport() {
  const pid_t self = gettid();
  for (;;) {
    pid_t expected = 0;
    if (g_reporting_thread.compare_exchange_strong(expected, self)) return true;
    if (expected == self) return false;
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

void PassOn(int signal, siginfo_t* info, void* context) {
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (kFatalSignals[i] != signal) continue;
    const struct sigaction& previous = g_previous[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(signal, info, context);
      return;
    }
    // Ignoring a fault would only run the faulting instruction again.
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
        previous.sa_handler != SIG_IGN) {
      previous.sa_handler(signal);
      return;
    }
  }
  DieOf(signal);
}

void OnFault(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  if (!EnterReport()) {
    DieOf(signal);
    errno = saved_errno;
    return;
  }
  const unsigned alarm_left = StartWatchdog(signal);
  if (FaultReporter reporter = g_reporter.load()) reporter(signal, info, context);
  StopWatchdog(alarm_left);
  PassOn(signal, info, context);
  g_reporting_thread.store(0);
  errno = saved_errno;
}

// Below the stack a guard page, so that overflowing it faults instead of writing over
// whatever lies there.
bool SetUpAlternateStack() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* base = mmap(nullptr, kAlternateStackSize + page, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return false;
  mprotect(base, page, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(base) + page;
  stack.ss_size = kAlternateStackSize;
  return sigaltstack(&stack, nullptr) == 0;
}

}  // namespace

bool InstallFaultHandler(FaultReporter reporter) {
  g_reporter.store(reporter);
  if (g_installed) return true;
  g_installed = true;
  // Without it the handler still runs, only a stack overflow then goes unreported.
  SetUpAlternateStack();
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  bool ok = true;
  for (size_t i = 0; i < kSignalCount; ++i) {
    ok = sigaction(kFatalSignals[i], &action, &g_previous[i]) == 0 && ok;
  }
  return ok;
}

}  // namespace kelvo::sys
