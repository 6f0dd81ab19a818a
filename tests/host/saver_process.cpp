/*
 * Runs the saver as a child process and builds or reads the files its tests need. Start forks with
 * both output streams sent to a temporary file, WaitExit polls until the child is reaped, and
 * Output reads that file back. The process id, -1 once the child is reaped, decides whether
 * signalling and waiting still act on anything. The helpers below make archives and one-colour
 * pictures, work out where clock glyphs land, sample decoded frames and edit scene text.
 */
#include "saver_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stb/stb_image.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "rar_writer.h"

extern char** environ;

namespace kelvo::host::testing {

SaverProcess::~SaverProcess() {
  // The zero timeout polls once, which reaps a child that has already ended, so only one still
  // running is killed. The blocking waitpid then collects it, leaving no zombie.
  if (pid_ > 0 && WaitExit(0) == -1) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (!output_path_.empty()) unlink(output_path_.c_str());
}

bool SaverProcess::Start(const std::vector<std::string>& args,
                         const std::vector<std::string>& extra_env) {
  char name[] = "/tmp/kelvo_saver_out_XXXXXX";
  const int out = mkstemp(name);
  if (out < 0) return false;
  output_path_ = name;
  const std::string program = SaverPath();
  // These pointers borrow from program and args, and envp borrows from extra_env in the same way,
  // so the strings must stay alive until execve. Both arrays are built before the fork, which
  // spares the child any allocation.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // An extra entry replaces the inherited one of its name (getenv takes the first).
  auto overridden = [&extra_env](const char* entry) {
    for (const std::string& e : extra_env) {
      const size_t eq = e.find('=');
      // Comparing eq + 1 characters includes the '=', so "HOME=/x" replaces "HOME=..." but leaves
      // "HOMEPAGE=..." alone.
      if (std::strncmp(entry, e.c_str(), eq + 1) == 0) return true;
    }
    return false;
  };
  for (char** e = environ; *e; ++e) {
    if (!overridden(*e)) envp.push_back(*e);
  }
  for (const std::string& e : extra_env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out, STDOUT_FILENO);
    // Both streams share one open file and therefore one offset, so their output is appended in
    // turn instead of overwriting each other.
    dup2(out, STDERR_FILENO);
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. Start has still returned true in the parent, so the failure
    // shows up as exit status 127 from WaitExit. _exit skips the exit handlers and stdio buffers
    // copied from the test process.
    _exit(127);
  }
  close(out);
  return pid_ > 0;
}

int SaverProcess::WaitExit(int timeout_ms) {
  // Once the child is reaped, repeated calls return the stored status; before any start that is
  // -1.
  if (pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
      pid_ = -1;
      peak_rss_kb_ = usage.ru_maxrss;
      // A child ended by SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    // Checked after the poll, so a timeout of 0 still notices a child that has ended.
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool SaverProcess::Running() {
  // The poll may reap the child, after which pid() is -1 and the status and peak memory are set.
  return pid_ > 0 && WaitExit(0) == -1;
}

void SaverProcess::Signal(int signal_number) {
  // The guard matters because kill with -1 would signal every process the user may signal.
  if (pid_ > 0) kill(pid_, signal_number);
}

std::string SaverProcess::Output() const {
  std::ifstream in(output_path_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::pair<int, std::string> RunSaver(const std::vector<std::string>& args,
                                     const std::vector<std::string>& extra_env) {
  SaverProcess process;
  if (!process.Start(args, extra_env)) return {-1, "cannot start"};
  const int status = process.WaitExit(60000);
  // On a timeout the status is -1 and the output is what was printed so far; the destructor then
  // kills the child.
  return {status, process.Output()};
}

std::string SaverPath() {
  return std::string(KELVO_BINARY_DIR) + "/src/kelvo-3d-saver";
}

bool WriteArchive(const std::string& path,
                  const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  rarpack::VectorSink sink;
  rarpack::RarWriter writer(sink, rarpack::WriterOptions{});
  writer.Begin();
  for (const auto& [name, data] : files) {
    if (!writer.Add(name, {data.data(), data.size()}, rarpack::DosTime(1704067200, true)).ok) {
      // Nothing has been written to path yet, so a refused entry leaves any file there untouched.
      return false;
    }
  }
  writer.Finish();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(sink.data.data()),
            static_cast<std::streamsize>(sink.data.size()));
  return static_cast<bool>(out);
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

std::vector<uint8_t> SolidBmp(int width, int height, uint32_t rgb) {
  // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16, width 16
  // needs 48 and stays at 48.
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t image = stride * static_cast<uint32_t>(height);
  std::vector<uint8_t> f(54 + image, 0);
  auto put32 = [&f](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  // The pixels begin after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  f[26] = 1;
  f[28] = 24;
  put32(34, image);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &f[54 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
      // BMP stores blue first, then green and red.
      p[0] = static_cast<uint8_t>(rgb);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb >> 16);
    }
  }
  return f;
}

uint32_t GlyphColour(int index) {
  // Far apart, even after 16-bit rounding.
  static const uint32_t colours[15] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF,
                                       0x00FFFF, 0xFF8000, 0x80FF00, 0x0080FF, 0xFF0080,
                                       0x8000FF, 0x00FF80, 0x808080, 0xFFFFFF, 0x800000};
  return index >= 0 && index < 15 ? colours[index] : 0;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SolidDigitPictures() {
  static const char* const names[15] = {
      "digit_0.JPG", "digit_1.JPG", "digit_2.JPG", "digit_3.JPG",    "digit_4.JPG",
      "digit_5.JPG", "digit_6.JPG", "digit_7.JPG", "digit_8.JPG",    "digit_9.JPG",
      "digit_ddot.JPG", "digit_dot.JPG", "digit_A.JPG", "digit_M.JPG", "digit_P.JPG"};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (int i = 0; i < 15; ++i) {
    // The order of names must match the colour table, since index i picks both.
    files.push_back({std::string("Data\\Digits\\") + names[i], SolidBmp(16, 16, GlyphColour(i))});
  }
  return files;
}

void ClockCellCentre(int width, int height, int cell, bool style_24h, int* x, int* y) {
  const float x0 = style_24h ? 0.7f : 0.7f - 2 * 0.037f;
  const float cx = x0 + static_cast<float>(cell) * 0.037f + 0.0185f;
  const float cy = 0.92f + 0.024f;
  // The layout is for 4:3; another shape keeps the glyphs' shape and their distances from
  // the bottom-right corner in units of the screen's height (wide) or width (tall).
  const double shape = static_cast<double>(width) / height / (4.0 / 3.0);
  // Shapes within 0.5% of 4:3 are left unscaled. At 1920x1080 shape is 1.333, so sx is 0.75 and
  // cell 0 of the 24-hour clock moves from 0.7185 to about 0.789 of the width, x = 1514.
  double sx = 1, sy = 1;
  if (shape > 1.005) sx = 1 / shape;
  if (shape < 0.995) sy = shape;
  *x = static_cast<int>((1 - (1 - cx) * sx) * width);
  *y = static_cast<int>((1 - (1 - cy) * sy) * height);
}

bool Near(Rgb got, uint32_t rgb) {
  const int want[3] = {static_cast<int>(rgb >> 16 & 255), static_cast<int>(rgb >> 8 & 255),
                       static_cast<int>(rgb & 255)};
  return std::abs(got.r - want[0]) <= 10 && std::abs(got.g - want[1]) <= 10 &&
         std::abs(got.b - want[2]) <= 10;
}

Rgb Png::At(int x, int y) const {
  // No decoded pixel has a channel of -1, so this marks a point outside the picture.
  if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2]};
}

bool ReadImage(const std::string& path, Png* out) {
  int w = 0, h = 0, n = 0;
  // The 4 makes stb_image deliver four channels whatever the file holds, which At relies on.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) return false;
  out->width = w;
  out->height = h;
  out->rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  return true;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string WithFilmCamerasReplaced(std::string s, const std::string& camera) {
  const size_t begin = s.find("<!-- film: begin");
  if (begin == std::string::npos || s.find("<!-- film: end", begin) == std::string::npos) {
    return "";
  }
  int cameras = 0;
  // The end marker is searched for again on each pass because every erase moves it towards the
  // start.
  for (size_t at = s.find("<Node>", begin); at < s.find("<!-- film: end", begin);
       at = s.find("<Node>", at)) {
    const size_t close = s.find("</Node>", at);
    if (close == std::string::npos) return "";
    const size_t end = close + 7;
    const std::string node = s.substr(at, end - at);
    if (node.find("<Type val=\"StaticCamera\"") != std::string::npos ||
        node.find("<Type val=\"CameraTrack\"") != std::string::npos) {
      // After the erase, at already points to the text that followed the node, so it is not
      // advanced.
      s.erase(at, end - at);
      ++cameras;
    } else {
      at = end;
    }
  }
  if (cameras == 0) return "";
  // Erasures happen only after begin, so that position is still valid here.
  s.insert(s.find('\n', begin) + 1, camera);
  return s;
}

}  // namespace kelvo::host::testing
