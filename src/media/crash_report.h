#pragma once
// The crash report: when the process dies of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP), a description of it is appended to "crash.log" in the working
// directory: the exception code, the fault address, the registers, the call stack with
// symbols and source lines, each frame's parameters and locals, and the faulting module's
// globals. Where the working directory cannot take the file (XScreenSaver starts hacks in
// the home folder or in /), it goes to $XDG_STATE_HOME/kelvo-3d-saver/crash.log
// (~/.local/state/... by default). The process still dies of its signal afterwards.
// docs/crash-report.md describes the format.

namespace kelvo::media {

// Call first thing in main, before any other thread starts: the alternate stack that lets
// a stack overflow be reported is the calling thread's. The state folder is looked up now,
// from the environment of this moment. False when a signal could not be caught.
bool InstallCrashReporter();

}  // namespace kelvo::media
