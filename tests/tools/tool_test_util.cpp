/*
 * Makes repeatable test data, runs other programs and assembles small RAR archives by hand. The
 * generators depend on length and seed alone, and MixedBytes draws the seeds for the other three
 * from its own generator. Run sends the child's output to files in a ScratchDir and reads them
 * once the child has ended; it needs a path such as FindProgram returns, because execv does not
 * search PATH. HandMadeArchive fills each header with Put16 and Put32 and calls Seal last, because
 * the check covers the finished bytes.
 */
#include "tool_test_util.h"

#include "media/crc32.h"
#include "media/rar_names.h"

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
  // mkdtemp rewrites the X characters in place, so it needs a writable buffer with a closing NUL.
  // If it fails, path_ stays empty and the destructor removes nothing.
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
  // The C++ standard fixes the raw draws of mt19937, which it does not do for the distribution
  // classes.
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
  // A step adds at most 7 letters and a separator, so b reaches n + 7 bytes at most before resize
  // cuts it to n.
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
    // One 16-byte record, low byte first: id 258 becomes 02 01 00 00. A negative x wraps to its
    // two's complement form.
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
    // Pieces run from 4096 to 64095 bytes, cut to what is left. With 1 to 3 bytes left a random
    // piece has length 0, but part still advances and the next text piece completes b.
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
    // putenv keeps the pointer instead of a copy; the strings in env stay alive until execv
    // replaces the child.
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
  // A child ended by a signal counts as 128 plus the signal number, so signal 9 gives 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadText(outPath);
  r.err = ReadText(errPath);
  return r;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The <= also visits an empty last entry, as in "/usr/bin:". For "/usr/bin:/bin" start goes 0,
  // 9, 14 and the loop stops, as the length is 13.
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
  // Throws if root does not exist. Folders are passed over, so an empty one leaves no trace in the
  // map.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) {
      files[e.path().lexically_relative(root).generic_string()] = ReadFile(e.path());
    }
  }
  return files;
}

namespace {

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// The header's own check: the low half of the CRC-32 of everything after the field.
void Seal(Bytes& header) {
  const uint32_t crc = kelvo::media::Crc32(header.data() + 2, header.size() - 2);
  header[0] = static_cast<uint8_t>(crc);
  header[1] = static_cast<uint8_t>(crc >> 8);
}

}  // namespace

Bytes HandMadeArchive(const std::vector<RawEntry>& entries) {
  Bytes out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  Bytes main = {0, 0, 0x73};
  Put16(main, 0);
  // Header size with the check field included: 2 + 1 + 2 + 2 + 2 + 4 = 13.
  Put16(main, 13);
  Put16(main, 0);
  Put32(main, 0);
  Seal(main);
  out.insert(out.end(), main.begin(), main.end());
  for (const RawEntry& e : entries) {
    Bytes h = {0, 0, 0x74};
    Put16(h, 0x8000 | 0x0200);
    // The fixed part up to the name takes 32 bytes; a 10-byte name field gives 42.
    Put16(h, static_cast<uint32_t>(32 + e.nameField.size()));
    Put32(h, static_cast<uint32_t>(e.data.size()));
    Put32(h, static_cast<uint32_t>(e.data.size()));
    h.push_back(2);  // Windows
    Put32(h, kelvo::media::Crc32(e.data.data(), e.data.size()));
    Put32(h, 0x58210000);
    h.push_back(20);
    h.push_back(0x30);  // stored
    Put16(h, static_cast<uint32_t>(e.nameField.size()));
    Put32(h, 0x20);
    h.insert(h.end(), e.nameField.begin(), e.nameField.end());
    Seal(h);
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  Bytes end = {0, 0, 0x7B};
  Put16(end, 0x4000);
  Put16(end, 7);
  Seal(end);
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

// narrow also goes into the encoder and must hold no NUL itself, since the first one marks where
// the Unicode part begins.
Bytes UnicodeNameField(const std::string& narrow, const std::string& utf8) {
  std::u16string wide;
  kelvo::media::Utf8ToUtf16(utf8, &wide);
  Bytes field(narrow.begin(), narrow.end());
  field.push_back(0);
  const Bytes encoded = kelvo::media::EncodeUnicodeName(narrow, wide);
  field.insert(field.end(), encoded.begin(), encoded.end());
  return field;
}

}  // namespace kelvo::tooltest
