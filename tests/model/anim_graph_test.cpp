// The animation graph: documents written by our writer, read through the loader from an
// in-memory archive (and once from the file system), then stepped by hand.

#include "model/anim_graph.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "anim_test_files.h"
#include "kelvo-mesh/clip_writer.h"
#include "kelvo-mesh/eap_writer.h"
#include "media/log.h"
#include "platform/math/matrix.h"
#include "platform/math/quaternion.h"
#include "scene/commands.h"

namespace kelvo::model {
namespace {

using testing::Bytes;
using testing::MemoryArchive;
using testing::TextBytes;

// The sequence folder as documents spell it, with a leading backslash. Archive entries are named
// without one ("Data\Meshes\a.ESA"), so each load through it also relies on the loader matching
// the two spellings.
constexpr const char* kMeshes = "\\Data\\Meshes\\";

// A one-bone clip holding one pose for the whole duration.
Bytes StillClip(int32_t duration, const math::Vec3& position, float yaw) {
  // Times are in milliseconds, with a key every 100. The bone's parent is -1, which makes it a
  // root, and its pose ignores the time, so a pose read from this clip doesn't depend on the
  // clock. That lets tests tell a blend between clips from motion within one.
  meshio::EsaClip clip;
  clip.duration = duration;
  clip.key_step = 100;
  clip.tracks.push_back(meshio::SampleTrack("bone", -1, duration, 100, [&](int32_t) {
    return meshio::BonePose{position, math::QuaternionRotationAxis({0, 1, 0}, yaw)};
  }));
  return meshio::WriteEsa(clip);
}

// The single vertex sits at x = t, with t in milliseconds, so a sampled x reads back directly as
// the time it was sampled at.
Bytes VertexClip(int32_t duration) {
  meshio::EfaClip clip;
  clip.duration = duration;
  clip.key_step = 100;
  meshio::EfaObject flag{"flag", {}};
  flag.vertices.push_back(meshio::SampleVertex(duration, 100, [](int32_t t) {
    return math::Vec3{static_cast<float>(t), 0, 0};
  }));
  clip.objects.push_back(flag);
  return meshio::WriteEfa(clip);
}

// The sequence number counts only the skeletal and vertex clips among the document's sequences,
// from 0. Entries of other kinds are passed over.
meshio::EapNode Node(const std::string& name, int sequence,
                     std::vector<meshio::EapLink> links = {}) {
  meshio::EapNode node;
  node.name = name;
  node.anim_sequence = sequence;
  node.links = std::move(links);
  return node;
}

meshio::EapEvent Event(const std::string& command, float time, const std::string& p1 = "") {
  meshio::EapEvent event;
  event.command = command;
  event.time = time;
  // Only the first parameter is filled, but handlers still receive the whole fixed-size array.
  event.params[0] = p1;
  return event;
}

// Counts the events a graph fires and keeps the last parameters.
struct EventLog {
  int count = 0;
  int last_count = 0;
  std::vector<std::string> last_params;

  // Static because the graph stores a plain function pointer plus a context pointer, which is cast
  // back to the log here. The parameters are copied into strings so that tests can look at them
  // after the call.
  static void Record(void* context, const TAnimEventParams& params, int count) {
    auto* log = static_cast<EventLog*>(context);
    ++log->count;
    log->last_count = count;
    log->last_params.assign(std::begin(params), std::end(params));
  }
};

// A graph read from "Data\Meshes\graph.eap" in an archive that also holds the clips.
class GraphTest : public ::testing::Test {
 protected:
  // Clips given by bare file name are put under Data\Meshes\, while names that already hold a
  // backslash stay as they are. The ASSERT at the end leaves only this helper, so a test goes on
  // after a failed load unless it checks for itself.
  void Load(const meshio::EapGraph& document, std::vector<std::pair<std::string, Bytes>> clips) {
    clips.emplace_back("Data\\Meshes\\graph.eap", TextBytes(meshio::WriteEap(document)));
    for (auto& [name, bytes] : clips) {
      if (name.find('\\') == std::string::npos) name = "Data\\Meshes\\" + name;
    }
    // Kept in a member because the loader is handed the archive's block and the archive has to
    // outlive this call.
    archive_ = std::make_unique<MemoryArchive>(clips);
    loader_.SetUseArchive(true);
    loader_.SetArchive(archive_->block());
    // Registered before the load, so the tests that count events also show that reading a document
    // keeps the handlers.
    graph_.AddHandler(&log_, "command", &EventLog::Record);
    ASSERT_TRUE(loader_.LoadGraph("graph.eap", "Data/Meshes/", graph_));
  }
  // With both bind matrices at identity, a bone's current matrix equals its sampled pose and can
  // be compared with the clip's own numbers. The bones come from the loaded clips, so call it
  // after Load.
  void SetBindIdentity() {
    for (TAnimBone& bone : graph_.bones) bone.bind = bone.inverse_bind = math::MatrixIdentity();
  }

  // Declared before the graph, which is constructed with a reference to it.
  TAnimLoader loader_;
  TAnimGraph graph_{loader_};
  EventLog log_;
  std::unique_ptr<MemoryArchive> archive_;
};

// Matrices here act on row vectors, so the translation is in the fourth row. Only x may differ
// from zero there, as the clips in these tests move along x alone.
void ExpectPose(const math::Matrix& m, float yaw, float x) {
  const math::Matrix want = math::MatrixRotationY(yaw);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], want.m[r][c], 1e-4f) << r << "," << c;
  }
  EXPECT_NEAR(m.m[3][0], x, 1e-4f);
  EXPECT_NEAR(m.m[3][1], 0, 1e-4f);
  EXPECT_NEAR(m.m[3][2], 0, 1e-4f);
}

TEST_F(GraphTest, FirstAutomaticSwitchIsSharpAndLaterOnesBlend) {
  meshio::EapGraph doc;
  doc.start_node = "A";
  doc.nodes = {Node("A", 0, {{"toB", "B", 0.2f}}), Node("B", 1, {{"toA", "A", 0.2f}})};
  doc.sequences = {{"a.ESA", kMeshes}, {"b.ESA", kMeshes}};
  const float quarter = std::numbers::pi_v<float> / 2;
  // The poses differ in both yaw and x, so the checks cover the blending of rotation and of
  // position.
  Load(doc, {{"a.ESA", StillClip(13333, {0, 0, 0}, 0)},
             {"b.ESA", StillClip(13333, {10, 0, 0}, quarter)}});
  ASSERT_EQ(graph_.bone_count(), 1);
  SetBindIdentity();
  EXPECT_STREQ(graph_.current_name(), "A");
  EXPECT_FALSE(graph_.started());

  graph_.Update(13.0f);
  EXPECT_STREQ(graph_.current_name(), "A");
  graph_.Update(1.0f);  // 14000 ms passes the end of A's 13333
  EXPECT_STREQ(graph_.current_name(), "B");
  EXPECT_TRUE(graph_.started());
  // The 667 ms left over after A's end are dropped: the new node starts at 0.
  EXPECT_EQ(graph_.clock(), 0);
  // The link asks for 0.2 s, but the first automatic switch ignores it, so the very next Evaluate
  // shows B's pose unmixed.
  EXPECT_EQ(graph_.blend_total(), 0.0f);
  graph_.Evaluate();
  ExpectPose(graph_.bones[0].current, quarter, 10);

  graph_.Update(14.0f);
  EXPECT_STREQ(graph_.current_name(), "A");
  EXPECT_FLOAT_EQ(graph_.blend_total(), 0.2f);
  graph_.Evaluate();  // the transition starts at B's pose
  ExpectPose(graph_.bones[0].current, quarter, 10);
  graph_.Update(0.1f);  // half way
  graph_.Evaluate();
  ExpectPose(graph_.bones[0].current, quarter / 2, 5);
  // 0.1 + 0.15 s overshoots the 0.2 s blend. The remainder stops at 0 instead of going negative,
  // and A's pose stands alone.
  graph_.Update(0.15f);
  EXPECT_EQ(graph_.blend_remaining(), 0.0f);
  graph_.Evaluate();
  ExpectPose(graph_.bones[0].current, 0, 0);
}

TEST_F(GraphTest, SkinningMatrixIsInverseBindTimesTheSample) {
  meshio::EapGraph doc;
  doc.nodes = {Node("A", 0)};
  doc.sequences = {{"a.ESA", kMeshes}};
  Load(doc, {{"a.ESA", StillClip(1000, {3, 0, 0}, 0)}});
  ASSERT_EQ(graph_.bone_count(), 1);
  // The offset is on z and the clip's on x, so each factor can be seen in the product: sampled
  // keeps x = 3 without the bind part, and current has x = 3 and z = 7.
  graph_.bones[0].inverse_bind = math::MatrixTranslation(0, 0, 7);
  graph_.Evaluate();
  EXPECT_NEAR(graph_.bones[0].sampled.m[3][0], 3, 1e-5f);
  EXPECT_NEAR(graph_.bones[0].current.m[3][0], 3, 1e-5f);
  EXPECT_NEAR(graph_.bones[0].current.m[3][2], 7, 1e-5f);
}

TEST_F(GraphTest, SingleNodeWithoutLinksRepeatsAndItsEventsStayFired) {
  meshio::EapGraph doc;
  doc.start_node = "fly";
  doc.nodes = {Node("fly", 0)};
  doc.nodes[0].events = {Event("command", 0.1f, "gull")};
  doc.sequences = {{"seagull.ESA", kMeshes}};
  Load(doc, {{"seagull.ESA", StillClip(533, {}, 0)}});

  graph_.Update(0.2f);
  EXPECT_EQ(log_.count, 1);
  // All seven parameter slots are passed, although the event fills only one.
  EXPECT_EQ(log_.last_count, 7);
  EXPECT_EQ(log_.last_params[0], "gull");
  graph_.Update(0.4f);  // 600 ms: one subtraction of 533
  EXPECT_EQ(graph_.clock(), 67);
  EXPECT_STREQ(graph_.current_name(), "fly");
  // The second round passes the event's 100 ms again, at 267, yet the count stays 1: repeating a
  // node that isn't marked looped doesn't rearm its events.
  graph_.Update(0.2f);
  EXPECT_EQ(graph_.clock(), 267);
  EXPECT_EQ(log_.count, 1);
  graph_.Update(5.0f);  // several lengths at once
  // The clock wraps into 1..533, not 0..532, so a clock exactly at the clip's length stays there.
  // Here 5267 becomes 5266 % 533 + 1 = 470.
  EXPECT_EQ(graph_.clock(), (267 + 5000 - 1) % 533 + 1);
  // Repeating the same node doesn't count as a switch, so the graph is still not started.
  EXPECT_FALSE(graph_.started());
}

TEST_F(GraphTest, ClockCountsWholeMillisecondsAndEventsAtZeroWaitForIt) {
  meshio::EapGraph doc;
  doc.nodes = {Node("idle", 0)};
  doc.nodes[0].events = {Event("command", 0)};
  doc.sequences = {{"idle.ESA", kMeshes}};
  Load(doc, {{"idle.ESA", StillClip(5000, {}, 0)}});

  graph_.Update(0.0f);
  graph_.Update(0.0009f);
  EXPECT_EQ(graph_.clock(), 0);
  EXPECT_EQ(log_.count, 0);
  // 16.7 ms counts as 16. Had the earlier 0.9 ms been carried over, the sum of 17.6 would give 17,
  // so each update drops its own fraction.
  graph_.Update(0.0167f);
  EXPECT_EQ(graph_.clock(), 16);
  EXPECT_EQ(log_.count, 1);
}

// The short "enter" node is there because a looped start node begins at a random time. Reached
// through a link, the loop starts at 0 and the rounds can be counted exactly.
TEST_F(GraphTest, LoopedNodeFiresItsEventOncePerRepetition) {
  meshio::EapGraph doc;
  doc.start_node = "enter";
  doc.nodes = {Node("enter", 0, {{"", "loop", 0}}), Node("loop", 1)};
  doc.nodes[1].looped = true;
  doc.nodes[1].events = {Event("command", 1.5f)};
  doc.sequences = {{"enter.ESA", kMeshes}, {"loop.ESA", kMeshes}};
  Load(doc, {{"enter.ESA", StillClip(100, {}, 0)}, {"loop.ESA", StillClip(2000, {}, 0)}});

  graph_.Update(0.2f);
  ASSERT_STREQ(graph_.current_name(), "loop");
  ASSERT_EQ(graph_.clock(), 0);
  // 100 steps of 100 ms make 10000 ms. Unlike a plain repeat, each wrap of a looped node rearms
  // the event at 1500 ms.
  for (int i = 0; i < 100; ++i) graph_.Update(0.1f);  // five rounds of 2000 ms
  EXPECT_EQ(log_.count, 5);
  EXPECT_STREQ(graph_.current_name(), "loop");
}

TEST_F(GraphTest, LoopedStartNodeBeginsAtARandomPoint) {
  meshio::EapGraph doc;
  doc.nodes = {Node("sway", 0)};
  doc.nodes[0].looped = true;
  doc.sequences = {{"sway.ESA", kMeshes}};
  Load(doc, {{"sway.ESA", StillClip(2000, {}, 0)}});

  // Seeding has to come before Reset, which draws the starting point. The twin source with the
  // same seed yields the same first number, and r out of 32767 is scaled to the 2000 ms length; 1
  // ms of tolerance covers the cut to whole milliseconds.
  scene::SetRandomSeed(1234);
  scene::TRandomSource same(1234);
  const int r = same.Next();
  graph_.Reset();
  EXPECT_NEAR(graph_.clock(), static_cast<double>(r) / 32767.0 * 2000.0, 1.0);
  EXPECT_EQ(graph_.blend_total(), 0.0f);
}

// A: "go" leads to the pass-through node P, whose links carry "jump" (to C) and "" (to B).
meshio::EapGraph PassThroughGraph() {
  meshio::EapGraph doc;
  doc.start_node = "A";
  // Each link has its own blend time, so a test can tell from blend_total which link supplied it.
  doc.nodes = {Node("A", 0, {{"go", "P", 0.3f}}),
               Node("P", 0, {{"", "B", 0.4f}, {"jump", "C", 0.5f}}),
               Node("B", 0, {{"back", "A", 0.6f}}), Node("C", 0)};
  doc.nodes[1].logic_node = true;
  doc.sequences = {{"a.ESA", kMeshes}};
  return doc;
}

TEST_F(GraphTest, FollowLinkLooksThroughPassThroughTargets) {
  Load(PassThroughGraph(), {{"a.ESA", StillClip(1000, {}, 0)}});
  // "back" exists only on B. The search covers the current node's links and those of a
  // pass-through node they lead to, not the whole graph.
  EXPECT_FALSE(graph_.FollowLink("back"));
  EXPECT_FALSE(graph_.FollowLink(nullptr));
  EXPECT_STREQ(graph_.current_name(), "A");

  graph_.Update(0.5f);
  // A has no "jump" itself; it is found on P, behind A's "go", and upper case matches too. The
  // blend is that of P's link, 0.5 s, and it applies even though this is the first switch.
  EXPECT_TRUE(graph_.FollowLink("JUMP"));
  EXPECT_STREQ(graph_.current_name(), "C");
  EXPECT_FLOAT_EQ(graph_.blend_total(), 0.5f);
  EXPECT_EQ(graph_.clock(), 0);
}

TEST_F(GraphTest, DefaultLinkIntoAPassThroughNodeMovesOn) {
  Load(PassThroughGraph(), {{"a.ESA", StillClip(1000, {}, 0)}});
  // 1100 ms passes the end of the 1000 ms clip. A's default link leads to P, and the same update
  // goes on to B without stopping there.
  graph_.Update(1.1f);
  EXPECT_STREQ(graph_.current_name(), "B");  // P's first link
  // The link followed is B's "back", with 0.6 s, but an automatic switch takes its blend time from
  // the default link of the node it arrives at.
  graph_.Update(1.1f);
  EXPECT_STREQ(graph_.current_name(), "A");
  EXPECT_FLOAT_EQ(graph_.blend_total(), 0.3f);  // A's own default link
}

TEST_F(GraphTest, RandomPassThroughPicksWithTheScenesSource) {
  meshio::EapGraph doc = PassThroughGraph();
  doc.nodes[1].rnd_link_move = true;
  Load(doc, {{"a.ESA", StillClip(1000, {}, 0)}});
  for (uint64_t seed : {1u, 2u, 3u, 99u}) {
    graph_.Reset();
    // Seeded after Reset, so that the first number drawn from the seed is the one P uses to choose
    // between its two links.
    scene::SetRandomSeed(seed);
    scene::TRandomSource same(seed);
    const int pick = scene::RandomPickIndex(same.Next(), 2);
    graph_.Update(1.1f);
    EXPECT_STREQ(graph_.current_name(), pick == 0 ? "B" : "C") << seed;
  }
}

TEST_F(GraphTest, OnlySkeletalAndVertexClipsGetIndices) {
  meshio::EapGraph doc;
  doc.nodes = {Node("bones", 0, {{"wave", "flag", 0}}), Node("flag", 1)};
  doc.sequences = {{"body.esa", kMeshes}, {"notes.XYZ", kMeshes}, {"flag.EFA", kMeshes}};
  Load(doc, {{"body.esa", StillClip(1000, {}, 0)}, {"flag.EFA", VertexClip(1000)}});
  // notes.XYZ takes no slot, so flag.EFA, third in the document, is clip 1, and that is the number
  // node "flag" uses.
  ASSERT_EQ(graph_.clips().size(), 2u);
  EXPECT_NE(dynamic_cast<const TEFAAnimClip*>(graph_.clips()[1].get()), nullptr);
  EXPECT_EQ(graph_.bone_count(), 1);
  EXPECT_STREQ(graph_.bones[0].name, "bone");

  std::string technique = "RenderEMD";
  graph_.AdjustTechnique(technique);
  EXPECT_EQ(technique, "RenderEMD_Anim");
  // Objects are looked up in the current node's clip only, and a skeletal clip has none. After
  // "wave" the same name is found, whatever its case.
  EXPECT_EQ(graph_.FindObject("flag"), -1);

  ASSERT_TRUE(graph_.FollowLink("wave"));
  technique = "RenderEMD";
  graph_.AdjustTechnique(technique);
  EXPECT_EQ(technique, "RenderEMD");
  EXPECT_EQ(graph_.FindObject("FLAG"), 0);
  graph_.Update(0.25f);
  // 0.25 s into the clip, the vertex's x equals the time in milliseconds.
  EXPECT_FLOAT_EQ(graph_.SampleVertex(0, 0).x, 250.0f);
}

TEST_F(GraphTest, RequestsThatNameNothingAreIgnored) {
  meshio::EapGraph doc;
  doc.start_node = "nowhere";
  // Three references lead nowhere: the start node, a link's target and a clip index of 7 in a list
  // of two. An unknown start node falls back to the first node.
  doc.nodes = {Node("first", 0, {{"lost", "nobody", 0.2f}}), Node("stray", 7)};
  doc.sequences = {{"a.ESA", kMeshes}, {"missing.ESA", kMeshes}};
  Load(doc, {{"a.ESA", StillClip(1000, {2, 0, 0}, 0)}});
  EXPECT_STREQ(graph_.current_name(), "first");
  ASSERT_EQ(graph_.clips().size(), 2u);
  // A clip that can't be found still holds its place in the list, so the indices after it stay
  // right.
  EXPECT_FALSE(graph_.clips()[1]->loaded());
  EXPECT_EQ(graph_.clips()[1]->Duration(), 100000);

  EXPECT_FALSE(graph_.FollowLink("lost"));
  graph_.Update(1.5f);  // the default link names no node
  EXPECT_STREQ(graph_.current_name(), "first");
  // With no node to go to, the node repeats: 1500 - 1000 = 500.
  EXPECT_EQ(graph_.clock(), 500);

  // A node whose clip index is outside the list: identity bones, no vertex data.
  meshio::EapGraph stray = doc;
  // No link leads to "stray", so a second graph is made to start there. Its bones still come from
  // a.ESA.
  stray.start_node = "stray";
  TAnimGraph other(loader_);
  const testing::ScratchDir dir;
  dir.Write("stray.eap", meshio::WriteEap(stray));
  ASSERT_TRUE(other.Read((dir.path() / "stray.eap").string().c_str()));
  ASSERT_STREQ(other.current_name(), "stray");
  // Not identity, so the check below would fail if the inverse bind were still multiplied in.
  other.bones[0].inverse_bind = math::MatrixTranslation(1, 1, 1);
  other.Update(0.5f);
  other.Evaluate();
  const math::Matrix identity;
  EXPECT_EQ(std::memcmp(&other.bones[0].current, &identity, sizeof identity), 0);
  EXPECT_EQ(other.FindObject("flag"), -1);
  EXPECT_EQ(other.SampleVertex(0, 0).x, 0.0f);
}

TEST(AnimGraph, DocumentsThatDoNotReadLeaveTheGraphEmpty) {
  const testing::ScratchDir dir;
  // The three names cover XML that is cut off, well-formed XML with the wrong root element, and a
  // file that doesn't exist.
  dir.Write("broken.eap", std::string("<AnimGraph><AnimNode>"));
  dir.Write("other.eap", std::string("<Scene><AnimNode><Name val=\"a\"/></AnimNode></Scene>"));
  TAnimLoader loader;
  for (const char* name : {"broken.eap", "other.eap", "absent.eap"}) {
    TAnimGraph graph(loader);
    EXPECT_FALSE(graph.Read((dir.path() / name).string().c_str())) << name;
    EXPECT_EQ(graph.current_node(), -1);
    EXPECT_TRUE(graph.nodes().empty());
    // An empty graph must accept the whole per-frame sequence as a no-op, since its owner may go
    // on calling it after a failed read.
    graph.Update(1.0f);
    graph.Evaluate();
    std::string technique = "RenderEMD";
    graph.AdjustTechnique(technique);
    EXPECT_EQ(technique, "RenderEMD");
    EXPECT_FALSE(graph.FollowLink("x"));
  }
}

TEST(AnimGraph, ReadsTheDocumentValuesAndDefaults) {
  meshio::EapGraph doc;
  doc.start_node = "b";
  // Names and parameters contain &, <, > and quotes, so the writer's escaping and the reader's
  // unescaping are checked together.
  meshio::EapNode a = Node("a & <a>", 2, {{"x", "b", 1.25f}});
  a.start_frame = 3;
  a.end_frame = 9;
  a.looped = true;
  a.events = {Event("say", 2.5f, "p\"1\"")};
  a.events[0].params[6] = "seventh";
  doc.nodes = {a, Node("b", 0)};
  doc.nodes[1].def_link = 4;
  const testing::ScratchDir dir;
  dir.Write("g.eap", meshio::WriteEap(doc));
  TAnimLoader loader;
  TAnimGraph graph(loader);
  ASSERT_TRUE(graph.Read((dir.path() / "g.eap").string().c_str()));

  ASSERT_EQ(graph.nodes().size(), 2u);
  const TAnimGraphNode& n = graph.nodes()[0];
  EXPECT_STREQ(n.name, "a & <a>");
  EXPECT_EQ(n.def_link, 0);  // -1 becomes the first link
  EXPECT_EQ(n.start_frame, 3);
  EXPECT_EQ(n.end_frame, 9);
  EXPECT_EQ(n.anim_sequence, 2);
  EXPECT_TRUE(n.looped);
  EXPECT_FALSE(n.logic_node);
  ASSERT_EQ(n.links.size(), 1u);
  EXPECT_STREQ(n.links[0].target, "b");
  EXPECT_FLOAT_EQ(n.links[0].blend_time, 1.25f);
  ASSERT_EQ(n.events.size(), 1u);
  EXPECT_FLOAT_EQ(n.events[0].time, 2.5f);
  EXPECT_STREQ(n.events[0].params[0], "p\"1\"");
  EXPECT_STREQ(n.events[0].params[6], "seventh");
  // An explicit index is kept as written, even though this node has no links at all. Code that
  // follows def_link has to check its range.
  EXPECT_EQ(graph.nodes()[1].def_link, 4);
  // The start node is stored as an index: "b" is the second node.
  EXPECT_EQ(graph.start_node(), 1);

  // A link without a blend time blends over 0.2 s; long names are cut to their fields.
  const std::string minimal =
      "<AnimGraph><AnimNode><Name val=\"" + std::string(100, 'n') +
      "\"/><AnimLink><command val=\"c\"/></AnimLink><Event><command val=\"" + std::string(50, 'e') +
      "\"/></Event></AnimNode></AnimGraph>";
  dir.Write("minimal.eap", minimal);
  TAnimGraph small(loader);
  ASSERT_TRUE(small.Read((dir.path() / "minimal.eap").string().c_str()));
  EXPECT_FLOAT_EQ(small.nodes()[0].links[0].blend_time, 0.2f);
  // The name field holds 64 bytes and the command field 32, each including the final NUL, so 63
  // and 31 characters remain.
  EXPECT_EQ(std::string(small.nodes()[0].name), std::string(63, 'n'));
  EXPECT_EQ(std::string(small.nodes()[0].events[0].command), std::string(31, 'e'));
  EXPECT_EQ(small.nodes()[0].anim_sequence, 0);
}

TEST(AnimGraph, HandlersAreKeptOncePerNameAndClearRemovesThem) {
  TAnimGraph graph;
  EventLog first;
  EventLog second;
  graph.AddHandler(&first, "command", &EventLog::Record);
  // Same name in other letters, so it is ignored and the first context stays. The third call is
  // kept despite its repeated context: only the name has to be unique.
  graph.AddHandler(&second, "COMMAND", &EventLog::Record);
  graph.AddHandler(&second, "other", &EventLog::Record);
  ASSERT_EQ(graph.handlers().size(), 2u);
  EXPECT_EQ(graph.handlers()[0].context, &first);
  graph.Clear();
  EXPECT_TRUE(graph.handlers().empty());
  EXPECT_EQ(graph.current_node(), -1);
}

// From the archive the document is parsed where it was unpacked: a temporary folder that
// cannot be written changes nothing, and a broken document is named by its archive entry.
TEST(AnimGraph, LoadsFromTheFileSystemAndFromTheArchiveInMemory) {
  meshio::EapGraph doc;
  doc.nodes = {Node("A", 0)};
  doc.sequences = {{"a.ESA", kMeshes}};
  const std::string text = meshio::WriteEap(doc);
  const Bytes clip = StillClip(700, {}, 0);

  const testing::ScratchDir dir;
  dir.Write("Data/Meshes/g.eap", text);
  dir.Write("Data/Meshes/a.ESA", clip);
  {
    // The paths are relative, so the working directory has to be the scratch folder while loading;
    // the block's end puts the old one back.
    const testing::CurrentDir cwd(dir.path());
    TAnimLoader loader;
    TAnimGraph graph(loader);
    ASSERT_TRUE(loader.LoadGraph("g.eap", "Data/Meshes/", graph));
    // The clip was found on disk although the document spells its folder with backslashes and a
    // leading one.
    EXPECT_EQ(graph.CurrentClip()->Duration(), 700);
    TAnimGraph absent(loader);
    EXPECT_FALSE(loader.LoadGraph("none.eap", "Data/Meshes/", absent));
  }

  const char* old_tmp = getenv("TMPDIR");
  // Copied because setenv may invalidate the text getenv returned. Afterwards the old pointer is
  // only compared with null, to choose between restoring and unsetting.
  const std::string saved = old_tmp != nullptr ? old_tmp : "";
  setenv("TMPDIR", (dir.path() / "no such folder").string().c_str(), 1);
  const MemoryArchive archive({{"Data\\Meshes\\g.eap", TextBytes(text)},
                               {"Data\\Meshes\\broken.eap", TextBytes("<AnimGraph>\n<AnimNode>")},
                               {"Data\\Meshes\\a.ESA", clip}});
  TAnimLoader loader;
  loader.SetUseArchive(true);
  loader.SetArchive(archive.block());
  TAnimGraph graph(loader);
  // Results are kept and checked only after TMPDIR and the log setting are restored: an ASSERT
  // failing here would return early and leave both changed for later tests.
  const bool read = loader.LoadGraph("g.eap", "Data\\Meshes\\", graph);
  TAnimGraph absent(loader);
  const bool absent_read = loader.LoadGraph("none.eap", "Data\\Meshes\\", absent);
  // Turned on only after the absent graph was tried, so that the captured text holds the broken
  // document's message alone and can be compared whole.
  TLog::Instance().SetProblemsToStderr(true);
  ::testing::internal::CaptureStderr();
  TAnimGraph broken(loader);
  const bool broken_read = loader.LoadGraph("broken.eap", "Data\\Meshes\\", broken);
  const std::string told = ::testing::internal::GetCapturedStderr();
  TLog::Instance().SetProblemsToStderr(false);
  old_tmp != nullptr ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");

  ASSERT_TRUE(read);
  EXPECT_FALSE(absent_read);
  EXPECT_FALSE(broken_read);
  EXPECT_EQ(graph.CurrentClip()->Duration(), 700);
  EXPECT_EQ(told,
            "kelvo-3d-saver: animation graph Data\\Meshes\\broken.eap cannot be read, line 2: an "
            "element is closed by another element's end tag (XML_ERROR_MISMATCHED_ELEMENT)\n");
}

}  // namespace
}  // namespace kelvo::model
