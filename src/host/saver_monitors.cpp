// CSSWrapper: the scene on every display. Each window beyond the main one gets a saver
// process of its own that draws into it as it would into XScreenSaver's window, with its
// own random numbers and so its own order of cameras, and without sound. They end with
// this one.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/saver.h"
#include "media/log.h"

extern char** environ;

namespace kelvo::host {
namespace {

std::string Hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

std::vector<std::string> CSSWrapper::MonitorArguments(uint64_t xid, uint32_t seed) const {
  std::vector<std::string> args = {"kelvo-3d-saver", "-window-id", Hex(xid), "--no-sound",
                                   "--seed", std::to_string(seed)};
  const TRunOptions& o = options_;
  if (!o.data_dir.empty()) args.insert(args.end(), {"--data", o.data_dir});
  if (!o.archive_file.empty()) args.insert(args.end(), {"--archive", o.archive_file});
  if (o.max_fps >= 0) args.insert(args.end(), {"--max-fps", std::to_string(o.max_fps)});
  if (o.delay_us >= 0) args.insert(args.end(), {"--delay", std::to_string(o.delay_us)});
  if (o.show_fps) args.push_back("--show-fps");
  if (o.no_clock) args.push_back("--no-clock");
  if (o.no_shaders) args.push_back("--no-shaders");
  if (!o.no_shortcuts.empty()) args.insert(args.end(), {"--no-shortcut", o.no_shortcuts});
  return args;
}

void CSSWrapper::StartMonitorSavers() {
  if (mode_ != kModeFullScreen || options_.has_window_id || !settings().every_monitor ||
      !windows_->HasDisplay()) {
    return;
  }
  std::random_device random;
  const uint32_t base = options_.has_seed ? options_.seed : random();
  for (int i = 0; i < monitor_count_; ++i) {
    const window::WindowHandle w = monitors_[i].window;
    if (w == 0 || w == main_window_) continue;
    const uint64_t xid = windows_->XWindowId(w);
    if (xid == 0) continue;
    std::vector<std::string> args = MonitorArguments(xid, base + static_cast<uint32_t>(i));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
      TLog::Instance().Write("Cannot start the saver of display %d", i + 1);
      continue;
    }
    monitor_savers_.push_back(pid);
  }
}

void CSSWrapper::StopMonitorSavers() {
  for (pid_t pid : monitor_savers_) kill(pid, SIGTERM);
  // They end within a frame or two; a stuck one is not waited for long.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (pid_t pid : monitor_savers_) {
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  monitor_savers_.clear();
}

}  // namespace kelvo::host
