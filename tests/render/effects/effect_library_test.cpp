// TEffectLibrary over an archive packed in the test and a real headless device: which
// entries are loaded, lookups, the log of a file that does not compile, the pass loop,
// references of index -1 and the cull-none flag.
#include "render/effect_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/render_fixture.h"
#include "rar_writer.h"
#include "render/fake_gfx_system.h"

namespace kelvo::render {
namespace {

using testing::FakeAdapter;
using testing::FakeGfxSystem;

// An effect whose techniques each have `passes` passes setting `state`.
std::string EffectText(const std::vector<std::string>& techniques, int passes = 1,
                       const std::string& state = "depth_write on") {
  // One vertex and one fragment program are shared by all the techniques. EffectText({"A",
  // "Three"}, 3) yields two techniques of three passes each. The parameter's default of 1 matters
  // to the tests that later check whether a value was changed.
  std::string s =
      "param float value = 1\n"
      "vertex vs\nlayout(location = 0) in vec4 a_position;\n"
      "void main() { kelvo_position(vec4(a_position.xyz, 1.0)); }\nend\n"
      "fragment fs\nlayout(location = 0) out vec4 o;\n"
      "void main() { o = kelvo_fragment(vec4(value)); }\nend\n";
  for (const std::string& t : techniques) {
    s += "technique " + t + "\n";
    for (int i = 0; i < passes; ++i)
      s += "  pass\n    vertex vs\n    fragment fs\n    " + state + "\n  end\n";
    s += "end\n";
  }
  return s;
}

class EffectLibraryTest : public gfx::testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so it has to be checked
    // here before the context is used.
    if (HasFatalFailure()) return;
    auto system = std::make_unique<FakeGfxSystem>();
    FakeAdapter adapter;
    // The adapter offers this single mode, which is the one SelectMode asks for below.
    adapter.x8r8g8b8_modes = FakeGfxSystem::Modes(gfx::Format::X8R8G8B8, {{800, 600}});
    adapter.caps.dev_caps = gfx::kDevCapsHwTransformAndLight;
    system->adapters = {adapter};
    system->make_real_device = true;
    // The fixture's context is handed over, so the device created below runs on it. The fake
    // system uses it for one device only.
    system->context = std::move(context_);
    ASSERT_EQ(device_.CreateAndEnumerate(std::move(system)), gfx::kOk);
    device_.SelectMode(800, 600, 32, 0);
    ASSERT_EQ(device_.CreateDevice(nullptr), 0);
    ASSERT_NE(device_.device(), nullptr);
  }

  void TearDown() override {
    // The library goes first, while the device its effects were made on still exists; the
    // fixture's own teardown comes last.
    library_.Release();
    device_.Shutdown();
    RenderTest::TearDown();
  }

  // Packs the files, in order, and loads the library from them.
  void Load(const std::vector<std::pair<std::string, std::string>>& files) {
    // The writer puts its output in the sink, which is complete only after Finish. A failed ASSERT
    // here leaves Load but not the calling test, which then carries on with an empty library.
    rarpack::VectorSink sink;
    rarpack::RarWriter writer(sink, {});
    ASSERT_TRUE(writer.Begin());
    for (const auto& [name, text] : files) {
      const std::vector<uint8_t> bytes(text.begin(), text.end());
      ASSERT_TRUE(writer.Add(name, bytes, 0x58210000).ok) << name;
    }
    ASSERT_TRUE(writer.Finish());
    // SetArchive receives a bare pointer and a size, so the bytes move into a member that outlives
    // this function. The move has to come before data() is taken.
    archive_ = std::move(sink.data);
    library_.SetArchive({archive_.data(), static_cast<uint32_t>(archive_.size()), 0});
    library_.LoadAll(&window_);
  }

  gfx::Device& device() { return *device_.device(); }

  uint32_t Cull() {
    uint32_t cull = 0;
    device().GetRenderState(gfx::RS::CullMode, &cull);
    return cull;
  }

  TRenderDevice device_;
  TLog log_;
  // Members are constructed in declaration order, so device_ and log_ must stay above the library
  // built from them.
  TEffectLibrary library_{device_, log_};
  std::vector<uint8_t> archive_;
  int window_ = 0;
};

// Of the eight files packed, four pass both the prefix and the ending test. Their indices follow
// archive order with the rejected files left out, so Phong_NM.fx, seventh in the archive, becomes
// entry 3.
TEST_F(EffectLibraryTest, LoadsEffectsUnderTheShaderPrefixInArchiveOrder) {
  Load({
      {"Data\\Shaders\\Ocean.fx", EffectText({"First"})},
      {"Data\\Shaders\\readme.txt", "not an effect"},
      {"Data\\ShadersX\\Sibling.fx", EffectText({"Sibling"})},  // only the prefix counts
      {"Data\\shaders\\Lower.fx", EffectText({"Lower"})},       // the prefix is case-sensitive
      {"Data\\Shaders\\Upper.FX", EffectText({"Upper"})},       // the ending is too
      {"Data\\Shaders\\EMD\\Ocean.fx", EffectText({"Second"})},
      {"Data\\Shaders\\EMD\\Phong_NM.fx", EffectText({"RenderEMD", "RenderEMD_Anim"})},
      {"Data\\Models\\Shaders.fx", EffectText({"Elsewhere"})},
  });
  ASSERT_EQ(library_.EntryCount(), 4u);
  EXPECT_EQ(library_.window(), &window_);
  // The path is split after its last backslash: the folder keeps the trailing separator and the
  // file name keeps its ending.
  const char* want[][2] = {{"Ocean.fx", "Data\\Shaders\\"},
                           {"Sibling.fx", "Data\\ShadersX\\"},
                           {"Ocean.fx", "Data\\Shaders\\EMD\\"},
                           {"Phong_NM.fx", "Data\\Shaders\\EMD\\"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(library_.Entry(i).file_name, want[i][0]);
    EXPECT_STREQ(library_.Entry(i).folder, want[i][1]);
  }

  // Lookup ignores case, unlike the filter at loading. The reference carries the name as it was
  // asked for, not the file's spelling.
  const TEffectRef ocean = library_.FindEffect("ocean");
  EXPECT_STREQ(ocean.name, "ocean");
  EXPECT_EQ(ocean.index, 0);  // the earlier of the two Ocean.fx
  EXPECT_TRUE(library_.Entry(0).effect->HasTechnique("First"));
  EXPECT_EQ(library_.FindEffect("Ocean.fx").index, -1);  // would look for Ocean.fx.fx
  EXPECT_EQ(library_.FindEffect("PHONG_nm").index, 3);
  EXPECT_EQ(library_.FindEffect("Sibling").index, 1);
  // These cover files that were packed but not loaded, a name with a folder in it, which fails
  // because only file names are compared, and the empty name.
  for (const char* missing : {"readme", "Lower", "Upper", "Shaders", "EMD\\Ocean", ""}) {
    EXPECT_EQ(library_.FindEffect(missing).index, -1) << missing;
  }
  EXPECT_EQ(library_.FindEffect(nullptr).index, -1);
}

TEST_F(EffectLibraryTest, FailedCompilesGoToTheLogCutTo511Characters) {
  const std::string path = ::testing::TempDir() + "effect_library_log.txt";
  log_.SetEnabled(true);
  ASSERT_TRUE(log_.Open(path.c_str()));
  // A parse error, and a program error whose message (naming the long identifier) runs
  // past the buffer.
  std::string bad_glsl = EffectText({"T"});
  // The 11 characters of vec4(value) give way to an undeclared identifier of 700 letters. The
  // effect still parses, so the failure comes from the shader compiler, whose message quotes the
  // name.
  bad_glsl.replace(bad_glsl.find("vec4(value)"), 11, "vec4(" + std::string(700, 'q') + ")");
  Load({
      {"Data\\Shaders\\Broken.fx", "param float x\ntechnique\n"},
      {"Data\\Shaders\\Good.fx", EffectText({"T"})},
      {"Data\\Shaders\\Glsl.fx", bad_glsl},
  });
  // The log is closed before the file is read back, so that nothing is still waiting in a buffer.
  log_.Close();
  EXPECT_EQ(library_.EntryCount(), 1u);
  EXPECT_EQ(library_.FindEffect("Broken").index, -1);
  // A file that fails takes no index: Good.fx is second in the archive but entry 0.
  EXPECT_EQ(library_.FindEffect("Good").index, 0);

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Data\\")) lines.push_back(line);  // not the log's own lines
  }
  std::remove(path.c_str());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Data\\Shaders\\Broken.fx: line 2: expected: technique NAME");
  // Calling rfind with position 0 tries only the start of the string, so this is a prefix test.
  // The rest of the message depends on the driver's compiler.
  EXPECT_EQ(lines[1].rfind("Data\\Shaders\\Glsl.fx: programs 'vs' and 'fs': fragment shader:", 0),
            0u)
      << lines[1];
  // The limit covers the whole line, path included, not just the compiler's message.
  EXPECT_EQ(lines[1].size(), 511u);
}

// The technique under test is the second one declared, so picking the first by default would go
// unnoticed only because both have three passes; the name is what Begin is given.
TEST_F(EffectLibraryTest, PassLoopRunsEveryPassOnce) {
  Load({{"Data\\Shaders\\Three.fx", EffectText({"A", "Three"}, 3)}});
  const TEffectRef ref = library_.FindEffect("Three");
  ASSERT_EQ(ref.index, 0);
  library_.Begin(ref, "Three");
  EXPECT_EQ(library_.pass_count(), 3);
  EXPECT_EQ(library_.running().index, 0);
  int passes = 0;
  // BeginPass both opens the next pass and ends the loop: it returns true three times, then false
  // on the fourth call.
  while (library_.BeginPass(ref)) {
    EXPECT_NE(device().program(), 0u);
    library_.SetFloat(ref, "value", 0.5f);
    library_.CommitChanges(ref);
    library_.EndPass(ref);
    ++passes;
  }
  EXPECT_EQ(passes, 3);
  library_.End(ref);
  EXPECT_EQ(library_.running().index, -1);
  EXPECT_EQ(device().program(), 0u);
  // The value set during the passes stays in the effect after End, replacing the default of 1.
  EXPECT_EQ(library_.Entry(0).effect->GetFloats("value"), std::vector<float>{0.5f});

  // A technique the effect does not declare: no passes.
  library_.Begin(ref, "Missing");
  // The reference itself is valid, so the zero comes from the technique name alone.
  EXPECT_EQ(library_.pass_count(), 0);
  EXPECT_FALSE(library_.BeginPass(ref));
}

TEST_F(EffectLibraryTest, ReferencesOfIndexMinusOneDoNothing) {
  Load({{"Data\\Shaders\\Two.fx", EffectText({"T"}, 2)}});
  const TEffectRef ref = library_.FindEffect("Two");
  library_.Begin(ref, "T");
  // One of two passes is run first, leaving the technique half way, so that any effect of the bad
  // references on the running state would show.
  ASSERT_TRUE(library_.BeginPass(ref));
  library_.EndPass(ref);

  const TEffectRef none = library_.FindEffect("Nothing");
  ASSERT_EQ(none.index, -1);
  // This copy keeps a valid name and changes only the index. With one entry loaded, 7 is past the
  // end, so the range has to be checked as well as -1.
  TEffectRef past = ref;
  past.index = 7;  // no such entry either
  for (const TEffectRef& bad : {none, past}) {
    library_.Begin(bad, "T");
    EXPECT_FALSE(library_.BeginPass(bad));
    library_.EndPass(bad);
    const float f[2] = {1, 2};
    const math::Vec4 v[2] = {};
    const math::Matrix m[2] = {};
    library_.SetFloat(bad, "value", 3);
    library_.SetFloatArray(bad, "value", f, 2);
    library_.SetVector(bad, "value", v[0]);
    library_.SetVectorArray(bad, "value", v, 2);
    library_.SetMatrix(bad, "value", m[0]);
    library_.SetMatrixArray(bad, "value", m, 2);
    library_.CommitChanges(bad);
    library_.End(bad);
  }
  // The running technique is untouched: one pass left.
  EXPECT_EQ(library_.running().index, 0);
  EXPECT_EQ(library_.pass_count(), 2);
  EXPECT_EQ(library_.current_pass(), 1);
  // Still the default from the effect's text; neither the 3 nor the arrays sent through the bad
  // references arrived.
  EXPECT_EQ(library_.Entry(0).effect->GetFloats("value"), std::vector<float>{1.0f});
  // The second pass is still there to run, and the call after it finds none left.
  EXPECT_TRUE(library_.BeginPass(ref));
  library_.EndPass(ref);
  EXPECT_FALSE(library_.BeginPass(ref));
  library_.End(ref);
}

TEST_F(EffectLibraryTest, CullNoneFlagOverridesThePassCullMode) {
  Load({{"Data\\Shaders\\Cull.fx", EffectText({"T"}, 1, "cull cw")}});
  const TEffectRef ref = library_.FindEffect("Cull");
  // The closing 0 shows that clearing the flag brings back the pass's own cull mode rather than
  // leaving the override in place.
  for (int flag : {0, 1, 0}) {
    library_.SetCullNone(flag);
    library_.Begin(ref, "T");
    ASSERT_TRUE(library_.BeginPass(ref));
    // The state is read while the pass is open, since the flag is tested against what BeginPass
    // applied.
    EXPECT_EQ(Cull(), static_cast<uint32_t>(flag ? gfx::Cull::None : gfx::Cull::CW)) << flag;
    library_.EndPass(ref);
    library_.End(ref);
  }
}

TEST_F(EffectLibraryTest, MissingArchiveLoadsNothing) {
  library_.SetArchive({});
  library_.LoadAll(nullptr);
  EXPECT_EQ(library_.EntryCount(), 0u);
  EXPECT_EQ(library_.FindEffect("Screen").index, -1);
}

// This uses TEST rather than the fixture, so no device is ever created. The archive holds a valid
// effect under the right prefix, which leaves the missing device as the reason for the count of 0.
TEST(EffectLibraryWithoutDevice, LoadsNothing) {
  TRenderDevice device;
  TLog log;
  TEffectLibrary library(device, log);
  rarpack::VectorSink sink;
  rarpack::RarWriter writer(sink, {});
  writer.Begin();
  const std::string text = EffectText({"T"});
  writer.Add("Data\\Shaders\\Screen.fx", std::vector<uint8_t>(text.begin(), text.end()),
             0x58210000);
  writer.Finish();
  library.SetArchive({sink.data.data(), static_cast<uint32_t>(sink.data.size()), 0});
  library.LoadAll(nullptr);
  EXPECT_EQ(library.EntryCount(), 0u);
}

}  // namespace
}  // namespace kelvo::render
