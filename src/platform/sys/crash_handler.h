#pragma once
// The process-wide handler of fatal faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGTRAP). It hands each fault to one reporter, then passes the signal on to whatever
// handled it before, or to the default action, so the process still dies of its signal.
// It runs on an alternate signal stack (of the installing thread) so that a stack overflow
// can be reported too. It does not write anything itself: the reporter does.

#include <csignal>

namespace kelvo::sys {

// Called once per fault with the signal still blocked; context is the ucontext_t of the
// interrupted thread. Until it has its file open it may only make async-signal-safe
// calls. A fault inside it ends the process at once; so does a reporter that takes longer
// than kReportSeconds (a report stuck on a lock the crashed code held).
using FaultReporter = void (*)(int signal, const siginfo_t* info, const void* context);

constexpr unsigned kReportSeconds = 30;

// Installs the handler and the calling thread's alternate stack; the first call wins, later
// ones only replace the reporter. False when a signal could not be caught.
bool InstallFaultHandler(FaultReporter reporter);

}  // namespace kelvo::sys
