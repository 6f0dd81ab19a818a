// The saver itself reports a crash: running offscreen, it is sent SIGSEGV.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "media/child_process.h"
#include "platform/store/scratch_dir.h"

namespace kelvo::media {
namespace {

namespace fs = std::filesystem;
using store::testing::ReadText;
using store::testing::ScratchDir;
using testing::DescribeStatus;

// Starts the real saver as a child without a window, waits until it handles SIGSEGV, sends that
// signal and reads the log it leaves. The process must still die of the signal after reporting.
TEST(CrashReportSaver, ASaverKilledBySegvLeavesAReportInItsWorkingDirectory) {
  ScratchDir dir;
  const std::string work = dir.File("work");
  fs::create_directory(work);
  testing::ChildOptions options;
  options.dir = work;
  // Config, runtime and state folders all lie in the scratch folder, so the run does not touch the
  // user's own.
  options.env = {testing::NoSanitizerFaultHandling(), "XDG_CONFIG_HOME=" + dir.File("config"),
                 "XDG_RUNTIME_DIR=" + dir.File("run"), "XDG_STATE_HOME=" + dir.File("state")};
  fs::create_directories(dir.File("run"));
  const pid_t pid =
      testing::Spawn(KELVO_SAVER_PROGRAM, {"/s", "--headless", "--size", "64x48"}, options);
  ASSERT_GT(pid, 0);
  // The handler is the first thing main installs; a second more and the saver is drawing.
  EXPECT_TRUE(testing::WaitUntilCatching(pid, SIGSEGV, 30000));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Zero means the child is still running. Had it ended early, the signal would prove nothing.
  ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the saver ended before the signal";
  kill(pid, SIGSEGV);
  const int status = testing::WaitStatus(pid, 60000);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << DescribeStatus(status);
  const std::string log = ReadText(work + "/crash.log");
  // The report must be the first thing in the log.
  EXPECT_EQ(log.rfind("//=====================================================\r\n", 0), 0u) << log;
  EXPECT_NE(log.find("Exception code: C0000005 ACCESS_VIOLATION (SIGSEGV)\r\n"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace kelvo::media
