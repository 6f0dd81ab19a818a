// The kelvo-archive program as a user runs it: commands, exit codes, messages, names
// beyond ASCII (against archives of genuine RAR software and against unar), and the rules
// that extraction never writes outside the output folder and never overwrites silently.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rar_writer.h"
#include "tool_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvo::tooltest;

// Both paths come from macros, so the program under test and the sample folder are fixed when the
// test is compiled.
const std::string kExe = KELVO_ARCHIVE_EXE;
const fs::path kRarDir = fs::path(KELVO_TESTDATA_DIR) / "rar";

// Callers pass just what a user would type after the program name. The vector is taken by value,
// so putting the program path in front changes a local copy and not the caller's list.
RunResult Tool(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), kExe);
  return Run(args, env);
}

// A small tree like the saver's data folder.
void MakeTree(const fs::path& root) {
  // The tree holds five files, and the round trip test looks for "5 files" in the output of pack,
  // so adding or removing one here breaks that check.
  WriteFile(root / "Data/cfg/settings.txt", TextBytes(4000, 1));
  WriteFile(root / "Data/Models/ship.emd", TableBytes(60000, 2));
  WriteFile(root / "Data/Sounds/noise.raw", RandomBytes(20000, 3));
  WriteFile(root / "Data/empty.txt", {});
  WriteFile(root / "readme.txt", TextBytes(300, 4));
}

// An archive with the given names, written directly (pack never makes unsafe names).
void WriteArchive(const fs::path& path, const std::vector<std::string>& names) {
  // The archive is built in memory and goes to disk in one piece. The sink is read only after
  // Finish, when the writer has put out everything.
  kelvo::rarpack::VectorSink sink;
  kelvo::rarpack::RarWriter writer(sink, {});
  writer.Begin();
  // The entries share the same 100 bytes, since the callers care about the names alone.
  for (const std::string& n : names) writer.Add(n, TextBytes(100, 5), 0x58210000);
  writer.Finish();
  WriteFile(path, sink.data);
}

// Every mode packs over the same media.rar, so pack must accept an output file that exists
// already. The tree read back is compared by path and content, so a lost, extra or changed file
// fails.
TEST(KelvoArchiveCli, PackListTestExtractRoundTrip) {
  ScratchDir dir;
  MakeTree(dir.path() / "src");
  fs::path rar = dir.path() / "media.rar";
  int round = 0;
  for (std::string mode : {"", "--solid", "--fast", "--store"}) {
    std::vector<std::string> pack = {"pack", (dir.path() / "src").string(), rar.string()};
    // The option goes right after the command word, as in pack --solid src media.rar. For the
    // default mode nothing is inserted, because an empty string would still count as an argument.
    if (!mode.empty()) pack.insert(pack.begin() + 1, mode);
    RunResult p = Tool(pack);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    EXPECT_NE(p.out.find("5 files"), std::string::npos) << p.out;

    RunResult l = Tool({"list", rar.string()});
    EXPECT_EQ(l.exitCode, 0) << l.err;
    // The listing shows names with backslashes, while ReadTree gives the same files with "/".
    EXPECT_NE(l.out.find("Data\\cfg\\settings.txt"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("store"), std::string::npos);  // the empty and the random file

    RunResult t = Tool({"test", rar.string()});
    EXPECT_EQ(t.exitCode, 0) << t.err;

    // Each round extracts to its own folder, out0 to out3, because extract refuses to replace
    // files that are already there.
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
  // In a solid archive an entry may build on the data of those before it, so picking out one file
  // also tests that the skipped entries are still decoded where needed.
  ASSERT_EQ(Tool({"pack", "-q", "--solid", (dir.path() / "src").string(), rar.string()}).exitCode,
            0);
  fs::path out = dir.path() / "out";
  // The request differs from the stored name in letter case and mixes both separators, and it must
  // still find the entry.
  RunResult x = Tool({"extract", rar.string(), "DATA/models\\SHIP.EMD", "-o", out.string()});
  EXPECT_EQ(x.exitCode, 0) << x.err;
  std::map<std::string, Bytes> got = ReadTree(out);
  ASSERT_EQ(got.size(), 1u);
  // The file on disk takes its spelling from the archive and not from the request.
  EXPECT_EQ(got.begin()->first, "Data/Models/ship.emd");

  RunResult missing = Tool({"extract", rar.string(), "Data/none.txt", "-o", out.string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Data/none.txt"), std::string::npos) << missing.err;
}

TEST(KelvoArchiveCli, ExtractNeverWritesOutsideTheOutputFolder) {
  ScratchDir dir;
  fs::path rar = dir.path() / "evil.rar";
  // The fourth name goes down one folder and up two, so it ends one level above the output folder
  // although it starts harmlessly. The last one is the only acceptable name: its "." step is
  // dropped, which gives fine/kept.txt.
  WriteArchive(rar, {"..\\up.txt", "\\abs.txt", "C:\\drive.txt", "ok\\..\\..\\up2.txt",
                     "/slash.txt", "fine\\.\\kept.txt"});
  // The output folder lies two levels down and does not exist yet. A file that climbed one level
  // would land in "a", still within the scratch folder, where the count of everything below finds
  // it.
  fs::path out = dir.path() / "a" / "out";
  RunResult x = Tool({"extract", rar.string(), "-o", out.string()});
  // Refused entries make the exit code 1, but they do not stop the good entry from being
  // extracted.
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
  // Through this link fine/kept.txt would end up as elsewhere/kept.txt, so that folder must stay
  // empty.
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
  // 1704067200 seconds are 19723 days of 86400 seconds, which is midnight UTC on 2024-01-01. The
  // listing below must show exactly that, not shifted by a local time zone.
  std::vector<std::string> env = {"SOURCE_DATE_EPOCH=1704067200"};
  ASSERT_EQ(Tool({"pack", "-q", (dir.path() / "src").string(), a.string()}, env).exitCode, 0);
  // One source file gets a new time between the two packs. Otherwise archives that stored the
  // files' own times could be equal as well.
  fs::last_write_time(dir.path() / "src/readme.txt", fs::file_time_type::clock::now());
  ASSERT_EQ(Tool({"pack", "-q", (dir.path() / "src").string(), b.string()}, env).exitCode, 0);
  EXPECT_EQ(ReadFile(a), ReadFile(b));
  EXPECT_NE(Tool({"list", a.string()}).out.find("2024-01-01 00:00:00"), std::string::npos);

  RunResult bad =
      Tool({"pack", (dir.path() / "src").string(), a.string()}, {"SOURCE_DATE_EPOCH=yesterday"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("SOURCE_DATE_EPOCH"), std::string::npos);
}

// Code 2 stands for a wrong command line, 3 for a path that cannot be read or written, and 1 for a
// file that is not a sound archive.
TEST(KelvoArchiveCli, ExitCodesForBadInput) {
  ScratchDir dir;
  MakeTree(dir.path() / "src");
  fs::path rar = dir.path() / "a.rar";
  ASSERT_EQ(Tool({"pack", "-q", (dir.path() / "src").string(), rar.string()}).exitCode, 0);
  // Damage the packed data of the text file: its CRC no longer matches.
  Bytes damaged = ReadFile(rar);
  // XOR with a nonzero value changes the byte whatever it was, and the file keeps its length.
  damaged[damaged.size() / 2] ^= 0x55;
  fs::path bad = dir.path() / "damaged.rar";
  WriteFile(bad, damaged);
  WriteFile(dir.path() / "plain.txt", TextBytes(500, 6));

  struct Expect {
    std::vector<std::string> args;
    int code;
  };
  const std::string src = (dir.path() / "src").string();
  // The order matters: two of the failing packs name the good archive as their output, and the
  // later test of that archive expects 0, so a failed pack must leave an existing file intact.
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
    // The joined arguments tell which case failed, as all of them share the same check.
    std::string cmd;
    for (const std::string& a : c.args) cmd += a + " ";
    EXPECT_EQ(r.exitCode, c.code) << cmd << "\n" << r.err;
    if (c.code != 0) {
      EXPECT_FALSE(r.err.empty()) << cmd;
    }
  }
  // Pack must not create the missing parent folder of its output.
  EXPECT_FALSE(fs::exists(dir.path() / "no_such_folder"));
}

// The bytes carry no terminator. A literal is cut at its first zero byte on the way to
// std::string, so names with zeros in them need those bytes appended separately.
Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Every file unar extracts from the archive, by "/" separated path; nothing without unar.
std::map<std::string, Bytes> UnarTree(const fs::path& archive, const fs::path& out) {
  // An empty result also means that unar is absent, so callers look for the program before they
  // compare.
  const std::string unar = FindProgram("unar");
  if (unar.empty()) return {};
  // With -D unar adds no enclosing folder of its own, which would shift every path and spoil the
  // comparison with our tree.
  RunResult r = Run({unar, "-q", "-f", "-D", "-o", out.string(), archive.string()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return ReadTree(out);
}

// RAR on Windows writes "????.txt" as the 8-bit name and the true one as Unicode.
TEST(KelvoArchiveNames, ArchivesOfRarOnWindowsListAndExtractTheirTrueNames) {
  const fs::path rar2 = kRarDir / "Rar2.rar";
  if (!fs::exists(rar2)) GTEST_SKIP() << "no " << rar2.string();
  const std::string cyrillic = "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt";
  RunResult l = Tool({"list", rar2.string()});
  EXPECT_EQ(l.exitCode, 0) << l.err;
  EXPECT_NE(l.out.find(cyrillic), std::string::npos) << l.out;
  EXPECT_EQ(l.out.find("????"), std::string::npos) << l.out;
  EXPECT_TRUE(l.err.empty()) << l.err;
  EXPECT_EQ(Tool({"test", rar2.string()}).exitCode, 0);

  ScratchDir dir;
  ASSERT_EQ(Tool({"extract", "-q", rar2.string(), "-o", (dir.path() / "ours").string()}).exitCode,
            0);
  const std::map<std::string, Bytes> ours = ReadTree(dir.path() / "ours");
  ASSERT_EQ(ours.count(cyrillic), 1u);
  // GTEST_SKIP leaves the test at once, so what follows runs only where unar is installed.
  if (FindProgram("unar").empty()) GTEST_SKIP() << "unar is not installed";
  EXPECT_EQ(ours, UnarTree(rar2, dir.path() / "unar"));
  // The entry is asked for by its true name as well as by its 8-bit one.
  RunResult named = Tool({"extract", "-q", rar2.string(), cyrillic, "????.txt", "-o",
                          (dir.path() / "named").string()});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(ReadTree(dir.path() / "named").size(), 1u);
}

TEST(KelvoArchiveNames, NamesBeyondAsciiRoundTripThroughUsAndUnar) {
  ScratchDir dir;
  const std::vector<std::string> names = {
      "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0/"
      "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt",
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC/\xCE\xB1\xCE\xB2\xCE\xB3.bin",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.dat",
      "cafe\xCC\x81.txt",  // combining accent...
      "caf\xC3\xA9.txt",   // ...and the composed letter: two different files
      "plain.txt",
  };
  for (size_t i = 0; i < names.size(); ++i) {
    // Sizes run from 200 to 450 bytes in steps of 50, so contents swapped between two names cannot
    // go unnoticed.
    WriteFile(dir.path() / "src" / names[i], TextBytes(200 + i * 50, static_cast<uint32_t>(i)));
  }
  const fs::path rar = dir.path() / "names.rar";
  ASSERT_EQ(Tool({"pack", "-q", (dir.path() / "src").string(), rar.string()}).exitCode, 0);
  const std::map<std::string, Bytes> want = ReadTree(dir.path() / "src");
  // A file system that treats the two accented spellings as one name would leave fewer files here,
  // and the test stops before blaming the archive.
  ASSERT_EQ(want.size(), names.size());

  RunResult l = Tool({"list", rar.string()});
  for (const std::string& name : names) {
    std::string stored = name;
    for (char& c : stored) c = c == '/' ? '\\' : c;
    // The space before and the line end after pin down the whole name, so a longer name that
    // merely contains it does not pass.
    EXPECT_NE(l.out.find(" " + stored + "\n"), std::string::npos) << stored << "\n" << l.out;
  }
  ASSERT_EQ(Tool({"extract", "-q", rar.string(), "-o", (dir.path() / "ours").string()}).exitCode,
            0);
  EXPECT_EQ(ReadTree(dir.path() / "ours"), want);
  if (FindProgram("unar").empty()) GTEST_SKIP() << "unar is not installed";
  EXPECT_EQ(UnarTree(rar, dir.path() / "unar"), want);

  // unar reads the Unicode names we write, not only the UTF-8 ones: with 8-bit names of
  // question marks, as RAR on Windows writes them, two files that look alike there still
  // come out under their own names.
  const std::string a = "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt";
  const std::string b = "\xD0\xBC\xD0\xB8\xD1\x80.txt";
  const fs::path marks = dir.path() / "marks.rar";
  // The first and third entries share one 8-bit name and differ only in the Unicode part.
  WriteFile(marks, HandMadeArchive({{UnicodeNameField("????.txt", a), Text("first")},
                                    {UnicodeNameField("???.txt", b), Text("second")},
                                    {UnicodeNameField("????.txt", b + ".bak"), Text("third")}}));
  const std::map<std::string, Bytes> distinct = {
      {a, Text("first")}, {b, Text("second")}, {b + ".bak", Text("third")}};
  EXPECT_EQ(UnarTree(marks, dir.path() / "unar-marks"), distinct);
  // Exit code 0 shows that clashes are judged by the true names. Judged by the 8-bit ones, the
  // third entry would be refused as a duplicate of the first.
  ASSERT_EQ(Tool({"extract", "-q", marks.string(), "-o", (dir.path() / "marks").string()}).exitCode,
            0);
  EXPECT_EQ(ReadTree(dir.path() / "marks"), distinct);
}

TEST(KelvoArchiveNames, DamagedUnicodeNamesFallBackToTheEightBitNameWithAWarning) {
  ScratchDir dir;
  Bytes damaged = Text("fallback.txt");
  // The first zero ends the 8-bit name, and the bytes after it form the Unicode part.
  damaged.insert(damaged.end(), {0x00, 0x00, 0x80, 0x41});  // a unit cut short
  const fs::path rar = dir.path() / "damaged.rar";
  WriteFile(rar, HandMadeArchive({{damaged, Text("kept")}}));
  const std::vector<std::string> commands[] = {
      {"list", rar.string()},
      {"test", rar.string()},
      {"extract", rar.string(), "-o", (dir.path() / "out").string()}};
  // A damaged name is a warning and not an error, so all three commands still exit with 0. The
  // extract run also leaves the folder that is checked after the loop.
  for (const std::vector<std::string>& command : commands) {
    RunResult r = Tool(command);
    EXPECT_EQ(r.exitCode, 0) << command[0] << r.err;
    EXPECT_NE(r.err.find("damaged Unicode name (the Unicode part ends inside a character)"),
              std::string::npos)
        << command[0] << r.err;
  }
  EXPECT_EQ(ReadTree(dir.path() / "out"), (std::map<std::string, Bytes>{{"fallback.txt", Text("kept")}}));
}

TEST(KelvoArchiveNames, ExtractionNeverOverwritesSilently) {
  ScratchDir dir;
  const fs::path rar = dir.path() / "dup.rar";
  // The first two names differ as text but lead to the same path once the separators are treated
  // alike.
  WriteFile(rar, HandMadeArchive({{Text("dup\\a.txt"), Text("first")},
                                  {Text("dup/a.txt"), Text("second")},
                                  {Text("link.txt"), Text("through the link")}}));
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  // A dangling link where an entry goes: following it would write outside.
  fs::create_symlink(dir.path() / "outside.txt", out / "link.txt");

  RunResult first = Tool({"extract", rar.string(), "-o", out.string()});
  EXPECT_EQ(first.exitCode, 1);
  // The message names both entries, and the earlier one keeps the path.
  EXPECT_NE(first.err.find("dup/a.txt: not extracted: entry dup\\a.txt was written to the same path"),
            std::string::npos)
      << first.err;
  EXPECT_NE(first.err.find("link.txt already exists"), std::string::npos) << first.err;
  EXPECT_EQ(ReadFile(out / "dup/a.txt"), Text("first"));
  EXPECT_FALSE(fs::exists(dir.path() / "outside.txt"));

  // Again into the same folder: now the first entry's file is there already.
  WriteFile(out / "dup/a.txt", Text("mine"));
  RunResult again = Tool({"extract", rar.string(), "dup/a.txt", "-o", out.string()});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
  EXPECT_EQ(ReadFile(out / "dup/a.txt"), Text("mine"));

  // --overwrite: the later entry wins; a symbolic link is still never followed.
  RunResult forced = Tool({"extract", "--overwrite", rar.string(), "-o", out.string()});
  EXPECT_EQ(forced.exitCode, 3) << forced.err;
  EXPECT_NE(forced.err.find("symbolic link"), std::string::npos) << forced.err;
  // Both entries were written in archive order, so the second replaced the first as well as the
  // user's file.
  EXPECT_EQ(ReadFile(out / "dup/a.txt"), Text("second"));
  EXPECT_FALSE(fs::exists(dir.path() / "outside.txt"));

  // A Unicode name that leaves the folder is refused, whatever the 8-bit name says.
  const fs::path sly = dir.path() / "sly.rar";
  // Followed from the output folder "sly", the Unicode name would give evil.txt directly in the
  // scratch folder, which is where the last check looks.
  WriteFile(sly, HandMadeArchive({{UnicodeNameField("safe.txt", "..\\evil.txt"), Text("x")}}));
  RunResult refused = Tool({"extract", sly.string(), "-o", (dir.path() / "sly").string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("refusing"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir.path() / "evil.txt"));
}

}  // namespace
