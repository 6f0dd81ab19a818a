#include "tool_test_util.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace kelvo::tooltest {
namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "kelvo-tool-test-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) != nullptr) path_ = name.data();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

Bytes TextBytes(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "the",     "ship",  "sails",  "under",  "a",     "night",   "sky",     "and",
      "waves",   "roll",  "over",   "deck",   "while", "cannons", "fire",    "smoke",
      "drifts",  "birds", "circle", "mast",   "ocean", "light",   "of",      "moon",
      "glows",   "on",    "water",  "camera", "turns", "slowly",  "Captain", "orders",
      "sailors", "to",    "raise",  "anchor", "wind",  "fills",   "canvas"};
  std::mt19937 rng(seed);
  Bytes b;
  b.reserve(n + 16);
  size_t lineLength = 0;
  while (b.size() < n) {
    const char* w = kWords[rng() % std::size(kWords)];
    b.insert(b.end(), w, w + std::char_traits<char>::length(w));
    lineLength += std::char_traits<char>::length(w) + 1;
    bool endLine = lineLength > 60 + rng() % 20;
    b.push_back(endLine ? '\n' : ' ');
    if (endLine) lineLength = 0;
  }
  b.resize(n);
  return b;
}

Bytes TableBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  b.reserve(n + 16);
  int32_t x = 0;
  int32_t y = 1000;
  uint32_t id = 0;
  while (b.size() < n) {
    x += static_cast<int32_t>(rng() % 7) - 3;
    y += static_cast<int32_t>(rng() % 3) - 1;
    for (uint32_t v : {id++, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0x3F800000u}) {
      for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
  }
  b.resize(n);
  return b;
}

Bytes MixedBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  b.reserve(n);
  uint32_t part = 0;
  while (b.size() < n) {
    size_t len = std::min<size_t>(n - b.size(), 4096 + rng() % 60000);
    Bytes piece = part % 3 == 0   ? TextBytes(len, rng())
                  : part % 3 == 1 ? TableBytes(len, rng())
                                  : RandomBytes(len / 4, rng());
    b.insert(b.end(), piece.begin(), piece.end());
    ++part;
  }
  b.resize(n);
  return b;
}

void WriteFile(const fs::path& path, const Bytes& data) {
  fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

namespace {

std::string ReadText(const fs::path& path) {
  Bytes b = ReadFile(path);
  return {b.begin(), b.end()};
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  RunResult r;
  ScratchDir io;
  fs::path outPath = io.path() / "out";
  fs::path errPath = io.path() / "err";
  pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    if (!std::freopen(outPath.c_str(), "w", stdout) ||
        !std::freopen(errPath.c_str(), "w", stderr)) {
      ::_exit(127);
    }
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return r;
  }
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadText(outPath);
  r.err = ReadText(errPath);
  return r;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

std::map<std::string, Bytes> ReadTree(const fs::path& root) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) {
      files[e.path().lexically_relative(root).generic_string()] = ReadFile(e.path());
    }
  }
  return files;
}

}  // namespace kelvo::tooltest
