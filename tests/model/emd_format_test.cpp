// The EMD layout read back: every version written and loaded, the legacy fields of 0x0300,
// corners and GPU vertices, indices outside their lists, and files cut short or lying
// about their counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/emd_test_meshes.h"

namespace kelvo::model {
namespace {

using meshio::EmdMesh;
using meshio::EmdVertex;
using testing::Bytes;
using testing::DevicelessLoader;
using testing::OneOfEach;
using testing::Vertex;

// Checks the EMD loader by round trip: a mesh is built in memory, serialized with WriteEmd, loaded
// without a device, and the resulting model compared with what went in. The meshes start from
// OneOfEach or from builders that add a skeleton, shared corners or a cube, and tests then bend
// single fields. Damage tests edit or shorten the serialized bytes instead, and expect a failed
// load. One test skips the file format and calls MakeGpuVertex directly. Matrices are compared
// element by element with a tolerance, since rotations pass through quaternions and inverses.
void ExpectMatrixNear(const math::Matrix& a, const math::Matrix& b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), 1e-5f) << r << "," << c;
  }
}

// Bone "root" turned 90 degrees about z at (1, 2, 3); bone "arm" under it; locator "tip"
// on the root at (1, 2, 4) with the same turn, locator "free" on no bone.
EmdMesh Skeleton(uint16_t version) {
  EmdMesh mesh = OneOfEach(version);
  const float s = std::sqrt(0.5f);
  // The quaternion is stored x, y, z, w; with z and w both sqrt(0.5), the sine and cosine of 45
  // degrees, it is a 90 degree turn about z.
  mesh.bones = {{"root", -1, {0, 0, s, s}, {1, 2, 3}}, {"arm", 0, {}, {0, 1, 0}}};
  mesh.locators = {{"tip", 0, {0, 0, s, s}, {1, 2, 4}}, {"free", -1, {}, {5, 6, 7}}};
  mesh.materials = {{{}, 0, 1, {"a.tga", ""}}, {{}, 1, 0, {"b.tga", "c.tga", "d.tga"}}};
  EmdVertex second = Vertex({-1, -2, -3}, {{0, 0, 1}}, {{0, 0}});
  mesh.objects[0].vertices.push_back(second);
  mesh.objects[0].subsets[0].material = 1;
  // "empty" has no vertices and must not affect the model's box; "far" has a vertex but no
  // triangles, so it widens the box yet gets no buffers.
  mesh.objects.push_back({"empty", {}, {}});
  mesh.objects.push_back({"far", {Vertex({4, 4, 4}, {{1, 0, 0}}, {})}, {}});
  return mesh;
}

TEST(EmdFormatTest, EveryVersionReadsBackWhatWasWritten) {
  for (uint16_t version : {kEmdVersion0300, kEmdVersion0303, kEmdVersion0305, kEmdVersion0306}) {
    SCOPED_TRACE(version);
    DevicelessLoader loader;
    auto model = loader.Load(meshio::WriteEmd(Skeleton(version)));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->version, version);
    EXPECT_EQ(model->directory, "Data\\Meshes\\");

    ASSERT_EQ(model->material_count(), 2);
    const TEMDMaterial& second = model->materials[1];
    EXPECT_EQ(second.tile_u, 1);
    EXPECT_EQ(second.tile_v, 0);
    // Before 0x0305 a material holds exactly two names.
    const bool list = version >= kEmdVersion0305;
    EXPECT_EQ(second.texture_count, list ? 3 : 2);
    EXPECT_STREQ(second.slots[1].file_name, "c.tga");
    // A slot that no name was read into holds "none", while a name stored as empty reads back as
    // an empty string.
    EXPECT_STREQ(second.slots[2].file_name, list ? "d.tga" : "none");
    EXPECT_STREQ(model->materials[0].slots[1].file_name, "");

    ASSERT_EQ(model->bone_count(), 2);
    EXPECT_STREQ(model->bones[1].name, "arm");
    EXPECT_EQ(model->bones[1].index, 0);
    EXPECT_EQ(model->palette.size(), 2u);
    // Starts as identity, which is what bones get before 0x0303. Later versions use row vectors:
    // row 0 is where x goes, and the position sits in row 3.
    math::Matrix root;  // x turns to y
    if (version >= kEmdVersion0303) {
      root.m[0][0] = 0, root.m[0][1] = 1, root.m[1][0] = -1, root.m[1][1] = 0;
      root.m[3][0] = 1, root.m[3][1] = 2, root.m[3][2] = 3;
    }
    ExpectMatrixNear(model->bones[0].a, root);
    // b is the inverse of a, so the product cancels to identity.
    ExpectMatrixNear(model->bones[0].a * model->bones[0].b, math::Matrix{});

    if (version == kEmdVersion0306) {
      ASSERT_EQ(model->locator_count(), 2);
      EXPECT_STREQ(model->locators[0].name, "tip");
      EXPECT_EQ(model->locators[0].index, 0);
      // The tip and its bone share a turn, so only the offset (1, 2, 4) - (1, 2, 3) = (0, 0, 1) is
      // left. A locator on no bone keeps its placement in a and has identity in b.
      math::Matrix up_one;  // the tip relative to its bone
      up_one.m[3][2] = 1;
      ExpectMatrixNear(model->locators[0].b, up_one);
      ExpectMatrixNear(model->locators[1].b, math::Matrix{});
      EXPECT_FLOAT_EQ(model->locators[1].a(3, 1), 6);
    } else {
      EXPECT_EQ(model->locator_count(), 0);
    }

    ASSERT_EQ(model->object_count(), 3);
    const TEMDObject& o = model->objects[0];
    EXPECT_STREQ(o.name, "o");
    ASSERT_EQ(o.vertices.size(), 2u);
    ASSERT_EQ(o.vertices[0].influences.size(), 1u);
    EXPECT_FLOAT_EQ(o.vertices[0].influences[0].weight, 1.0f);
    ASSERT_EQ(o.vertices[0].normals.size(), 1u);
    EXPECT_FLOAT_EQ(o.vertices[0].normals[0].normal.y, 1);
    EXPECT_EQ(o.vertices[0].normals[0].influences.size(), 1u);
    EXPECT_FLOAT_EQ(o.vertices[0].uv_channels[0][0].v, 0.25f);
    ASSERT_EQ(o.subsets.size(), 1u);
    EXPECT_EQ(o.subsets[0].material, 1);
    EXPECT_EQ(o.subsets[0].blend_pass, 1);
    EXPECT_EQ(o.gpu_vertex_count, 1);  // only the used vertex
    EXPECT_GE(o.vertex_buffer, 0);
    EXPECT_GE(o.subsets[0].index_buffer, 0);
    EXPECT_EQ(model->objects[1].vertex_buffer, -1);  // nothing to draw, no buffers

    // Boxes: per object over its vertices, the model over objects with vertices.
    EXPECT_FLOAT_EQ(o.box_min.x, -1);
    EXPECT_FLOAT_EQ(o.box_max.z, 3);
    EXPECT_FLOAT_EQ(o.centre.y, 0);
    // The radius is half the box diagonal: the vertices are opposite corners, with extents 2, 4
    // and 6.
    EXPECT_FLOAT_EQ(o.radius, std::sqrt(4.0f + 16.0f + 36.0f) / 2);
    EXPECT_FLOAT_EQ(model->box_max.x, 4);
    EXPECT_FLOAT_EQ(model->box_min.y, -2);
    // Half the model's extent in y: from -2 in the first object to 4 in "far" is 6, halved to 3.
    EXPECT_FLOAT_EQ(model->half_max.y, 3);
    EXPECT_FLOAT_EQ(model->scale.x, 1);
  }
}

TEST(EmdFormatTest, Version0300SkipsItsTenFloatsAndLongInfluences) {
  EmdMesh mesh = OneOfEach(kEmdVersion0300);
  // The odd values would turn up in the tile flags or names if the loader read these floats as
  // anything but padding to step over.
  mesh.materials[0].legacy = {1e30f, -7, 3, 3, 3, 3, 3, 3, 3, 3};
  mesh.materials[0].tile_u = 0;
  mesh.materials[0].textures = {"arrow.tga"};
  mesh.objects[0].vertices[0].influences = {{0, 0.25f}, {0, 0.75f}};
  const Bytes bytes = meshio::WriteEmd(mesh);
  // 10 + 40 + 8 + "arrow.tga" + "" ...: the second name is written empty.
  ASSERT_GT(bytes.size(), 69u);
  // The ten floats and two tile values end at offset 58, and "arrow.tga" with its zero byte fills
  // 58 to 67, so the second name's lone terminator is at 68.
  EXPECT_EQ(bytes[68], 0);

  DevicelessLoader loader;
  auto model = loader.Load(bytes);
  ASSERT_NE(model, nullptr);
  const TEMDMaterial& m = model->materials[0];
  EXPECT_EQ(m.tile_u, 0);
  EXPECT_EQ(m.tile_v, 1);
  EXPECT_EQ(m.texture_count, 2);
  EXPECT_STREQ(m.slots[0].file_name, "arrow.tga");
  EXPECT_STREQ(m.slots[1].file_name, "");
  const TEMDVertex& v = model->objects[0].vertices[0];
  ASSERT_EQ(v.influences.size(), 2u);
  EXPECT_FLOAT_EQ(v.influences[1].weight, 0.75f);
  EXPECT_FLOAT_EQ(v.normals[0].influences[1].weight, 0.75f);
  // The UVs follow the influences and normals in the file, so a right value here shows that the
  // reader stepped over both at the correct size.
  EXPECT_FLOAT_EQ(v.uv_channels[0][0].u, 0.5f);
  ExpectMatrixNear(model->bones[0].a, math::Matrix{});
}

// One cube corner with three faces' normals, and a neighbour vertex. Triangles 0..2 each
// use another normal of vertex 0; triangle 3 repeats triangle 0's corner.
EmdMesh CubeCorner() {
  EmdMesh mesh = OneOfEach(kEmdVersion0305);
  mesh.locators.clear();
  EmdVertex corner = Vertex({0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 0}, {1, 1}});
  EmdVertex other = Vertex({1, 0, 0}, {{0, 1, 0}}, {{0.5f, 0.5f}});
  meshio::EmdSubset subset;
  subset.material = 0;
  // Vertex 0 is the middle corner of the first three triangles, with normals 0, 1 and 2; the third
  // also switches to UV 1.
  subset.triangles = {{{1, 0, 1}, {0, 0, 0}, {{0, 0, 0}}},
                      {{1, 0, 1}, {0, 1, 0}, {{0, 0, 0}}},
                      {{1, 0, 1}, {0, 2, 0}, {{0, 1, 0}}},
                      {{0, 1, 1}, {0, 0, 0}, {{0, 0, 0}}}};
  mesh.objects = {{"corner", {corner, other}, {subset}}};
  return mesh;
}

TEST(EmdFormatTest, EachDistinctCornerBecomesOneGpuVertex) {
  DevicelessLoader loader;
  auto model = loader.Load(meshio::WriteEmd(CubeCorner()));
  ASSERT_NE(model, nullptr);
  const TEMDObject& o = model->objects[0];
  ASSERT_EQ(o.vertices[0].corners.size(), 3u);
  EXPECT_EQ(o.vertices[0].corners[2].normal, 2);
  EXPECT_EQ(o.vertices[0].corners[2].uv0, 1);
  EXPECT_EQ(o.vertices[0].corners[2].uv1, -1);  // one channel only
  EXPECT_EQ(o.vertices[1].corners.size(), 1u);
  EXPECT_EQ(o.gpu_vertex_count, 4);
  // Corner numbers are local to their vertex, and this table holds the running start of each
  // vertex's GPU vertices. Vertex 0 owns slots 0 to 2, so vertex 1's corner 0 is slot 3 + 0 = 3.
  EXPECT_EQ(o.first_gpu_vertex, (std::vector<int32_t>{0, 3}));
  const std::vector<TIndexTriple> expected = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 0, 0}};
  EXPECT_EQ(o.subsets[0].corner_indices, expected);
}

TEST(EmdFormatTest, GpuVertexTakesFourInfluencesNormalAndUvs) {
  TEMDVertex v;
  v.position = {1, 2, 3};
  v.normals.resize(2);
  v.normals[1].normal = {0, 0, -1};
  v.uv_channels = {{{0.1f, 0.2f}}};
  v.influences = {{1, 0.1f}, {2, 0.2f}, {3, 0.3f}, {4, 0.3f}, {5, 0.1f}};

  const TEMDGpuVertex g = MakeGpuVertex(v, {1, 0, -1});
  EXPECT_FLOAT_EQ(g.y, 2);
  // The first four influences are taken in list order and the fifth is dropped. The kept weights
  // sum to 0.9 and are not rescaled, so the last stays 0.3.
  EXPECT_FLOAT_EQ(g.weights[3], 0.3f);
  // One byte per bone, with the first influence in the lowest byte.
  EXPECT_EQ(g.indices, 0x04030201u);
  EXPECT_FLOAT_EQ(g.nz, -1);
  EXPECT_EQ(g.colour, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(g.u0, 0.1f);
  EXPECT_FLOAT_EQ(g.v0, 0.2f);
  EXPECT_FLOAT_EQ(g.u1, 0);
  EXPECT_FLOAT_EQ(g.v1, 0);

  v.influences.clear();
  const TEMDGpuVertex bare = MakeGpuVertex(v, {-1, 7, 7});  // indices past the lists
  EXPECT_FLOAT_EQ(bare.weights[0], 1);
  EXPECT_FLOAT_EQ(bare.weights[1], 0);
  EXPECT_EQ(bare.indices, 0u);
  EXPECT_FLOAT_EQ(bare.nz, 0);
  EXPECT_FLOAT_EQ(bare.u0, 0);
}

TEST(EmdFormatTest, IndicesOutsideTheirListsBecomeNone) {
  EmdMesh mesh = CubeCorner();
  mesh.bones.clear();
  // With the bone list emptied too, the influence still falls back to bone 0 rather than to -1,
  // unlike the other indices here.
  mesh.objects[0].vertices[0].influences = {{3, 1.0f}};  // no such bone
  meshio::EmdSubset& s = mesh.objects[0].subsets[0];
  s.material = 2;                       // one material only
  s.triangles[0].normal = {0, 9, 0};    // vertex 0 has three normals
  s.triangles[1].uv = {{0, 5, 0}};      // and two UVs
  s.triangles[2].vertex = {1, 77, -4};  // two vertices
  // push_back may move the subsets, so s must not be used after this line.
  mesh.objects[0].subsets.push_back({-1, {{{0, 1, 1}, {1, 0, 0}, {}}}});  // no UV sets

  DevicelessLoader loader;
  auto model = loader.Load(meshio::WriteEmd(mesh));
  ASSERT_NE(model, nullptr);
  const TEMDObject& o = model->objects[0];
  EXPECT_EQ(o.subsets[0].material, -1);
  EXPECT_EQ(o.subsets[1].material, -1);
  EXPECT_EQ(o.vertices[0].influences[0].bone, 0);
  const auto& corners = o.vertices[0].corners;
  // Corner 1 of triangle 0 is vertex 0, whose normal index was set to 9. The stored number is
  // looked up in that vertex's own corner list.
  const TEMDCorner first = corners[static_cast<size_t>(o.subsets[0].corner_indices[0][1])];
  EXPECT_EQ(first.normal, -1);
  const TEMDCorner second = corners[static_cast<size_t>(o.subsets[0].corner_indices[1][1])];
  EXPECT_EQ(second.uv0, -1);
  EXPECT_EQ(o.subsets[0].vertex_indices[2], (TIndexTriple{1, -1, -1}));
  const TEMDCorner no_sets = corners[static_cast<size_t>(o.subsets[1].corner_indices[0][0])];
  EXPECT_EQ(no_sets.normal, 1);
  EXPECT_EQ(no_sets.uv0, -1);
}

TEST(EmdFormatTest, ObjectsPast65535GpuVerticesGetNoBuffers) {
  // The two counts straddle the limit: 65,535 GPU vertices still get buffers, one more gets none.
  for (int count : {65535, 65536}) {
    SCOPED_TRACE(count);
    EmdMesh mesh = OneOfEach(kEmdVersion0305);
    meshio::EmdObject big{"big", {}, {{0, {}}}};
    for (int i = 0; i < count; ++i) {
      big.vertices.push_back(Vertex({static_cast<float>(i), 0, 0}, {{0, 1, 0}}, {}));
    }
    for (int i = 0; i < count; i += 3) {
      // Each vertex is used once, so GPU vertices equal vertices. 65,535 divides by three exactly;
      // at 65,536 the clamp makes the last triangle repeat vertex 65,535 three times instead of
      // running past the list.
      const int a = i, b = std::min(i + 1, count - 1), c = std::min(i + 2, count - 1);
      big.subsets[0].triangles.push_back({{a, b, c}, {0, 0, 0}, {}});
    }
    mesh.objects.insert(mesh.objects.begin(), big);
    DevicelessLoader loader;
    auto model = loader.Load(meshio::WriteEmd(mesh));
    ASSERT_NE(model, nullptr);
    const bool fits = count < 65536;
    EXPECT_EQ(model->objects[0].vertex_buffer >= 0, fits);
    EXPECT_EQ(model->objects[0].subsets[0].index_buffer >= 0, fits);
    EXPECT_EQ(model->objects[0].gpu_vertex_count, fits ? count : 0);
    EXPECT_GE(model->objects[1].vertex_buffer, 0);  // the next object is unaffected
    // Boxes come from the vertices, so a refused object still counts.
    EXPECT_FLOAT_EQ(model->box_max.x, static_cast<float>(count - 1));
  }
}

// One vertex used with hundreds of normals and texture coordinates in distinct pairs: the
// corners pass the limit long before the triangles end, and the object is refused there.
TEST(EmdFormatTest, AVertexOfTooManyCornersIsRefused) {
  EmdMesh mesh = OneOfEach(kEmdVersion0306);
  meshio::EmdObject hostile{"hostile", {}, {{0, {}}}};
  meshio::EmdVertex vertex = Vertex({0, 0, 0}, {}, {});
  vertex.uv_channels.resize(1);
  for (int i = 0; i < 300; ++i) {
    vertex.normals.push_back({{0, 1, 0}, {}});
    vertex.uv_channels[0].push_back({static_cast<float>(i), 0});
  }
  hostile.vertices.push_back(vertex);
  for (int t = 0; t < 30000; ++t) {  // 90,000 distinct corners
    meshio::EmdTriangle triangle{{0, 0, 0}, {}, {{}}};
    for (size_t j = 0; j < 3; ++j) {
      // Numbers the corners 0 to 89,999 and splits each into a normal and a UV, like digits in
      // base 300: corner 301 gives normal 1 and UV 1. No pair repeats, so nothing can be merged.
      const int corner = 3 * t + static_cast<int>(j);
      triangle.normal[j] = corner % 300;
      triangle.uv[0][j] = corner / 300 % 300;
    }
    hostile.subsets[0].triangles.push_back(triangle);
  }
  mesh.objects.insert(mesh.objects.begin(), hostile);
  DevicelessLoader loader;
  auto model = loader.Load(meshio::WriteEmd(mesh));
  ASSERT_NE(model, nullptr);
  EXPECT_LT(model->objects[0].vertex_buffer, 0);
  EXPECT_EQ(model->objects[0].gpu_vertex_count, 0);
  // Refusal also discards the corners gathered up to that point.
  EXPECT_TRUE(model->objects[0].vertices[0].corners.empty());
  EXPECT_GE(model->objects[1].vertex_buffer, 0);  // the next object is unaffected
}

TEST(EmdFormatTest, DirectoryIsThePathUpToItsLastSeparator) {
  // Either separator counts, and the last one wins when they are mixed. One at the very start
  // leaves an empty directory, the same as a bare file name.
  const std::pair<const char*, const char*> cases[] = {
      {"Data\\Meshes\\m.EMD", "Data\\Meshes\\"},
      {"Data/Meshes\\x/m.EMD", "Data/Meshes\\x/"},
      {"m.EMD", ""},
      {"\\m.EMD", ""},
      {"a/m.EMD", "a/"},
  };
  const Bytes bytes = meshio::WriteEmd(OneOfEach(kEmdVersion0306));
  for (const auto& [path, directory] : cases) {
    DevicelessLoader loader;
    auto model = loader.Load(bytes, path);
    ASSERT_NE(model, nullptr) << path;
    EXPECT_EQ(model->directory, directory) << path;
  }
}

// ---- damaged files ------------------------------------------------------------------------

TEST(EmdFormatTest, EveryCutOfAFileFails) {
  for (uint16_t version : {kEmdVersion0300, kEmdVersion0306}) {
    const Bytes whole = meshio::WriteEmd(Skeleton(version));
    DevicelessLoader loader;
    // Runs from no bytes at all to just one byte short, so even the last byte of the file is
    // needed. One loader serves every attempt and has to stay usable after failures.
    for (size_t size = 0; size < whole.size(); ++size) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_EQ(loader.Load(cut), nullptr) << version << " cut at " << size;
    }
  }
}

// Copying the bytes allows unaligned offsets such as 6 or 106. The caller must leave four bytes
// from offset on.
void Put32(Bytes& bytes, size_t offset, int32_t value) {
  std::memcpy(&bytes[offset], &value, 4);
}

TEST(EmdFormatTest, HeadersAndCountsThatLieFail) {
  struct Case {
    const char* field;
    size_t offset;
    int32_t value;
  };
  // Offsets in OneOfEach(0x0306); small values are the first the bytes left cannot hold.
  const Case cases[] = {
      {"magic", 0, 0x00444D45},      {"version 0x0301", 4, 0x00010301},
      {"material count", 6, 0x0002}, {"texture count 9", 18, 9},
      {"texture count -1", 18, -1},  {"bone count", 24, 0x7FFFFFFF},
      {"bone count -1", 24, -1},     {"bone count 7", 24, 7},
      {"locator count", 62, 2},      {"object count", 100, 0x7FFFFFFF},
      {"object count -5", 100, -5},  {"vertex count", 106, 5},
      {"influence count", 122, 13},  {"normal count", 134, 0x10000000},
      {"UV channels", 158, 17},      {"UV count", 162, 0x20000000},
      {"subset count", 174, 2},      {"triangle count", 182, 0x7FFFFFFF},
      {"UV set count", 210, 2},      {"UV set count -1", 210, -1},
  };
  const Bytes whole = meshio::WriteEmd(OneOfEach(kEmdVersion0306));
  ASSERT_EQ(whole.size(), 226u);
  DevicelessLoader loader;
  ASSERT_NE(loader.Load(whole), nullptr);
  // For example, influences start at offset 126 with 100 bytes left; at 8 bytes each, 12 fit and
  // 13 do not. The huge counts also test the size arithmetic: 0x20000000 UVs of 8 bytes are 2^32
  // bytes, which would wrap to zero in 32 bits.
  for (const Case& c : cases) {
    Bytes bytes = whole;
    // Put32 would spill over into offsets 8 and 9, so only the low byte changes.
    if (c.offset == 6) {
      bytes[6] = static_cast<uint8_t>(c.value);  // a 16-bit field
    } else {
      Put32(bytes, c.offset, c.value);
    }
    // Loads through a model of its own because the loader returns null on failure, and the test
    // must see that nothing read before the error stays behind.
    auto model = std::make_unique<TEMDModel>(loader.pool, loader.textures);
    EXPECT_FALSE(model->Load("m.EMD", &bytes)) << c.field;
    EXPECT_EQ(model->object_count(), 0) << c.field;
    EXPECT_EQ(model->material_count(), 0) << c.field;
  }
}

TEST(EmdFormatTest, NamesAreCutToTheirFields) {
  EmdMesh mesh = OneOfEach(kEmdVersion0306);
  mesh.objects[0].name = std::string(100, 'o');
  mesh.bones[0].name = std::string(300, 'b');
  mesh.materials[0].textures = {std::string(200, 't')};
  DevicelessLoader loader;
  auto model = loader.Load(meshio::WriteEmd(mesh));
  ASSERT_NE(model, nullptr);
  // Each limit leaves room for the ending zero. The reader must still consume the whole stored
  // name, or the fields after it would be read from the wrong place.
  EXPECT_EQ(std::strlen(model->objects[0].name), 63u);
  EXPECT_EQ(std::strlen(model->bones[0].name), 127u);
  EXPECT_EQ(std::strlen(model->materials[0].slots[0].file_name), 127u);
  EXPECT_STREQ(model->locators[0].name, "l");  // reading went on after the long names
}

}  // namespace
}  // namespace kelvo::model

namespace kelvo::model {
namespace {

// A unit cube as 12 triangles of 36 separate corners: flat normals per face, UVs per face
// corner.
meshio::IndexedMesh FlatCube() {
  const math::Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  meshio::IndexedMesh mesh;
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-1.0f, 1.0f}) {
      // n is both the face's normal and its centre; u and v are the next two axes in turn. On the
      // +x face, quad point (1, -1) gives position (1, 1, -1) and UV (1, 0).
      const math::Vec3 n = {axes[axis].x * side, axes[axis].y * side, axes[axis].z * side};
      const math::Vec3 u = axes[(axis + 1) % 3];
      const math::Vec3 v = axes[(axis + 2) % 3];
      const float quad[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
      for (const auto& q : quad) {
        mesh.positions.push_back({n.x + q[0] * u.x + q[1] * v.x, n.y + q[0] * u.y + q[1] * v.y,
                                  n.z + q[0] * u.z + q[1] * v.z});
        mesh.normals.push_back(n);
        mesh.uvs.push_back({(q[0] + 1) / 2, (q[1] + 1) / 2});
        mesh.indices.push_back(static_cast<uint32_t>(mesh.indices.size()));
      }
    }
  }
  return mesh;
}

TEST(EmdWriterTest, IndexedMeshesShareEqualPositions) {
  meshio::IndexedMesh cube = FlatCube();
  // 999 is past the 36 positions, so this thirteenth triangle must vanish and leave 12.
  cube.indices.insert(cube.indices.end(), {0, 1, 999});  // dropped with its triangle
  const EmdMesh mesh = meshio::MeshToEmd(cube, "cube", "box.tga", kEmdVersion0305);
  ASSERT_EQ(mesh.objects.size(), 1u);
  const meshio::EmdObject& o = mesh.objects[0];
  // The 36 corners fall on 8 positions, each met by three faces and so holding three normals. UVs
  // may coincide: (1, 1, 1) has UV (1, 1) on all three faces, hence at most three.
  EXPECT_EQ(o.vertices.size(), 8u);
  for (const meshio::EmdVertex& v : o.vertices) {
    EXPECT_EQ(v.normals.size(), 3u);
    ASSERT_EQ(v.uv_channels.size(), 1u);
    EXPECT_LE(v.uv_channels[0].size(), 3u);
  }
  ASSERT_EQ(o.subsets[0].triangles.size(), 12u);

  DevicelessLoader loader;
  auto model = loader.Load(meshio::WriteEmd(mesh));
  ASSERT_NE(model, nullptr);
  EXPECT_STREQ(model->materials[0].slots[0].file_name, "box.tga");
  EXPECT_STREQ(model->objects[0].name, "cube");
  // The two triangles of a face share the ends of their diagonal, so 6 faces of 4 corners remain
  // from 36.
  EXPECT_EQ(model->objects[0].gpu_vertex_count, 24);  // one per face corner
  EXPECT_FLOAT_EQ(model->box_min.z, -1);
  // The cube runs from -1 to 1, so its diagonal is sqrt(4 + 4 + 4).
  EXPECT_FLOAT_EQ(model->objects[0].radius, std::sqrt(12.0f) / 2);
}

}  // namespace
}  // namespace kelvo::model
