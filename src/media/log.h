#pragma once
// TLog: the plain-text progress log. Off unless the host enables it; while off, opening,
// writing and closing do nothing at all. Lines are flushed as written so a crash keeps
// them. It never throws and never stops the saver: a log that cannot be created is
// reported once through the message-box hook and then stays silent.

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

class TLog {
 public:
  // Shows a message box; replaceable so the host can route it to its dialogs and tests
  // can watch it. The default writes "<caption>: <text>" to stderr.
  using MessageBoxHook = std::function<void(const char* text, const char* caption)>;

  static constexpr int kLineCapacity = 16380;  // characters of one formatted line

  // The process-wide log the host opens at start-up.
  static TLog& Instance();

  TLog();
  ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }
  bool IsOpen() const { return file_ != nullptr; }
  void SetMessageBoxHook(MessageBoxHook hook);

  // Creates or truncates the file. Returns false when disabled or on failure.
  bool Open(const char* fileName);
  // One printf-style line; longer lines are cut to kLineCapacity characters. Text from
  // outside goes in as an argument of "%s", never as the format.
  void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Close();

  // A problem with the media that whoever made them must hear of (a damaged archive entry,
  // an image too large, a scene that cannot be read): a log line and, once the host turns
  // it on, a line on stderr. The same text is told once; what comes before the log is open
  // goes into it when it opens.
  void Problem(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void SetProblemsToStderr(bool on) { problemsToStderr_ = on; }

 private:
  bool enabled_ = false;
  std::FILE* file_ = nullptr;
  MessageBoxHook messageBox_;
  bool problemsToStderr_ = false;
  std::set<std::string> problemsTold_;
  std::vector<std::string> problemsPending_;
  char line_[kLineCapacity + 1];
};
