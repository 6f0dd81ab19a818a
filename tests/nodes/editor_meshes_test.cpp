// The editor's marker meshes as the saver finds them: in the built media archive, loaded
// through the model library, in the layout and size each one is made in.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "media/archive.h"
#include "model/emd_model.h"

namespace kelvo::model {
namespace {

// Reads the built media.rar whole into memory, gives it to a model library of its own and loads
// five meshes from it by file and folder, comparing format version, object count and bounding box.
// A file that can't be opened yields an empty vector, on which the test stops before any library
// exists.
std::vector<uint8_t> ReadArchive() {
  std::ifstream file(std::filesystem::path(KELVO_BINARY_DIR) / "media.rar", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(EditorMeshes, ArchiveHoldsThemAndTheyLoad) {
  const std::vector<uint8_t> bytes = ReadArchive();
  ASSERT_FALSE(bytes.empty());
  TArchiveBlock block;
  // The block holds a bare pointer into the vector, so bytes must stay alive and unchanged while
  // the library uses it. Declared first, it is also destroyed last.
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
    // Load returns a handle that Get turns into the model; a mesh that isn't found shows up as
    // null here.
    TEMDModel* model = library.Get(library.Load(c.file, c.folder));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->version, c.version);
    // This check and the next are fatal because the lines after them index the first object and
    // its first subset.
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

}  // namespace
}  // namespace kelvo::model
