/*
 * Formats what the command-line tool tells its user: errors and warnings go straight to stderr,
 * while the closing statistics come back as a string.
 */
#include <cstdio>

#include "commands.h"

namespace kelvo::archive_cli {

void ReportError(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "kelvo-archive: error: %s: %s\n", what.c_str(), why.c_str());
}

void ReportWarning(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "kelvo-archive: warning: %s: %s\n", what.c_str(), why.c_str());
}

std::string Summary(size_t files, uint64_t unpacked, uint64_t packed, double seconds) {
  char text[160];
  // With nothing unpacked the ratio is set to 100% to avoid dividing by zero; 200 bytes packed
  // into 50 give 25.0%.
  double ratio = unpacked == 0 ? 100.0 : 100.0 * static_cast<double>(packed) / unpacked;
  std::snprintf(text, sizeof text, "%zu file%s, %llu bytes unpacked, %llu packed (%.1f%%), %.2f s",
                files, files == 1 ? "" : "s", static_cast<unsigned long long>(unpacked),
                static_cast<unsigned long long>(packed), ratio, seconds);
  return text;
}

}  // namespace kelvo::archive_cli
