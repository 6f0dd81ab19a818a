#pragma once
// The kelvo-archive commands. Each returns the process exit code and reports problems on
// stderr, naming the file and the reason; nothing throws out of them.

#include <string>
#include <vector>

namespace kelvo::archive_cli {

enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,  // some entries failed, the archive is damaged, or a file cannot be packed
  kExitUsage = 2,   // bad command line or environment
  kExitIo = 3,      // a file or folder could not be read or written
};

struct PackArgs {
  std::string folder;
  std::string archive;
  bool store = false;
  bool solid = false;
  bool fast = false;  // lazy matching instead of the slower, tighter optimal parse
  bool quiet = false;
};

struct ExtractArgs {
  std::string archive;
  std::vector<std::string> names;  // empty: every entry
  std::string outFolder = ".";
  bool quiet = false;
  bool overwrite = false;  // replace existing files and earlier entries of the same path
};

int RunPack(const PackArgs& args);
int RunList(const std::string& archive, bool quiet);
int RunExtract(const ExtractArgs& args);
int RunTest(const std::string& archive, bool quiet);

// "kelvo-archive: error: <what>: <why>" on stderr.
void ReportError(const std::string& what, const std::string& why);
void ReportWarning(const std::string& what, const std::string& why);

// "12 files, 1234567 bytes unpacked, 345678 packed (28.0%), 0.42 s"
std::string Summary(size_t files, uint64_t unpacked, uint64_t packed, double seconds);

}  // namespace kelvo::archive_cli
