// The shipped scene's ship, played in-process from the media archive the build packs (the
// ship, its clips and graphs as the saver reads them) on a headless device: a broadside
// ordered by a camera's end trigger waits for the swell to come round, then fires its
// side's guns from the bow aft, each shot activating its flash, sparks, smoke and boom at
// the time its gun recoils; every attachment rides the locator its name says; the sails'
// and the ensign's loops close without a jump.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "media/media_source.h"
#include "model/anim_clip.h"
#include "model/anim_graph.h"
#include "model/anim_loader.h"
#include "model/emd_model.h"
#include "nodes/camera_track.h"
#include "nodes/gfx_attach.h"
#include "nodes/model.h"
#include "nodes/render_scene.h"
#include "nodes/static_camera.h"
#include "platform/gfx/render_fixture.h"
#include "scene/commands.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace kelvo::scene {
namespace {

constexpr float kStep = 0.02f;
// The guns' shots in a broadside clip (tools/blender/ship/rig.py): gun 01, the foremost,
// at 0.5 s, then one every 0.4 s.
constexpr int kGuns = 12;
float ShotTime(int gun) { return 0.5f + 0.4f * static_cast<float>(gun - 1); }

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(KELVO_SOURCE_DIR) + "/" + path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class ShipSceneTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure()) return;
    // Once for the process, as the host does: the libraries keep the archive they first read.
    static const bool archive = [] {
      std::string error;
      const bool ok = media::UseArchiveFile(std::string(KELVO_BINARY_DIR) + "/media.rar", &error);
      if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
      return ok;
    }();
    ASSERT_TRUE(archive);
    ASSERT_NO_FATAL_FAILURE(
        testing::StartHeadlessDevice(std::move(context_), 64, 64, gfx::ShaderVersion(3, 0), &window_));
    model::TEMDLibrary::Instance().SetQuiet(true);
    model::TEMDLibrary::Instance().SetUseArchive(true);
    model::TAnimLoader::Instance().SetUseArchive(true);
    RegisterAllTypes();
    TScene& scene = TScene::Instance();
    scene.Clear();
    scene.Build();
    const std::string text = ReadSource("data/Scene.xml");
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(scene.LoadSceneFromText(text.data(), text.size()), 0) << scene.LoadError();
    ship_ = dynamic_cast<TNode_Model*>(scene.FindNodeByName("ship"));
    ASSERT_NE(ship_, nullptr);
    ASSERT_NE(ship_->GetModel(), nullptr) << "ship.EMD is not in the media archive";
    ASSERT_NE(ship_->Graph(), nullptr);
    scene.StartScene();
  }
  void TearDown() override {
    testing::ReleaseRenderScene();
    model::TEMDLibrary::Instance().SetUseArchive(false);
    model::TAnimLoader::Instance().SetUseArchive(false);
    RenderTest::TearDown();
  }

  // Every node of the guns' folders, by name.
  static std::map<std::string, TNode*> Guns() {
    std::map<std::string, TNode*> out;
    for (TNode* n : TScene::Instance().ObjectsRoot().children) {
      const std::string path = n->GetTreePath();
      if (path == "ship/starboard guns" || path == "ship/port guns") out[n->GetName()] = n;
    }
    return out;
  }

  TNode_Model* ship_ = nullptr;
  int window_ = 0;
};

// One change of a gun node's active flag: when (seconds of play) and where the ship's
// graph clock stood before and after that update.
struct Change {
  float time;
  std::string node;
  bool active;
  int32_t clock_before, clock_after;
};

// What happened after an order: the swell's clock just before the ship's graph left it,
// when the broadside began, every change of a gun node's active flag, and the ship's node
// at the end.
struct Broadside {
  int32_t swell_clock_at_switch = -1;
  float start = -1;
  int broadsides = 0;
  std::vector<Change> changes;
  std::string node_after;
};

Broadside Play(TNode_Model& ship, const std::map<std::string, TNode*>& guns, const char* order,
               float seconds) {
  TScene& scene = TScene::Instance();
  std::map<std::string, bool> was;
  for (const auto& [name, n] : guns) was[name] = n->IsActive();
  if (order != nullptr) SendCommand(order, "Activate", 5, TCommandParams{});
  Broadside out;
  model::TAnimGraph& graph = *ship.Graph();
  float t = 0;
  while (t < seconds) {
    const std::string before = graph.current_name();
    const int32_t clock = graph.clock();
    scene.Update(kStep);
    t += kStep;
    const std::string now = graph.current_name();
    if (before == "swell" && now != "swell") {
      ++out.broadsides;
      if (out.start < 0) {
        out.swell_clock_at_switch = clock;
        out.start = t;
      }
    }
    for (const auto& [name, n] : guns) {
      if (n->IsActive() != was[name]) {
        out.changes.push_back({t, name, n->IsActive(), now == before ? clock : 0, graph.clock()});
      }
      was[name] = n->IsActive();
    }
  }
  out.node_after = graph.current_name();
  return out;
}

// Over three minutes of the film, as the director runs the cameras, the shots that see
// the guns order broadsides as they begin: at least two, from both sides.
TEST_F(ShipSceneTest, TheFilmsCamerasOrderBroadsidesAtLeastTwiceInThreeMinutes) {
  model::TAnimGraph& graph = *ship_->Graph();
  std::map<std::string, int> fired;
  std::string last = graph.current_name();
  for (int i = 0; i < 180 * 50; ++i) {
    TScene::Instance().Update(kStep);
    const std::string now = graph.current_name();
    if (now != last && now != "swell") ++fired[now];
    last = now;
  }
  EXPECT_GE(fired["broadside_starboard"] + fired["broadside_port"], 2);
  EXPECT_GE(fired["broadside_starboard"], 1);
  EXPECT_GE(fired["broadside_port"], 1);
}

TEST_F(ShipSceneTest, AnOrderWaitsForTheSwellThenEveryGunFiresInTurn) {
  // Only the test orders here: the cameras' triggers are cleared.
  for (TNode* n : TScene::Instance().ObjectsRoot().children) {
    if (auto* c = dynamic_cast<TNode_StaticCamera*>(n)) c->cStartTriger[0] = c->cEndTriger[0] = '\0';
    if (auto* c = dynamic_cast<TNode_CameraTrack*>(n)) c->cStartTriger[0] = c->cEndTriger[0] = '\0';
  }
  const std::map<std::string, TNode*> guns = Guns();
  // Twelve guns a side with a flash, sparks, smoke and a boom each, three splashes and a
  // bank of smoke.
  ASSERT_EQ(guns.size(), 2u * (kGuns * 4 + 3 + 1));
  // Some time into the film, at a random point of the swell.
  for (int i = 0; i < 137; ++i) TScene::Instance().Update(kStep);
  for (const auto& [side, tag] : {std::pair{"starboard", "s"}, std::pair{"port", "p"}}) {
    SCOPED_TRACE(side);
    const Broadside b = Play(*ship_, guns, (std::string("order ") + side).c_str(), 24);
    ASSERT_GT(b.start, 0) << "no broadside within 24 s of the order";
    EXPECT_EQ(b.broadsides, 1);
    // Held until the swell's roll had all but ended: the clips meet at the same pose.
    EXPECT_GE(b.swell_clock_at_switch, 9800);
    EXPECT_LE(b.start, 10.5f);
    EXPECT_EQ(b.node_after, "swell") << "the ship does not go back to the swell";

    // What each gun's shot switched on, counted.
    std::map<std::string, int> activations;
    std::vector<std::string> order;
    const std::string other = side == std::string("port") ? " s" : " p";
    for (const Change& c : b.changes) {
      EXPECT_EQ(c.node.find(other), std::string::npos) << c.node << " of the other side changed";
      if (!c.active) continue;
      ++activations[c.node.substr(0, c.node.find(' '))];
      order.push_back(c.node);
    }
    EXPECT_EQ(activations["flash"], kGuns);
    EXPECT_EQ(activations["sparks"], kGuns);
    EXPECT_EQ(activations["smoke"], kGuns + 1);  // and the side's bank
    EXPECT_EQ(activations["boom"], kGuns);
    EXPECT_EQ(activations["splash"], 3);
    // Each at its gun's shot: in the update that took the broadside's clock past it.
    for (int gun = 1; gun <= kGuns; ++gun) {
      char id[8];
      std::snprintf(id, sizeof id, "%s%02d", tag, gun);
      const auto shot = static_cast<int32_t>(std::lround(ShotTime(gun) * 1000));
      for (const char* what : {"flash", "sparks", "smoke", "boom"}) {
        const std::string name = std::string(what) + " " + id;
        const auto on = std::find_if(b.changes.begin(), b.changes.end(),
                                     [&](const Change& c) { return c.node == name && c.active; });
        ASSERT_NE(on, b.changes.end()) << name;
        EXPECT_LE(on->clock_before, shot) << name;
        EXPECT_GT(on->clock_after, shot) << name;
        if (std::strcmp(what, "boom") == 0) continue;
        // The emitters spawn only for a moment: the flash shortest, the smoke longest.
        const auto off = std::find_if(on, b.changes.end(),
                                      [&](const Change& c) { return c.node == name && !c.active; });
        ASSERT_NE(off, b.changes.end()) << name << " is never switched off";
        EXPECT_GT(off->time - on->time, 0.02f) << name;
        EXPECT_LT(off->time - on->time, 0.5f) << name;
      }
    }
    // Gun by gun from the bow aft: each gun's four come before the next gun's.
    std::vector<int> guns_in_order;
    for (const std::string& name : order) {
      if (name.rfind("smoke bank", 0) == 0 || name.rfind("splash", 0) == 0) continue;
      guns_in_order.push_back(std::stoi(name.substr(name.size() - 2)));
    }
    ASSERT_EQ(guns_in_order.size(), 4u * kGuns);
    EXPECT_TRUE(std::is_sorted(guns_in_order.begin(), guns_in_order.end()));
  }
}

// Every node riding the ship names the locator its own name says (the scene's indices
// are the import's, which numbers locators in the order of their names).
TEST_F(ShipSceneTest, AttachmentsRideTheLocatorsTheirNamesSay) {
  const model::TEMDModel& model = *ship_->GetModel();
  const auto locator = [&](int index) {
    return index >= 0 && index < model.locator_count()
               ? std::string(model.locators[static_cast<size_t>(index)].name)
               : std::string("(none)");
  };
  const std::map<std::string, std::string> fixed = {
      {"sails", "sails"}, {"ensign", "flag"}, {"ship lights", "lights"},
      {"stern lantern", "lantern_stern"}, {"masthead lantern", "lantern_masthead"},
      {"lantern glow", "lantern_stern"}, {"smoke bank starboard", "smoke_starboard"},
      {"smoke bank port", "smoke_port"}};
  int riders = 0;
  for (TNode* n : TScene::Instance().ObjectsRoot().children) {
    for (TNode_GFX* g : n->gfx) {
      auto* attach = dynamic_cast<TNode_GFX_Attach*>(g);
      if (attach == nullptr) continue;
      ASSERT_STREQ(attach->AttachName, "ship") << n->GetName();
      ++riders;
      const std::string name = n->GetName();
      std::string want;
      if (const auto it = fixed.find(name); it != fixed.end()) {
        want = it->second;
      } else {
        const std::string kind = name.substr(0, name.find(' '));
        want = (kind == "smoke" ? "smoke_" : "muzzle_") + name.substr(name.find(' ') + 1);
      }
      EXPECT_EQ(locator(attach->LocatorIndex), want) << name;
    }
  }
  EXPECT_EQ(riders, 8 + 2 * kGuns * 4);
}

// The sails and the ensign loop their clips for ever: the end of a loop must lead into its
// start as smoothly as one key leads into the next.
TEST_F(ShipSceneTest, TheSailsAndTheEnsignLoopWithoutAJump) {
  for (const char* name : {"sails", "ensign"}) {
    SCOPED_TRACE(name);
    auto* node = dynamic_cast<TNode_Model*>(TScene::Instance().FindNodeByName(name));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->Graph(), nullptr);
    ASSERT_EQ(node->Graph()->clips().size(), 1u);
    const auto* clip = dynamic_cast<const model::TEFAAnimClip*>(node->Graph()->clips()[0].get());
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->loaded());
    ASSERT_EQ(clip->object_count(), 1);
    const int count = static_cast<int>(clip->objects()[0].vertices.size());
    ASSERT_GT(count, 50);
    const float d = static_cast<float>(clip->Duration());
    const float step = static_cast<float>(clip->KeyStep());
    float wrap = 0, largest_step = 0, motion = 0;
    for (int v = 0; v < count; ++v) {
      const math::Vec3 end = clip->SampleVertex(d, 0, v);
      const math::Vec3 start = clip->SampleVertex(0, 0, v);
      wrap = std::max(wrap, math::Length(end - start));
      for (float t = 0; t + step <= d; t += step) {
        const math::Vec3 a = clip->SampleVertex(t, 0, v);
        const math::Vec3 b2 = clip->SampleVertex(t + step, 0, v);
        largest_step = std::max(largest_step, math::Length(b2 - a));
        motion = std::max(motion, math::Length(a - start));
      }
    }
    EXPECT_GT(motion, 0.05f) << "the cloth does not move";
    EXPECT_LT(wrap, 1e-3f) << "the last key is not the first";
    EXPECT_LE(wrap, largest_step);
  }
}

}  // namespace
}  // namespace kelvo::scene
