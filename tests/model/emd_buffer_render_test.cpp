// An EMD model's buffers on a headless device: the 64-byte skinned vertices and the 16-bit
// indices written at load, read back by locking them, and a material texture found in the
// model's own folder.
#include <gtest/gtest.h>

#include <cstring>

#include "model/emd_test_meshes.h"
#include "platform/gfx/render_fixture.h"
#include "render/fake_gfx_system.h"
#include "render/textures/texture_files.h"

namespace kelvo::model {
namespace {

using meshio::EmdMesh;
using testing::Vertex;

// Loads EMD models on a real headless device and checks what reaches its buffers and the texture
// library. Each test serializes an EmdMesh to bytes, loads them through a TEMDModel built on the
// fixture's pool and texture library, then reads the results back through those same objects.
// SetUp has to create the device before it sets up either of them, and TearDown releases both
// before the device shuts down.
class EmdBufferTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    auto system = std::make_unique<render::testing::FakeGfxSystem>();
    render::testing::FakeAdapter adapter;
    adapter.x8r8g8b8_modes =
        render::testing::FakeGfxSystem::Modes(gfx::Format::X8R8G8B8, {{640, 480}});
    system->adapters = {adapter};
    system->make_real_device = true;
    // context_ is inherited from the base fixture and handed over here, so the system must be
    // filled in completely before it is itself moved into the device.
    system->context = std::move(context_);
    ASSERT_EQ(device_.CreateAndEnumerate(std::move(system)), gfx::kOk);
    device_.SelectMode(640, 480, 32, 0);
    ASSERT_EQ(device_.CreateDevice(nullptr), 0);
    pool_.Setup(nullptr);
    textures_.Setup(gfx::Format::X8R8G8B8, nullptr);
  }
  void TearDown() override {
    pool_.Release();
    textures_.ReleaseAll();
    device_.Shutdown();
    RenderTest::TearDown();
  }

  // Declared first because the pool and the library are built from it; members are destroyed in
  // reverse, so the device outlives both.
  render::TRenderDevice device_;
  render::TVertexBufferPool pool_{&device_};
  render::TTextureLibrary textures_{device_};
};

// Vertex 0: two normals, two influences, two UV channels; vertex 1: no influences, one
// channel. Two triangles share vertex 0's first corner.
EmdMesh TwoTriangles() {
  EmdMesh mesh = testing::OneOfEach(kEmdVersion0306);
  meshio::EmdVertex a = Vertex({1, 2, 3}, {{0, 1, 0}, {0, 0, -1}}, {{0.25f, 0.5f}});
  a.uv_channels.push_back({{0.75f, 1}});
  a.influences = {{0, 0.25f}, {0, 0.75f}};
  meshio::EmdVertex b = Vertex({4, 5, 6}, {{1, 0, 0}}, {{1, 0}});
  // A triangle lists its vertices, then normals, then one triple per UV set. These corners are
  // vertex 0 with normal 0, vertex 1, and vertex 0 with normal 1, so vertex 0 needs two GPU
  // vertices.
  meshio::EmdSubset first{0, {{{0, 1, 0}, {0, 0, 1}, {{0, 0, 0}, {0, 0, 0}}}}};
  meshio::EmdSubset second{-1, {{{1, 0, 1}, {0, 0, 0}, {{0, 0, 0}, {0, 0, 0}}}}};
  mesh.objects = {{"pair", {a, b}, {first, second}}};
  return mesh;
}

TEST_F(EmdBufferTest, VerticesAndIndicesReachTheBuffers) {
  TEMDModel model(pool_, textures_);
  const testing::Bytes bytes = meshio::WriteEmd(TwoTriangles());
  ASSERT_TRUE(model.Load("Data\\Meshes\\pair.EMD", &bytes));
  const TEMDObject& o = model.objects[0];
  ASSERT_EQ(o.gpu_vertex_count, 3);
  ASSERT_TRUE(pool_.IsCreated(o.vertex_buffer));

  TEMDGpuVertex expected[3];
  expected[0] = {1, 2, 3, {0.25f, 0.75f, 0, 0}, 0, 0, 1, 0, 0xFFFFFFFF, 0.25f, 0.5f, 0.75f, 1};
  expected[1] = {1, 2, 3, {0.25f, 0.75f, 0, 0}, 0, 0, 0, -1, 0xFFFFFFFF, 0.25f, 0.5f, 0.75f, 1};
  // Vertex 1 has no influences, so it gets full weight on bone 0, and its absent second UV channel
  // becomes zeros.
  expected[2] = {4, 5, 6, {1, 0, 0, 0}, 0, 1, 0, 0, 0xFFFFFFFF, 1, 0, 0, 0};
  const auto* vertices = static_cast<const TEMDGpuVertex*>(pool_.LockVertexBuffer(o.vertex_buffer));
  ASSERT_NE(vertices, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::memcmp(&vertices[i], &expected[i], sizeof expected[i]), 0) << "vertex " << i;
  }
  pool_.UnlockVertexBuffer(o.vertex_buffer);

  // Vertex 0's two corners take GPU slots 0 and 1 and vertex 1 takes slot 2, which turns the first
  // triangle into 0, 2, 1.
  const uint16_t want[2][3] = {{0, 2, 1}, {2, 0, 2}};
  for (int s = 0; s < 2; ++s) {
    const uint16_t* indices = pool_.LockIndexBuffer(o.subsets[static_cast<size_t>(s)].index_buffer);
    ASSERT_NE(indices, nullptr);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(indices[j], want[s][j]) << s << "," << j;
    pool_.UnlockIndexBuffer(o.subsets[static_cast<size_t>(s)].index_buffer);
  }
}

TEST_F(EmdBufferTest, TextureInTheModelFolderIsKeptThere) {
  const testing::Bytes picture =
      render::testing::EncodeTga(4, 4, render::testing::TwoBands(4, 4, 0xFF0000, 0x00FF00));
  // The picture is stored under the model's folder while the material names a bare hull.tga, so
  // the name has to be joined with the folder taken from the model's path.
  render::testing::TestArchive archive({{"Data\\Ship\\hull.tga", picture}});
  textures_.SetArchive(archive.block());
  textures_.SetUseArchive(true);
  EmdMesh mesh = testing::OneOfEach(kEmdVersion0306);
  mesh.materials[0].textures = {"hull.tga"};
  TEMDModel model(pool_, textures_);
  const testing::Bytes bytes = meshio::WriteEmd(mesh);
  ASSERT_TRUE(model.Load("Data\\Ship\\m.EMD", &bytes));
  const TEMDTextureSlot& slot = model.materials[0].slots[0];
  EXPECT_TRUE(textures_.IsLoaded(slot.texture));
  EXPECT_STREQ(slot.directory, "Data\\Ship\\");
  EXPECT_EQ(textures_.count(), 1);
}

}  // namespace
}  // namespace kelvo::model
