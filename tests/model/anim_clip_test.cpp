// Animation clips: files written by our writers, read back and sampled; refused files; the
// loader's archive and file-system paths.

#include "model/anim_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "anim_test_files.h"
#include "kelvo-mesh/clip_writer.h"
#include "model/anim_loader.h"
#include "platform/math/matrix.h"
#include "platform/math/quaternion.h"

namespace kelvo::model {
namespace {

using testing::Bytes;

// 533 is not a multiple of the 100 step, so the keys fall at 0, 100 to 500 and 533. The last
// interval is 33 long instead of 100, which makes a sampler that divides by the step give a wrong
// fraction there.
constexpr int32_t kGullDuration = 533;
constexpr int32_t kGullStep = 100;

// Deliberately not linear in t, so that the wrong key pair or fraction shows.
math::Vec3 GullPosition(int32_t t) {
  // At 500 this gives (250, 2, -50) and at 533 about (284.09, 2, -53.3). The constant y shows
  // whether components get mixed up.
  const float s = static_cast<float>(t);
  return {s * s / 1000.0f, 2.0f, -s / 10.0f};
}
// Grows with the square of the time as well: 0.25 radians at 500 and about 0.284 at 533.
float GullAngle(int32_t t) {
  const float s = static_cast<float>(t);
  return s * s * 1e-6f;
}

// Two tracks with different duties: "root" moves and turns along the curves above, while "wing" is
// its child and holds one pose, so a mix-up of track indices shows in the sampled matrix. Tests
// that need a damaged clip change the returned copy before writing it.
meshio::EsaClip GullClip() {
  meshio::EsaClip clip;
  clip.duration = kGullDuration;
  clip.key_step = kGullStep;
  clip.tracks.push_back(meshio::SampleTrack("root", -1, kGullDuration, kGullStep, [](int32_t t) {
    return meshio::BonePose{GullPosition(t), math::QuaternionRotationAxis({0, 0, 1}, GullAngle(t))};
  }));
  clip.tracks.push_back(meshio::SampleTrack("wing", 0, kGullDuration, kGullStep, [](int32_t) {
    return meshio::BonePose{{1, 2, 3}, math::QuaternionIdentity()};
  }));
  return clip;
}

// The matrix a bone has when it is rotated by angle about z and moved to p.
math::Matrix Pose(float angle, const math::Vec3& p) {
  // The translation goes into row 3, the row-vector layout, so a point is first rotated and then
  // moved. Writing the row directly leaves the rotation part untouched.
  math::Matrix m = math::MatrixRotationZ(angle);
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
  return m;
}

void ExpectMatrixNear(const math::Matrix& got, const math::Matrix& want) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-4f) << r << "," << c;
  }
}

// Compares bytes with a default-constructed matrix, without a tolerance. Even a -0.0 in place of
// 0.0 would fail, so this suits results that are returned as a plain identity, not ones that were
// computed.
bool IsIdentity(const math::Matrix& m) {
  const math::Matrix id;
  return std::memcmp(&m, &id, sizeof m) == 0;
}

TEST(KeyTimes, EvenStepsWithTheLastKeyAtTheDuration) {
  EXPECT_EQ(meshio::KeyTimes(533, 100), (std::vector<int32_t>{0, 100, 200, 300, 400, 500, 533}));
  EXPECT_EQ(meshio::KeyTimes(300, 100), (std::vector<int32_t>{0, 100, 200, 300}));
  // 13333 gives 134 even steps from 0 to 13300 plus the closing key at 13333, hence 135. For 300
  // the last even step already is the duration and must not appear twice. A zero duration or step
  // yields no keys instead of looping or dividing by zero.
  EXPECT_EQ(meshio::KeyTimes(13333, 100).back(), 13333);
  EXPECT_EQ(meshio::KeyTimes(13333, 100).size(), 135u);
  EXPECT_TRUE(meshio::KeyTimes(0, 100).empty());
  EXPECT_TRUE(meshio::KeyTimes(100, 0).empty());
}

TEST(EsaClip, ReadsWhatTheWriterWrote) {
  const Bytes bytes = meshio::WriteEsa(GullClip());
  TESAAnimClip clip;
  // The name and path are labels here, since the bytes come through the pointer. Both are kept
  // exactly as passed, separators included.
  ASSERT_TRUE(clip.Load("seagull.ESA", "\\Data\\Meshes\\", &bytes));
  EXPECT_TRUE(clip.loaded());
  EXPECT_STREQ(clip.name(), "seagull.ESA");
  EXPECT_STREQ(clip.path(), "\\Data\\Meshes\\");
  EXPECT_EQ(clip.Duration(), 533);
  EXPECT_EQ(clip.KeyStep(), 100);
  ASSERT_EQ(clip.track_count(), 2);
  EXPECT_STREQ(clip.tracks()[1].name, "wing");
  EXPECT_EQ(clip.tracks()[1].parent, 0);
  EXPECT_EQ(clip.tracks()[0].positions.size(), 7u);
  EXPECT_EQ(clip.tracks()[0].rotations.back().time, 533);
}

TEST(EsaClip, SamplesBetweenTheKeysAroundTheTime) {
  const Bytes bytes = meshio::WriteEsa(GullClip());
  TESAAnimClip clip;
  ASSERT_TRUE(clip.Load("seagull.ESA", "", &bytes));

  // 520 lies between the keys at 500 and 533: f = 20 / 33.
  const float f = 20.0f / 33.0f;
  // Worked through, x is 250 + 0.606 * 34.089 = 270.66 and the angle is 0.2707. The curve itself
  // would give 270.4 at 520, so the expected value is the straight line between the keys and not
  // GullPosition(520).
  const math::Vec3 a = GullPosition(500);
  const math::Vec3 b = GullPosition(533);
  const math::Vec3 p{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
  const float angle = GullAngle(500) + f * (GullAngle(533) - GullAngle(500));
  ExpectMatrixNear(clip.SampleBone(520, 0), Pose(angle, p));

  struct Exact {
    float t;
    int32_t key_time;
  };
  // On a key the sample must be that key's value. 533 is the delicate one, because no later key
  // exists to form a pair with.
  for (const Exact& e : {Exact{0, 0}, Exact{533, 533}, Exact{300, 300}}) {
    SCOPED_TRACE(e.t);
    ExpectMatrixNear(clip.SampleBone(e.t, 0),
                     Pose(GullAngle(e.key_time), GullPosition(e.key_time)));
  }
  // Times outside the clip stay on the first or last key.
  ExpectMatrixNear(clip.SampleBone(-250, 0), Pose(0, GullPosition(0)));
  ExpectMatrixNear(clip.SampleBone(90000, 0), Pose(GullAngle(533), GullPosition(533)));
  // The second track is constant, so at 250, half way between two keys, it must still return its
  // own pose and nothing of the root's.
  ExpectMatrixNear(clip.SampleBone(250, 1), Pose(0, {1, 2, 3}));
}

TEST(EsaClip, TracksOutsideTheClipAndUnloadedClipsGiveIdentity) {
  const Bytes bytes = meshio::WriteEsa(GullClip());
  TESAAnimClip clip;
  ASSERT_TRUE(clip.Load("seagull.ESA", "", &bytes));
  // Index 2 equals track_count(), the first index past the end, and -1 is the value a root has as
  // its parent. Both must be caught before the track list is indexed.
  EXPECT_TRUE(IsIdentity(clip.SampleBone(100, 2)));
  EXPECT_TRUE(IsIdentity(clip.SampleBone(100, -1)));

  TESAAnimClip unloaded;
  EXPECT_TRUE(IsIdentity(unloaded.SampleBone(100, 0)));
  // A clip that was never loaded still reports a positive length and step, so code that wraps a
  // clock by the duration has something to work with. The refusal tests below rely on the same
  // 100000.
  EXPECT_EQ(unloaded.Duration(), 100000);
  EXPECT_EQ(unloaded.KeyStep(), 100);
}

TEST(EsaClip, KeyListsOfDifferentLengthsStayInsideTheirKeys) {
  meshio::EsaClip written = GullClip();
  // Leaves rotation keys at 0 and 100 beside seven position keys. Each list therefore has to be
  // searched with its own length: the key index found for the positions at 400 would lie outside
  // the rotations.
  written.tracks[0].rotations.resize(2);
  written.tracks[1].positions.clear();
  const Bytes bytes = meshio::WriteEsa(written);
  TESAAnimClip clip;
  ASSERT_TRUE(clip.Load("short.ESA", "", &bytes));
  // Past the second rotation key the last one holds; the positions go on.
  ExpectMatrixNear(clip.SampleBone(400, 0), Pose(GullAngle(100), GullPosition(400)));
  // No positions: the translation stays at the origin, the rotation is still sampled.
  ExpectMatrixNear(clip.SampleBone(400, 1), Pose(0, {0, 0, 0}));
}

TEST(EsaClip, LongTrackNamesAreCutAndTheRestStillReads) {
  meshio::EsaClip written = GullClip();
  // The reader has to consume the full 200 characters and the terminator from the file while
  // storing 127. Stopping at the stored length would read the parent and counts out of the name,
  // and the next track would no longer be "wing".
  written.tracks[0].name = std::string(200, 'b');
  const Bytes bytes = meshio::WriteEsa(written);
  TESAAnimClip clip;
  ASSERT_TRUE(clip.Load("long.ESA", "", &bytes));
  EXPECT_EQ(std::string(clip.tracks()[0].name), std::string(127, 'b'));
  EXPECT_STREQ(clip.tracks()[1].name, "wing");
}

TEST(EsaClip, SkeletonHasOneBonePerTrack) {
  const Bytes bytes = meshio::WriteEsa(GullClip());
  std::vector<TAnimBone> bones;
  ASSERT_TRUE(ReadEsaSkeleton(bytes, &bones));
  ASSERT_EQ(bones.size(), 2u);
  EXPECT_STREQ(bones[0].name, "root");
  EXPECT_EQ(bones[0].parent, -1);
  EXPECT_STREQ(bones[1].name, "wing");
  EXPECT_EQ(bones[1].parent, 0);

  // One missing byte at the very end still refuses the skeleton, although the names and parents
  // come earlier in the data. The failed call leaves the two bones from the first read in the
  // vector.
  Bytes cut(bytes.begin(), bytes.end() - 1);
  EXPECT_FALSE(ReadEsaSkeleton(cut, &bones));
  EXPECT_EQ(bones.size(), 2u);
}

// ---- EFA ------------------------------------------------------------------------------------

math::Vec3 SailVertex(int vertex, int32_t t) {
  // The vertex index goes into x, so reading a neighbouring vertex shows at once. y and z follow
  // different curves, which exposes swapped components as well as a wrong key pair.
  const float s = static_cast<float>(t);
  return {static_cast<float>(vertex), s * s / 5000.0f, std::sqrt(s)};
}

meshio::EfaClip SailClip(bool normals) {
  meshio::EfaClip clip;
  clip.duration = 1250;
  clip.key_step = 250;
  meshio::EfaObject mast{"mast", {}};
  mast.vertices.push_back(meshio::SampleVertex(1250, 250, [](int32_t) { return math::Vec3{}; }));
  meshio::EfaObject sail{"sail", {}};
  for (int v = 0; v < 3; ++v) {
    // Stays empty when no normals are wanted, and SampleVertex then gets an empty function. The
    // normal's z equals the time and is not of unit length, so a sampled normal tells at which
    // time it was taken.
    std::function<math::Vec3(int32_t)> normal;
    if (normals) normal = [](int32_t t) { return math::Vec3{0, 0, static_cast<float>(t)}; };
    sail.vertices.push_back(meshio::SampleVertex(
        1250, 250, [v](int32_t t) { return SailVertex(v, t); }, normal));
  }
  clip.objects = {mast, sail};
  return clip;
}

TEST(EfaClip, SamplesVerticesAndFindsObjectsIgnoringCase) {
  const Bytes bytes = meshio::WriteEfa(SailClip(false));
  TEFAAnimClip clip;
  ASSERT_TRUE(clip.Load("sail.EFA", "", &bytes));
  EXPECT_EQ(clip.Duration(), 1250);
  EXPECT_EQ(clip.KeyStep(), 250);
  EXPECT_EQ(clip.FindObject("SAIL"), 1);
  EXPECT_EQ(clip.FindObject("Mast"), 0);
  EXPECT_EQ(clip.FindObject("boom"), -1);
  // A null name is an accepted request that finds nothing.
  EXPECT_EQ(clip.FindObject(nullptr), -1);

  // 600 lies between the keys at 500 and 750, f = 0.4.
  const math::Vec3 a = SailVertex(2, 500);
  // y runs from 50 to 112.5 between these keys, so 0.4 of the way gives 75. z goes from about
  // 22.36 to 27.39 and gives about 24.37.
  const math::Vec3 b = SailVertex(2, 750);
  const math::Vec3 p = clip.SampleVertex(600, 1, 2);
  EXPECT_NEAR(p.x, 2.0f, 1e-5f);
  EXPECT_NEAR(p.y, a.y + 0.4f * (b.y - a.y), 1e-4f);
  EXPECT_NEAR(p.z, a.z + 0.4f * (b.z - a.z), 1e-4f);
  const math::Vec3 last = clip.SampleVertex(1250, 1, 0);
  EXPECT_FLOAT_EQ(last.y, SailVertex(0, 1250).y);

  struct Bad {
    int object, vertex;
  };
  // The clip has objects 0 and 1, and the sail has vertices 0 to 2. Each pair is therefore just
  // past one end of a range, and the answer is a zero vector.
  for (const Bad& bad : {Bad{2, 0}, Bad{-1, 0}, Bad{1, 3}, Bad{1, -1}}) {
    const math::Vec3 zero = clip.SampleVertex(600, bad.object, bad.vertex);
    EXPECT_TRUE(zero.x == 0 && zero.y == 0 && zero.z == 0) << bad.object << "," << bad.vertex;
  }
}

TEST(EfaClip, NormalsAreSampledWhenPresentAndUpOtherwise) {
  const Bytes without = meshio::WriteEfa(SailClip(false));
  TEFAAnimClip clip;
  ASSERT_TRUE(clip.Load("sail.EFA", "", &without));
  const math::Vec3 up = clip.SampleNormal(600, 1, 0, 0);
  EXPECT_TRUE(up.x == 0 && up.y == 1 && up.z == 0);

  const Bytes with = meshio::WriteEfa(SailClip(true));
  // Loads into the clip that already holds the version without normals, so the second load must
  // replace the earlier data completely.
  ASSERT_TRUE(clip.Load("sail.EFA", "", &with));
  // The keys at 500 and 750 hold z = 500 and z = 750, and 0.4 between them is 600. The result is
  // not normalised, or z would be 1.
  EXPECT_NEAR(clip.SampleNormal(600, 1, 0, 0).z, 600.0f, 1e-3f);
  // The last argument selects one of the normals a vertex has per key. There is one here, so index
  // 1 falls back to the up vector.
  const math::Vec3 missing = clip.SampleNormal(600, 1, 0, 1);
  EXPECT_TRUE(missing.x == 0 && missing.y == 1 && missing.z == 0);
}

TEST(Clips, KindsDifferInWhatTheyDoNotCarry) {
  const Bytes esa = meshio::WriteEsa(GullClip());
  const Bytes efa = meshio::WriteEfa(SailClip(false));
  TESAAnimClip skeletal;
  TEFAAnimClip vertex;
  ASSERT_TRUE(skeletal.Load("a.ESA", "", &esa));
  ASSERT_TRUE(vertex.Load("a.EFA", "", &efa));

  std::string technique = "RenderEMD";
  // The skeletal kind appends "_Anim" to the name in place, and the vertex kind leaves it alone.
  // Callers must start from the plain name each time, as this test does by resetting it.
  skeletal.AdjustTechnique(technique);
  EXPECT_EQ(technique, "RenderEMD_Anim");
  technique = "RenderEMD";
  vertex.AdjustTechnique(technique);
  EXPECT_EQ(technique, "RenderEMD");

  EXPECT_TRUE(IsIdentity(vertex.SampleBone(100, 0)));
  const math::Vec3 p = skeletal.SampleVertex(100, 0, 0);
  const math::Vec3 n = skeletal.SampleNormal(100, 0, 0, 0);
  EXPECT_TRUE(p.x == 0 && p.y == 0 && p.z == 0);
  EXPECT_TRUE(n.x == 0 && n.y == 1 && n.z == 0);
  // "root" is a track of this clip. Tracks are not objects, so the search finds nothing.
  EXPECT_EQ(skeletal.FindObject("root"), -1);
}

// ---- refused files --------------------------------------------------------------------------

void Put32(Bytes& bytes, size_t offset, int32_t value) {
  // Writes the value in little-endian order whatever the host uses. The cast to unsigned keeps the
  // shifts of negative values well defined. There is no range check: offset + 4 must lie within
  // the bytes.
  for (int i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

template <typename Clip>
void ExpectRefused(const Bytes& bytes, const std::string& what) {
  // Uses a fresh clip each time, so the default duration at the end proves that nothing from the
  // refused header was stored, even when the damage lies far behind it.
  Clip clip;
  EXPECT_FALSE(clip.Load("bad", "", &bytes)) << what;
  EXPECT_FALSE(clip.loaded()) << what;
  EXPECT_EQ(clip.Duration(), 100000) << what;
}

TEST(Clips, EveryTruncationIsRefused) {
  const Bytes esa = meshio::WriteEsa(GullClip());
  const Bytes efa = meshio::WriteEfa(SailClip(true));
  // Runs from an empty buffer up to one byte short of the whole file. Each read needs its own
  // length check, since the cut falls once inside every field.
  for (size_t n = 0; n < esa.size(); ++n) {
    ExpectRefused<TESAAnimClip>(Bytes(esa.begin(), esa.begin() + n),
                                "esa cut at " + std::to_string(n));
  }
  for (size_t n = 0; n < efa.size(); ++n) {
    ExpectRefused<TEFAAnimClip>(Bytes(efa.begin(), efa.begin() + n),
                                "efa cut at " + std::to_string(n));
  }
}

TEST(Clips, WrongHeadersAndLyingCountsAreRefused) {
  // Track 0 of the gull: name "root" at 18, parent at 23, position count at 27; the
  // rotation count follows 7 keys of 16 bytes.
  const Bytes esa = meshio::WriteEsa(GullClip());
  constexpr size_t kEsaPositions = 27;
  // The position count takes 4 bytes and the seven keys 112, which puts the rotation count at 143.
  // A change to the gull's duration, step or root name moves these offsets.
  constexpr size_t kEsaRotations = kEsaPositions + 4 + 7 * 16;
  struct Patch {
    const char* what;
    size_t offset;
    int32_t value;
  };
  const Patch esa_patches[] = {
      {"magic", 0, 0x00617365 + 1},
      {"duration 0", 6, 0},
      {"duration negative", 6, -533},
      {"step 0", 10, 0},
      {"step negative", 10, -100},
      {"track count beyond the data", 14, 3},
      {"track count huge", 14, 0x7FFFFFFF},
      {"track count negative", 14, -1},
      {"position count beyond the data", kEsaPositions, 500},
      {"position count negative", kEsaPositions, -7},
      {"rotation count huge", kEsaRotations, 0x10000000},
  };
  for (const Patch& p : esa_patches) {
    Bytes bad = esa;
    // Patches a copy, so each row damages one field of an otherwise valid file and the refusal can
    // be put down to that field.
    Put32(bad, p.offset, p.value);
    ExpectRefused<TESAAnimClip>(bad, p.what);
  }

  // Object 0 of the sail: name "mast" at 18, vertex count at 23, then the key count and
  // normal count of its vertex.
  const Bytes efa = meshio::WriteEfa(SailClip(true));
  // The two counts of a vertex take 8 bytes, so 0x20000000 vertices need at least 2^32 bytes. In
  // 32 bits that product is 0 and would pass a size check.
  const Patch efa_patches[] = {
      {"object count beyond the data", 14, 3}, {"object count negative", 14, -2},
      {"vertex count huge", 23, 0x20000000},   {"key count beyond the data", 27, 0x01000000},
      {"key count negative", 27, -1},          {"normal count beyond the data", 31, 1000},
      {"normal count negative", 31, -1},       {"normal count huge", 31, 0x7FFFFFFF},
  };
  for (const Patch& p : efa_patches) {
    Bytes bad = efa;
    Put32(bad, p.offset, p.value);
    ExpectRefused<TEFAAnimClip>(bad, p.what);
  }

  // Both counts of a vertex huge: their product must not wrap around into something small.
  Bytes both = efa;
  // The two counts multiply to about 4.2e18, which still fits in 64 bits. Multiplied by an element
  // size of five bytes or more it passes 2^64, so even 64-bit arithmetic needs a check before the
  // multiplication.
  Put32(both, 27, 0x73737373);
  Put32(both, 31, 0x7FFFFFFF);
  ExpectRefused<TEFAAnimClip>(both, "key and normal counts huge");

  // Versions other than the exact one, and one kind's file given to the other.
  meshio::EsaClip esa_0304 = GullClip();
  // The writer puts this version into a file that is valid otherwise, so the refusal rests on the
  // version field.
  esa_0304.version = 0x0304;
  ExpectRefused<TESAAnimClip>(meshio::WriteEsa(esa_0304), "esa 0x0304");
  meshio::EfaClip efa_0304 = SailClip(false);
  efa_0304.version = 0x0304;
  ExpectRefused<TEFAAnimClip>(meshio::WriteEfa(efa_0304), "efa 0x0304");
  ExpectRefused<TEFAAnimClip>(esa, "esa as efa");
  ExpectRefused<TESAAnimClip>(efa, "efa as esa");

  // A name running into the end of the file has no terminator.
  Bytes unterminated(esa.begin(), esa.begin() + 18);
  // Keeps the 18 header bytes, which still announce two tracks, and follows them with 40 letters
  // and no NUL. A plain string scan would run off the buffer.
  unterminated.insert(unterminated.end(), 40, 'x');
  ExpectRefused<TESAAnimClip>(unterminated, "unterminated name");
}

TEST(Clips, ARefusedFileKeepsWhatWasLoadedBefore) {
  const Bytes good = meshio::WriteEsa(GullClip());
  TESAAnimClip clip;
  ASSERT_TRUE(clip.Load("seagull.ESA", "", &good));
  // The cut lies in the last track, so the first one has been read by the time the failure is
  // found. The reader must build the new contents aside and take them over after complete success.
  const Bytes cut(good.begin(), good.end() - 3);
  EXPECT_FALSE(clip.Load("cut.ESA", "", &cut));
  EXPECT_EQ(clip.track_count(), 2);
  EXPECT_EQ(clip.Duration(), 533);
}

// ---- the loader -----------------------------------------------------------------------------

TEST(AnimLoader, ReadsClipsFromTheArchiveWithoutTheLeadingSeparator) {
  const Bytes esa = meshio::WriteEsa(GullClip());
  // The entry name has no leading separator, while the path passed below has one. The loader must
  // drop it for the lookup, yet the clip keeps the path as it was given.
  const testing::MemoryArchive archive({{"Data\\Meshes\\seagull.ESA", esa}});
  TAnimLoader loader;
  loader.SetUseArchive(true);
  loader.SetArchive(archive.block());

  TESAAnimClip clip;
  EXPECT_TRUE(loader.LoadClip(clip, "seagull.ESA", "\\Data\\Meshes\\"));
  EXPECT_EQ(clip.Duration(), 533);
  EXPECT_STREQ(clip.path(), "\\Data\\Meshes\\");
  TESAAnimClip slash;
  // Forward slashes find the entry stored with backslashes.
  EXPECT_TRUE(loader.LoadClip(slash, "seagull.ESA", "/Data/Meshes/"));

  TESAAnimClip missing;
  EXPECT_FALSE(loader.LoadClip(missing, "gannet.ESA", "\\Data\\Meshes\\"));
  EXPECT_FALSE(missing.loaded());
  // A miss in the archive leaves the clip's name empty. The file-system route in the next test
  // keeps the requested name after a miss, so an empty name is no general sign of failure.
  EXPECT_STREQ(missing.name(), "");
}

TEST(AnimLoader, ReadsClipsBelowTheCurrentDirectoryWithoutTheArchive) {
  const testing::ScratchDir dir;
  dir.Write("Data/Meshes/sail.EFA", meshio::WriteEfa(SailClip(false)));
  const testing::CurrentDir cwd(dir.path());
  // The loader is left in its default state, which reads files. The leading separator in the path
  // below must not lead to the root of the file system: it is taken relative to the current
  // directory.
  TAnimLoader loader;

  TEFAAnimClip clip;
  EXPECT_TRUE(loader.LoadClip(clip, "sail.EFA", "\\Data\\Meshes\\"));
  EXPECT_EQ(clip.object_count(), 2);
  TEFAAnimClip relative;
  EXPECT_TRUE(loader.LoadClip(relative, "sail.EFA", "Data/Meshes/"));
  TEFAAnimClip missing;
  EXPECT_FALSE(loader.LoadClip(missing, "jib.EFA", "\\Data\\Meshes\\"));
  EXPECT_STREQ(missing.name(), "jib.EFA");
}

}  // namespace
}  // namespace kelvo::model
