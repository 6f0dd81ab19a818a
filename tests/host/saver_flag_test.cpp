// The example model made in Blender (tools/blender/flag/flag.py), exported as glTF,
// imported by kelvo-mesh in the build and packed into the media archive, played by the
// saver with each of its clips. Blender's own evaluation of the model at some times
// (flag_expect.json, written by the same script) is projected with the saver's default
// camera and filled in by the test; the saver's pictures must cover the same pixels, so
// shape, size, facing and motion are as they were in Blender.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kelvo-mesh/clip_writer.h"
#include "kelvo-mesh/eap_writer.h"
#include "platform/math/vector.h"
#include "platform/store/scratch_dir.h"
#include "saver_process.h"

namespace kelvo::host {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using math::Vec3;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr float kFrameTime = 0.125f;  // whole milliseconds, so the clips' clocks are exact
const float kScaleX = 1.0f / std::tan(0.35342917f);  // the default projection
const float kScaleY = 1.0f / std::tan(0.28797933f);
const Vec3 kEye{0.6f, 1.4f, -5};
constexpr float kTurn = 0.87266463f;  // the model turned 50 degrees about y

struct Shape {
  std::vector<std::vector<Vec3>> objects;  // positions per object, saver frame
};

struct Expectations {
  std::vector<std::vector<std::array<int, 3>>> triangles;  // per object
  Shape rest;
  std::map<std::string, std::vector<std::pair<float, Shape>>> clips;
};

// Blender's Z-up frame to the saver's: x stays, Blender z is up (y), Blender y is z.
Vec3 FromBlender(const nlohmann::json& p) {
  return {p[0].get<float>(), p[2].get<float>(), p[1].get<float>()};
}

Shape ReadShape(const nlohmann::json& objects, const std::vector<std::string>& names) {
  Shape s;
  for (const std::string& name : names) {
    auto& list = s.objects.emplace_back();
    for (const auto& p : objects.at(name)) list.push_back(FromBlender(p));
  }
  return s;
}

Expectations Read(const std::string& path) {
  std::ifstream in(path);
  const nlohmann::json j = nlohmann::json::parse(in);
  const std::vector<std::string> names = {"pole", "cloth"};
  Expectations e;
  nlohmann::json rest_positions;
  for (const std::string& name : names) {
    const auto& object = j.at("rest").at(name);
    rest_positions[name] = object.at("positions");
    auto& tris = e.triangles.emplace_back();
    for (const auto& t : object.at("triangles")) tris.push_back({t[0].get<int>(), t[1].get<int>(), t[2].get<int>()});
  }
  e.rest = ReadShape(rest_positions, names);
  for (const auto& [clip, samples] : j.at("clips").items()) {
    for (const auto& s : samples) {
      e.clips[clip].push_back({s.at("time").get<float>(), ReadShape(s.at("objects"), names)});
    }
  }
  return e;
}

using Mask = std::vector<uint8_t>;

// Where the saver puts a model-space point: centred on the rest pose's box (its height is
// the node's size, so the scale is 1), turned about y, seen from the eye along +z.
struct Placement {
  Vec3 centre;
  float height = 0;

  std::array<float, 2> Pixel(Vec3 p) const {
    const Vec3 q = p - centre;
    const Vec3 world{q.x * std::cos(kTurn) + q.z * std::sin(kTurn), q.y,
                     -q.x * std::sin(kTurn) + q.z * std::cos(kTurn)};
    const Vec3 v = world - kEye;
    return {(kScaleX * v.x / v.z + 1) * 0.5f * kWidth, (1 - kScaleY * v.y / v.z) * 0.5f * kHeight};
  }
};

Placement Place(const Shape& rest) {
  Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (const auto& object : rest.objects) {
    for (const Vec3& p : object) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  return {(lo + hi) * 0.5f, hi.y - lo.y};
}

// The pixels whose centres the shape's triangles cover.
Mask Fill(const Expectations& e, const Placement& place, const Shape& shape) {
  Mask mask(kWidth * kHeight, 0);
  for (size_t o = 0; o < shape.objects.size(); ++o) {
    for (const auto& t : e.triangles[o]) {
      std::array<std::array<float, 2>, 3> p;
      for (int j = 0; j < 3; ++j) p[j] = place.Pixel(shape.objects[o][static_cast<size_t>(t[j])]);
      auto edge = [](const std::array<float, 2>& a, const std::array<float, 2>& b, float x, float y) {
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
      };
      const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0][0], p[1][0], p[2][0]}))));
      const int x1 = std::min(kWidth - 1, static_cast<int>(std::ceil(std::max({p[0][0], p[1][0], p[2][0]}))));
      const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0][1], p[1][1], p[2][1]}))));
      const int y1 = std::min(kHeight - 1, static_cast<int>(std::ceil(std::max({p[0][1], p[1][1], p[2][1]}))));
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          const float cx = x + 0.5f, cy = y + 0.5f;
          const float a = edge(p[0], p[1], cx, cy), b = edge(p[1], p[2], cx, cy), c = edge(p[2], p[0], cx, cy);
          if ((a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0)) mask[static_cast<size_t>(y * kWidth + x)] = 1;
        }
      }
    }
  }
  return mask;
}

Mask Drawn(const Png& png) {
  Mask mask(kWidth * kHeight, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = png.At(x, y);
      mask[static_cast<size_t>(y * kWidth + x)] = std::max({c.r, c.g, c.b}) > 40;
    }
  }
  return mask;
}

double Overlap(const Mask& a, const Mask& b) {
  size_t both = 0, either = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either == 0 ? 0 : static_cast<double>(both) / static_cast<double>(either);
}

class SaverFlag : public ::testing::Test {
 protected:
  void SetUp() override { expect_ = Read(KELVO_FLAG_EXPECT); }

  // Plays the model with a graph of one node for the clip file, which starts at time 0 and
  // repeats; scene frame k is presented after the two loading screens, at 125 k ms.
  std::vector<Png> Play(const std::string& clip_file, int frames) {
    const fs::path meshes = dir_.path() / "data" / "Data" / "Meshes";
    fs::create_directories(meshes);
    meshio::EapGraph graph;
    graph.start_node = "clip";
    meshio::EapNode node;
    node.name = "clip";
    graph.nodes.push_back(node);
    graph.sequences.push_back({clip_file, "/Data/Meshes/"});  // as the build's flag.eap names it
    const std::string eap = meshio::WriteEap(graph);
    EXPECT_TRUE(meshio::SaveBytes((meshes / "flag_test.eap").string(), {eap.begin(), eap.end()}));
    const Placement place = Place(expect_.rest);
    char size[32];
    std::snprintf(size, sizeof size, "%f", place.height);
    auto value = [](const std::string& key, const std::string& v) { return "<" + key + " val=\"" + v + "\"/>"; };
    char turn[4][32];
    std::snprintf(turn[0], sizeof turn[0], "%f", std::cos(kTurn));
    std::snprintf(turn[1], sizeof turn[1], "%f", -std::sin(kTurn));
    std::snprintf(turn[2], sizeof turn[2], "%f", std::sin(kTurn));
    const std::string scene =
        "<Scene>" + value("xc", "0.6") + value("yc", "1.4") + value("zc", "-5") + value("alpha", "90") +
        value("betta", "0") + "<SceneObjects><Node>" + value("Name", "flag") + value("Type", "Model") +
        "<Properties>" + value("sx", size) + value("m11", turn[0]) + value("m13", turn[1]) +
        value("m31", turn[2]) + value("m33", turn[0]) + value("FileName", "flag.EMD") +
        value("AnimGraphName", "flag_test.eap") + value("Techique", "Single") +
        "</Properties></Node></SceneObjects></Scene>";
    EXPECT_TRUE(meshio::SaveBytes((dir_.path() / "data" / "Data" / "Scene.xml").string(),
                                  {scene.begin(), scene.end()}));
    const std::string captures = dir_.File("frames_" + clip_file);
    auto [status, output] = RunSaver(
        {"/s", "--headless", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--data",
         dir_.File("data"), "--frames", std::to_string(frames + 1), "--dt", "0.125", "--seed", "1",
         "--clock", "12:00:00", "--no-clock", "--capture", captures, "--log", dir_.File("saver.log")},
        {"XDG_CONFIG_HOME=" + dir_.File("config"), "XDG_RUNTIME_DIR=" + dir_.File("run")});
    EXPECT_EQ(status, 0) << output;
    std::vector<Png> pictures;
    for (int k = 0; k <= frames; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06d.png", k + 2);
      Png png;
      EXPECT_TRUE(ReadImage(captures + name, &png)) << name;
      pictures.push_back(png);
    }
    return pictures;
  }

  // Each sampled time: the saver's silhouette matches Blender's at that time, clearly
  // better than Blender's at any other of the times (so the motion is what is compared).
  void ExpectSilhouettesFollow(const std::string& clip, const std::vector<Png>& pictures) {
    const auto& samples = expect_.clips.at(clip);
    const Placement place = Place(expect_.rest);
    std::vector<Mask> predicted;
    for (const auto& [time, shape] : samples) predicted.push_back(Fill(expect_, place, shape));
    for (size_t i = 0; i < samples.size(); ++i) {
      const int k = static_cast<int>(std::lround(samples[i].first / kFrameTime));
      SCOPED_TRACE(clip + " at " + std::to_string(samples[i].first) + " s");
      const Mask drawn = Drawn(pictures[static_cast<size_t>(k)]);
      const double own = Overlap(drawn, predicted[i]);
      EXPECT_GT(own, 0.9);
      for (size_t j = 0; j < samples.size(); ++j) {
        if (j == i) continue;
        EXPECT_LT(Overlap(drawn, predicted[j]), own - 0.02) << "time " << samples[j].first;
      }
    }
  }

  Expectations expect_;
  store::testing::ScratchDir dir_;
};

bool Red(Rgb c) { return c.r > 120 && c.g < 70 && c.b < 70; }
bool Gold(Rgb c) { return c.r > 150 && c.g > 100 && c.b < 70; }

TEST_F(SaverFlag, TheSkeletalClipSwingsTheClothAsInBlender) {
  const std::vector<Png> pictures = Play("flag_Sway.ESA", 10);
  ExpectSilhouettesFollow("Sway", pictures);
  // Crimson on top, gold below: the picture is the right way up on the cloth. Cloth
  // vertex (row, column) is row * 17 + column; rows run upwards.
  const auto& [time, shape] = expect_.clips.at("Sway")[1];
  const Placement place = Place(expect_.rest);
  const Png& png = pictures[static_cast<size_t>(std::lround(time / kFrameTime))];
  const auto top = place.Pixel(shape.objects[1][9 * 17 + 8]);
  const auto bottom = place.Pixel(shape.objects[1][2 * 17 + 8]);
  EXPECT_TRUE(Red(png.At(static_cast<int>(top[0]), static_cast<int>(top[1]))));
  EXPECT_TRUE(Gold(png.At(static_cast<int>(bottom[0]), static_cast<int>(bottom[1]))));
}

TEST_F(SaverFlag, TheVertexClipRipplesTheClothAsInBlender) {
  ExpectSilhouettesFollow("Wave", Play("flag_Wave.EFA", 10));
}

}  // namespace
}  // namespace kelvo::host
