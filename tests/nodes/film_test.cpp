// The shipped film as the director plays it, computed from the scene itself (the cameras'
// paths, the ship's place and box from the built media archive), not from pictures: every
// shot keeps its eye above the sea and out of the ship's box, keeps the ship in view for
// nearly all of its length, and the broadsides come on shots that order them and see the
// guns fire.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "media/archive.h"
#include "model/anim_loader.h"
#include "model/emd_model.h"
#include "nodes/camera_track.h"
#include "nodes/model.h"
#include "nodes/saver_controller.h"
#include "nodes/scene_text.h"
#include "nodes/static_camera.h"
#include "platform/math/matrix.h"
#include "render/view_camera.h"

namespace kelvo::scene {
namespace {

constexpr float kFrameTime = 0.1f;
constexpr float kFilmSeconds = 180.0f;
// Below this the swell's crests reach the lens (the waves stand about a metre high).
constexpr float kLowestEye = 1.5f;

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(KELVO_SOURCE_DIR) + "/" + path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<uint8_t> ReadArchive() {
  std::ifstream file(std::filesystem::path(KELVO_BINARY_DIR) / "media.rar", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const char* CameraName(const TPlaylistEntry& e) {
  return e.kind == TPlaylistEntry::kTrack ? e.cameraTrack->GetName() : e.staticCamera->GetName();
}

// The view the host makes of the pose.
math::Matrix ViewOf(const TCameraPose& pose) {
  const float p = pose.pitch * 0.017453292f;
  const float y = pose.yaw * 0.017453292f;
  const math::Vec3 at{pose.eye.x + std::cos(p) * std::cos(y), pose.eye.y + std::sin(p),
                      pose.eye.z + std::cos(p) * std::sin(y)};
  return math::MatrixLookAtLH(pose.eye, at, {0, 1, 0});
}

// How many of the points lie inside the view volume (near plane excepted).
int PointsInView(const std::vector<math::Vec3>& points, const math::Matrix& viewProj) {
  int inside = 0;
  for (const math::Vec3& p : points) {
    const math::Vec4 c = math::Vec3Transform(p, viewProj);
    if (c.w > 0.1f && std::fabs(c.x) <= c.w && std::fabs(c.y) <= c.w) ++inside;
  }
  return inside;
}

// Points filling the box evenly (a 6 x 6 x 6 lattice, the faces included).
std::vector<math::Vec3> Lattice(const math::Vec3& lo, const math::Vec3& hi) {
  std::vector<math::Vec3> points;
  constexpr int kSteps = 6;
  for (int i = 0; i < kSteps; ++i)
    for (int j = 0; j < kSteps; ++j)
      for (int k = 0; k < kSteps; ++k) {
        const float a = i / float(kSteps - 1), b = j / float(kSteps - 1), c = k / float(kSteps - 1);
        points.push_back({lo.x + (hi.x - lo.x) * a, lo.y + (hi.y - lo.y) * b, lo.z + (hi.z - lo.z) * c});
      }
  return points;
}

// A frame shows the ship when this share of its box is in view (all of it from afar), or
// when the middle of the picture is on the ship (a close shot of her side or her deck).
constexpr float kShownShare = 0.2f;

// Whether the ray from the eye along d meets the box.
bool RayMeetsBox(const math::Vec3& eye, const math::Vec3& d, const math::Vec3& lo,
                 const math::Vec3& hi) {
  float near = 0, far = 1e9f;
  const float e[3] = {eye.x, eye.y, eye.z}, v[3] = {d.x, d.y, d.z};
  const float a[3] = {lo.x, lo.y, lo.z}, b[3] = {hi.x, hi.y, hi.z};
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(v[i]) < 1e-6f) {
      if (e[i] < a[i] || e[i] > b[i]) return false;
      continue;
    }
    float t0 = (a[i] - e[i]) / v[i], t1 = (b[i] - e[i]) / v[i];
    if (t0 > t1) std::swap(t0, t1);
    near = std::max(near, t0);
    far = std::min(far, t1);
  }
  return near <= far;
}

struct ShotStats {
  int frames = 0;
  int shipInView = 0;  // frames that show the ship
  float lowestEye = 1e9f;
  int insideShip = 0;
  int shown = 0;
};

class FilmTest : public testing::SceneTextTest {
 protected:
  void SetUp() override {
    archive_ = ReadArchive();
    ASSERT_FALSE(archive_.empty());
    TArchiveBlock block;
    block.data = archive_.data();
    block.size = static_cast<uint32_t>(archive_.size());
    model::TEMDLibrary& models = model::TEMDLibrary::Instance();
    models.SetArchive(block);
    models.SetUseArchive(true);
    models.SetQuiet(true);
    // The ship's graph and clips (whose events fire the guns) come from the archive too.
    model::TAnimLoader& clips = model::TAnimLoader::Instance();
    clips.SetArchive(block);
    clips.SetUseArchive(true);
    testing::SceneTextTest::SetUp();
    SetRandomSeed(5);  // the director's order, the same every run
    const std::string text = ReadSource("data/Scene.xml");
    ASSERT_EQ(Scene().LoadSceneFromText(text.data(), text.size()), 0) << Scene().LoadError();
  }
  void TearDown() override {
    testing::SceneTextTest::TearDown();
    model::TEMDLibrary::Instance().SetUseArchive(false);
    model::TAnimLoader::Instance().SetUseArchive(false);
  }

  std::vector<uint8_t> archive_;
};

TEST_F(FilmTest, EveryShotKeepsTheShipInViewFromAboveTheSeaAndOutsideItsBox) {
  auto* director = dynamic_cast<TNode_SaverController*>(Scene().ControllersRoot().children.at(0));
  ASSERT_NE(director, nullptr);
  auto* ship = Find<TNode_Model>("ship");
  ASSERT_NE(ship, nullptr);
  // The guns' smoke: each shot switches its gun's puff on for 0.3 s (a flash is on for
  // less than a frame here).
  std::vector<TNode*> flashes;
  for (TNode* n : Scene().ObjectsRoot().children) {
    const std::string gun = n->GetName();
    if (gun.size() == 9 && gun.rfind("smoke ", 0) == 0) flashes.push_back(n);
  }
  ASSERT_EQ(flashes.size(), 24u);
  std::vector<bool> wasLit(flashes.size(), false);
  int shotsFired = 0, shotsSeen = 0;
  std::map<std::string, int> firedOn;
  Scene().StartScene();
  std::map<std::string, ShotStats> shots;
  std::string previous;
  for (float t = 0; t < kFilmSeconds; t += kFrameTime) {
    Scene().Update(kFrameTime);
    ASSERT_GE(director->current, 0);
    const TPlaylistEntry& e = director->playlist[static_cast<size_t>(director->current)];
    const std::string name = CameraName(e);
    ShotStats& s = shots[name];
    if (name != previous) ++s.shown;
    previous = name;
    ++s.frames;
    const TCameraPose& pose = Scene().CameraPose();
    s.lowestEye = std::min(s.lowestEye, pose.eye.y);
    // The ship's box as it stands this frame, grown by a metre all round.
    math::Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const auto& c : ship->boxCorners) {
      lo = {std::min(lo.x, c[0]), std::min(lo.y, c[1]), std::min(lo.z, c[2])};
      hi = {std::max(hi.x, c[0]), std::max(hi.y, c[1]), std::max(hi.z, c[2])};
    }
    const math::Vec3& eye = pose.eye;
    if (eye.x > lo.x - 1 && eye.x < hi.x + 1 && eye.y > lo.y - 1 && eye.y < hi.y + 1 &&
        eye.z > lo.z - 1 && eye.z < hi.z + 1)
      ++s.insideShip;
    // A 4:3 screen sees least at the sides: the lens as the Parts make it.
    const math::Matrix viewProj = ViewOf(pose) * director->projection;
    const std::vector<math::Vec3> lattice = Lattice(lo, hi);
    const float share = PointsInView(lattice, viewProj) / static_cast<float>(lattice.size());
    const float p = pose.pitch * 0.017453292f, y = pose.yaw * 0.017453292f;
    const math::Vec3 ahead{std::cos(p) * std::cos(y), std::sin(p), std::cos(p) * std::sin(y)};
    if (share >= kShownShare || RayMeetsBox(eye, ahead, lo, hi)) ++s.shipInView;
    // A gun that fires now: is its smoke in the picture?
    for (size_t i = 0; i < flashes.size(); ++i) {
      const bool lit = flashes[i]->IsActive();
      if (lit && !wasLit[i]) {
        ++shotsFired;
        ++firedOn[name];
        if (PointsInView({flashes[i]->position}, viewProj) == 1) ++shotsSeen;
      }
      wasLit[i] = lit;
    }
  }
  EXPECT_GE(shots.size(), 10u) << "shots shown in three minutes";
  // Two broadsides at least, and their guns fire where the shots can see them.
  EXPECT_GE(shotsFired, 2 * 12);
  EXPECT_GE(shotsSeen, shotsFired * 9 / 10) << shotsSeen << " of " << shotsFired << " shots in view";
  for (const auto& [name, count] : firedOn) {
    const TNode* camera = Scene().FindNodeByName(name.c_str());
    const auto* still = dynamic_cast<const TNode_StaticCamera*>(camera);
    const auto* track = dynamic_cast<const TNode_CameraTrack*>(camera);
    const std::string start = still ? still->cStartTriger : track ? track->cStartTriger : "";
    EXPECT_EQ(start.rfind("order ", 0), 0u) << count << " shots fired on " << name;
  }
  for (const auto& [name, s] : shots) {
    SCOPED_TRACE(name);
    EXPECT_GE(s.lowestEye, kLowestEye);
    EXPECT_EQ(s.insideShip, 0);
    EXPECT_GE(static_cast<float>(s.shipInView) / static_cast<float>(s.frames), 0.9f)
        << s.shipInView << " of " << s.frames << " frames";
  }
}

}  // namespace
}  // namespace kelvo::scene
