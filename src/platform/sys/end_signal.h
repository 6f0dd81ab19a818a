#pragma once
// The signals that ask the process to end (SIGTERM, SIGINT, SIGHUP): one handler that
// records the first of them, for every loop and wait of the program to poll, and a
// deadline behind it. Screen-saver daemons send SIGTERM and wait; whatever the program is
// doing then (loading, a message box, a dialog), it ends in time: an orderly ending that
// takes longer than the grace period is cut short with _exit.
//
// Nothing here knows what ending means for the program; the polling code decides.

namespace kelvo::sys {

// Past this, an ending that has not finished is cut short.
inline constexpr int kEndGraceMs = 700;

// Installs the handler (again: only the grace period changes). grace_ms <= 0: no deadline.
void InstallEndSignals(int grace_ms = kEndGraceMs);
// True once an end signal arrived.
bool EndSignalled();
// The first end signal that arrived; 0 before any.
int EndSignalNumber();
// Forgets a signal that arrived (tests), and stops its deadline.
void ClearEndSignal();

// "SIGTERM", "SIGSEGV", ...; "signal" for a number it does not know. Async-signal-safe.
const char* SignalName(int signal);

}  // namespace kelvo::sys
