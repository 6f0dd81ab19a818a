/*
 * Runs shell commands for the package tests, capturing output and exit status, and unpacks
 * packages into scratch folders that are removed along with their owner. Failures come back as
 * values: a status of -1, an empty path or an error text.
 */
#include "package_support.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kelvo::package::testing {

Result RunCommand(const std::string& command, int timeout_s) {
  Result result;
  // The timeout's own group kill reaches what the command started as well.
  const std::string line =
      "timeout -k 5 " + std::to_string(timeout_s) + " sh -c " + Quote(command) + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
    // timeout's own way of saying the command ran out of time.
    if (result.status == 124 || result.status == 137) result.status = -1;
  }
  return result;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote added
      // and the word reopened.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

ScratchDir::ScratchDir() {
  char dir[] = "/tmp/kelvo-package-XXXXXX";
  // mkdtemp creates the folder for its owner only. An empty path_ marks failure of either call.
  if (mkdtemp(dir) != nullptr && chmod(dir, 0755) == 0) path_ = dir;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

Unpacked::Unpacked(const std::string& deb) {
  if (dir_.path().empty()) {
    error_ = "no scratch folder";
    return;
  }
  const Result unpack = RunCommand("dpkg-deb -x " + Quote(deb) + " " + Quote(dir_.path()));
  ok_ = unpack.status == 0;
  if (!ok_) error_ = "dpkg-deb -x " + deb + ": " + unpack.output;
}

}  // namespace kelvo::package::testing
