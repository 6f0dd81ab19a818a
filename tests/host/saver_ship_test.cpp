// The shipped scene's ship, played by the saver from its built-in archive with one camera
// of the test's and a broadside fired at a known time: every shot is heard as a low boom
// in the recorded sound, the smoke is drawn beside the hull brighter than the sea there
// was, and the sea mirrors the ship below its waterline (compared with the same run
// without the ship's "Reflection"). Where things are on the screen is worked out here
// from the ship's own layout (tools/blender/ship/rig.py) and the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/store/scratch_dir.h"
#include "saver_process.h"

namespace kelvo::host {
namespace {

using testing::Png;
using testing::ReadImage;
using testing::RunSaver;
namespace fs = std::filesystem;

constexpr int kWidth = 640;  // 4:3, so the camera's lens is used as it is
constexpr int kHeight = 480;
constexpr float kDt = 0.04f;
constexpr float kFov = 45;
constexpr double kFireAt = 4.0;  // the picture has faded in by then
constexpr int kGuns = 12;
double ShotTime(int gun) { return 0.5 + 0.4 * (gun - 1); }  // in the broadside's clip

struct V3 {
  double x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Unit(V3 a) {
  const double n = std::sqrt(Dot(a, a));
  return {a.x / n, a.y / n, a.z / n};
}

// A camera looking from eye at target: its rows (right, up, forward) in the scene's
// left-handed frame, and where a world point lands on the 4:3 picture.
struct Camera {
  V3 eye, right, up, forward;
  Camera(V3 e, V3 target) : eye(e) {
    forward = Unit(Sub(target, e));
    right = Unit(Cross({0, 1, 0}, forward));
    up = Cross(forward, right);
  }
  void Project(V3 p, double* sx, double* sy) const {
    const V3 d = Sub(p, eye);
    const double z = Dot(d, forward);
    const double x = Dot(d, right) / z / std::tan(kFov * M_PI / 360);
    const double y = Dot(d, up) / z / std::tan(0.75 * kFov * M_PI / 360);
    *sx = (1 + x) * 0.5 * kWidth;
    *sy = (1 - y) * 0.5 * kHeight;
  }
  std::string Node() const {
    auto v = [](const std::string& k, double x) {
      return "<" + k + " val=\"" + std::to_string(x) + "\"/>";
    };
    std::string m;
    const V3 rows[3] = {right, up, forward};
    for (int i = 0; i < 3; ++i) {
      const double c[3] = {rows[i].x, rows[i].y, rows[i].z};
      for (int j = 0; j < 3; ++j) m += v("m" + std::to_string(i + 1) + std::to_string(j + 1), c[j]);
    }
    return "<Node><Name val=\"test view\"/><TreePath val=\"cameras\"/><Type val=\"StaticCamera\"/>"
           "<Properties>" + v("x", eye.x) + v("y", eye.y) + v("z", eye.z) + "<Mat_Rotate>" + m +
           "</Mat_Rotate>" + v("time", 1000) + v("FOV", kFov) + "</Properties></Node>";
  }
};

// The ship lies with midships on the waterline at the origin and the bow towards +x, so a
// point of its model (Blender's frame: x to port, y aft, z up) is at (-y, z, x). Port is
// +z. Its guns sit from 13 m forward to 12.6 m aft of midships (rig.py), the starboard
// ones at x = -5.6 to -6.1 in Blender's frame.
V3 ShipPoint(double port, double aft, double up) { return {-aft, up, port}; }

std::string ReadSource(const std::string& path) {
  return testing::ReadText(std::string(KELVO_SOURCE_DIR) + "/" + path);
}

// The default scene with the test's camera in place of the film's, a broadside of one
// side fired at kFireAt seconds, and (optionally) nothing of the ship mirrored.
std::string ShipScene(const Camera& camera, const std::string& side, bool mirrored) {
  // The film's cameras give way to the test's one; its gulls and nightfall stay.
  std::string s = testing::WithFilmCamerasReplaced(ReadSource("data/Scene.xml"), camera.Node());
  if (s.empty()) return "";
  const std::string fire =
      "<Node><Name val=\"test fire\"/><TreePath val=\"logic\"/><Type val=\"Triger\"/><Properties>"
      "<TimeToSend val=\"" + std::to_string(kFireAt) + "\"/><command><Node val=\"ship\"/>"
      "<command val=\"Link\"/><p1 val=\"broadside_" + side + "\"/></command></Properties></Node>";
  s.insert(s.find("</SceneObjects>"), fire);
  if (!mirrored) {
    const size_t a = s.find("<!-- ship: begin");
    const size_t b = s.find("<!-- ship: end");
    std::string part = s.substr(a, b - a);
    const std::string gfx = "<GFX> <Type val=\"Reflection\"/> <Properties/> </GFX>";
    for (size_t at; (at = part.find(gfx)) != std::string::npos;) part.erase(at, gfx.size());
    s.replace(a, b - a, part);
  }
  return s;
}

struct Wav {
  int rate = 0;
  std::vector<double> mono;
};

bool ReadWav(const std::string& path, Wav* out) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return false;
  auto u16 = [&](size_t at) { return uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8); };
  if (u16(22) != 2) return false;
  out->rate = u16(24) | (u16(26) << 16);
  const size_t frames = (bytes.size() - 44) / 4;
  out->mono.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    int16_t l, r;
    std::memcpy(&l, bytes.data() + 44 + 4 * i, 2);
    std::memcpy(&r, bytes.data() + 46 + 4 * i, 2);
    out->mono[i] = (l + r) / 65536.0;
  }
  return true;
}

// What lies below about 120 Hz: four one-pole low passes in a row.
std::vector<double> LowBand(const std::vector<double>& x, int rate) {
  const double a = 1 - std::exp(-2 * M_PI * 120.0 / rate);
  std::vector<double> y = x;
  for (int pass = 0; pass < 4; ++pass) {
    double s = 0;
    for (double& v : y) v = s += a * (v - s);
  }
  return y;
}

// The second difference: what changes from sample to sample, the bright part of a sound.
std::vector<double> HighBand(const std::vector<double>& x) {
  std::vector<double> y(x.size(), 0.0);
  for (size_t i = 2; i < x.size(); ++i) y[i] = x[i] - 2 * x[i - 1] + x[i - 2];
  return y;
}

double Rms(const std::vector<double>& x, int rate, double from, double to) {
  const size_t a = static_cast<size_t>(std::max(0.0, from) * rate);
  const size_t b = std::min(x.size(), static_cast<size_t>(to * rate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += x[i] * x[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

double Luma(const Png& p, int x, int y) {
  const testing::Rgb c = p.At(x, y);
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// The mean luma over a rectangle of the picture, clipped to it.
double MeanLuma(const Png& p, double x0, double y0, double x1, double y1) {
  double sum = 0;
  int n = 0;
  for (int y = std::max(0, int(y0)); y < std::min(p.height, int(y1)); ++y)
    for (int x = std::max(0, int(x0)); x < std::min(p.width, int(x1)); ++x, ++n) sum += Luma(p, x, y);
  return n > 0 ? sum / n : 0;
}

class SaverShip : public ::testing::Test {
 protected:
  // Plays the scene for `seconds`, capturing a frame every `every` frames; its sound goes
  // to sound.wav. Returns false (with a failure) when the saver does not run through.
  bool Play(const std::string& name, const std::string& scene, double seconds, int every) {
    fs::create_directories(dir_.path() / name / "data/Data");
    std::ofstream(dir_.File(name + "/data/Data/Scene.xml")) << scene;
    auto [status, output] = RunSaver(
        {"/s", "--headless", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
         "--dt", "0.04", "--seed", "7", "--no-music", "--no-clock", "--frames",
         std::to_string(static_cast<int>(seconds / kDt)), "--data", dir_.File(name + "/data"),
         "--capture", dir_.File(name + "/frames"), "--capture-every", std::to_string(every),
         "--audio-out", dir_.File(name + "/sound.wav")},
        {"XDG_CONFIG_HOME=" + dir_.File("config"), "XDG_RUNTIME_DIR=" + dir_.File("run")});
    EXPECT_EQ(status, 0) << output;
    return status == 0;
  }
  // The frame presented at about that time of the scene (the loading picture is the first).
  Png FrameAt(const std::string& name, double seconds, int every) {
    const int present = 1 + static_cast<int>(std::lround(seconds / kDt));
    const int index = (present - 1) / every + 1;
    char file[32];
    std::snprintf(file, sizeof file, "frame-%06d.png", index);
    Png png;
    EXPECT_TRUE(ReadImage(dir_.File(name + "/frames/" + file), &png)) << file;
    return png;
  }

  store::testing::ScratchDir dir_;
};

// Off the starboard side, 55 m out: the side that fires. Each of the twelve shots is heard
// at its time, its crack and a rise of the sound below 120 Hz; the smoke then hangs beside
// the hull, brighter than the sea was there before the guns fired.
TEST_F(SaverShip, AStarboardBroadsideBoomsAtEveryShotAndItsSmokeShowsBesideTheHull) {
  const Camera camera({20, 5, -55}, {0, 5, -6});
  const std::string scene = ShipScene(camera, "starboard", true);
  ASSERT_FALSE(scene.empty()) << "the default scene's cameras are not where the test looks";
  constexpr int kEvery = 25;
  ASSERT_TRUE(Play("starboard", scene, kFireAt + 10, kEvery));

  Wav wav;
  ASSERT_TRUE(ReadWav(dir_.File("starboard/sound.wav"), &wav));
  const std::vector<double> low = LowBand(wav.mono, wav.rate);
  const std::vector<double> high = HighBand(wav.mono);
  const double background = Rms(low, wav.rate, kFireAt - 1, kFireAt);
  // The trigger fires in the frame after kFireAt. An animation graph's clock counts whole
  // milliseconds, and a frame of --dt 0.04 adds 39 of them (the float is a hair under
  // 0.04): a shot at T ms of the clip comes ceil(T / 39) frames after the broadside began.
  const double start = kFireAt + kDt;
  double rises = 0, betweens = 0;
  for (int gun = 1; gun <= kGuns; ++gun) {
    SCOPED_TRACE("gun " + std::to_string(gun));
    const double due = start + std::ceil((ShotTime(gun) * 1000 + 1) / 39) * kDt;
    // The shot's crack, a few milliseconds of bright noise, marks its moment.
    double t = due, crack = 0;
    for (double at = due - 0.08; at <= due + 0.06; at += 0.005) {
      const double level = Rms(high, wav.rate, at, at + 0.01);
      if (level > crack) crack = level, t = at;
    }
    EXPECT_GT(crack, 3 * Rms(high, wav.rate, due - 0.3, due - 0.1)) << "no shot near " << due << " s";
    // From then on the sound below 120 Hz grows; half-way to the next shot it is falling.
    // The booms overlap and roll on for seconds, so a later shot adds to the rumble of
    // those before it: the rise is small, but it comes at every shot and only there.
    const double rise = Rms(low, wav.rate, t, t + 0.15) / Rms(low, wav.rate, t - 0.15, t);
    const double between = Rms(low, wav.rate, t + 0.2, t + 0.35) / Rms(low, wav.rate, t + 0.05, t + 0.2);
    EXPECT_GT(rise, 1.0) << "no low onset at " << t << " s";
    EXPECT_GT(rise, between) << "at " << t << " s";
    EXPECT_GT(Rms(low, wav.rate, t, t + 0.15), 10 * background) << "not louder than the scene";
    rises += rise / kGuns;
    betweens += between / kGuns;
  }
  EXPECT_GT(rises, 1.25 * betweens);

  // Where the smoke starts: 2.5 m outboard of the guns, from midships' guns forward and aft.
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (double aft : {-13.0, -6.0, 0.0, 6.0, 12.6}) {
    for (double up : {0.5, 6.0}) {
      double sx, sy;
      camera.Project(ShipPoint(-8.3, aft, up), &sx, &sy);
      x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
    }
  }
  ASSERT_GT(x1 - x0, 100) << "the guns' side is not in view";
  const Png before = FrameAt("starboard", kFireAt - 0.2, kEvery);
  const Png during = FrameAt("starboard", start + ShotTime(kGuns) + 1.5, kEvery);
  ASSERT_EQ(before.width, kWidth);
  ASSERT_EQ(during.width, kWidth);
  const double was = MeanLuma(before, x0, y0, x1, y1);
  const double now = MeanLuma(during, x0, y0, x1, y1);
  EXPECT_GT(now, was + 25) << "the smoke is not drawn: luma " << was << " then " << now;
}

// From low on the port side, the moonlit side: the ship's lit hull, windows and lanterns
// show again upside down below its waterline, which the same run without the ship's
// "Reflection" does not have; the water away from the ship is the same in both.
TEST_F(SaverShip, TheSeaMirrorsTheShipBelowItsWaterline) {
  const Camera camera({-8, 3, 62}, {-2, 2, 0});
  constexpr int kEvery = 25;
  constexpr double kAt = 3.5;
  ASSERT_TRUE(Play("mirrored", ShipScene(camera, "port", true), kAt + 0.2, kEvery));
  ASSERT_TRUE(Play("plain", ShipScene(camera, "port", false), kAt + 0.2, kEvery));
  const Png with = FrameAt("mirrored", kAt, kEvery);
  const Png without = FrameAt("plain", kAt, kEvery);
  ASSERT_EQ(with.width, kWidth);
  ASSERT_EQ(without.width, kWidth);
  // The mirrored hull, from its rail (mirrored 5 m below the water) to the waterline,
  // between bow and stern; the rail of the port side lies 5.8 m out.
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (double aft : {-16.0, 16.0}) {
    for (double up : {-0.6, -4.5}) {
      double sx, sy;
      camera.Project(ShipPoint(5.8, aft, up), &sx, &sy);
      x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
    }
  }
  ASSERT_GT(y1 - y0, 20) << "the reflection's place is not in view";
  const double mirrored = MeanLuma(with, x0, y0, x1, y1);
  const double plain = MeanLuma(without, x0, y0, x1, y1);
  EXPECT_GT(mirrored, plain + 8) << "luma " << plain << " without the mirror, " << mirrored << " with";
  // The hull above the water is the same in both.
  double hx0, hy0, hx1, hy1;
  camera.Project(ShipPoint(5.8, -10, 3.5), &hx0, &hy0);
  camera.Project(ShipPoint(5.8, 10, 1.5), &hx1, &hy1);
  EXPECT_NEAR(MeanLuma(with, hx0, hy0, hx1, hy1), MeanLuma(without, hx0, hy0, hx1, hy1), 3);
}

}  // namespace
}  // namespace kelvo::host
