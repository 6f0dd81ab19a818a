/*
 * Writes a log flushed line by line and gathers media problems, dropping repeats. Problems raised
 * before the file is open wait in problemsPending_ until Open writes them under the start line;
 * later ones go straight to Write. Write formats into the member line_, so Problem needs a buffer
 * of its own: its text becomes an argument of Write.
 */
#include "media/log.h"

#include <cstdarg>
#include <utility>

namespace {

void StderrMessageBox(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace

TLog::TLog() : messageBox_(StderrMessageBox) {
  line_[0] = '\0';
}

TLog::~TLog() {
  // No "Log finished" here: that line appears only after a call to Close.
  if (file_ != nullptr) std::fclose(file_);
}

void TLog::SetMessageBoxHook(MessageBoxHook hook) {
  // Open calls the hook unchecked, and calling an empty std::function throws, so an empty hook
  // restores the default.
  messageBox_ = hook ? std::move(hook) : MessageBoxHook(StderrMessageBox);
}

bool TLog::Open(const char* fileName) {
  if (!enabled_) return false;
  if (file_ != nullptr) Close();
  file_ = fileName != nullptr ? std::fopen(fileName, "w") : nullptr;
  if (file_ == nullptr) {
    messageBox_("Cant create log  file", "Warning");
    return false;
  }
  Write("Log started");
  Write("%s", "");
  for (const std::string& line : problemsPending_) Write("%s", line.c_str());
  problemsPending_.clear();
  return true;
}

void TLog::Write(const char* format, ...) {
  if (!enabled_ || file_ == nullptr || format == nullptr) return;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line_, sizeof line_, format, args);
  va_end(args);
  if (n < 0) line_[0] = '\0';  // an encoding error leaves an empty line, not garbage
  std::fputs(line_, file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void TLog::Problem(const char* format, ...) {
  // Bounds what a flood of distinct problems can cost: past it, repeats are told again.
  constexpr size_t kRemembered = 1024;
  if (format == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  if (problemsTold_.count(text) != 0) return;
  // Once 1024 texts are remembered, a new one is still reported but not stored.
  if (problemsTold_.size() < kRemembered) problemsTold_.insert(text);
  if (file_ == nullptr) {
    if (problemsPending_.size() < kRemembered) problemsPending_.emplace_back(text);
  } else {
    Write("%s", text);
  }
  // Independent of enabled_ and of the file.
  if (problemsToStderr_) std::fprintf(stderr, "kelvo-3d-saver: %s\n", text);
}

void TLog::Close() {
  if (!enabled_ || file_ == nullptr) return;
  Write("Log finished");
  std::fclose(file_);
  file_ = nullptr;
}

TLog& TLog::Instance() {
  static TLog log;
  return log;
}
