// `kelvo-mesh info` run on files the writers made: the listing shows what each loader
// read, and a file that does not load ends with status 1 and a reason.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "kelvo-mesh/clip_writer.h"
#include "kelvo-mesh/eap_writer.h"
#include "kelvo-mesh/emd_writer.h"
#include "kelvo-mesh/procedural.h"

namespace kelvo::meshio {
namespace {

namespace fs = std::filesystem;

// Both fields come from Info(). The status stays -1 when the pipe can't be opened or the tool
// doesn't exit by itself, so a crash matches neither the 0 nor the 1 the tests expect.
struct ToolRun {
  int status = -1;
  std::string output;  // stdout and stderr
};

ToolRun Info(const fs::path& file) {
  // popen's pipe carries stdout alone, so 2>&1 is needed to catch the reasons for failure too. The
  // single quotes keep a path with spaces in one piece and turn an empty path into an empty
  // argument instead of none.
  const std::string command = std::string(KELVO_BINARY_DIR) +
                              "/tools/kelvo-mesh/kelvo-mesh info '" + file.string() + "' 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  // fgets hands over at most 511 characters a time; a longer line arrives in pieces and the
  // appending joins them again.
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.output += buffer.data();
  // pclose waits for the tool and returns a wait status, not the exit code, so it has to be
  // unpacked. Reading to the end first keeps the tool from blocking on a full pipe.
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

class MeshInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder, which
    // TearDown removes whole.
    folder_ = fs::temp_directory_path() / ("mesh_info_test_" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path Save(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = folder_ / name;
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // The path comes back even when saving failed.
    EXPECT_TRUE(SaveBytes(path.string(), bytes));
    return path;
  }

  fs::path folder_;
};

void ExpectHas(const ToolRun& run, const std::string& text) {
  EXPECT_NE(run.output.find(text), std::string::npos) << "missing \"" << text << "\" in\n"
                                                      << run.output;
}

TEST_F(MeshInfoTest, ListsAMeshWithBonesLocatorsAndCounts) {
  EmdMesh mesh = ToEmd(Box({2, 2, 2}), "hull");
  mesh.materials[0].textures = {"hull.jpg"};
  mesh.materials[0].tile_u = 3;
  mesh.bones.push_back({"spine", -1, {}, {}});
  // The 0 is the index of the bone pushed above; the listing shows it after the arrow, as it shows
  // the parent -1 for the bone.
  mesh.locators.push_back({"muzzle", 0, {}, {0, 1, 0}});
  const ToolRun run = Info(Save("ship.EMD", WriteEmd(mesh)));
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectHas(run, "version 0x306");
  ExpectHas(run, "tile 3 1, textures: hull.jpg");
  ExpectHas(run, "bones: 1\n  [0] spine -> -1");
  ExpectHas(run, "locators: 1\n  [0] muzzle -> 0");
  // Eight corners, three normals each: 24 GPU vertices, 12 triangles.
  ExpectHas(run, "hull: vertices 8, gpu vertices 24, subsets 1, triangles 12");
  ExpectHas(run, "box: (-1, -1, -1) to (1, 1, 1)");
}

TEST_F(MeshInfoTest, ListsClipsAndGraphs) {
  EsaClip esa;
  esa.duration = 2000;
  esa.key_step = 50;
  // Samples at 0, 500, 1000, 1500 and 2000 ms make five keys, both ends included. The clip's key
  // step of 50 is listed separately and doesn't follow this spacing.
  esa.tracks.push_back(SampleTrack("root", -1, 2000, 500, [](int32_t) { return BonePose{}; }));
  ToolRun run = Info(Save("walk.esa", WriteEsa(esa)));
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectHas(run, "duration 2000 ms, key step 50 ms");
  ExpectHas(run, "[0] root -> -1: position keys 5, rotation keys 5");

  EfaClip efa;
  efa.duration = 1000;
  // Two vertices sampled every 250 ms over 1000 ms, so 1000 / 250 + 1 = 5 keys.
  efa.objects.push_back({"flag",
                         {SampleVertex(1000, 250, [](int32_t) { return math::Vec3{}; }),
                          SampleVertex(1000, 250, [](int32_t) { return math::Vec3{}; })}});
  run = Info(Save("wave.EFA", WriteEfa(efa)));
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectHas(run, "[0] flag: vertices 2, keys 5");

  EapGraph graph;
  // The start is the second node, so a listing that just took the first one would fail.
  graph.start_node = "b";
  graph.nodes.resize(2);
  graph.nodes[0].name = "a";
  graph.nodes[0].looped = true;
  graph.nodes[1].name = "b";
  graph.nodes[1].links.push_back({"go", "a", 0.5f});
  graph.sequences.push_back({"walk.esa", (folder_.string() + "/")});
  const std::string text = WriteEap(graph);
  run = Info(Save("g.eap", std::vector<uint8_t>(text.begin(), text.end())));
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectHas(run, "nodes 2, start b");
  ExpectHas(run, "a: sequence 0, default link -1, looped");
  ExpectHas(run, "link \"go\" -> a (blend 0.5 s)");
  ExpectHas(run, "sequences: 1");
}

TEST_F(MeshInfoTest, FilesThatDoNotLoadEndWithStatusOne) {
  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'm', 'e', 's', 'h'};
  // The junk is saved under each known extension and under one the tool doesn't handle; gone.EMD
  // is never written, which covers a file that can't be opened.
  for (const char* name : {"bad.EMD", "bad.ESA", "bad.EFA", "bad.eap", "mesh.obj", "gone.EMD"}) {
    SCOPED_TRACE(name);
    const fs::path path = std::string(name) == "gone.EMD" ? folder_ / name : Save(name, junk);
    const ToolRun run = Info(path);
    EXPECT_EQ(run.status, 1);
    ExpectHas(run, "kelvo-mesh: " + path.string() + ": ");
  }
  EXPECT_EQ(Info("").status, 1);
}

}  // namespace
}  // namespace kelvo::meshio
