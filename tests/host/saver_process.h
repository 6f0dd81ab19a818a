#pragma once
// The saver as a child process, run the way a user runs it, plus what the end-to-end tests
// hand it: archives packed in the test and pictures of one colour.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::host::testing {

class SaverProcess {
 public:
  SaverProcess() = default;
  ~SaverProcess();
  SaverProcess(const SaverProcess&) = delete;
  SaverProcess& operator=(const SaverProcess&) = delete;

  // Starts the saver with these arguments (not the program name); its stdout and stderr go
  // to one file. extra_env: NAME=VALUE entries added to the test's environment.
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {});
  // The exit status (128 + signal when killed), or -1 when it did not end in time.
  int WaitExit(int timeout_ms);
  bool Running();
  void Signal(int signal_number);
  // Everything it printed so far.
  std::string Output() const;
  int pid() const { return pid_; }
  // Its peak resident memory in KiB, once it has ended (0 before).
  long PeakRssKb() const { return peak_rss_kb_; }

 private:
  int pid_ = -1;
  int status_ = -1;
  long peak_rss_kb_ = 0;
  std::string output_path_;
};

// Runs the saver to its end (60 s at most): {exit status, output}.
std::pair<int, std::string> RunSaver(const std::vector<std::string>& args,
                                     const std::vector<std::string>& extra_env = {});

// The saver program of this build.
std::string SaverPath();

// The bytes of a file as text ("" when it cannot be read).
std::string ReadText(const std::string& path);

// A scene's text with the cameras of its film section (between "<!-- film: begin" and
// "<!-- film: end") taken out and `camera` (a whole <Node>) put first in that section;
// "" when the scene has no such section or no camera in it.
std::string WithFilmCamerasReplaced(std::string scene, const std::string& camera);

// A RAR archive of the given files ("Data\\..." names), written to path.
bool WriteArchive(const std::string& path,
                  const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);
std::vector<uint8_t> Bytes(const std::string& text);
// A 24-bit BMP file of one colour (0xRRGGBB).
std::vector<uint8_t> SolidBmp(int width, int height, uint32_t rgb);

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The clock's pictures as solid colours, so each glyph cell of a frame tells which
// picture was drawn there: the archive entries of the 15 digit pictures, and the colour
// (0xRRGGBB) of picture index (0-9 the digits, 10 the colon, 12 A, 13 M, 14 P).
std::vector<std::pair<std::string, std::vector<uint8_t>>> SolidDigitPictures();
uint32_t GlyphColour(int index);
// The centre of clock cell i (0 to 9) in a picture of that size; the 12-hour clock starts
// two cells further left.
void ClockCellCentre(int width, int height, int cell, bool style_24h, int* x, int* y);
// Within 10 of the colour in each channel.
bool Near(Rgb got, uint32_t rgb);
struct Png {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  Rgb At(int x, int y) const;
};
// A PNG or JPG file as RGBA; false when it does not decode.
bool ReadImage(const std::string& path, Png* out);

}  // namespace kelvo::host::testing
