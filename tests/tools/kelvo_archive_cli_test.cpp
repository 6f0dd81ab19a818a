// The kelvo-archive program as a user runs it: commands, exit codes, messages, and the
// rule that extraction never writes outside the output folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rar_writer.h"
#include "tool_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvo::tooltest;

const std::string kExe = KELVO_ARCHIVE_EXE;

RunResult Tool(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), kExe);
  return Run(args, env);
}

// A small tree like the saver's data folder.
void MakeTree(const fs::path& root) {
  WriteFile(root / "Data/cfg/settings.txt", TextBytes(4000, 1));
  WriteFile(root / "Data/Models/ship.emd", TableBytes(60000, 2));
  WriteFile(root / "Data/Sounds/noise.raw", RandomBytes(20000, 3));
  WriteFile(root / "Data/empty.txt", {});
  WriteFile(root / "readme.txt", TextBytes(300, 4));
}

// An archive with the given names, written directly (pack never makes unsafe names).
void WriteArchive(const fs::path& path, const std::vector<std::string>& names) {
  kelvo::rarpack::VectorSink sink;
  kelvo::rarpack::RarWriter writer(sink, {});
  writer.Begin();
  for (const std::string& n : names) writer.Add(n, TextBytes(100, 5), 0x58210000);
  writer.Finish();
  WriteFile(path, sink.data);
}

TEST(KelvoArchiveCli, PackListTestExtractRoundTrip) {
  ScratchDir dir;
  MakeTree(dir.path() / "src");
  fs::path rar = dir.path() / "media.rar";
  int round = 0;
  for (std::string mode : {"", "--solid", "--fast", "--store"}) {
    std::vector<std::string> pack = {"pack", (dir.path() / "src").string(), rar.string()};
    if (!mode.empty()) pack.insert(pack.begin() + 1, mode);
    RunResult p = Tool(pack);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    EXPECT_NE(p.out.find("5 files"), std::string::npos) << p.out;

    RunResult l = Tool({"list", rar.string()});
    EXPECT_EQ(l.exitCode, 0) << l.err;
    EXPECT_NE(l.out.find("Data\\cfg\\settings.txt"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("store"), std::string::npos);  // the empty and the random file

    RunResult t = Tool({"test", rar.string()});
    EXPECT_EQ(t.exitCode, 0) << t.err;

    fs::path out = dir.path() / ("out" + std::to_string(round++));
    RunResult x = Tool({"extract", "--quiet", rar.string(), "-o", out.string()});
    EXPECT_EQ(x.exitCode, 0) << x.err;
    EXPECT_TRUE(x.out.empty());
    EXPECT_EQ(ReadTree(out), ReadTree(dir.path() / "src"));
  }
}

TEST(KelvoArchiveCli, ExtractsNamedEntriesAsTheReaderMatchesThem) {
  ScratchDir dir;
  MakeTree(dir.path() / "src");
  fs::path rar = dir.path() / "a.rar";
  ASSERT_EQ(Tool({"pack", "-q", "--solid", (dir.path() / "src").string(), rar.string()}).exitCode,
            0);
  fs::path out = dir.path() / "out";
  RunResult x = Tool({"extract", rar.string(), "DATA/models\\SHIP.EMD", "-o", out.string()});
  EXPECT_EQ(x.exitCode, 0) << x.err;
  std::map<std::string, Bytes> got = ReadTree(out);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.begin()->first, "Data/Models/ship.emd");

  RunResult missing = Tool({"extract", rar.string(), "Data/none.txt", "-o", out.string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Data/none.txt"), std::string::npos) << missing.err;
}

TEST(KelvoArchiveCli, ExtractNeverWritesOutsideTheOutputFolder) {
  ScratchDir dir;
  fs::path rar = dir.path() / "evil.rar";
  WriteArchive(rar, {"..\\up.txt", "\\abs.txt", "C:\\drive.txt", "ok\\..\\..\\up2.txt",
                     "/slash.txt", "fine\\.\\kept.txt"});
  fs::path out = dir.path() / "a" / "out";
  RunResult x = Tool({"extract", rar.string(), "-o", out.string()});
  EXPECT_EQ(x.exitCode, 1);
  EXPECT_NE(x.err.find("refusing"), std::string::npos) << x.err;
  std::map<std::string, Bytes> inside = ReadTree(out);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside.begin()->first, "fine/kept.txt");
  std::map<std::string, Bytes> everything = ReadTree(dir.path());
  EXPECT_EQ(everything.size(), 2u);  // the archive and fine/kept.txt

  // A symbolic link already in the output folder is not followed.
  fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::path out2 = dir.path() / "out2";
  fs::create_directories(out2);
  fs::create_directory_symlink(elsewhere, out2 / "fine");
  RunResult y = Tool({"extract", rar.string(), "fine/kept.txt", "-o", out2.string()});
  EXPECT_NE(y.exitCode, 0);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(KelvoArchiveCli, SourceDateEpochMakesPacksReproducible) {
  ScratchDir dir;
  MakeTree(dir.path() / "src");
  fs::path a = dir.path() / "a.rar";
  fs::path b = dir.path() / "b.rar";
  std::vector<std::string> env = {"SOURCE_DATE_EPOCH=1704067200"};
  ASSERT_EQ(Tool({"pack", "-q", (dir.path() / "src").string(), a.string()}, env).exitCode, 0);
  fs::last_write_time(dir.path() / "src/readme.txt", fs::file_time_type::clock::now());
  ASSERT_EQ(Tool({"pack", "-q", (dir.path() / "src").string(), b.string()}, env).exitCode, 0);
  EXPECT_EQ(ReadFile(a), ReadFile(b));
  EXPECT_NE(Tool({"list", a.string()}).out.find("2024-01-01 00:00:00"), std::string::npos);

  RunResult bad =
      Tool({"pack", (dir.path() / "src").string(), a.string()}, {"SOURCE_DATE_EPOCH=yesterday"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("SOURCE_DATE_EPOCH"), std::string::npos);
}

TEST(KelvoArchiveCli, ExitCodesForBadInput) {
  ScratchDir dir;
  MakeTree(dir.path() / "src");
  fs::path rar = dir.path() / "a.rar";
  ASSERT_EQ(Tool({"pack", "-q", (dir.path() / "src").string(), rar.string()}).exitCode, 0);
  // Damage the packed data of the text file: its CRC no longer matches.
  Bytes damaged = ReadFile(rar);
  damaged[damaged.size() / 2] ^= 0x55;
  fs::path bad = dir.path() / "damaged.rar";
  WriteFile(bad, damaged);
  WriteFile(dir.path() / "plain.txt", TextBytes(500, 6));

  struct Expect {
    std::vector<std::string> args;
    int code;
  };
  const std::string src = (dir.path() / "src").string();
  const std::vector<Expect> cases = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"list"}, 2},
      {{"pack", src}, 2},
      {{"pack", "--best", src, rar.string()}, 2},
      {{"extract", rar.string(), "-o"}, 2},
      {{"list", (dir.path() / "missing.rar").string()}, 3},
      {{"pack", (dir.path() / "no_such_folder").string(), rar.string()}, 3},
      {{"pack", src, (dir.path() / "no_such_folder/x.rar").string()}, 3},
      {{"list", (dir.path() / "plain.txt").string()}, 1},
      {{"test", bad.string()}, 1},
      {{"test", rar.string()}, 0},
      {{"--help"}, 0},
      {{"--version"}, 0},
  };
  for (const Expect& c : cases) {
    RunResult r = Tool(c.args);
    std::string cmd;
    for (const std::string& a : c.args) cmd += a + " ";
    EXPECT_EQ(r.exitCode, c.code) << cmd << "\n" << r.err;
    if (c.code != 0) {
      EXPECT_FALSE(r.err.empty()) << cmd;
    }
  }
  EXPECT_FALSE(fs::exists(dir.path() / "no_such_folder"));
}

}  // namespace
