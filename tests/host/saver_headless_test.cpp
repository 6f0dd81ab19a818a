// The saver run offscreen as an author or a test runs it: archives made here, frames
// captured to PNG files and read back. The digit pictures are solid colours, so each glyph
// cell of a frame tells which picture was drawn there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/archive.h"
#include "platform/store/scratch_dir.h"
#include "saver_process.h"

namespace kelvo::host {
namespace {

using namespace testing;
namespace fs = std::filesystem;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kNone = -1;

std::string Describe(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

class SaverHeadless : public ::testing::Test {
 protected:
  // An archive of the settings text and the solid digit pictures; no scene, no loading
  // pictures.
  std::string MakeArchive(const std::string& settings) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = SolidDigitPictures();
    files.push_back({"Data\\cfg\\settings.txt", Bytes("[settings]\r\n" + settings)});
    const std::string path = dir_.File("media.rar");
    EXPECT_TRUE(WriteArchive(path, files));
    return path;
  }

  std::vector<std::string> Env() const {
    return {"XDG_CONFIG_HOME=" + dir_.File("config"), "XDG_RUNTIME_DIR=" + dir_.File("run")};
  }

  // Runs one scene frame at the given time and reads it back.
  Png RunOneFrame(const std::string& archive, const char* clock) {
    const std::string captures = dir_.File("frames");
    fs::remove_all(captures);
    auto [status, output] =
        RunSaver({"/s", "--headless", "--archive", archive, "--size", "800x600", "--frames", "1",
                  "--dt", "0.04", "--clock", clock, "--capture", captures},
                 Env());
    EXPECT_EQ(status, 0) << output;
    // Two presents of the loading screen, then the frame.
    Png frame;
    EXPECT_TRUE(ReadImage(captures + "/frame-000003.png", &frame)) << output;
    EXPECT_FALSE(fs::exists(captures + "/frame-000004.png"));
    return frame;
  }

  // The centre of glyph cell i of a row starting at (x0, y0), in pixels.
  static Rgb Cell(const Png& frame, float x0, float y0, int i) {
    const float x = (x0 + static_cast<float>(i) * 0.037f + 0.0185f) * kWidth;
    const float y = (y0 + 0.024f) * kHeight;
    return frame.At(static_cast<int>(x), static_cast<int>(y));
  }

  store::testing::ScratchDir dir_;
};

struct ClockCase {
  const char* time;
  bool style_24h;
  std::vector<int> glyphs;  // per position; kNone: nothing drawn
};

TEST_F(SaverHeadless, ClockGlyphsLandOnTheirCells) {
  constexpr int C = 10, A = 12, M = 13, P = 14;
  const ClockCase cases[] = {
      {"00:05:09", false, {1, 2, C, 0, 5, C, 0, 9, A, M}},
      {"09:30:00", false, {kNone, 9, C, 3, 0, C, 0, 0, A, M}},
      {"12:00:00", false, {1, 2, C, 0, 0, C, 0, 0, P, M}},
      {"23:59:59", false, {1, 1, C, 5, 9, C, 5, 9, P, M}},
      {"00:05:09", true, {0, 0, C, 0, 5, C, 0, 9}},
      {"09:30:00", true, {0, 9, C, 3, 0, C, 0, 0}},
      {"23:59:59", true, {2, 3, C, 5, 9, C, 5, 9}},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(std::string(c.time) + (c.style_24h ? " 24h" : " 12h"));
    const std::string archive = MakeArchive(std::string("ShowFPS=false\r\nDigClock_24H=") +
                                            (c.style_24h ? "true" : "false") + "\r\n");
    const Png frame = RunOneFrame(archive, c.time);
    ASSERT_EQ(frame.width, kWidth);
    const float x0 = c.style_24h ? 0.7f : 0.7f - 2 * 0.037f;
    for (size_t i = 0; i < c.glyphs.size(); ++i) {
      const Rgb got = Cell(frame, x0, 0.92f, static_cast<int>(i));
      const uint32_t want = c.glyphs[i] == kNone ? 0x000000 : GlyphColour(c.glyphs[i]);
      EXPECT_TRUE(Near(got, want)) << "position " << i << " shows " << Describe(got);
    }
    // Left of the clock and in the middle: the clear colour (there is no scene).
    EXPECT_TRUE(Near(Cell(frame, x0, 0.92f, -1), 0x000000));
    EXPECT_TRUE(Near(frame.At(400, 300), 0x000000));
  }
}

TEST_F(SaverHeadless, CounterOfZeroIsOneGlyphAndBothOverlaysCanBeOff) {
  const Png with = RunOneFrame(MakeArchive("ShowFPS=true\r\nDigClock_24H=true\r\n"), "10:00:00");
  EXPECT_TRUE(Near(Cell(with, 0.01f, 0.01f, 0), GlyphColour(0)));
  EXPECT_TRUE(Near(Cell(with, 0.01f, 0.01f, 1), 0x000000));

  // The clock has no setting of the file: the stored value turns it off.
  const std::string config = dir_.File("config") + "/kelvo-3d-saver";
  fs::create_directories(config);
  {
    std::ofstream(config + "/settings.ini") << "[Software\\Kelvo\\3D Saver]\nShowTime=1\n";
  }
  const Png without = RunOneFrame(MakeArchive("ShowFPS=false\r\n"), "10:00:00");
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Near(Cell(without, 0.7f, 0.92f, i), 0x000000)) << i;
  EXPECT_TRUE(Near(Cell(without, 0.01f, 0.01f, 0), 0x000000));
}

TEST_F(SaverHeadless, CapturesAreNumberedInPresentOrderEveryKth) {
  const std::string captures = dir_.File("every");
  auto [status, output] =
      RunSaver({"/t", "--headless", "--archive", MakeArchive(""), "--frames", "4", "--dt", "0.04",
                "--capture", captures, "--capture-every", "2"},
               Env());
  ASSERT_EQ(status, 0) << output;
  // Six presents (two of the loading screen): the first, third and fifth are kept.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(captures)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000001.png", "frame-000002.png",
                                             "frame-000003.png"}));
}

TEST_F(SaverHeadless, SettingsModePrintsTheValuesAndWhereTheyLive) {
  auto [status, output] =
      RunSaver({"/c", "--headless", "--archive", MakeArchive("Width=1024\r\nHeight=768\r\n")}, Env());
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("1024"), std::string::npos) << output;
  EXPECT_NE(output.find(dir_.File("config")), std::string::npos) << output;
}

// Command lines as the system, XScreenSaver's settings and its hacks' habits write them,
// run as the program: the exit status, whether frames were drawn, whether the counter
// shows (its first glyph, 0, top left) and what was printed.
TEST_F(SaverHeadless, CommandLinesOfTheSystemAndOfXScreenSaver) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool draws;
    bool counter;
    const char* printed;  // "" for anything
  };
  const Case cases[] = {
      {{"/s"}, 0, true, false, ""},
      {{"-S"}, 0, true, false, ""},
      {{"/x"}, 0, true, false, ""},
      {{"/t"}, 0, true, false, ""},
      {{"-root"}, 0, true, false, ""},
      {{"-root", "-fps"}, 0, true, true, ""},
      {{"-root", "--fps"}, 0, true, true, ""},
      {{"/s", "--show-fps"}, 0, true, true, ""},
      {{"-root", "-delay", "20000"}, 0, true, false, ""},
      {{"-root", "--delay", "0"}, 0, true, false, ""},
      {{"-root", "-visual", "default", "-install", "-noinstall", "-window", "-mono", "-geometry",
        "640x480+0+0", "-display", ":99"},
       0, true, false, ""},
      {{"-help"}, 0, false, false, "Usage: kelvo-3d-saver"},
      {{"--help"}, 0, false, false, "Usage: kelvo-3d-saver"},
      {{"-h"}, 0, false, false, "Usage: kelvo-3d-saver"},
      {{"-cycles", "3"}, 2, false, false, "unknown option -cycles"},
      {{"/s", "extra"}, 2, false, false, "Usage: kelvo-3d-saver"},
      {{}, 0, false, false, "Settings (stored"},
      {{"/c"}, 0, false, false, "Settings (stored"},
      {{"-c:1234"}, 0, false, false, "Settings (stored"},
      {{"/p", "4711"}, 0, false, false, ""},
      {{"/p:4711"}, 0, false, false, ""},
      {{"/a", "99"}, 0, false, false, ""},
  };
  const std::string archive = MakeArchive("ShowFPS=false\r\n");
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const std::string captures = dir_.File("table");
    fs::remove_all(captures);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--headless", "--archive", archive, "--size", "800x600", "--frames",
                             "2", "--dt", "0.04", "--capture", captures});
    auto [status, output] = RunSaver(args, Env());
    EXPECT_EQ(status, c.status) << output;
    EXPECT_NE(output.find(c.printed), std::string::npos) << output;
    Png frame;
    const bool drew = ReadImage(captures + "/frame-000003.png", &frame);
    EXPECT_EQ(drew, c.draws) << output;
    if (!drew) continue;
    EXPECT_EQ(Near(Cell(frame, 0.01f, 0.01f, 0), GlyphColour(0)), c.counter)
        << Describe(Cell(frame, 0.01f, 0.01f, 0));
  }
  // -delay is the wait between frames: ten frames at 0.1 s take most of a second.
  const auto start = std::chrono::steady_clock::now();
  auto [status, output] = RunSaver({"-root", "-delay", "100000", "--headless", "--archive", archive,
                                    "--size", "64x48", "--frames", "10"},
                                   Env());
  EXPECT_EQ(status, 0) << output;
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.9);
}

TEST_F(SaverHeadless, BadCommandLinesAndMissingMediaAreRefusedClearly) {
  auto [bad_status, bad_output] = RunSaver({"/s", "--frames", "many"}, Env());
  EXPECT_EQ(bad_status, 2);
  EXPECT_NE(bad_output.find("--frames"), std::string::npos) << bad_output;

  auto [missing_status, missing_output] =
      RunSaver({"/s", "--headless", "--archive", dir_.File("nothing.rar")}, Env());
  EXPECT_EQ(missing_status, 1);
  EXPECT_NE(missing_output.find("nothing.rar"), std::string::npos) << missing_output;

  auto [version_status, version_output] = RunSaver({"--version"}, Env());
  EXPECT_EQ(version_status, 0);
  EXPECT_EQ(version_output.rfind("kelvo-3d-saver ", 0), 0u) << version_output;
}

// The mean colour of a square of the picture, its corner at fractions (fx, fy).
Rgb MeanOf(const Png& png, float fx, float fy, int side) {
  const int x0 = static_cast<int>(fx * static_cast<float>(png.width));
  const int y0 = static_cast<int>(fy * static_cast<float>(png.height));
  long sum[3] = {0, 0, 0};
  for (int y = y0; y < y0 + side; ++y) {
    for (int x = x0; x < x0 + side; ++x) {
      const Rgb c = png.At(x, y);
      sum[0] += c.r;
      sum[1] += c.g;
      sum[2] += c.b;
    }
  }
  const long n = static_cast<long>(side) * side;
  return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
}

TEST_F(SaverHeadless, TheBuiltInArchiveShowsItsLoadingPictureFirst) {
  // The picture as the archive holds it, decoded here.
  const std::string archive = std::string(KELVO_BINARY_DIR) + "/media.rar";
  std::ifstream in(archive, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  uint8_t* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(ExtractFile(&data, &size, "Data\\Notification\\Loader.jpg",
                        {bytes.data(), static_cast<uint32_t>(bytes.size()), 0}, ""),
            1);
  const std::string loader_path = dir_.File("loader.jpg");
  std::ofstream(loader_path, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
  std::free(data);
  Png loader;
  ASSERT_TRUE(ReadImage(loader_path, &loader));  // stb reads JPG too

  const std::string captures = dir_.File("builtin");
  auto [status, output] = RunSaver(
      {"/s", "--headless", "--size", "800x600", "--frames", "1", "--dt", "0.04", "--capture", captures},
      Env());
  ASSERT_EQ(status, 0) << output;
  Png first;
  ASSERT_TRUE(ReadImage(captures + "/frame-000001.png", &first));
  // Away from the corner pieces, the frame is the picture filling the screen: scaled until
  // it covers it, the overflow cut equally on both sides.
  const float scale = std::max(800.0f / static_cast<float>(loader.width),
                               600.0f / static_cast<float>(loader.height));
  const float shown_w = 800.0f / scale / static_cast<float>(loader.width);
  const float shown_h = 600.0f / scale / static_cast<float>(loader.height);
  for (const auto& at : {std::pair{0.45f, 0.45f}, std::pair{0.3f, 0.7f}, std::pair{0.6f, 0.2f}}) {
    const Rgb got = MeanOf(first, at.first, at.second, 40);
    const Rgb want = MeanOf(loader, (1 - shown_w) / 2 + at.first * shown_w,
                            (1 - shown_h) / 2 + at.second * shown_h,
                            static_cast<int>(40 / scale));
    EXPECT_NEAR(got.r, want.r, 12) << at.first << "," << at.second;
    EXPECT_NEAR(got.g, want.g, 12);
    EXPECT_NEAR(got.b, want.b, 12);
  }
}

TEST_F(SaverHeadless, ADamagedArchiveStillRunsWithBuiltInSettings) {
  const std::string junk = dir_.File("junk.rar");
  std::ofstream(junk) << "Rar!\x1a\x07\x00 this is not an archive";
  const std::string captures = dir_.File("junk-frames");
  auto [status, output] = RunSaver({"/s", "--headless", "--archive", junk, "--frames", "2", "--dt",
                                    "0.04", "--capture", captures},
                                   Env());
  EXPECT_EQ(status, 0) << output;
  Png frame;
  ASSERT_TRUE(ReadImage(captures + "/frame-000004.png", &frame));
  EXPECT_TRUE(Near(frame.At(400, 300), 0x000000));
}

// SIGTERM while a large scene loads ends the saver promptly: the load stops between nodes
// instead of running to its end first. (How long that takes is timed by hand, not here: a
// loaded machine under a sanitizer makes any bound here flaky.)
TEST_F(SaverHeadless, SigtermDuringALongSceneLoadStopsTheLoad) {
  const std::string data = dir_.File("large-scene");
  fs::create_directories(data + "/Data");
  {
    std::ofstream out(data + "/Data/Scene.xml", std::ios::binary);
    out << "<Scene><SceneObjects>";
    for (int i = 0; i < 150000; ++i) out << "<Node><Type val=\"Triger\"/></Node>";
    out << "</SceneObjects></Scene>";
  }
  const std::string log = dir_.File("large.log");
  SaverProcess saver;
  ASSERT_TRUE(saver.Start(
      {"/s", "--headless", "--size", "320x240", "--data", data, "--log", log}, Env()));
  // The step right before the scene.
  std::string text;
  for (int i = 0; i < 600 && saver.Running(); ++i) {
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (text.find("Load Digit textures complete") != std::string::npos) break;
    usleep(20 * 1000);
  }
  ASSERT_NE(text.find("Load Digit textures complete"), std::string::npos) << saver.Output();
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.WaitExit(10000), 0) << saver.Output();
  std::ifstream in(log);
  text.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(text.find("Scene: loading stopped"), std::string::npos) << text;
  EXPECT_NE(text.find("Ended while loading."), std::string::npos) << text;
}

}  // namespace
}  // namespace kelvo::host

namespace kelvo::host {
namespace {

// Frames a second over the captured frames after the loading screen, from their files'
// times.
double CapturedRate(const std::string& folder) {
  std::vector<fs::file_time_type> times;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename() >= "frame-000003.png") times.push_back(e.last_write_time());
  }
  std::sort(times.begin(), times.end());
  if (times.size() < 2) return 0;
  const double seconds = std::chrono::duration<double>(times.back() - times.front()).count();
  return seconds > 0 ? double(times.size() - 1) / seconds : 0;
}

// The shipped settings cap the saver at 60 frames a second without a word on the command
// line, and at half that on battery power (a made-up power-supply folder stands in for the
// machine's).
TEST_F(SaverHeadless, TheFactoryCapIsSixtyFramesASecondAndHalvedOnBattery) {
  std::ifstream factory(std::string(KELVO_BINARY_DIR) + "/media/Data/cfg/settings.txt",
                        std::ios::binary);
  const std::string shipped((std::istreambuf_iterator<char>(factory)), {});
  ASSERT_NE(shipped.find("MaxFps=60"), std::string::npos) << "the staged settings file";
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = SolidDigitPictures();
  files.push_back({"Data\\cfg\\settings.txt", Bytes(shipped)});
  const std::string archive = dir_.File("factory.rar");
  ASSERT_TRUE(WriteArchive(archive, files));

  const auto supply = [this](const std::string& name, const std::string& type,
                             const std::string& attribute, const std::string& value) {
    const std::string folder = dir_.File("power/" + name);
    fs::create_directories(folder);
    std::ofstream(folder + "/type") << type << "\n";
    std::ofstream(folder + "/" + attribute) << value << "\n";
  };
  supply("AC", "Mains", "online", "0");
  supply("BAT0", "Battery", "status", "Discharging");
  fs::create_directories(dir_.File("mains"));
  for (const bool battery : {false, true}) {
    SCOPED_TRACE(battery ? "on battery" : "on mains");
    const std::string captures = dir_.File(battery ? "battery" : "mains-frames");
    std::vector<std::string> env = Env();
    env.push_back("KELVO_POWER_SUPPLY_DIR=" + dir_.File(battery ? "power" : "mains"));
    // Three seconds of frames.
    auto [status, output] =
        RunSaver({"/s", "--headless", "--archive", archive, "--size", "160x120", "--frames",
                  battery ? "92" : "182", "--capture", captures},
                 env);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NEAR(CapturedRate(captures), battery ? 30 : 60, battery ? 3 : 6);
  }
}

// A cap can only slow the saver down, so a lower bound on the time holds on any machine.
TEST_F(SaverHeadless, AFrameRateCapHoldsTheRate) {
  const std::string archive = MakeArchive("");
  const auto start = std::chrono::steady_clock::now();
  auto [status, output] = RunSaver(
      {"/s", "--headless", "--archive", archive, "--size", "64x48", "--frames", "30", "--max-fps", "20"},
      Env());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(status, 0) << output;
  EXPECT_GE(seconds, 29 / 20.0);
}

}  // namespace
}  // namespace kelvo::host
