// The music rendered again as the build renders it, from the notation through abc2midi and
// FluidSynth to the cut and encoded parts: from an empty cache it makes the very bytes the
// build made; with the cache filled it renders nothing and copies them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tool_test_util.h"

namespace {

namespace fs = std::filesystem;
using kelvo::tooltest::ReadFile;
using kelvo::tooltest::Run;
using kelvo::tooltest::RunResult;
using kelvo::tooltest::ScratchDir;

RunResult Render(const fs::path& dir, const std::string& out) {
  return Run({KELVO_CMAKE, std::string("-DRECIPE=") + KELVO_MUSIC_RECIPE,
              "-DCACHE_DIR=" + (dir / "cache").string(), "-DWORK_DIR=" + (dir / "work").string(),
              "-DOUT_DIR=" + (dir / out).string(), "-DSTAMP=" + (dir / (out + ".stamp")).string(),
              "-P", KELVO_MUSIC_SCRIPT});
}

TEST(MusicRender, TheSameNotationMakesTheSameBytesAndIsThenTakenFromTheCache) {
  ScratchDir dir;
  const RunResult first = Render(dir.path(), "first");
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("rendered in"), std::string::npos) << first.out;
  const RunResult again = Render(dir.path(), "again");
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("unchanged"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("rendered in"), std::string::npos) << "rendered again: " << again.out;
  for (const char* name : {"nocturne_start.ogg", "nocturne_loop.ogg"}) {
    SCOPED_TRACE(name);
    const auto built = ReadFile(fs::path(KELVO_MUSIC_BUILT) / name);
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(ReadFile(dir.path() / "first" / name) == built) << "not the build's bytes";
    EXPECT_TRUE(ReadFile(dir.path() / "again" / name) == built);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "work")) << "the work folder is left behind";
}

}  // namespace
