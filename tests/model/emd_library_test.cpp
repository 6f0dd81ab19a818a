// The model cache: slots by exact names, loads that are not repeated, failed slots tried
// and warned about again, files from the archive; and where material textures are
// looked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "model/emd_test_meshes.h"
#include "render/textures/texture_files.h"

namespace kelvo::model {
namespace {

using render::testing::TestArchive;
using testing::Bytes;
using testing::OneOfEach;

constexpr const char* kWarning =
    "EMD file m.EMD not loaded. There why some objects will be missed.";

// Warnings land in messages_ as (text, caption) pairs instead of opening a dialog, so a test can
// count them. The folder name carries the process id, which keeps test processes running side by
// side out of each other's files.
class EmdLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::temp_directory_path() / ("emd_library_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    folder_ = dir_.string() + "/";
    pool_.Setup(nullptr);
    library_.SetMessageBoxHook(
        [this](const char* text, const char* caption) { messages_.emplace_back(text, caption); });
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void WriteFile(const char* name, const Bytes& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // Declaration order matters here: the pool and the textures are handed the device, and the
  // library is handed both of them, so each is built after what it refers to and destroyed before
  // it.
  render::TRenderDevice device_;
  render::TVertexBufferPool pool_{&device_};
  render::TTextureLibrary textures_{device_};
  TEMDLibrary library_{pool_, textures_};
  std::vector<std::pair<std::string, std::string>> messages_;
  std::filesystem::path dir_;
  std::string folder_;
};

TEST_F(EmdLibraryTest, SameNamesShareASlotAndLoadOnce) {
  WriteFile("m.EMD", meshio::WriteEmd(OneOfEach(kEmdVersion0306)));
  const TModelHandle first = library_.Load("m.EMD", folder_.c_str());
  EXPECT_EQ(first.slot, 0);
  EXPECT_STREQ(first.file_name, "m.EMD");
  ASSERT_NE(library_.Get(first), nullptr);
  EXPECT_EQ(library_.Get(first)->object_count(), 1);

  std::filesystem::remove(dir_ / "m.EMD");  // a second read would fail now
  const TModelHandle again = library_.Load("m.EMD", folder_.c_str());
  EXPECT_EQ(again.slot, 0);
  // Equal pointers show that the second call returned the model already held: the file is gone, so
  // a new read would have left the slot without one.
  EXPECT_EQ(library_.Get(again), library_.Get(first));

  // Another spelling of the folder or the name is another slot.
  const std::string other = dir_.string() + "//";
  // The doubled slash names the same directory on disk, yet it opens slot 1. The file is gone by
  // now, so this load and the next both fail, and a failed load still takes a slot and warns.
  EXPECT_EQ(library_.Load("m.EMD", other.c_str()).slot, 1);
  EXPECT_EQ(library_.Load("M.EMD", folder_.c_str()).slot, 2);
  EXPECT_EQ(library_.slot_count(), 3);
  EXPECT_EQ(messages_.size(), 2u);  // both missing now

  library_.Release();
  EXPECT_EQ(library_.slot_count(), 0);
  // A handle kept across Release is harmless: slot 0 no longer exists, and Get answers null.
  EXPECT_EQ(library_.Get(first), nullptr);
}

TEST_F(EmdLibraryTest, FailedSlotsWarnAndAreTriedAgain) {
  Bytes bad = meshio::WriteEmd(OneOfEach(kEmdVersion0306));
  // The version is stored low byte first, so replacing 0x06 by 0x01 at offset 4 turns 0x0306 into
  // 0x0301, which the loader refuses.
  bad[4] = 0x01;  // version 0x0301
  WriteFile("m.EMD", bad);
  const TModelHandle handle = library_.Load("m.EMD", folder_.c_str());
  EXPECT_EQ(handle.slot, 0);
  EXPECT_EQ(library_.Get(handle), nullptr);
  // ASSERT, because the next lines index messages_[0].
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].first, kWarning);
  EXPECT_EQ(messages_[0].second, "Warning!");

  EXPECT_EQ(library_.Load("m.EMD", folder_.c_str()).slot, 0);
  EXPECT_EQ(messages_.size(), 2u);  // tried and warned again

  // A good file in the same place repairs the slot. The handle from the first, failed Load then
  // finds the model too, because Get looks the slot up at the time of the call.
  WriteFile("m.EMD", meshio::WriteEmd(OneOfEach(kEmdVersion0305)));
  EXPECT_EQ(library_.Load("m.EMD", folder_.c_str()).slot, 0);
  EXPECT_NE(library_.Get(handle), nullptr);
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_EQ(library_.slot_count(), 1);

  library_.SetQuiet(true);
  library_.Load("absent.EMD", folder_.c_str());
  EXPECT_EQ(messages_.size(), 2u);
  // Slot 7 is past the slots made here and -1 is before the first, so Get has to check both ends
  // of the range.
  EXPECT_EQ(library_.Get(TModelHandle{"", "", 7}), nullptr);
  EXPECT_EQ(library_.Get(TModelHandle{"", "", -1}), nullptr);
}

TEST_F(EmdLibraryTest, ArchiveFilesLoadAndMissingOnesStaySilent) {
  Bytes bad = meshio::WriteEmd(OneOfEach(kEmdVersion0306));
  // The entry can still be found in the archive, but its damaged first byte makes the loader
  // refuse it. That case warns, while a name the archive lacks does not.
  bad[0] = 'E';
  TestArchive archive({{"Data\\Meshes\\m.EMD", meshio::WriteEmd(OneOfEach(kEmdVersion0303))},
                       {"Data\\Meshes\\bad.EMD", bad}});
  library_.SetArchive(archive.block());
  library_.SetUseArchive(true);

  const TModelHandle good = library_.Load("m.EMD", "Data\\Meshes\\");
  ASSERT_NE(library_.Get(good), nullptr);
  EXPECT_EQ(library_.Get(good)->version, kEmdVersion0303);
  EXPECT_EQ(library_.Get(good)->directory, "Data\\Meshes\\");
  // The archive takes either separator; the cache still keeps the spellings apart.
  const TModelHandle slashed = library_.Load("m.EMD", "Data/Meshes/");
  EXPECT_EQ(slashed.slot, 1);
  EXPECT_NE(library_.Get(slashed), library_.Get(good));

  // A missing file on disk warns; a name missing from the archive gives no message, but it still
  // takes the next slot, 2, with no model in it.
  const TModelHandle missing = library_.Load("gone.EMD", "Data\\Meshes\\");
  EXPECT_EQ(missing.slot, 2);
  EXPECT_EQ(library_.Get(missing), nullptr);
  EXPECT_TRUE(messages_.empty());

  library_.Load("bad.EMD", "Data\\Meshes\\");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].first,
            "EMD file bad.EMD not loaded. There why some objects will be missed.");
}

// Without a device no texture loads, so each name is looked for in the model's folder and
// then in the shared one, where the slot stays.
TEST_F(EmdLibraryTest, TexturesAreLookedForInTheModelFolderThenTheSharedOne) {
  meshio::EmdMesh mesh = OneOfEach(kEmdVersion0306);
  // t.tga exists in both folders and absent.tga in neither, which separates the two outcomes
  // checked below.
  mesh.materials[0].textures = {"t.tga", "absent.tga"};
  TestArchive archive({{"Data\\Ship\\m.EMD", meshio::WriteEmd(mesh)},
                       {"Data\\Ship\\t.tga", {1, 2, 3}},
                       {"Data\\Textures\\t.tga", {1, 2, 3}}});
  // Both libraries need the archive: library_ reads the model from it, and textures_ searches it
  // for the names in the material.
  textures_.SetArchive(archive.block());
  textures_.SetUseArchive(true);
  library_.SetArchive(archive.block());
  library_.SetUseArchive(true);

  const TEMDModel* model = library_.Get(library_.Load("m.EMD", "Data\\Ship\\"));
  ASSERT_NE(model, nullptr);
  // Both entries come from t.tga, one for each folder tried. absent.tga leaves no entry: its slot
  // has index -1 but keeps the name and the last folder.
  ASSERT_EQ(textures_.count(), 2);
  EXPECT_STREQ(textures_.Entry(0)->folder, "Data\\Ship\\");
  EXPECT_STREQ(textures_.Entry(1)->folder, "Data\\Textures\\");
  const TEMDTextureSlot& found = model->materials[0].slots[0];
  EXPECT_STREQ(found.directory, "Data\\Textures\\");
  EXPECT_EQ(found.texture.index, 1);
  const TEMDTextureSlot& absent = model->materials[0].slots[1];
  EXPECT_STREQ(absent.directory, "Data\\Textures\\");
  EXPECT_EQ(absent.texture.index, -1);
  EXPECT_STREQ(absent.texture.name, "absent.tga");
}

}  // namespace
}  // namespace kelvo::model
