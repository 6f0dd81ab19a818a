// The editor's marker meshes as the saver finds them: in the built media archive, loaded
// through the model library, in the layout and size each one is made in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "media/archive.h"
#include "model/anim_clip.h"
#include "model/emd_model.h"

namespace kelvo::model {
namespace {

// Takes the archive from the build folder, so the build must have made it before these tests run.
// A missing file gives an empty vector, which the callers assert against.
std::vector<uint8_t> ReadArchive() {
  std::ifstream file(std::filesystem::path(KELVO_BINARY_DIR) / "media.rar", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(EditorMeshes, ArchiveHoldsThemAndTheyLoad) {
  const std::vector<uint8_t> bytes = ReadArchive();
  ASSERT_FALSE(bytes.empty());
  // The block points into bytes without owning them, so the vector must stay alive and unchanged
  // while the library reads from it.
  TArchiveBlock block;
  block.data = bytes.data();
  block.size = static_cast<uint32_t>(bytes.size());
  TEMDLibrary library;
  library.SetArchive(block);
  library.SetUseArchive(true);
  library.SetQuiet(true);

  struct Case {
    const char* file;
    const char* folder;
    uint16_t version;
    math::Vec3 box_min, box_max;
  };
  // The boxes are in the mesh's own units and pin both scale and origin: the arrow, for example,
  // starts at z = 0 and is one unit long.
  const Case cases[] = {
      {"Sphere.EMD", "Data/Editor/Meshes/", kEmdVersion0306, {-1, -1, -1}, {1, 1, 1}},
      {"camera.EMD", "Data/Editor/Meshes/", kEmdVersion0306, {-0.3f, -0.35f, -0.53f}, {0.3f, 0.91f, 0.85f}},
      {"arrow.EMD", "Data/Editor/Meshes/", kEmdVersion0300, {-0.12f, -0.12f, 0}, {0.12f, 0.12f, 1}},
      {"speaker.EMD", "Data/Editor/Meshes/", kEmdVersion0306, {-0.5f, -0.6f, -0.3f}, {0.5f, 0.6f, 0.5f}},
      // The scene's buoy, keel at 0.
      {"buoy.EMD", "Data/Meshes/", kEmdVersion0306, {-1.2f, 0, -1.2f}, {1.2f, 4.2f, 1.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TEMDModel* model = library.Get(library.Load(c.file, c.folder));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->version, c.version);
    // The count and the subset check come first because the lines below index element 0 of both
    // lists.
    ASSERT_EQ(model->object_count(), 1);
    ASSERT_FALSE(model->objects[0].subsets.empty());
    EXPECT_GT(model->objects[0].subsets[0].triangle_count, 50);
    EXPECT_NEAR(model->box_min.x, c.box_min.x, 1e-4f);
    EXPECT_NEAR(model->box_min.y, c.box_min.y, 1e-4f);
    EXPECT_NEAR(model->box_min.z, c.box_min.z, 1e-4f);
    EXPECT_NEAR(model->box_max.x, c.box_max.x, 1e-4f);
    EXPECT_NEAR(model->box_max.y, c.box_max.y, 1e-4f);
    EXPECT_NEAR(model->box_max.z, c.box_max.z, 1e-4f);
  }
  library.Release();
}

// The scene's gull, made by tools/blender/gull/gull.py and imported in the build: its nine
// bones, its 390 triangles, its 1.4 m wingspan across z, and its three looping clips.
TEST(SceneMeshes, TheGullIsWhatBlenderMade) {
  const std::vector<uint8_t> bytes = ReadArchive();
  ASSERT_FALSE(bytes.empty());
  TArchiveBlock block;
  block.data = bytes.data();
  block.size = static_cast<uint32_t>(bytes.size());
  TEMDLibrary library;
  library.SetArchive(block);
  library.SetUseArchive(true);
  library.SetQuiet(true);
  TEMDModel* gull = library.Get(library.Load("gull.EMD", "Data/Meshes/"));
  ASSERT_NE(gull, nullptr);
  EXPECT_EQ(gull->bone_count(), 9);
  ASSERT_EQ(gull->object_count(), 1);
  // The triangles may be split over several subsets, so the total is summed rather than read from
  // the first.
  int triangles = 0;
  for (const auto& subset : gull->objects[0].subsets) triangles += subset.triangle_count;
  EXPECT_EQ(triangles, 390);
  EXPECT_NEAR(gull->box_max.z - gull->box_min.z, 1.4f, 0.02f);
  // Clip lengths are in milliseconds, so the cruise runs 3.96 s.
  for (const auto& [clip, ms] : {std::pair{"gull_cruise.ESA", 3960}, std::pair{"gull_flap.ESA", 360},
                                  std::pair{"gull_glide.ESA", 3000}}) {
    SCOPED_TRACE(clip);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const std::string name = std::string("Data/Meshes/") + clip;
    // ExtractFile returns nonzero on success and leaves the buffer to the caller. It is copied and
    // freed at once, before a later assertion can leave the test and leak it.
    ASSERT_NE(ExtractFile(&data, &size, name.c_str(), block, nullptr), 0);
    const std::vector<uint8_t> file(data, data + size);
    std::free(data);
    TESAAnimClip esa;
    // The clip is parsed from the bytes passed in, so this checks the archive's copy.
    ASSERT_TRUE(esa.Load(clip, "Data/Meshes/", &file));
    EXPECT_EQ(esa.Duration(), ms);
  }
}

}  // namespace
}  // namespace kelvo::model
