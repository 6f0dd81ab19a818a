// kelvo-mesh import on small glTF files written here: what the saver's own readers find in
// the files it writes (positions after the axis turn, UVs, front faces, materials,
// skinning by the ESA keys, morphs in the EFA keys, locators, split objects, the graph and
// its events), and input it must refuse with status 2, a reason and no files.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <tinyxml2.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "gltf_builder.h"
#include "kelvo-mesh/gltf/gltf_import.h"
#include "model/anim_clip.h"
#include "model/emd_test_meshes.h"
#include "platform/math/matrix.h"
#include "platform/store/scratch_dir.h"

namespace kelvo::meshio {
namespace {

namespace fs = std::filesystem;
using gltf::ImportOptions;
using gltf::ImportResult;
using nlohmann::json;
using testing::GltfBuilder;

constexpr float kPi = 3.14159265358979f;

// A mesh of one primitive from flat attribute lists; returns the mesh index.
int Mesh(GltfBuilder& b, const std::string& name, const std::vector<float>& positions,
         const std::vector<float>& normals, const std::vector<float>& uvs,
         const std::vector<uint32_t>& indices, int material = -1, json extra_attributes = json::object()) {
  json attributes = extra_attributes;
  attributes["POSITION"] = b.Floats(positions, "VEC3", true);
  if (!normals.empty()) attributes["NORMAL"] = b.Floats(normals, "VEC3");
  if (!uvs.empty()) attributes["TEXCOORD_0"] = b.Floats(uvs, "VEC2");
  json primitive = {{"attributes", attributes}, {"indices", b.Uints(indices, "SCALAR")}};
  if (material >= 0) primitive["material"] = material;
  return b.Add("meshes", {{"name", name}, {"primitives", json::array({primitive})}});
}

std::vector<float> Repeat(std::vector<float> item, size_t n) {
  std::vector<float> out;
  for (size_t i = 0; i < n; ++i) out.insert(out.end(), item.begin(), item.end());
  return out;
}

class GltfImportTest : public ::testing::Test {
 protected:
  // Writes the builder's file (.gltf or .glb) and imports it; the test fails on refusal.
  ImportResult Import(const GltfBuilder& b, bool glb = false, ImportOptions options = {}) {
    if (options.name.empty()) options.name = "m";
    const fs::path file = dir_.path() / (glb ? "model.glb" : "model.gltf");
    if (glb) {
      const auto bytes = b.Glb();
      std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
    } else {
      std::ofstream(file) << b.Json();
    }
    ImportResult result;
    std::string error;
    EXPECT_TRUE(gltf::ImportFile(file.string(), options, &result, &error)) << error;
    return result;
  }

  static const std::vector<uint8_t>* File(const ImportResult& r, const std::string& name) {
    for (const gltf::OutputFile& f : r.files) {
      if (f.name == name) return &f.bytes;
    }
    ADD_FAILURE() << "no file " << name;
    return nullptr;
  }

  std::unique_ptr<model::TEMDModel> Load(const ImportResult& r) {
    auto m = loader_.Load(*File(r, "m.EMD"));
    EXPECT_NE(m, nullptr);
    return m;
  }

  template <typename Clip>
  static std::unique_ptr<Clip> LoadClip(const ImportResult& r, const std::string& name) {
    auto clip = std::make_unique<Clip>();
    const std::vector<uint8_t>* bytes = File(r, name);
    EXPECT_TRUE(bytes != nullptr && clip->Load(name.c_str(), "", bytes)) << name;
    return clip;
  }

  store::testing::ScratchDir dir_;
  model::testing::DevicelessLoader loader_;
};

void ExpectNear(math::Vec3 got, math::Vec3 want, float tolerance = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

const model::TEMDVertex* At(const model::TEMDObject& o, math::Vec3 p) {
  for (const auto& v : o.vertices) {
    if (math::Length(v.position - p) < 1e-4f) return &v;
  }
  ADD_FAILURE() << "no vertex at " << p.x << " " << p.y << " " << p.z;
  return nullptr;
}

// A triangle that is not symmetric, moved by its node, as .gltf and as .glb, and once
// mirrored by its node: the saver sees z mirrored and lengths scaled, the same UVs, and
// its front (clockwise) side facing where the normal points.
TEST_F(GltfImportTest, ATriangleKeepsItsPlaceUvsAndFrontSideAfterTheAxisTurn) {
  struct Case {
    bool glb;
    float node_z_scale;
  };
  for (const Case& k : {Case{false, 1}, Case{true, 1}, Case{false, -1}}) {
    SCOPED_TRACE(std::string(k.glb ? "glb" : "gltf") + (k.node_z_scale < 0 ? ", mirrored" : ""));
    GltfBuilder b;
    const int mesh = Mesh(b, "tri", {1, 2, 3, 4, 2, 3, 1, 5, 3}, Repeat({0, 0, 1}, 3),
                          {0.25f, 0.5f, 0.75f, 0.5f, 0.25f, 1}, {0, 1, 2});
    b.Scene({b.Add("nodes", {{"name", "tri"}, {"mesh", mesh}, {"translation", {0, 0, 1}},
                             {"scale", {1, 1, k.node_z_scale}}})});
    ImportOptions options;
    options.scale = 2;
    const ImportResult r = Import(b, k.glb, options);
    auto m = Load(r);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->object_count(), 1);
    const model::TEMDObject& o = m->objects[0];
    EXPECT_STREQ(o.name, "tri");
    ASSERT_EQ(o.vertices.size(), 3u);
    // glTF (x, y, z) of the node is (x, y, s z + 1); the saver's is twice (x, y, -that).
    const float z = -2 * (k.node_z_scale * 3 + 1);
    const math::Vec3 want[3] = {{2, 4, z}, {8, 4, z}, {2, 10, z}};
    const model::TEMDUv uvs[3] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 1}};
    const math::Vec3 normal{0, 0, -k.node_z_scale};
    for (int i = 0; i < 3; ++i) {
      const model::TEMDVertex* v = At(o, want[i]);
      ASSERT_NE(v, nullptr);
      ASSERT_EQ(v->uv_channels.size(), 1u);
      EXPECT_FLOAT_EQ(v->uv_channels[0][0].u, uvs[i].u);
      EXPECT_FLOAT_EQ(v->uv_channels[0][0].v, uvs[i].v);
      ExpectNear(v->normals[0].normal, normal);
    }
    // Clockwise seen from the side the normal points to: the cross product of the edges
    // points that way in the left-handed frame.
    const auto& tri = o.subsets[0].vertex_indices[0];
    const math::Vec3 a = o.vertices[tri[0]].position, bb = o.vertices[tri[1]].position,
                     c = o.vertices[tri[2]].position;
    EXPECT_GT(math::Dot(math::Cross(bb - a, c - a), normal), 0);
  }
}

// A quad of two triangles with a material each: one object, one subset per material; the
// plain red material gets a 1 x 1 red picture, the textured one its PNG as it was and the
// mirrored addressing of its sampler.
TEST_F(GltfImportTest, TwoMaterialsMakeTwoSubsetsOfOneObject) {
  GltfBuilder b;
  const std::vector<uint8_t> png = testing::SolidPng(2, 2, 0x3366CCFF);
  b.Add("images", {{"name", "photo"}, {"mimeType", "image/png"}, {"bufferView", b.View(png)}});
  b.Add("samplers", {{"wrapS", 33648}, {"wrapT", 10497}});
  b.Add("textures", {{"source", 0}, {"sampler", 0}});
  b.Add("materials", {{"name", "red"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 0, 0, 1}}}}});
  b.Add("materials", {{"name", "skin"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
  json attributes = {{"POSITION", b.Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3", true)},
                     {"NORMAL", b.Floats(Repeat({0, 0, 1}, 4), "VEC3")},
                     {"TEXCOORD_0", b.Floats({0, 1, 1, 1, 1, 0, 0, 0}, "VEC2")}};
  const int mesh = b.Add("meshes", {{"primitives", json::array({
      {{"attributes", attributes}, {"indices", b.Uints({0, 1, 2}, "SCALAR")}, {"material", 0}},
      {{"attributes", attributes}, {"indices", b.Uints({0, 2, 3}, "SCALAR")}, {"material", 1}}})}});
  b.Scene({b.Add("nodes", {{"name", "quad"}, {"mesh", mesh}})});
  const ImportResult r = Import(b, true);
  auto m = Load(r);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->object_count(), 1);
  const model::TEMDObject& o = m->objects[0];
  EXPECT_EQ(o.vertices.size(), 4u);  // the diagonal's corners are shared
  EXPECT_EQ(o.gpu_vertex_count, 4);
  ASSERT_EQ(o.subsets.size(), 2u);
  EXPECT_EQ(o.subsets[0].material, 0);
  EXPECT_EQ(o.subsets[1].material, 1);
  EXPECT_EQ(o.subsets[0].triangle_count, 1);
  EXPECT_EQ(o.subsets[1].triangle_count, 1);

  ASSERT_EQ(m->material_count(), 2);
  EXPECT_STREQ(m->materials[0].slots[0].file_name, "m_red.png");
  EXPECT_EQ(m->materials[0].tile_u, 1);
  const std::vector<uint8_t>* red = File(r, "m_red.png");
  ASSERT_NE(red, nullptr);
  int w = 0, h = 0, comp = 0;
  stbi_uc* pixel = stbi_load_from_memory(red->data(), static_cast<int>(red->size()), &w, &h, &comp, 4);
  ASSERT_NE(pixel, nullptr);
  EXPECT_EQ(w * h, 1);
  EXPECT_EQ((std::array<int, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}), (std::array<int, 4>{255, 0, 0, 255}));
  stbi_image_free(pixel);
  EXPECT_STREQ(m->materials[1].slots[0].file_name, "m_photo.png");
  EXPECT_EQ(*File(r, "m_photo.png"), png);
  EXPECT_EQ(m->materials[1].tile_u, 0);  // mirrored
  EXPECT_EQ(m->materials[1].tile_v, 1);
}

// The engine's skinning of p: p × inverse bind × sampled bone, summed by weight.
math::Vec3 Skinned(const model::TEMDModel& m, const model::TESAAnimClip& clip, float t,
                   const model::TEMDVertex& v) {
  math::Vec3 out;
  for (const auto& e : v.influences) {
    const math::Matrix skin = m.bones[static_cast<size_t>(e.bone)].b * clip.SampleBone(t, e.bone);
    out = out + math::Vec3TransformCoord(v.position, skin) * e.weight;
  }
  return out;
}

// glTF's turn about +y by a: (x, y, z) -> (x cos a + z sin a, y, -x sin a + z cos a).
math::Vec3 TurnY(math::Vec3 p, float a) {
  return {p.x * std::cos(a) + p.z * std::sin(a), p.y, -p.x * std::sin(a) + p.z * std::cos(a)};
}

// Bone "arm" at (1, 0, 0) under "root" turns 90 degrees about +y in one second. Skinned by
// the ESA keys as the saver skins, the vertices are where the glTF animation puts them.
TEST_F(GltfImportTest, TheSkeletalClipPutsVerticesWhereTheAnimationSays) {
  GltfBuilder b;
  const int mesh = Mesh(b, "body", {2, 0, 0, 0, 0, 0, 0, 1, 0}, Repeat({0, 0, 1}, 3), {}, {0, 1, 2});
  json& prim = b.doc()["meshes"][mesh]["primitives"][0];
  prim["attributes"]["JOINTS_0"] = b.Uints({1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, "VEC4", 5121);
  prim["attributes"]["WEIGHTS_0"] = b.Floats({1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0}, "VEC4");
  const int ibm = b.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                            1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1}, "MAT4");
  b.Add("nodes", {{"name", "root"}, {"children", {1}}});
  b.Add("nodes", {{"name", "arm"}, {"translation", {1, 0, 0}}});
  b.Add("nodes", {{"name", "body"}, {"mesh", mesh}, {"skin", 0}});
  b.Add("skins", {{"joints", {0, 1}}, {"inverseBindMatrices", ibm}});
  b.Scene({0, 2});
  const float s = std::sqrt(0.5f);
  const int times = b.Floats({0, 1}, "SCALAR", true);
  const int turns = b.Floats({0, 0, 0, 1, 0, s, 0, s}, "VEC4");
  b.Add("animations", {{"name", "turn"},
                       {"samplers", {{{"input", times}, {"output", turns}, {"interpolation", "LINEAR"}}}},
                       {"channels", {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "rotation"}}}}}}});
  ImportOptions options;
  options.fps = 10;
  const ImportResult r = Import(b, false, options);
  auto m = Load(r);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->bone_count(), 2);
  EXPECT_STREQ(m->bones[0].name, "root");
  EXPECT_STREQ(m->bones[1].name, "arm");
  EXPECT_EQ(m->bones[1].index, 0);
  auto clip = LoadClip<model::TESAAnimClip>(r, "m_turn.ESA");
  EXPECT_EQ(clip->Duration(), 1000);
  EXPECT_EQ(clip->KeyStep(), 100);
  ASSERT_EQ(clip->track_count(), 2);
  ASSERT_EQ(clip->tracks()[1].positions.size(), 11u);
  EXPECT_EQ(clip->tracks()[1].positions.back().time, 1000);

  const model::TEMDObject& o = m->objects[0];
  const model::TEMDVertex* tip = At(o, {2, 0, 0});
  const model::TEMDVertex* shared = At(o, {0, 1, 0});
  ASSERT_TRUE(tip != nullptr && shared != nullptr);
  for (float t : {0.0f, 250.0f, 500.0f, 1000.0f}) {
    SCOPED_TRACE(t);
    const float a = kPi / 2 * t / 1000;
    auto engine = [](math::Vec3 g) { return math::Vec3{g.x, g.y, -g.z}; };
    ExpectNear(Skinned(*m, *clip, t, *tip), engine(math::Vec3{1, 0, 0} + TurnY({1, 0, 0}, a)), 2e-3f);
    const math::Vec3 half = math::Vec3{0, 1, 0} * 0.5f + (math::Vec3{1, 0, 0} + TurnY({-1, 1, 0}, a)) * 0.5f;
    ExpectNear(Skinned(*m, *clip, t, *shared), engine(half), 2e-3f);
  }
}

// Five influences on a vertex: the four largest stay, scaled to sum to one.
TEST_F(GltfImportTest, FiveInfluencesKeepTheFourLargest) {
  GltfBuilder b;
  const int mesh = Mesh(b, "body", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}, {0, 1, 2});
  json& attributes = b.doc()["meshes"][mesh]["primitives"][0]["attributes"];
  attributes["JOINTS_0"] = b.Uints({0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}, "VEC4", 5121);
  attributes["WEIGHTS_0"] = b.Floats(Repeat({0.1f, 0.3f, 0.2f, 0.25f}, 3), "VEC4");
  attributes["JOINTS_1"] = b.Uints({4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0}, "VEC4", 5121);
  attributes["WEIGHTS_1"] = b.Floats(Repeat({0.15f, 0, 0, 0}, 3), "VEC4");
  std::vector<int> joints;
  for (int j = 0; j < 5; ++j) joints.push_back(b.Add("nodes", {{"name", "j" + std::to_string(j)}}));
  const int body = b.Add("nodes", {{"name", "body"}, {"mesh", mesh}, {"skin", 0}});
  b.Add("skins", {{"joints", joints}});
  b.Scene({0, 1, 2, 3, 4, body});
  const ImportResult r = Import(b);
  auto m = Load(r);
  ASSERT_NE(m, nullptr);
  const auto& influences = m->objects[0].vertices[0].influences;
  ASSERT_EQ(influences.size(), 4u);
  const int bones[4] = {1, 3, 2, 4};
  const float weights[4] = {0.3f, 0.25f, 0.2f, 0.15f};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(influences[i].bone, bones[i]);
    EXPECT_NEAR(influences[i].weight, weights[i] / 0.9f, 1e-5f);
  }
  ASSERT_FALSE(r.report.warnings.empty());
  EXPECT_NE(r.report.warnings.back().find("4 largest"), std::string::npos);
}

// A step and a cubic spline channel, sampled as glTF defines them: the step holds each
// key until the next, the spline with flat tangents eases from one value to the next.
TEST_F(GltfImportTest, StepAndCubicSplineKeysAreSampledAsGltfDefinesThem) {
  GltfBuilder b;
  const int mesh = Mesh(b, "body", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}, {0, 1, 2});
  b.Add("nodes", {{"name", "stepper"}, {"children", {2}}});
  b.Add("nodes", {{"name", "easer"}, {"children", {3}}});
  b.Add("nodes", {{"name", "a"}, {"mesh", mesh}});
  b.Add("nodes", {{"name", "b"}, {"mesh", mesh}});
  b.Scene({0, 1});
  const int step_times = b.Floats({0, 0.5f, 1}, "SCALAR", true);
  const int steps = b.Floats({0, 0, 0, 1, 0, 0, 2, 0, 0}, "VEC3");
  const int cubic_times = b.Floats({0, 1}, "SCALAR", true);
  // In-tangent, value, out-tangent per key; flat tangents.
  const int cubic = b.Floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0}, "VEC3");
  b.Add("animations", {{"name", "move"},
                       {"samplers", {{{"input", step_times}, {"output", steps}, {"interpolation", "STEP"}},
                                     {{"input", cubic_times}, {"output", cubic}, {"interpolation", "CUBICSPLINE"}}}},
                       {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}},
                                     {{"sampler", 1}, {"target", {{"node", 1}, {"path", "translation"}}}}}}});
  ImportOptions options;
  options.fps = 4;  // keys every 250 ms
  const ImportResult r = Import(b, false, options);
  auto clip = LoadClip<model::TESAAnimClip>(r, "m_move.ESA");
  ASSERT_EQ(clip->track_count(), 2);
  const auto& stepper = clip->tracks()[0].positions;
  const auto& easer = clip->tracks()[1].positions;
  ASSERT_EQ(stepper.size(), 5u);
  const float step_x[5] = {0, 0, 1, 1, 2};
  const float ease_x[5] = {0, 4 * 0.15625f, 2, 4 * 0.84375f, 4};  // 3 s^2 - 2 s^3
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(stepper[k].time, static_cast<int32_t>(250 * k));
    EXPECT_NEAR(stepper[k].x, step_x[k], 1e-5f) << k;
    EXPECT_NEAR(easer[k].y, ease_x[k], 1e-4f) << k;
  }
}

// Two morph targets whose weights run from (0, 0) to (1, 0.5) in a second: each EFA key
// is the base plus the weighted targets; the mesh itself holds its default weights.
TEST_F(GltfImportTest, TheVertexClipKeysAreTheWeightedTargets) {
  GltfBuilder b;
  const int mesh = Mesh(b, "blob", {0, 0, 0, 1, 0, 0, 0, 1, 0}, Repeat({0, 0, 1}, 3), {}, {0, 1, 2});
  json& m0 = b.doc()["meshes"][mesh];
  m0["primitives"][0]["targets"] = {{{"POSITION", b.Floats({0, 0, 1, 0, 0, 0, 0, 0, 0}, "VEC3")}},
                                    {{"POSITION", b.Floats({0, 0, 0, 0, 1, 0, 0, 0, 0}, "VEC3")}}};
  m0["weights"] = {0.5, 0};
  b.Scene({b.Add("nodes", {{"name", "blob"}, {"mesh", mesh}})});
  const int times = b.Floats({0, 1}, "SCALAR", true);
  const int weights = b.Floats({0, 0, 1, 0.5f}, "SCALAR");
  b.Add("animations", {{"name", "breathe"},
                       {"samplers", {{{"input", times}, {"output", weights}}}},
                       {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "weights"}}}}}}});
  ImportOptions options;
  options.fps = 10;
  const ImportResult r = Import(b, false, options);
  auto m = Load(r);
  ASSERT_NE(m, nullptr);
  const model::TEMDObject& o = m->objects[0];
  ASSERT_NE(At(o, {0, 0, -0.5f}), nullptr);  // the default weights
  auto clip = LoadClip<model::TEFAAnimClip>(r, "m_breathe.EFA");
  EXPECT_EQ(clip->Duration(), 1000);
  const int object = clip->FindObject("BLOB");
  ASSERT_EQ(object, 0);
  // EFA vertices follow the EMD object's; find each glTF vertex by its place in the mesh.
  auto index_of = [&](math::Vec3 p) {
    return static_cast<int>(At(o, p) - o.vertices.data());
  };
  const int v0 = index_of({0, 0, -0.5f}), v1 = index_of({1, 0, 0}), v2 = index_of({0, 1, 0});
  for (float t : {0.0f, 500.0f, 1000.0f}) {
    SCOPED_TRACE(t);
    const float w0 = t / 1000, w1 = 0.5f * t / 1000;
    ExpectNear(clip->SampleVertex(t, object, v0), {0, 0, -w0});
    ExpectNear(clip->SampleVertex(t, object, v1), {1, w1, 0});
    ExpectNear(clip->SampleVertex(t, object, v2), {0, 1, 0});
  }
}

// Empties that hold nothing become locators, in the order of their names: one on a bone,
// one on the root; a grouping empty and a camera do not. The mesh under the group rides
// on an added still bone, so the skeletal technique leaves it where it is.
TEST_F(GltfImportTest, LocatorsAreTheEmptiesOnBonesOrTheRoot) {
  GltfBuilder b;
  const int skinned = Mesh(b, "body", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}, {0, 1, 2});
  json& attributes = b.doc()["meshes"][skinned]["primitives"][0]["attributes"];
  attributes["JOINTS_0"] = b.Uints(std::vector<uint32_t>(12, 0), "VEC4", 5121);
  attributes["WEIGHTS_0"] = b.Floats(Repeat({1, 0, 0, 0}, 3), "VEC4");
  const int rigid = Mesh(b, "rigid", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}, {0, 1, 2});
  b.Add("cameras", {{"type", "perspective"}, {"perspective", {{"yfov", 0.7}, {"znear", 0.1}}}});
  const float s = std::sqrt(0.5f);
  b.Add("nodes", {{"name", "root"}, {"translation", {0, 2, 0}}, {"children", {1}}});        // 0
  b.Add("nodes", {{"name", "tip"}, {"translation", {0, 1, 0}}, {"rotation", {s, 0, 0, s}}});  // 1
  b.Add("nodes", {{"name", "body"}, {"mesh", skinned}, {"skin", 0}});                        // 2
  b.Add("nodes", {{"name", "free"}, {"translation", {3, 0, -2}}});                           // 3
  b.Add("nodes", {{"name", "group"}, {"children", {5}}});                                    // 4
  b.Add("nodes", {{"name", "rigid"}, {"mesh", rigid}});                                      // 5
  b.Add("nodes", {{"name", "cam"}, {"camera", 0}});                                          // 6
  b.Add("skins", {{"joints", {0}}, {"inverseBindMatrices", b.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -2, 0, 1}, "MAT4")}});
  b.Scene({0, 2, 3, 4, 6});
  const ImportResult r = Import(b);
  auto m = Load(r);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->locator_count(), 2);
  EXPECT_STREQ(m->locators[0].name, "free");
  EXPECT_EQ(m->locators[0].index, -1);
  ExpectNear({m->locators[0].a.m[3][0], m->locators[0].a.m[3][1], m->locators[0].a.m[3][2]}, {3, 0, 2});
  EXPECT_STREQ(m->locators[1].name, "tip");
  EXPECT_EQ(m->locators[1].index, 0);
  const math::Matrix& tip = m->locators[1].a;
  ExpectNear({tip.m[3][0], tip.m[3][1], tip.m[3][2]}, {0, 3, 0});
  // glTF's quarter turn about +x takes y to z; in the mirrored frame y goes to -z, z to y.
  ExpectNear({tip.m[1][0], tip.m[1][1], tip.m[1][2]}, {0, 0, -1});
  ExpectNear({tip.m[2][0], tip.m[2][1], tip.m[2][2]}, {0, 1, 0});
  // Relative to its bone (at y = 2), the tip sits one unit up.
  EXPECT_NEAR(m->locators[1].b.m[3][1], 1, 1e-5f);

  ASSERT_EQ(m->bone_count(), 2);
  EXPECT_STREQ(m->bones[1].name, "static");
  ASSERT_EQ(m->object_count(), 2);
  const model::TEMDObject& still = std::string(m->objects[0].name) == "rigid" ? m->objects[0] : m->objects[1];
  ASSERT_EQ(still.vertices[0].influences.size(), 1u);
  EXPECT_EQ(still.vertices[0].influences[0].bone, 1);
}

// A grid of 70,200 vertices cannot be indexed with 16 bits: two parts, each within
// 65,535 saver vertices, holding every triangle between them.
TEST_F(GltfImportTest, AnObjectOverSixtyFiveThousandVerticesIsSplit) {
  constexpr uint32_t kColumns = 300, kRows = 234;
  std::vector<float> positions;
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t c = 0; c < kColumns; ++c) positions.insert(positions.end(), {float(c), float(r), 0});
  }
  std::vector<uint32_t> indices;
  for (uint32_t r = 0; r + 1 < kRows; ++r) {
    for (uint32_t c = 0; c + 1 < kColumns; ++c) {
      const uint32_t a = r * kColumns + c;
      indices.insert(indices.end(), {a, a + 1, a + kColumns + 1, a, a + kColumns + 1, a + kColumns});
    }
  }
  GltfBuilder b;
  const int mesh = Mesh(b, "grid", positions, Repeat({0, 0, 1}, kColumns * kRows), {}, indices);
  b.Scene({b.Add("nodes", {{"name", "grid"}, {"mesh", mesh}})});
  const ImportResult r = Import(b, true);
  auto m = Load(r);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->object_count(), 2);
  EXPECT_STREQ(m->objects[0].name, "grid");
  EXPECT_STREQ(m->objects[1].name, "grid#2");
  size_t triangles = 0;
  for (const auto& o : m->objects) {
    EXPECT_LE(o.gpu_vertex_count, 65535);
    EXPECT_GT(o.gpu_vertex_count, 0);
    for (const auto& s : o.subsets) triangles += static_cast<size_t>(s.triangle_count);
  }
  EXPECT_EQ(triangles, indices.size() / 3);
}

// Two animations of one bone: the graph starts in the first and loops it; the second plays
// once, goes back, and carries the events its extras declare.
TEST_F(GltfImportTest, TheExampleGraphLoopsTheFirstClipAndCarriesTheEvents) {
  GltfBuilder b;
  const int mesh = Mesh(b, "body", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}, {0, 1, 2});
  b.Add("nodes", {{"name", "arm"}, {"children", {1}}});
  b.Add("nodes", {{"name", "hull"}, {"mesh", mesh}});
  b.Scene({0});
  const int times = b.Floats({0, 2}, "SCALAR", true);
  const int moves = b.Floats({0, 0, 0, 0, 1, 0}, "VEC3");
  for (const char* name : {"idle", "fire"}) {
    json a = {{"name", name},
              {"samplers", {{{"input", times}, {"output", moves}}}},
              {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}}}}};
    if (std::string(name) == "fire") {
      a["extras"] = {{"kelvo_events", "0.5 'gun smoke' activate 2; 1.25 bell Show"}};
    }
    b.Add("animations", a);
  }
  const ImportResult r = Import(b);
  ASSERT_EQ(r.report.bones, 1u);  // the animated object is a bone
  const std::vector<uint8_t>* eap = File(r, "m.eap");
  ASSERT_NE(eap, nullptr);
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(reinterpret_cast<const char*>(eap->data()), eap->size()), tinyxml2::XML_SUCCESS);
  const tinyxml2::XMLElement* graph = doc.FirstChildElement("AnimGraph");
  ASSERT_NE(graph, nullptr);
  auto val = [](const tinyxml2::XMLElement* e, const char* key) {
    const tinyxml2::XMLElement* v = e->FirstChildElement(key);
    return std::string(v != nullptr && v->Attribute("val") ? v->Attribute("val") : "?");
  };
  EXPECT_EQ(val(graph, "StartNode"), "idle");
  const tinyxml2::XMLElement* idle = graph->FirstChildElement("AnimNode");
  const tinyxml2::XMLElement* fire = idle->NextSiblingElement("AnimNode");
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(val(idle, "Looped"), "1");
  EXPECT_EQ(val(fire, "Looped"), "0");
  EXPECT_EQ(val(fire, "DefLink"), "0");
  EXPECT_EQ(val(fire->FirstChildElement("AnimLink"), "AnimNode"), "idle");
  EXPECT_EQ(val(fire, "AnimSequence"), "1");
  const tinyxml2::XMLElement* event = fire->FirstChildElement("Event");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(val(event, "command"), "command");
  EXPECT_EQ(val(event, "time"), "0.5");
  EXPECT_EQ(val(event, "p1"), "gun smoke");
  EXPECT_EQ(val(event, "p2"), "activate");
  EXPECT_EQ(val(event, "p3"), "2");
  EXPECT_EQ(val(event->NextSiblingElement("Event"), "p2"), "Show");
  const tinyxml2::XMLElement* sequence = graph->FirstChildElement("AnimSequence");
  EXPECT_EQ(val(sequence, "Name"), "m_idle.ESA");
  EXPECT_EQ(val(sequence, "Path"), "\\Data\\Meshes\\");
}

// ---- the command ------------------------------------------------------------------------

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun Command(const std::string& args) {
  const std::string command = std::string(KELVO_MESH_EXE) + " " + args + " 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.output += buffer.data();
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// A valid two-triangle model that each bad case below spoils in one place.
GltfBuilder Good(std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0},
                 std::vector<uint32_t> indices = {0, 1, 2}) {
  GltfBuilder b;
  const int mesh = Mesh(b, "tri", positions, {}, {}, indices);
  b.Scene({b.Add("nodes", {{"name", "tri"}, {"mesh", mesh}})});
  return b;
}

GltfBuilder Skinned(size_t joints, std::vector<float> weights) {
  GltfBuilder b = Good();
  json& attributes = b.doc()["meshes"][0]["primitives"][0]["attributes"];
  attributes["JOINTS_0"] = b.Uints({0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, "VEC4", 5121);
  attributes["WEIGHTS_0"] = b.Floats(Repeat(weights, 3), "VEC4");
  std::vector<int> list;
  for (size_t j = 0; j < joints; ++j) list.push_back(b.Add("nodes", {{"name", "b" + std::to_string(j)}}));
  b.doc()["nodes"][0]["skin"] = 0;
  b.Add("skins", {{"joints", list}});
  std::vector<int> roots = {0};
  roots.insert(roots.end(), list.begin(), list.end());
  b.Scene(roots);
  return b;
}

TEST_F(GltfImportTest, TheCommandWritesTheFilesAndReports) {
  const fs::path model = dir_.path() / "boat.glb";
  const auto glb = Good().Glb();
  std::ofstream(model, std::ios::binary).write(reinterpret_cast<const char*>(glb.data()),
                                               static_cast<std::streamsize>(glb.size()));
  const fs::path out = dir_.path() / "out";
  const ToolRun run = Command("import '" + model.string() + "' --out '" + out.string() + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(out / "boat.EMD"));
  EXPECT_TRUE(fs::exists(out / "boat_default.png"));
  EXPECT_NE(run.output.find("objects 1: tri (3 vertices"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("textures 1 files"), std::string::npos) << run.output;
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);

  const ToolRun help = Command("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("kelvo-mesh import MODEL.glb|MODEL.gltf --out DIR"), std::string::npos);
  EXPECT_EQ(Command("import '" + model.string() + "'").status, 2);          // no --out
  EXPECT_EQ(Command("import '" + model.string() + "' --out x --fps 0").status, 2);
}

// Each case: status 2, a reason that says what is wrong, and no folder of files.
TEST_F(GltfImportTest, BadInputIsRefusedWithAReasonAndNoFiles) {
  struct Case {
    const char* what;
    const char* reason;
    std::string file;  // the model's name in the scratch folder
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"not glTF", "not a glTF file", "a.gltf", Bytes("hello, world")});
  {
    std::vector<uint8_t> glb = Good().Glb();
    glb[12] = 0xFF;  // the JSON chunk longer than the file
    glb[13] = 0xFF;
    cases.push_back({"damaged glb", "binary glTF", "b.glb", glb});
  }
  cases.push_back({"missing buffer", "missing.bin", "c.gltf", Bytes(Good().Json("missing.bin"))});
  cases.push_back({"index out of range", "index 7 is out of range", "d.gltf",
                   Bytes(Good({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 7}).Json())});
  cases.push_back({"NaN position", "not a finite number", "e.gltf",
                   Bytes(Good({0, 0, 0, NAN, 0, 0, 0, 1, 0}).Json())});
  cases.push_back({"weights", "sum to 0.6, not 1", "f.gltf", Bytes(Skinned(2, {0.3f, 0.3f, 0, 0}).Json())});
  cases.push_back({"56 bones", "56 bones", "g.gltf", Bytes(Skinned(56, {0.5f, 0.5f, 0, 0}).Json())});
  {
    GltfBuilder b = Good();
    b.Add("images", {{"mimeType", "image/png"}, {"bufferView", b.View(Bytes("not a picture at all"))}});
    b.Add("textures", {{"source", 0}});
    b.Add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
    b.doc()["meshes"][0]["primitives"][0]["material"] = 0;
    cases.push_back({"picture", "does not decode", "h.glb", b.Glb()});
  }
  {
    // The picture's view runs past its buffer: the reader itself does not check this one.
    GltfBuilder b = Good();
    const int view = b.View(testing::SolidPng(1, 1, 0xFFFFFFFF));
    b.doc()["bufferViews"][view]["byteLength"] = 100000;
    b.Add("images", {{"mimeType", "image/png"}, {"bufferView", view}});
    cases.push_back({"picture past its buffer", "reaches past the end of its buffer", "h2.glb", b.Glb()});
  }
  {
    GltfBuilder b = Good();
    b.Add("animations", {{"name", "a"},
                         {"samplers", {{{"input", b.Floats({0, 1}, "SCALAR", true)}, {"output", b.Floats({0, 0, 0, 1, 0, 0}, "VEC3")}}}},
                         {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}}}},
                         {"extras", {{"kelvo_events", "0.5 lonely"}}}});
    cases.push_back({"event", "wants TIME RECEIVER COMMAND", "i.gltf", Bytes(b.Json())});
  }
  {
    GltfBuilder b = Good();
    b.doc()["accessors"][0]["count"] = 10'000'001;
    cases.push_back({"too many vertices", "more than 10000000 vertices", "j.gltf", Bytes(b.Json())});
  }
  {
    GltfBuilder b = Good();
    b.doc()["nodes"][0]["children"] = {1};
    b.Add("nodes", {{"name", "loop"}, {"children", {0}}});
    cases.push_back({"node cycle", "its own ancestor", "k.gltf", Bytes(b.Json())});
  }
  {
    // A buffer file of 1.1 GB (sparse: nothing is written) is refused before it is read.
    std::ofstream(dir_.path() / "big.bin").put('x');
    fs::resize_file(dir_.path() / "big.bin", uint64_t{1100} << 20);
    cases.push_back({"over 1 GB", "over 1024 MB", "l.gltf", Bytes(Good().Json("big.bin"))});
  }
  cases.push_back({"nested", "nested more than", "m.gltf", Bytes(std::string(5000, '[') + std::string(5000, ']'))});
  cases.back().bytes.insert(cases.back().bytes.begin(), {'{', '"', 'x', '"', ':'});
  cases.back().bytes.push_back('}');

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path model = dir_.path() / c.file;
    std::ofstream(model, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                 static_cast<std::streamsize>(c.bytes.size()));
    const fs::path out = dir_.path() / ("out_" + c.file);
    const ToolRun run = Command("import '" + model.string() + "' --out '" + out.string() + "'");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(out)) << run.output;
  }
}

}  // namespace
}  // namespace kelvo::meshio
