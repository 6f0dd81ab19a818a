// The crash report of processes that really crash: crash_victim installs the reporter and
// dies in known ways inside a function whose parameters and locals are known.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/child_process.h"
#include "platform/store/scratch_dir.h"

namespace kelvo::media {
namespace {

namespace fs = std::filesystem;
using store::testing::ReadText;
using store::testing::ScratchDir;
using testing::ChildOptions;
using testing::DescribeStatus;

// Each test runs crash_victim in a child process with a word that picks the fault, checks how it
// ended, and then takes its crash.log apart. Reports splits a log into reports, Section cuts one
// titled part out of a report, and Lines and FrameVariables go down to single lines and frames.
// Expected line numbers are looked up in the victim's source by marker comments, so they stay
// right when that file is edited. All text in the log ends its lines with a carriage return and a
// line feed, and the helpers count on that.
constexpr char kSeparator[] = "//=====================================================\r\n";
// Closes a section. The longer separator ends in the same characters, so a section cannot run past
// the start of the next report either.
constexpr char kRule[] = "========================\r\n";
constexpr int kTimeoutMs = 60000;

// The number of the victim's source line that ends in "// fault: <kind>".
int MarkerLine(const std::string& kind) {
  std::ifstream in(KELVO_CRASH_VICTIM_SOURCE);
  const std::string marker = "// fault: " + kind;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // The length is tested first, since the subtraction would wrap around for a line shorter than
    // the marker.
    if (line.size() >= marker.size() &&
        line.compare(line.size() - marker.size(), marker.size(), marker) == 0) {
      return number;
    }
  }
  // No line has this number, so a missing marker or source file makes the frame checks fail.
  return -1;
}

std::string FaultLine(const std::string& kind) {
  return "crash_victim.cpp line " + std::to_string(MarkerLine(kind));
}

// The reports of a log, each from its separator to the next.
std::vector<std::string> Reports(const std::string& log) {
  std::vector<std::string> reports;
  for (size_t at = log.find(kSeparator); at != std::string::npos;) {
    // Searching from one past the start keeps the current separator from being found again.
    const size_t next = log.find(kSeparator, at + 1);
    reports.push_back(log.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
  return reports;
}

// From the line after the title to the next rule (or the end).
std::string Section(const std::string& report, const std::string& title) {
  const size_t start = report.find(title);
  // A missing title gives an empty section, so the checks on its content fail instead of reading
  // from a wrong place.
  if (start == std::string::npos) return "";
  const size_t body = start + title.size();
  const size_t end = report.find(kRule, body);
  return report.substr(body, end == std::string::npos ? end : end - body);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  // Blank lines are kept and so is a last line without an ending: "a\r\n\r\nb" gives "a", "" and
  // "b".
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end == std::string::npos ? end : end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

bool HasFrame(const std::string& stack, const std::string& function, const std::string& line) {
  for (const std::string& frame : Lines(stack)) {
    // Both texts must be on the same line; the function in one frame and the source line in
    // another do not count.
    if (frame.find(function) != std::string::npos && frame.find(line) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A frame's line in the variables section and the tab-indented lines under it.
std::string FrameVariables(const std::string& section, const std::string& function) {
  std::string result;
  bool inside = false;
  for (const std::string& line : Lines(section)) {
    if (!line.empty() && line[0] != '\t') {
      // The next frame's line ends the search, so for a function that appears repeatedly only its
      // first frame is returned.
      if (inside) break;
      inside = line.find(function) != std::string::npos;
    } else if (inside) {
      result += line + "\r\n";
    }
  }
  return result;
}

class CrashReport : public ::testing::Test {
 protected:
  // The child changes into this folder before it starts the victim, so it has to exist by then.
  void SetUp() override { fs::create_directory(Work()); }

  std::string Work() const { return dir_.File("work"); }
  std::string Log() const { return ReadText(dir_.File("work/crash.log")); }

  // The victim's wait status. It runs in the work folder unless options say otherwise.
  int RunVictim(const std::string& how, ChildOptions options = {}) {
    if (options.dir.empty()) options.dir = Work();
    // Put in front because Spawn applies the entries in order: what a test passes comes later and
    // can replace or unset these defaults.
    options.env.insert(options.env.begin(), {testing::NoSanitizerFaultHandling(),
                                             "XDG_STATE_HOME=" + dir_.File("state")});
    const pid_t pid = testing::Spawn(KELVO_CRASH_VICTIM, {how}, options);
    // A failed start and a timeout both give -1, which counts neither as a signal nor as a normal
    // exit.
    return pid > 0 ? testing::WaitStatus(pid, kTimeoutMs) : -1;
  }

  ScratchDir dir_;
};

TEST_F(CrashReport, EachCrashAppendsAReportThatNamesTheFaultingFunctionAndLine) {
  // Both runs share one folder, so the second report has to be added to the log and not replace
  // the first.
  for (int run = 0; run < 2; ++run) {
    const int status = RunVictim("segv");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << DescribeStatus(status);
  }
  const std::string log = Log();
  EXPECT_EQ(log.rfind(kSeparator, 0), 0u) << log.substr(0, 200);
  const std::vector<std::string> reports = Reports(log);
  ASSERT_EQ(reports.size(), 2u) << log;
  for (const std::string& report : reports) {
    const std::vector<std::string> stack = Lines(Section(report, "Call stack:\r\n"));
    ASSERT_GE(stack.size(), 2u) << report;
    EXPECT_EQ(stack[0], "Address   Frame     Function            SourceFile");
    EXPECT_NE(stack[1].find("FailInside("), std::string::npos) << stack[1];
    EXPECT_NE(stack[1].find(FaultLine("segv")), std::string::npos) << stack[1];
    // The fault address, RIP and the innermost frame are the same instruction.
    const size_t at = report.find("Fault address:  ");
    ASSERT_NE(at, std::string::npos);
    // The title with its two spaces is 16 characters long, and the address after it is 16 digits.
    const std::string pc = report.substr(at + 16, 16);
    EXPECT_NE(report.find("RIP:0033:" + pc + "\r\n"), std::string::npos) << report;
    EXPECT_EQ(stack[1].rfind(pc + "  ", 0), 0u) << stack[1];
    EXPECT_NE(report.find("/crash_victim\r\n", at), std::string::npos) << "the module";
  }
  for (size_t i = log.find('\n'); i != std::string::npos; i = log.find('\n', i + 1)) {
    ASSERT_TRUE(i > 0 && log[i - 1] == '\r') << "a bare line feed at " << i;
  }
  // The fallback folder must not even be created when the working directory can be written.
  EXPECT_FALSE(fs::exists(dir_.File("state")));
}

struct FaultCase {
  // Picks the fault in the victim and is also the kind named in its source marker.
  const char* how;
  int signal;
  const char* exception;
  const char* function;  // the frame on the marked line
};

TEST_F(CrashReport, EachKindOfFaultHasItsCodeAndTheProcessStillDiesOfItsSignal) {
  const FaultCase cases[] = {
      {"segv", SIGSEGV, "C0000005 ACCESS_VIOLATION (SIGSEGV)", "FailInside("},
      {"fpe", SIGFPE, "C0000094 INT_DIVIDE_BY_ZERO (SIGFPE)", "FailInside("},
      {"fltdiv", SIGFPE, "C000008E FLT_DIVIDE_BY_ZERO (SIGFPE)", "FailInside("},
      {"abort", SIGABRT, "00000006 SIGABRT", "FailInside("},
      {"ill", SIGILL, "C000001D ILLEGAL_INSTRUCTION (SIGILL)", "FailInside("},
      {"bus", SIGBUS, "C0000006 IN_PAGE_ERROR (SIGBUS)", "FailInside("},
      {"stack", SIGSEGV, "C00000FD STACK_OVERFLOW (SIGSEGV)", "Recurse("},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.how);
    // Reports are appended, so the old log has to go for the count of one to hold.
    fs::remove(dir_.File("work/crash.log"));
    const int status = RunVictim(c.how);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << DescribeStatus(status);
    const std::string log = Log();
    EXPECT_EQ(Reports(log).size(), 1u);
    EXPECT_NE(log.find(std::string("\r\nException code: ") + c.exception + "\r\n"),
              std::string::npos)
        << log.substr(0, 200);
    // Any frame may match, not just the innermost: abort raises its signal inside the C library,
    // so the marked line belongs to a caller.
    EXPECT_TRUE(HasFrame(Section(log, "Call stack:\r\n"), c.function, FaultLine(c.how))) << log;
  }
}

TEST_F(CrashReport, FramesListTheirParametersAndLocalsAndTheModuleItsGlobals) {
  const int status = RunVictim("segv");
  ASSERT_TRUE(WIFSIGNALED(status)) << DescribeStatus(status);
  const std::string log = Log();
  const std::string variables = Section(log, "Local Variables And Parameters\r\n");
  const std::string fail_inside = FrameVariables(variables, "FailInside(");
  // Integers are printed in hexadecimal without a prefix: 3039 is 12345 and 303C is 12348.
  for (const char* expected : {
           "\tParameter 'count' = 3039\r\n", "\tParameter 'label' = \"victim label\"\r\n",
           "\tParameter 'scale' = 2.500000\r\n",
           "\tParameter 'origin' Point\r\n\t\t'x' = 3\r\n\t\t'y' = 4\r\n",
           "\tParameter 'how' = \"segv\"\r\n", "\tLocal 'total' = 303C\r\n",
           "\tLocal 'ratio' = 0.500000\r\n", "\tLocal 'greeting' = \"hello from the victim\"\r\n",
           "\tLocal 'nowhere' = 0\r\n",  // of the block the fault is in
       }) {
    EXPECT_NE(fail_inside.find(expected), std::string::npos) << expected << "\n" << variables;
  }
  // A caller's frame, found through the walk's registers.
  EXPECT_NE(FrameVariables(variables, "main+").find("\tParameter 'argc' = 2\r\n"),
            std::string::npos)
      << variables;
  const std::string globals = Section(log, "Global Variables\r\n");
  EXPECT_NE(globals.find("\t'g_victim_counter' = 1234\r\n"), std::string::npos) << globals;
  // A blank line closes the report, so the next one appended stands apart.
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
}

TEST_F(CrashReport, WithoutAWritableWorkingDirectoryTheReportGoesToTheStateFolder) {
  const struct {
    // The first case keeps the state folder set by RunVictim. The second names XDG_STATE_HOME
    // without a value, which unsets it, so the path has to come from HOME.
    std::vector<std::string> env;
    std::string log;
  } cases[] = {
      {{}, dir_.File("state/kelvo-3d-saver/crash.log")},
      {{"XDG_STATE_HOME", "HOME=" + dir_.File("home")},
       dir_.File("home/.local/state/kelvo-3d-saver/crash.log")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    // A folder removed under the process: nothing can be created in it, not even by root,
    // whom permissions do not stop.
    ChildOptions options{dir_.File("gone"), c.env, true};
    // The child must be able to enter the folder before it removes it, so it is made anew for each
    // case.
    fs::create_directory(options.dir);
    const int status = RunVictim("segv", options);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << DescribeStatus(status);
    const std::string log = ReadText(c.log);
    EXPECT_EQ(Reports(log).size(), 1u) << log;
    EXPECT_NE(log.find("ACCESS_VIOLATION"), std::string::npos);
  }
}

TEST_F(CrashReport, AHandlerInstalledBeforeRunsAfterTheReport) {
  const int status = RunVictim("chained");
  // The earlier handler exits with 77; had it run first, there would be no report.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77) << DescribeStatus(status);
  EXPECT_NE(Log().find("C0000005 ACCESS_VIOLATION"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::media
