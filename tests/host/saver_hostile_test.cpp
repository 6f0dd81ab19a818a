// Hostile start-ups, each run as a user runs the program: no display, a graphics driver
// too old (under a display of its own, the root window and a host's window), a temporary
// folder that cannot be written, damaged archives, images far too large, a scene nested too
// deeply and settings out of range. Each case checks the exit status and that a message
// names the cause; those that keep running are ended by an end signal, which must end them
// within 2 s; the image cases also bound the peak resident memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver_process.h"
#include "media/archive.h"
#include "platform/store/scratch_dir.h"
#include "saver_process.h"
#include "x_server.h"

namespace kelvo::host {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

constexpr int kEndWithinMs = 2000;
constexpr long kImageBombRssKb = 1536L * 1024;  // 1.5 GiB
constexpr int kBombEdge = 16384;
constexpr uint32_t kGreen = 0x00FF00;

// A scene of one node: the picture Data/Textures/<name> over the whole screen.
std::string PictureScene(const std::string& name) {
  return "<Scene><SceneObjects><Node><Name val=\"back\"/><Type val=\"Back2D\"/><Properties>"
         "<Texture_filname val=\"" +
         name +
         "\"/><Texture_path val=\"Data/Textures/\"/></Properties></Node>"
         "</SceneObjects></Scene>";
}

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
void PutBe16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void PutBe32(std::vector<uint8_t>& v, uint32_t x) {
  PutBe16(v, x >> 16);
  PutBe16(v, x & 0xFFFF);
}

// The image bombs: small files that decode, pixel by pixel, to an edge x edge picture.

// 1-bit grey: 2 KiB a row before deflate, a few dozen KiB after.
std::vector<uint8_t> BombPng(int edge) {
  const size_t row = static_cast<size_t>(edge) / 8 + 1;
  const std::vector<uint8_t> raw(row * static_cast<size_t>(edge), 0);
  uLongf packed_size = compressBound(raw.size());
  std::vector<uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), raw.size(), 9);
  packed.resize(packed_size);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&png](const char* type, const std::vector<uint8_t>& data) {
    PutBe32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBe32(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  };
  std::vector<uint8_t> header;
  PutBe32(header, static_cast<uint32_t>(edge));
  PutBe32(header, static_cast<uint32_t>(edge));
  header.insert(header.end(), {1, 0, 0, 0, 0});  // 1 bit, grey
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return png;
}

// Baseline grey JPEG whose Huffman tables have one code each, "0": every 8 x 8 block (a DC
// difference of 0, then end of block) is two zero bits.
std::vector<uint8_t> BombJpeg(int edge) {
  std::vector<uint8_t> j = {0xFF, 0xD8};
  auto segment = [&j](uint8_t marker, const std::vector<uint8_t>& data) {
    j.push_back(0xFF);
    j.push_back(marker);
    PutBe16(j, static_cast<uint32_t>(data.size() + 2));
    j.insert(j.end(), data.begin(), data.end());
  };
  std::vector<uint8_t> quant(65, 1);
  quant[0] = 0;
  segment(0xDB, quant);
  std::vector<uint8_t> frame = {8};
  PutBe16(frame, static_cast<uint32_t>(edge));
  PutBe16(frame, static_cast<uint32_t>(edge));
  frame.insert(frame.end(), {1, 1, 0x11, 0});
  segment(0xC0, frame);
  for (uint8_t table : {0x00, 0x10}) {  // DC 0, AC 0
    std::vector<uint8_t> huffman = {table, 1};
    huffman.resize(17, 0);
    huffman.push_back(0);  // the one symbol: 0 (DC category 0 / AC end of block)
    segment(0xC4, huffman);
  }
  segment(0xDA, {1, 1, 0x00, 0, 63, 0});
  const size_t blocks = static_cast<size_t>(edge / 8) * static_cast<size_t>(edge / 8);
  j.resize(j.size() + blocks * 2 / 8, 0);
  j.insert(j.end(), {0xFF, 0xD9});
  return j;
}

// Run-length grey TGA: 128 pixels a packet of two bytes.
std::vector<uint8_t> BombTga(int edge) {
  std::vector<uint8_t> t(18, 0);
  t[2] = 11;
  t[12] = static_cast<uint8_t>(edge);
  t[13] = static_cast<uint8_t>(edge >> 8);
  t[14] = static_cast<uint8_t>(edge);
  t[15] = static_cast<uint8_t>(edge >> 8);
  t[16] = 8;
  const size_t packets = static_cast<size_t>(edge) * static_cast<size_t>(edge) / 128;
  t.reserve(t.size() + packets * 2);
  for (size_t i = 0; i < packets; ++i) t.insert(t.end(), {0xFF, 0x00});
  return t;
}

// A DXT1 cube map: the data is really there (DDS has no compression of its own).
std::vector<uint8_t> BombDdsCube(int edge) {
  std::vector<uint8_t> d = {'D', 'D', 'S', ' '};
  Put32(d, 124);
  Put32(d, 0x1007);  // caps, height, width, pixel format
  Put32(d, static_cast<uint32_t>(edge));
  Put32(d, static_cast<uint32_t>(edge));
  Put32(d, 0);
  Put32(d, 0);
  Put32(d, 0);
  for (int i = 0; i < 11; ++i) Put32(d, 0);
  Put32(d, 32);
  Put32(d, 0x4);  // FourCC
  d.insert(d.end(), {'D', 'X', 'T', '1'});
  for (int i = 0; i < 5; ++i) Put32(d, 0);
  Put32(d, 0x1008);
  Put32(d, 0x200 | 0xFC00);  // a cube with all six faces
  Put32(d, 0);
  Put32(d, 0);
  Put32(d, 0);
  const size_t face = static_cast<size_t>(edge / 4) * static_cast<size_t>(edge / 4) * 8;
  d.resize(d.size() + face * 6, 0);
  return d;
}

struct Outcome {
  int status = -1;
  std::string output;
  int signal_ms = -1;  // how long the end signal took; -1: none sent
  long peak_rss_kb = 0;
};

class HostileStartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.File("run"));
    chmod(dir_.File("run").c_str(), 0700);
  }

  std::vector<std::string> Env() const {
    return {"XDG_CONFIG_HOME=" + dir_.File("config"), "XDG_RUNTIME_DIR=" + dir_.File("run"),
            "KELVO_NO_DIALOGS=1"};
  }

  // Files under a fresh folder for --data.
  std::string DataDir(const Files& files) {
    const std::string data = dir_.File("data-" + std::to_string(++folders_));
    for (const auto& [name, bytes] : files) {
      std::string path = name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      fs::create_directories(fs::path(data + "/" + path).parent_path());
      std::ofstream(data + "/" + path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    return data;
  }

  // Runs the saver. With `until`, waits (30 s at most) for that text in its output or for
  // the file `until_file`, then sends the signal and times the end; otherwise waits for it
  // to end by itself.
  Outcome Run(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::string& until = "", int signal = SIGTERM,
              const std::string& until_file = "") {
    SaverProcess saver;
    Outcome out;
    if (!saver.Start(args, env)) return out;
    if (until.empty() && until_file.empty()) {
      out.status = saver.WaitExit(30000);
    } else {
      for (int i = 0; i < 1500 && saver.Running(); ++i) {
        if (!until.empty() && saver.Output().find(until) != std::string::npos) break;
        if (!until_file.empty() && fs::exists(until_file)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (saver.Running()) {
        const auto sent = std::chrono::steady_clock::now();
        saver.Signal(signal);
        out.status = saver.WaitExit(kEndWithinMs);
        out.signal_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - sent)
                                             .count());
      }
    }
    out.output = saver.Output();
    out.peak_rss_kb = saver.PeakRssKb();
    return out;
  }

  static void ExpectEndedBySignal(const Outcome& out, int status) {
    EXPECT_NE(out.signal_ms, -1) << "it ended before the signal:\n" << out.output;
    EXPECT_EQ(out.status, status) << "not ended within " << kEndWithinMs << " ms:\n" << out.output;
  }

  store::testing::ScratchDir dir_;
  int folders_ = 0;
};

// Without any display a drawing mode has nowhere to go: it says so and ends with 1.
TEST_F(HostileStartUp, WithoutADisplayDrawingModesEndWithTheReason) {
  std::vector<std::string> env = Env();
  env.insert(env.end(), {"DISPLAY=", "WAYLAND_DISPLAY=", "XSCREENSAVER_WINDOW="});
  const std::vector<std::string> ways[] = {{"/s"}, {"/t"}, {"-root"}, {"-window-id", "0x400001"}};
  for (const std::vector<std::string>& args : ways) {
    SCOPED_TRACE(args[0]);
    const Outcome out = Run(args, env);
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_NE(out.output.find("no display"), std::string::npos) << out.output;
  }
}

// The scene is parsed where it was unpacked: a temporary folder that is missing or cannot
// be written loses nothing. The picture scene's green fills the first scene frame.
TEST_F(HostileStartUp, AnUnwritableTempFolderLosesNothing) {
  const std::string data = DataDir({{"Data/Scene.xml", Bytes(PictureScene("green.bmp"))},
                                    {"Data/Textures/green.bmp", SolidBmp(64, 64, kGreen)}});
  const std::string read_only = dir_.File("read-only");
  fs::create_directories(read_only);
  chmod(read_only.c_str(), 0500);
  for (const std::string& tmp : {dir_.File("missing"), read_only}) {
    SCOPED_TRACE(tmp);
    const std::string frames = dir_.File("frames-" + std::to_string(++folders_));
    std::vector<std::string> env = Env();
    env.push_back("TMPDIR=" + tmp);
    // Two presents of the loading screen, then the scene.
    const Outcome out = Run({"/s", "--headless", "--size", "320x240", "--data", data, "--dt",
                             "0.04", "--capture", frames},
                            env, "", SIGINT, frames + "/frame-000004.png");
    ExpectEndedBySignal(out, 0);
    Png frame;
    ASSERT_TRUE(ReadImage(frames + "/frame-000003.png", &frame)) << out.output;
    EXPECT_TRUE(Near(frame.At(160, 120), kGreen)) << out.output;
  }
}

// Every kind of damage names the entry (or the place) and what is wrong with it; the saver
// plays on with what it can read.
TEST_F(HostileStartUp, DamagedArchivesNameTheEntryAndWhatIsWrong) {
  const std::vector<uint8_t> picture = SolidBmp(64, 64, kGreen);
  // Noise: it packs to about its own size, so a cut inside it is a cut inside its data.
  std::vector<uint8_t> padding(200000);
  std::mt19937 noise(7);
  for (uint8_t& b : padding) b = static_cast<uint8_t>(noise());
  const std::string good = dir_.File("good.rar");
  ASSERT_TRUE(WriteArchive(good, {{"Data\\Scene.xml", Bytes(PictureScene("pic.bmp"))},
                                  {"Data\\Textures\\pic.bmp", picture},
                                  {"Data\\Sound\\last.bin", padding}}));
  std::ifstream in(good, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // Where each entry's header and data lie.
  struct Place {
    uint32_t header, data, packed;
  };
  std::vector<Place> places;
  {
    media::ArchiveReader reader({bytes.data(), static_cast<uint32_t>(bytes.size()), 0});
    media::ArchiveEntryInfo e;
    while (reader.NextHeader(e)) {
      places.push_back({e.dataOffset - e.nameSize - 32, e.dataOffset, e.packedSize});
    }
  }
  ASSERT_EQ(places.size(), 3u);
  const Place scene = places[0];
  const Place pic = places[1];
  const Place last = places[2];

  struct Case {
    const char* kind;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"a flipped byte in the data",
       [pic](std::vector<uint8_t>& b) { b[pic.data + pic.packed / 2] ^= 0x5A; },
       "archive entry Data\\Textures\\pic.bmp: checksum mismatch"},
      {"cut inside the last entry", [last](std::vector<uint8_t>& b) { b.resize(last.data + 1000); },
       "the media archive ends inside the data of entry Data\\Sound\\last.bin (1000 of "},
      {"an unpack version no reader of RAR 2.0 knows",
       [pic](std::vector<uint8_t>& b) { b[pic.header + 24] = 29; },
       "archive entry Data\\Textures\\pic.bmp: unpack version 29, not one of RAR 1.3 to 2.0"},
      {"a header that fails its checksum",
       [pic](std::vector<uint8_t>& b) { b[pic.header + 20] ^= 0xFF; },
       "the media archive header of entry Data\\Textures\\pic.bmp at byte "},
      {"an impossible header size",
       [pic](std::vector<uint8_t>& b) { b[pic.header + 5] = 3, b[pic.header + 6] = 0; },
       "the media archive has a block header of 3 bytes at byte "},
      {"an impossible unpacked size",
       [scene](std::vector<uint8_t>& b) { b[scene.header + 14] = 0x7F; },
       "archive entry Data\\Scene.xml: damaged entry header (impossible sizes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<uint8_t> damaged = bytes;
    c.damage(damaged);
    const std::string path = dir_.File("damaged.rar");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()),
               static_cast<std::streamsize>(damaged.size()));
    const Outcome out =
        Run({"/s", "--headless", "--size", "320x240", "--archive", path}, Env(), c.message);
    ExpectEndedBySignal(out, 0);
    EXPECT_NE(out.output.find(c.message), std::string::npos) << out.output;
  }
}

// An image is judged by its header: one far too large is refused before a pixel of it is
// decoded, with one line naming the file and its size, and memory stays bounded.
TEST_F(HostileStartUp, ImageBombsAreRefusedFromTheirHeaders) {
  struct Case {
    const char* name;
    std::vector<uint8_t> (*make)(int);
    int edge;
    const char* size;
  };
  const Case cases[] = {
      {"bomb.png", BombPng, kBombEdge, "16384 x 16384 pixels"},
      {"bomb.jpg", BombJpeg, kBombEdge, "16384 x 16384 pixels"},
      {"bomb.tga", BombTga, kBombEdge, "16384 x 16384 pixels"},
      {"bomb.dds", BombDdsCube, 4096, "6 faces of 4096 x 4096 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = DataDir({{"Data/Scene.xml", Bytes(PictureScene(c.name))},
                                      {"Data/Textures/" + std::string(c.name), c.make(c.edge)}});
    const std::string message =
        std::string("texture Data/Textures/") + c.name + ": " + c.size + ", more than the limit";
    const Outcome out =
        Run({"/s", "--headless", "--size", "320x240", "--data", data}, Env(), message);
    ExpectEndedBySignal(out, 0);
    EXPECT_NE(out.output.find(message), std::string::npos) << out.output;
    EXPECT_LT(out.peak_rss_kb, kImageBombRssKb);
    std::printf("%s: peak resident memory %ld MiB, ended %d ms after the signal\n", c.name,
                out.peak_rss_kb / 1024, out.signal_ms);
  }
  // A file too large for any image within the limits is not even read (a sparse file here:
  // the size is what counts).
  const std::string data = DataDir(
      {{"Data/Scene.xml", Bytes(PictureScene("huge.dds"))}, {"Data/Textures/huge.dds", {}}});
  fs::resize_file(data + "/Data/Textures/huge.dds", uint64_t{300} << 20);
  const std::string message =
      "texture Data/Textures/huge.dds: a file of 300 MB, more than the 256 MB a texture file may "
      "have; not loaded";
  const Outcome out =
      Run({"/s", "--headless", "--size", "320x240", "--data", data}, Env(), message);
  ExpectEndedBySignal(out, 0);
  EXPECT_NE(out.output.find(message), std::string::npos) << out.output;
  EXPECT_LT(out.peak_rss_kb, kImageBombRssKb);
}

// A scene that cannot be read is named with the line and the reason; the saver plays on
// without it.
TEST_F(HostileStartUp, AnUnreadableSceneIsNamedWithItsLineAndReason) {
  std::string deep = "<Scene>\n";
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  const std::pair<std::string, const char*> cases[] = {
      {deep,
       "line 2: elements are nested deeper than the XML reader allows "
       "(XML_ELEMENT_DEPTH_EXCEEDED)"},
      {"<Scene>\n<SceneObjects>\n</Scene>",
       "line 2: an element is closed by another element's end tag (XML_ERROR_MISMATCHED_ELEMENT)"},
      {"<NoScene/>", "no Scene element"},
  };
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(why);
    const std::string data = DataDir({{"Data/Scene.xml", Bytes(text)}});
    const std::string message =
        std::string("the scene Data\\Scene.xml cannot be read, ") + why + "; playing without it";
    const Outcome out =
        Run({"/s", "--headless", "--size", "320x240", "--data", data}, Env(), message, SIGHUP);
    ExpectEndedBySignal(out, 0);
    EXPECT_NE(out.output.find(message), std::string::npos) << out.output;
  }
}

// Values out of range in the settings file and the store are brought into range when read:
// the settings shown are the ones in range, and the log says what moved.
TEST_F(HostileStartUp, SettingsOutOfRangeAreBroughtIntoRange) {
  const std::string archive = dir_.File("settings.rar");
  ASSERT_TRUE(WriteArchive(
      archive,
      {{"Data\\cfg\\settings.txt",
        Bytes("[settings]\r\nMasterVolume=4294967295\r\nMusicVolume=-7\r\nBitCount=16\r\n")}}));
  fs::create_directories(dir_.File("config/kelvo-3d-saver"));
  std::ofstream(dir_.File("config/kelvo-3d-saver/settings.ini"))
      << "[Software\\Kelvo\\3D Saver]\nGmCntrl=250\nFSAA=4294967295\n";
  const std::string log = dir_.File("config.log");
  std::vector<std::string> env = Env();
  env.insert(env.end(), {"DISPLAY=", "WAYLAND_DISPLAY="});
  const Outcome shown = Run({"/c", "--archive", archive, "--log", log}, env);
  EXPECT_EQ(shown.status, 0) << shown.output;
  for (const char* line :
       {"master volume          100", "music volume           0 ", "bit count              32 ",
        "gamma                  200 ", "antialiasing           16 "}) {
    EXPECT_NE(shown.output.find(line), std::string::npos) << line << " in\n" << shown.output;
  }
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("the settings file's master volume 4294967295 is outside 0 to 100: 100 is "
                      "used"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("the stored gamma 250 is outside 10 to 200: 200 is used"), std::string::npos)
      << text;

  // The saver itself runs with them, and ends on a signal while it does.
  const Outcome run = Run({"/s", "--headless", "--size", "320x240", "--archive", archive, "--log",
                           dir_.File("run.log")},
                          Env(), "", SIGTERM, dir_.File("run.log"));
  ExpectEndedBySignal(run, 0);
}

// On a display (a private Xvfb screen): a graphics driver too old for the saver. Where a
// box can be answered (full screen on a display of our own) it shows one, which an end
// signal closes and which closes by itself in the end; under the root window, in a host's
// window and under a locker nobody could see a box, so the message goes to stderr and the
// log and the saver ends with 1 at once.
class HostileDisplay : public HostileStartUp {
 protected:
  std::vector<std::string> DriverTooOld() const {
    return {"XDG_CONFIG_HOME=" + dir_.File("config"), "XDG_RUNTIME_DIR=" + dir_.File("run"),
            "KELVO_NO_DIALOGS=0", "MESA_GL_VERSION_OVERRIDE=3.3", "XSCREENSAVER_WINDOW="};
  }
  static constexpr const char* kMessage = "Could not find any compatible Direct3D\ndevices.";
};

TEST_F(HostileDisplay, AGraphicsDriverTooOldNeverHangsTheStart) {
  window::testing::XServer x;
  ASSERT_TRUE(x.ok()) << "no X display";
  {
    SCOPED_TRACE("full screen: a box, closed by SIGTERM");
    SaverProcess saver;
    ASSERT_TRUE(saver.Start({"/s"}, DriverTooOld()));
    EXPECT_FALSE(window::testing::FindVisibleWindow("^Error!$").empty()) << saver.Output();
    const auto sent = std::chrono::steady_clock::now();
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitExit(kEndWithinMs), 1) << saver.Output();
    std::printf("the box ended %lld ms after SIGTERM\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - sent)
                                           .count()));
    EXPECT_NE(saver.Output().find(kMessage), std::string::npos) << saver.Output();
  }
  {
    SCOPED_TRACE("full screen: a box nobody answers closes by itself");
    std::vector<std::string> env = DriverTooOld();
    env.push_back("KELVO_MESSAGE_BOX_SECONDS=1");
    SaverProcess saver;
    ASSERT_TRUE(saver.Start({"/s"}, env));
    EXPECT_FALSE(window::testing::FindVisibleWindow("^Error!$").empty()) << saver.Output();
    EXPECT_EQ(saver.WaitExit(10000), 1) << saver.Output();
  }
  const uint64_t host = x.CreateWindow(0, 0, 320, 240, 0x00FF00);
  char host_id[32];
  std::snprintf(host_id, sizeof host_id, "0x%llx", static_cast<unsigned long long>(host));
  struct Case {
    const char* where;
    std::vector<std::string> args;
    std::string env;
  };
  const Case cases[] = {
      {"the root window", {"-root"}, ""},
      {"a host's window", {"-window-id", host_id}, ""},
      {"under a locker", {"/t"}, std::string("XSCREENSAVER_WINDOW=") + host_id},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    std::vector<std::string> env = DriverTooOld();
    if (!c.env.empty()) {
      // In place of the empty one: the first of a name is the one that counts.
      std::erase_if(env, [&c](const std::string& e) {
        return e.substr(0, e.find('=')) == c.env.substr(0, c.env.find('='));
      });
      env.push_back(c.env);
    }
    const std::string log = dir_.File("too-old-" + std::to_string(++folders_) + ".log");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--log", log});
    const auto start = std::chrono::steady_clock::now();
    const Outcome out = Run(args, env);
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(out.output.find(kMessage), std::string::npos) << out.output;
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find(kMessage), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kelvo::host
