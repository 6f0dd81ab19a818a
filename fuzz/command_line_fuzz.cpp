// Arbitrary bytes as the saver's command line: NUL-separated arguments, the first of them
// also $XSCREENSAVER_WINDOW. Parsing gives a usable set of options or a reason, never
// values the saver cannot run with.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvo::host;
  std::vector<std::string> words = {"kelvo-3d-saver"};
  std::string current;
  for (size_t i = 0; i < size && words.size() < 64; ++i) {
    if (data[i] == 0) {
      words.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  words.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  TRunOptions options;
  std::string error;
  const char* env = words.size() > 1 ? words[1].c_str() : nullptr;
  if (ParseRunOptions(static_cast<int>(argv.size()), argv.data(), env, &options, &error)) {
    if (options.width < 0 || options.height < 0 || (options.width == 0) != (options.height == 0))
      std::abort();
    if (options.frames < -1 || options.capture_every < 1) std::abort();
    if (options.has_clock && (options.clock_seconds < 0 || options.clock_seconds >= 86400))
      std::abort();
    uint64_t parent = 0;
    const int32_t mode = ModeOf(options, &parent);
    if (mode < kModeConfig || mode > kModeChangePassword) std::abort();
  } else if (error.empty()) {
    std::abort();  // a refusal always says why
  }
  uint64_t parent = 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t mode = ParseCommandLine(text.c_str(), &parent);
  if (mode < kModeConfig || mode > kModeChangePassword) std::abort();
  return 0;
}
