// kelvo-3d-saver: the screen saver's entry point. It reads the command line, seeds the
// random numbers, and runs the one application object until it ends; SIGTERM, SIGINT and
// SIGHUP end it through the same teardown as a key press (and close the settings dialog
// as Cancel does).

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "host/command_line.h"
#include "host/saver.h"
#include "media/crash_report.h"
#include "media/media_source.h"
#include "platform/sys/clock.h"
#include "platform/sys/end_signal.h"
#include "scene/commands.h"
#include "scene/registry.h"

#ifndef KELVO_VERSION
#define KELVO_VERSION "unknown"
#endif

namespace {

bool ApplyMediaOptions(const kelvo::host::TRunOptions& options) {
  std::string error;
  if (!options.archive_file.empty() && !kelvo::media::UseArchiveFile(options.archive_file, &error)) {
    std::fprintf(stderr, "kelvo-3d-saver: %s\n", error.c_str());
    return false;
  }
  if (!options.data_dir.empty() && !kelvo::media::UseDataDirectory(options.data_dir, &error)) {
    std::fprintf(stderr, "kelvo-3d-saver: %s\n", error.c_str());
    return false;
  }
  return true;
}

void ApplyTimeOptions(const kelvo::host::TRunOptions& options) {
  kelvo::sys::TClock& clock = kelvo::sys::TClock::Instance();
  if (options.dt >= 0) clock.UseSteps();
  if (options.has_clock) clock.FixLocalTime(options.clock_seconds);
  const uint32_t seed =
      options.has_seed ? options.seed : static_cast<uint32_t>(std::time(nullptr));
  kelvo::scene::SetRandomSeed(seed);
}

}  // namespace

int main(int argc, char** argv) {
  kelvo::media::InstallCrashReporter();
  kelvo::sys::InstallEndSignals();
  kelvo::host::TRunOptions options;
  std::string error;
  if (!kelvo::host::ParseRunOptions(argc, argv, std::getenv("XSCREENSAVER_WINDOW"), &options,
                                    &error)) {
    std::fprintf(stderr, "kelvo-3d-saver: %s\n%s", error.c_str(), kelvo::host::UsageText());
    return 2;
  }
  if (options.help) {
    std::fputs(kelvo::host::UsageText(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kelvo-3d-saver %s\n", KELVO_VERSION);
    return 0;
  }
  // As every X program takes it: before anything opens the display.
  if (!options.display.empty()) setenv("DISPLAY", options.display.c_str(), 1);
  if (!ApplyMediaOptions(options)) return 1;
  ApplyTimeOptions(options);
  kelvo::scene::RegisterAllTypes();

  kelvo::host::CSSWrapper saver(std::move(options));
  saver.Start();
  saver.Run();
  return saver.exit_status();
}
