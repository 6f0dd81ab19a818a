/*
 * Writes a report of a fatal signal from inside the fault handler. InstallCrashReporter works out
 * the fallback path while allocation is still allowed and leaves it in g_state_log, then registers
 * WriteCrashReport. That opens the log and goes from the parts that need least to the one that
 * needs most: fault and registers are formatted in fixed buffers, while the stack part uses
 * strings, vectors and debug info. A failure there costs only the later sections.
 */
#include "media/crash_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/crash_handler.h"
#include "platform/sys/debug_info.h"
#include "platform/sys/end_signal.h"
#include "platform/sys/fault_info.h"

namespace kelvo::media {
namespace {

using sys::FaultRegisters;
using sys::ProcessDebugInfo;
using sys::StackFrame;
using sys::VariableValue;

// Relative, so the first open follows the working directory at the moment of the fault; it also
// ends the fallback path.
constexpr char kLogName[] = "crash.log";
constexpr int kMaxFrames = 64;
constexpr int kGlobalLines = 400;

// The state folder's log, worked out at install: before its file is open the handler may
// not allocate. Empty: no fallback.
char g_state_log[1024];

using Hex = unsigned long long;

// Only absolute values count, so the fallback does not depend on the working directory. With
// HOME=/home/u and no XDG_STATE_HOME the result is /home/u/.local/state/kelvo-3d-saver/crash.log.
void FindStateLog() {
  std::string base;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else if (home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.local/state";
  }
  const std::string path = base.empty() ? "" : base + "/kelvo-3d-saver/" + kLogName;
  // The NUL must fit too: 1023 characters are the longest path kept. A longer one leaves the
  // zero-filled buffer empty, which OpenLog reads as no fallback.
  if (path.size() >= sizeof g_state_log) return;
  std::memcpy(g_state_log, path.c_str(), path.size() + 1);
}

// The folders above the file, made as needed; async-signal-safe.
void MakeFolders(const char* file) {
  char path[sizeof g_state_log];
  size_t i = 0;
  for (; file[i] != '\0' && i + 1 < sizeof path; ++i) path[i] = file[i];
  path[i] = '\0';
  // Starting at 1 skips the root slash. For "/a/b/crash.log" this makes "/a", then "/a/b"; the
  // file name has no slash after it and is left to open.
  for (size_t j = 1; j < i; ++j) {
    if (path[j] != '/') continue;
    path[j] = '\0';
    // The result is not checked: a folder that already exists fails here as well, and a real
    // failure shows when OpenLog opens the file.
    mkdir(path, 0700);
    path[j] = '/';
  }
}

int OpenLog() {
  // O_APPEND keeps the reports of earlier crashes.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  const int fd = open(kLogName, kFlags, 0644);
  if (fd >= 0 || g_state_log[0] == '\0') return fd;
  MakeFolders(g_state_log);
  return open(g_state_log, kFlags, 0600);
}

// Each piece goes out at once, so a report cut short by a second fault keeps what it had.
class Report {
 public:
  explicit Report(int fd) : fd_(fd) {}

  void Text(const char* text) { Write(text, std::strlen(text)); }

  __attribute__((format(printf, 2, 3))) void Print(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so a 1500-character line must be
    // clamped to the 1023 really in the buffer.
    if (n > 0) Write(line, std::min(static_cast<size_t>(n), sizeof line - 1));
  }

 private:
  void Write(const char* data, size_t size) {
    // write may take only part of the data, so the rest is offered again; an error or a zero drops
    // the rest of this piece instead of looping forever.
    while (size > 0) {
      const ssize_t n = write(fd_, data, size);
      if (n <= 0) return;
      data += n;
      size -= static_cast<size_t>(n);
    }
  }

  // Borrowed: WriteCrashReport opens and closes it.
  int fd_;
};

void WriteFault(Report& out, int signal, const siginfo_t& info, const FaultRegisters& regs) {
  out.Text("//=====================================================\r\n");
  const sys::FaultCode code = sys::ClassifyFault(signal, info, regs.sp);
  // The Windows code says what kind of fault; the signal is what Linux delivered (already
  // the name for a signal without a code of its own).
  const char* signal_name = sys::SignalName(signal);
  if (std::strcmp(code.name, signal_name) == 0) {
    out.Print("Exception code: %08X %s\r\n", code.code, code.name);
  } else {
    out.Print("Exception code: %08X %s (%s)\r\n", code.code, code.name, signal_name);
  }
  sys::ModuleSegment segment;
  sys::FindModuleSegment(regs.pc, &segment);
  // Hex gives %llX the unsigned long long it reads, since a 64-bit integer may be a plain unsigned
  // long; the braces refuse a narrowing conversion.
  out.Print("Fault address:  %016llX %02X:%08llX %s\r\n", Hex{regs.pc}, segment.number,
            Hex{segment.offset}, segment.path);
}

void WriteRegisters(Report& out, const FaultRegisters& r) {
  out.Text("\r\nRegisters:\r\n");
#if defined(__x86_64__)
  const struct {
    const char* name;
    uint64_t value;
  } general[] = {{"RAX", r.rax}, {"RBX", r.rbx}, {"RCX", r.rcx}, {"RDX", r.rdx}, {"RSI", r.rsi},
                 {"RDI", r.rdi}, {"R8", r.r8},   {"R9", r.r9},   {"R10", r.r10}, {"R11", r.r11},
                 {"R12", r.r12}, {"R13", r.r13}, {"R14", r.r14}, {"R15", r.r15}};
  for (const auto& g : general) out.Print("%s:%016llX\r\n", g.name, Hex{g.value});
  out.Print("CS:RIP:%04X:%016llX\r\n", r.cs, Hex{r.pc});
  out.Print("SS:RSP:%04X:%016llX  RBP:%016llX\r\n", r.ss, Hex{r.sp}, Hex{r.rbp});
  out.Print("DS:%04X  ES:%04X  FS:%04X  GS:%04X\r\n", r.ds, r.es, r.fs, r.gs);
  out.Print("Flags:%08X\r\n", r.flags);
#else
  out.Print("PC:%016llX\r\nSP:%016llX\r\n", Hex{r.pc}, Hex{r.sp});
#endif
}

void WriteFrame(Report& out, ProcessDebugInfo& debug, const StackFrame& frame) {
  out.Print("%016llX  %016llX  ", Hex{frame.pc}, Hex{frame.cfa});
  std::string text;
  uint64_t displacement = 0;
  if (debug.Symbol(frame, &text, &displacement)) {
    // Names go through Text because Print would cut a long one at 1023 characters.
    out.Text(text.c_str());
    out.Print("+%llX", Hex{displacement});
  } else {
    sys::ModuleSegment segment;
    sys::FindModuleSegment(frame.lookup_pc, &segment);
    // The segment is looked up by lookup_pc, so the distance to pc is added back. If lookup_pc is
    // one below pc and lies at offset 0x1F, the line shows 0x20.
    out.Print("%04X:%08llX %s", segment.number, Hex{segment.offset + (frame.pc - frame.lookup_pc)},
              segment.path);
  }
  int line = 0;
  if (debug.SourceLine(frame, &text, &line)) {
    out.Text("  ");
    out.Text(text.c_str());
    out.Print(" line %u", static_cast<unsigned>(line));
  }
  out.Text("\r\n");
}

// Control characters would break the report's lines.
std::string Printable(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
    // UTF-8 text would turn into dots.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '.';
  }
  return result;
}

std::string ValueText(const VariableValue& v) {
  // Room for the longest "%f": the largest double has 309 digits before the point and 6 after, 320
  // characters with a minus sign and " = ".
  char text[400];
  text[0] = '\0';
  switch (v.kind) {
    case VariableValue::Kind::kInteger:
    case VariableValue::Kind::kPointer:
      // The bits are zero-extended: the same "%X" for every size.
      std::snprintf(text, sizeof text, " = %llX", Hex{v.bits});
      break;
    case VariableValue::Kind::kFloat:
      if (v.size == sizeof(float)) {
        float f;
        // The bits are the float's own pattern, so they are copied, not converted: 0x3F800000
        // prints as 1.000000. A float of a size handled by neither branch leaves the text empty
        // and only the name is shown.
        std::memcpy(&f, &v.bits, sizeof f);
        std::snprintf(text, sizeof text, " = %f", static_cast<double>(f));
      } else if (v.size == sizeof(double)) {
        double d;
        std::memcpy(&d, &v.bits, sizeof d);
        std::snprintf(text, sizeof text, " = %lf", d);
      }
      break;
    case VariableValue::Kind::kString:
      return " = \"" + Printable(v.text) + "\"";
    case VariableValue::Kind::kStruct:
      return " " + v.text;
    case VariableValue::Kind::kNone:
      break;
  }
  return text;
}

void WriteVariable(Report& out, const VariableValue& v) {
  // One tab at depth 0 and one more per level, so a member at depth 2 stands behind three.
  std::string line(static_cast<size_t>(v.depth) + 1, '\t');
  if (v.role == VariableValue::Role::kParameter) line += "Parameter ";
  if (v.role == VariableValue::Role::kLocal) line += "Local ";
  line += "'" + v.name + "'" + ValueText(v) + "\r\n";
  out.Text(line.c_str());
}

// Without debug info or frames the report ends after the registers, globals included.
void WriteStack(Report& out, const void* context, const FaultRegisters& regs) {
  ProcessDebugInfo debug;
  if (!debug.Open()) return;
  std::vector<StackFrame> frames(kMaxFrames);
  const int count = debug.Walk(context, frames.data(), kMaxFrames);
  if (count == 0) return;
  out.Text("\r\nCall stack:\r\n");
  out.Text("Address   Frame     Function            SourceFile\r\n");
  // The plain stack goes out in full before any variable is read, so it is already in the file if
  // reading values fails; the second pass repeats each frame line as a heading.
  for (int i = 0; i < count; ++i) WriteFrame(out, debug, frames[i]);

  const auto write_variable = [&out](const VariableValue& v) { WriteVariable(out, v); };
  out.Text("========================\r\n");
  out.Text("Local Variables And Parameters\r\n");
  for (int i = 0; i < count; ++i) {
    WriteFrame(out, debug, frames[i]);
    debug.FrameVariables(frames[i], write_variable);
  }
  out.Text("========================\r\n");
  out.Text("Global Variables\r\n");
  debug.GlobalVariables(regs.pc, kGlobalLines, write_variable);
  out.Text("\r\n");
}

// Runs in the signal handler; with no log to open it returns without a report.
void WriteCrashReport(int signal, const siginfo_t* info, const void* context) {
  const int fd = OpenLog();
  if (fd < 0) return;
  Report out(fd);
  const FaultRegisters regs = sys::ReadRegisters(context);
  WriteFault(out, signal, *info, regs);
  WriteRegisters(out, regs);
  // Out of memory, the report ends where it got to; the process still dies of its signal.
  try {
    WriteStack(out, context, regs);
  } catch (...) {
  }
  // Pushes the report to the disk before the handler returns and the process dies.
  fsync(fd);
  close(fd);
}

}  // namespace

bool InstallCrashReporter() {
  // Must come before the handler is installed: a fault right afterwards already reads g_state_log.
  FindStateLog();
  return sys::InstallFaultHandler(WriteCrashReport);
}

}  // namespace kelvo::media
