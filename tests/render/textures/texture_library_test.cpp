// The texture library without a device: list parsing, the list clock and frame choice,
// sharing of entries by name and folder, missing files, the stage rules, the target
// stack, and the failure line in the log. Without a device every image fails to create,
// which is also how the failure paths are reached.
#include "render/texture_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "media/log.h"
#include "render/textures/texture_files.h"

namespace kelvo::render {
namespace {

using testing::Bytes;
using testing::ListText;
using testing::TestArchive;

// The size leaves out the string's terminator, so the parser gets exactly the bytes of the text
// and has to stop by count.
std::vector<TListLine> Parse(const std::string& text) {
  return ParseTextureList(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(TextureListParse, LinesUntilTheConsumedCountReachesTheSize) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  };
  // In the line-feed case "A.jpg 1" and its break take 8 bytes but count as 9, so the second line
  // is read from offset 9, as "B.jpg 2". A bad line ends the parse but keeps the lines before it,
  // which is why "A.jpg x" in first place gives no names at all.
  const Case cases[] = {
      {"two lines", "A.jpg 0.05\r\nB.jpg 0.25\r\n", {"A.jpg", "B.jpg"}},
      {"last line without a break", "A.jpg 0.05\r\nB.jpg 1", {"A.jpg", "B.jpg"}},
      {"blank lines at the end", "A.jpg 0.05\r\n\r\n\r\n", {"A.jpg"}},
      {"a name without a duration ends it", "A.jpg 0.05\r\nB.jpg\r\n", {"A.jpg"}},
      {"a duration that is no number ends it", "A.jpg x\r\nB.jpg 1\r\n", {}},
      // Each line counts one byte more than it has: the next name loses its first letter.
      {"line feeds only", "A.jpg 1\nBB.jpg 2\n", {"A.jpg", "B.jpg"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    const std::vector<TListLine> lines = Parse(c.text);
    std::vector<std::string> names;
    for (const TListLine& l : lines) names.push_back(l.name);
    EXPECT_EQ(names, c.names) << c.what;
  }
  // The table compares names alone, so the durations are checked here.
  const std::vector<TListLine> lines = Parse("CAUST00.jpg 0.05\r\nCAUST01.jpg 1.5\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0].duration, 0.05f);
  EXPECT_FLOAT_EQ(lines[1].duration, 1.5f);
}

TEST(TextureListFrame, FirstFrameWhoseRunningSumExceedsTheTime) {
  TTextureEntry e;
  // The running sums are 0.25, 0.75 and 1.0. All are exact in binary, so the boundary times below
  // test the comparison and not rounding.
  for (float d : {0.25f, 0.5f, 0.25f}) e.frames.push_back({d, {}});
  // At 0.25 the first sum equals the time and does not exceed it, so frame 1 is chosen. From 1.0
  // on no sum exceeds the time and the last frame, 2, stays. A negative time gives frame 0.
  const std::pair<float, int> cases[] = {
      {-1.0f, 0}, {0.0f, 0},  {0.2499f, 0}, {0.25f, 1}, {0.7499f, 1},
      {0.75f, 2}, {0.99f, 2}, {1.0f, 2},    {7.0f, 2},
  };
  for (const auto& [time, frame] : cases) {
    e.time = time;
    EXPECT_EQ(CurrentFrameIndex(e), frame) << "time " << time;
  }
  // Without frames the index is -1, so a caller must check it before indexing the list.
  e.frames.clear();
  EXPECT_EQ(CurrentFrameIndex(e), -1);
}

class TextureLibraryTest : public ::testing::Test {
 protected:
  // Installs the archive's bytes, switches reading to them and sets the library up with a null
  // third argument. The disk test at the end skips this helper to keep the archive switch off.
  void Use(const TestArchive& archive) {
    library_.SetArchive(archive.block());
    library_.SetUseArchive(true);
    library_.Setup(gfx::Format::X8R8G8B8, nullptr);
  }

  TRenderDevice device_;  // never created: every texture fails
  // Built from device_, so it must be declared after it: members are constructed in order of
  // declaration and destroyed in reverse.
  TTextureLibrary library_{device_};
};

TEST_F(TextureLibraryTest, EntriesAreSharedByNameAndFolderIgnoringCase) {
  const Bytes image = {1, 2, 3};
  TestArchive archive({{"Data\\Digits\\Loader.jpg", image}, {"Data\\Other\\Loader.jpg", image}});
  Use(archive);

  const TTextureRef a = library_.LoadTexture("Loader.jpg", "Data\\Digits\\");
  EXPECT_STREQ(a.name, "Loader.jpg");
  EXPECT_EQ(a.index, 0);
  EXPECT_FALSE(library_.IsLoaded(a));  // no device; the entry stays and is loaded into again
  // Both name and folder differ in case, yet the first entry comes back. The same file name in
  // another folder, next, gets an entry of its own.
  EXPECT_EQ(library_.LoadTexture("LOADER.JPG", "DATA\\digits\\").index, 0);
  EXPECT_EQ(library_.LoadTexture("Loader.jpg", "Data\\Other\\").index, 1);
  EXPECT_EQ(library_.count(), 2);
  EXPECT_STREQ(library_.Entry(1)->folder, "Data\\Other\\");
}

TEST_F(TextureLibraryTest, MissingFileGivesItsNameAndNoEntry) {
  TestArchive archive({{"Data\\a.jpg", {1}}});
  Use(archive);
  // The lookup fails before an entry is made. A file that is found but cannot become a texture is
  // different: it keeps its entry and IsLoaded reports false.
  const TTextureRef ref = library_.LoadTexture("absent.jpg", "Data\\");
  EXPECT_STREQ(ref.name, "absent.jpg");
  EXPECT_EQ(ref.index, -1);
  EXPECT_EQ(library_.count(), 0);
  EXPECT_EQ(library_.LoadTexture(nullptr, nullptr).index, -1);
}

TEST_F(TextureLibraryTest, LongNamesAreCutToTheirCapacity) {
  const std::string name(300, 'n');
  // Two capacities are at work: a returned reference keeps 255 characters of the name, an entry
  // 127. The 200-letter file must still be found although its entry stores a shorter name.
  TestArchive archive({{"D\\" + std::string(200, 'n'), {1}}});
  Use(archive);
  const TTextureRef missing = library_.LoadTexture(name.c_str(), "D\\");
  EXPECT_EQ(std::string(missing.name), name.substr(0, 255));
  const TTextureRef found = library_.LoadTexture(std::string(200, 'n').c_str(), "D\\");
  ASSERT_EQ(found.index, 0);
  EXPECT_EQ(std::string(library_.Entry(0)->name), name.substr(0, 127));
}

// 32 frames of 0.05 s: the clock wraps after 1.6 s; one step of 3.3 s leaves 0.1 s.
TEST_F(TextureLibraryTest, ListClockWrapsAfterTheSumOfItsDurations) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (int i = 0; i < 32; ++i) lines.push_back({"CAUST" + std::to_string(i) + ".jpg", "0.05"});
  TestArchive archive({{"Data\\Caust.ifl", ListText(lines)}});
  Use(archive);

  // The extension is in capitals here and in small letters in the archive. The file is found and
  // treated as a list all the same.
  const TTextureRef list = library_.LoadTexture("caust.IFL", "Data\\");
  ASSERT_EQ(list.index, 0);
  // A reference, not a copy, so the checks after each Advance see the live clock.
  const TTextureEntry& e = *library_.Entry(0);
  EXPECT_EQ(e.kind, kKindList);
  EXPECT_TRUE(e.list);
  ASSERT_EQ(e.frames.size(), 32u);
  // Missing frame files still give frames, and the list counts as loaded.
  EXPECT_TRUE(library_.IsLoaded(list));
  EXPECT_EQ(e.frames[3].handle.index, -1);
  EXPECT_STREQ(e.frames[3].handle.name, "CAUST3.jpg");

  // Thirty-one frames of 0.05 s end at about 1.55 s, which puts the clock in the last frame, index
  // 31.
  library_.Advance(1.55f);
  EXPECT_NEAR(e.time, 1.55f, 1e-5);
  EXPECT_EQ(CurrentFrameIndex(e), 31);
  library_.Advance(0.07f);  // 1.62 s wraps to 0.02 s
  EXPECT_NEAR(e.time, 0.02f, 1e-4);
  EXPECT_EQ(CurrentFrameIndex(e), 0);

  // A second library has its own clock starting at zero, so one step can be tested alone. 3.3 s
  // holds two whole periods: 3.3 - 2 * 1.6 = 0.1. Taking off a single period would leave 1.7,
  // outside the list.
  TTextureLibrary fresh(device_);
  fresh.SetArchive(archive.block());
  fresh.SetUseArchive(true);
  const TTextureRef again = fresh.LoadTexture("Caust.ifl", "Data\\");
  fresh.Advance(3.3f);
  EXPECT_NEAR(fresh.Entry(again.index)->time, 0.1f, 1e-4);
  // Near 1e9 neighbouring floats are 64 apart, far more than the 1.6 s period, so the remainder
  // has no meaningful exact value and just its range is checked.
  fresh.Advance(1e9f);  // a huge step stays inside the list's period
  EXPECT_GE(fresh.Entry(again.index)->time, 0.0f);
  EXPECT_LE(fresh.Entry(again.index)->time, 1.6f + 1e-4f);
}

TEST_F(TextureLibraryTest, ListsWithoutFramesOrWithoutTimeStaySafe) {
  // Four odd lists: no lines, durations that sum to zero, a negative sum, and a list naming itself
  // as its frame. Loading the last one must end rather than load itself again without limit.
  TestArchive archive({{"D\\empty.ifl", {}},
                       {"D\\zero.ifl", ListText({{"a.jpg", "0"}, {"b.jpg", "-0"}})},
                       {"D\\negative.ifl", ListText({{"a.jpg", "-1"}})},
                       {"D\\self.ifl", ListText({{"self.ifl", "1"}})}});
  Use(archive);
  const TTextureRef empty = library_.LoadTexture("empty.ifl", "D\\");
  EXPECT_FALSE(library_.IsLoaded(empty));
  const TTextureRef zero = library_.LoadTexture("zero.ifl", "D\\");
  const TTextureRef negative = library_.LoadTexture("negative.ifl", "D\\");
  const TTextureRef self = library_.LoadTexture("self.ifl", "D\\");
  EXPECT_TRUE(library_.IsLoaded(self));
  library_.Advance(2.0f);
  // A sum of 0 or -1 gives no period to wrap by, so the clock simply grows to 2.0.
  EXPECT_FLOAT_EQ(library_.Entry(zero.index)->time, 2.0f);
  EXPECT_FLOAT_EQ(library_.Entry(negative.index)->time, 2.0f);
  // Both running sums are 0 and neither exceeds 2.0, so the last frame, index 1, is chosen.
  EXPECT_EQ(CurrentFrameIndex(*library_.Entry(zero.index)), 1);
  // NaN plus any step is NaN again, so a clock that took it in would never recover. It goes back
  // to 0 instead.
  library_.Advance(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(library_.Entry(zero.index)->time, 0.0f);
  // Nothing is returned to check. Binding a list without frames, or one whose frames have no
  // texture, just has to return.
  library_.SetTexture(0, empty);
  library_.SetTexture(0, zero);
}

TEST_F(TextureLibraryTest, StageRulesAndTheEmptyTargetStack) {
  // Stages 8 and -1 are refused, so the record keeps its starting value of -1. An empty reference
  // on stage 2 counts as a clear and is recorded.
  library_.SetTexture(8, TTextureRef{});
  EXPECT_EQ(library_.LastClearedStage(), -1);
  library_.SetTexture(-1, TTextureRef{});
  EXPECT_EQ(library_.LastClearedStage(), -1);
  library_.SetTexture(2, TTextureRef{});
  EXPECT_EQ(library_.LastClearedStage(), 2);
  library_.SetTexture(3, MakeTextureRef("x", 99));  // no such entry: nothing
  EXPECT_EQ(library_.LastClearedStage(), 2);

  library_.PopRenderTarget();
  EXPECT_EQ(library_.StackTop(), -1);
  // Extra pushes leave the top at the last slot and extra pops leave it at -1, so unbalanced calls
  // cannot move the index out of its range.
  for (int i = 0; i < 7; ++i) library_.PushRenderTarget();
  EXPECT_EQ(library_.StackTop(), TTextureLibrary::kStackDepth - 1);
  for (int i = 0; i < 7; ++i) library_.PopRenderTarget();
  EXPECT_EQ(library_.StackTop(), -1);
}

TEST_F(TextureLibraryTest, FailedOperationsOnBadHandlesDoNothing) {
  // The library is empty, so index 42 is past its end. Queries answer false or null, and the calls
  // without a result just have to return.
  const TTextureRef bad = MakeTextureRef("bad", 42);
  EXPECT_FALSE(library_.IsLoaded(bad));
  EXPECT_EQ(library_.GetSurface(bad, 0), nullptr);
  EXPECT_EQ(library_.LockRect(bad, 0).bits, nullptr);
  library_.UnlockRect(bad, 0);
  library_.Stretch(bad, TTextureRef{});
  library_.CopyBackBuffer(bad);
  library_.SetRenderTargets(bad, 0, bad);
  library_.ReleaseTexture(bad);
  EXPECT_EQ(library_.Entry(-1), nullptr);
  EXPECT_EQ(library_.Entry(42), nullptr);
}

// A file that cannot be opened gives an empty string, so the searches for expected lines then
// fail.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(TextureLibraryTest, CreationFailureIsLoggedOnceWithTheName) {
  TestArchive archive({{"Data\\Notification\\Loader.jpg", {0xFF, 0xD8}}});
  Use(archive);
  const std::string path = ::testing::TempDir() + "texture_library_log.txt";
  TLog& log = TLog::Instance();
  log.SetEnabled(true);
  ASSERT_TRUE(log.Open(path.c_str()));
  const TTextureRef ref = library_.LoadTexture("Loader.jpg", "Data\\Notification\\");
  // A render texture has no file and so an empty name. It takes index 1 even though its creation
  // fails.
  const TTextureRef target =
      library_.CreateRenderTexture(64, 64, kKindRenderTarget, gfx::Format::A8R8G8B8, false);
  // The log is closed before it is read back, so its lines are in the file. It is one shared
  // instance, so it is also switched off for the tests that follow.
  log.Close();
  log.SetEnabled(false);
  EXPECT_EQ(ref.index, 0);
  EXPECT_FALSE(library_.IsLoaded(ref));
  EXPECT_EQ(target.index, 1);
  EXPECT_STREQ(target.name, "");
  EXPECT_FALSE(library_.IsLoaded(target));
  const std::string text = ReadAll(path);
  EXPECT_NE(text.find("Texture Loader.jpg not loaded\n"), std::string::npos) << text;
  // The empty name leaves two spaces in a row in the message.
  EXPECT_NE(text.find("Texture  not loaded\n"), std::string::npos) << text;
  // The first and last places are the same, so the name occurs once and the failure was not
  // reported twice.
  EXPECT_EQ(text.find("Loader.jpg"), text.rfind("Loader.jpg")) << text;
  std::remove(path.c_str());
}

TEST_F(TextureLibraryTest, ArchiveSwitchOffReadsTheFileSystem) {
  const std::string folder = ::testing::TempDir();
  const std::string path = folder + "texture_library_disk.ifl";
  const Bytes text = ListText({{"a.jpg", "1"}});
  {
    // The inner scope closes the stream before the load, so the whole list is on disk. Binary mode
    // keeps the line breaks byte for byte, which matters because the parser counts them.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(text.data()),
              static_cast<std::streamsize>(text.size()));
  }
  EXPECT_FALSE(library_.UseArchive());
  const TTextureRef ref = library_.LoadTexture("texture_library_disk.ifl", folder.c_str());
  EXPECT_TRUE(library_.IsLoaded(ref));
  EXPECT_EQ(library_.Entry(ref.index)->frames.size(), 1u);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kelvo::render
