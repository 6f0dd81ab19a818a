/*
 * Runs TLog through opening, writing and closing on real files, then reads them back and compares
 * whole lines, including those the log adds itself. The fixture gives each test an empty temporary
 * folder and a log whose message box hook records "caption|text", so warnings can be counted. A
 * log starts disabled, so tests that expect output or a warning call SetEnabled(true) before Open.
 * The last two tests do without the fixture, to see the default hook and the process-wide
 * instance.
 */
#include "media/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running in parallel out of each other's folders.
    dir_ = fs::temp_directory_path() /
           ("kelvo_log_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_.SetMessageBoxHook([this](const char* text, const char* caption) {
      boxes_.push_back(std::string(caption) + "|" + text);
    });
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Read in binary so that line endings are seen as written. Text after the last line feed is
  // tagged, so "a\nb" gives "a" and "<unterminated>b", and a missing final line feed fails the
  // comparison.
  static std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
      lines.push_back(text.substr(start, nl - start));
    }
    if (start != text.size()) lines.push_back("<unterminated>" + text.substr(start));
    return lines;
  }

  fs::path dir_;
  TLog log_;
  std::vector<std::string> boxes_;
};

TEST_F(LogTest, DisabledLogCreatesNothingAndShowsNothing) {
  const std::string path = Path("Saver_Log.txt");
  EXPECT_FALSE(log_.Open(path.c_str()));
  log_.Write("line %d", 1);
  log_.Close();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(log_.IsOpen());

  // A failing path shows no message either while disabled.
  EXPECT_FALSE(log_.Open(Path("missing/Saver_Log.txt").c_str()));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(LogTest, WritesExactLinesAndTruncatesExistingFile) {
  const std::string path = Path("Saver_Log.txt");
  { std::ofstream(path) << "old content that must vanish\n"; }
  log_.SetEnabled(true);
  ASSERT_TRUE(log_.Open(path.c_str()));
  log_.Write("Device %s created: %dx%d", "HAL", 800, 650);
  // The percent signs arrive as an argument and must come out unchanged. Formatting the finished
  // line a second time would make %s and %n look for arguments that were not passed.
  log_.Write("%s", "100% literal, not a format: %s %n");
  // Flushed as written: a crash right now would keep the line.
  EXPECT_EQ(Lines(path).back(), "100% literal, not a format: %s %n");
  log_.Close();
  EXPECT_FALSE(log_.IsOpen());
  log_.Write("after close");  // ignored

  EXPECT_EQ(Lines(path),
            (std::vector<std::string>{"Log started", "", "Device HAL created: 800x650",
                                      "100% literal, not a format: %s %n", "Log finished"}));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(LogTest, LongLineIsCutToCapacity) {
  const std::string path = Path("long.txt");
  log_.SetEnabled(true);
  ASSERT_TRUE(log_.Open(path.c_str()));
  const std::string big(20000, 'x');
  log_.Write("%s", big.c_str());
  log_.Write("next");
  log_.Close();

  std::vector<std::string> lines = Lines(path);
  // Start line, blank line, cut line, "next" and finish line. Had the cut also lost the line feed,
  // "next" would have joined the long line and the count would be 4.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], std::string(TLog::kLineCapacity, 'x'));
  EXPECT_EQ(lines[3], "next");
}

TEST_F(LogTest, OpenFailureShowsWarningOnceAndLeavesWritesHarmless) {
  log_.SetEnabled(true);
  EXPECT_FALSE(log_.Open(Path("no/such/folder/Saver_Log.txt").c_str()));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "Warning|Cant create log  file");
  EXPECT_FALSE(log_.IsOpen());
  log_.Write("dropped %d", 7);
  log_.Close();
  // Neither the write nor the close after the failed open may add a second warning.
  EXPECT_EQ(boxes_.size(), 1u);
  // Open does not create missing parent folders.
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

TEST(LogDefaultHookTest, OpenFailureWarnsOnStderr) {
  TLog log;
  log.SetEnabled(true);
  ::testing::internal::CaptureStderr();
  // No hook is set here, so the warning takes the default way out, as "caption: text" and a line
  // feed.
  EXPECT_FALSE(log.Open("/nonexistent-kelvo-dir/Saver_Log.txt"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: Cant create log  file\n");
}

TEST(LogInstanceTest, ProcessWideLogIsOneObjectAndStartsDisabled) {
  EXPECT_EQ(&TLog::Instance(), &TLog::Instance());
  EXPECT_FALSE(TLog::Instance().Enabled());
  EXPECT_FALSE(TLog::Instance().IsOpen());
}

}  // namespace
