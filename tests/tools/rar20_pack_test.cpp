// Archives written by our packer, read back byte for byte by our reader (ExtractFile and
// ArchiveReader) and by Debian's unar, over a table of inputs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "media/archive.h"
#include "rar_writer.h"
#include "tool_test_util.h"

namespace {

namespace fs = std::filesystem;
using kelvo::media::ArchiveEntryInfo;
using kelvo::media::ArchiveReader;
using kelvo::media::ExtractStatus;
using kelvo::rarpack::RarWriter;
using kelvo::rarpack::VectorSink;
using kelvo::rarpack::WriterOptions;
using namespace kelvo::tooltest;

struct Input {
  std::string name;  // archive name, "\" separated
  Bytes data;
};

struct PackedArchive {
  Bytes bytes;
  std::vector<kelvo::rarpack::EntryResult> entries;
};

// Sends the inputs through one RarWriter: Begin, Add for each input, Finish. The time is the same
// constant for each entry, which OutputIsDeterministic needs. A failed Add is reported but its
// result is still kept and the loop goes on, so entries stays in step with inputs and tests may
// index it by position.
PackedArchive Pack(const std::vector<Input>& inputs, bool solid, bool store, bool fast = false) {
  WriterOptions options;
  options.solid = solid;
  options.store = store;
  options.packer.optimal = !fast;
  VectorSink sink;
  RarWriter writer(sink, options);
  PackedArchive out;
  EXPECT_TRUE(writer.Begin());
  for (const Input& in : inputs) {
    out.entries.push_back(writer.Add(in.name, in.data, kelvo::rarpack::DosTime(1704067200, true)));
    EXPECT_TRUE(out.entries.back().ok) << in.name << ": " << out.entries.back().error;
  }
  EXPECT_TRUE(writer.Finish());
  out.bytes = std::move(sink.data);
  return out;
}

// The block borrows the pointer, so bytes must outlive it and must not be resized while a reader
// uses it. The size is cast to 32 bits, which limits an archive to below 4 GiB.
TArchiveBlock BlockOf(const Bytes& bytes) {
  TArchiveBlock b;
  b.data = bytes.data();
  b.size = static_cast<uint32_t>(bytes.size());
  return b;
}

// ExtractFile by a name spelled as the caller likes (case, "/" or "\").
void ExpectExtractFile(const Bytes& archive, const std::string& lookup, const Bytes& want) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(ExtractFile(&data, &size, lookup.c_str(), BlockOf(archive), ""), 1) << lookup;
  Bytes got(data, data + size);
  std::free(data);
  EXPECT_TRUE(got == want) << lookup << ": " << got.size() << " bytes, want " << want.size();
}

// Entries must come back in packing order, with i tracking the input that belongs to the current
// entry. Names are compared exactly here, case and separators included, unlike the lookups through
// ExtractFile.
void ExpectReaderWalk(const Bytes& archive, const std::vector<Input>& inputs) {
  ArchiveReader reader(BlockOf(archive));
  ASSERT_TRUE(reader.HasMarker());
  ArchiveEntryInfo entry;
  Bytes got;
  size_t i = 0;
  while (reader.Next(entry)) {
    ASSERT_LT(i, inputs.size());
    EXPECT_EQ(entry.name, inputs[i].name);
    ASSERT_EQ(reader.Extract(got), ExtractStatus::kOk) << entry.name;
    EXPECT_TRUE(got == inputs[i].data) << entry.name;
    ++i;
  }
  // The loop ends whenever Next returns false, so the status has to show that it was not an error,
  // and the count that no input was left out.
  EXPECT_EQ(reader.LastStatus(), ExtractStatus::kOk);
  EXPECT_EQ(i, inputs.size());
}

// unar splits names on "\" (the entries say they come from Windows).
void ExpectUnarExtracts(const Bytes& archive, const std::vector<Input>& inputs) {
  std::string unar = FindProgram("unar");
  // GTEST_SKIP returns from this helper and marks the whole test as skipped.
  // OurReaderAndUnarGetTheSameBytes calls it last, so the checks with our reader have already run
  // by then.
  if (unar.empty()) GTEST_SKIP() << "unar is not installed; the interoperability check is skipped";
  ScratchDir dir;
  WriteFile(dir.path() / "a.rar", archive);
  // -D keeps unar from adding an enclosing folder, which would put an extra part in front of the
  // paths compared below; -nr keeps it from unpacking archives it finds inside the output.
  RunResult r = Run({unar, "-q", "-f", "-D", "-nr", "-o", (dir.path() / "out").string(),
                     (dir.path() / "a.rar").string()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::map<std::string, Bytes> want;
  for (const Input& in : inputs) {
    std::string path = in.name;
    for (char& c : path) c = c == '\\' ? '/' : c;
    want[path] = in.data;
  }
  std::map<std::string, Bytes> got = ReadTree(dir.path() / "out");
  EXPECT_EQ(got.size(), want.size());
  for (const auto& [path, data] : want) {
    auto it = got.find(path);
    ASSERT_NE(it, got.end()) << path << " missing from unar's output";
    EXPECT_TRUE(it->second == data) << path << " differs after unar";
  }
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Runs with periods of one, two, three and again one byte, 670001 bytes in total. The three-byte
// pattern stops at i = 99999, which gives a 0, so it flows into the 70000 zeros and makes a run of
// 70001 before the final 1.
Bytes LongRuns() {
  Bytes b(300000, 'a');
  for (int i = 0; i < 200000; ++i) b.push_back(i % 2 ? 'x' : 'y');
  for (int i = 0; i < 100000; ++i) b.push_back(static_cast<uint8_t>(i % 3));
  b.insert(b.end(), 70000, 0);
  b.push_back(1);
  return b;
}

// A block repeated at the largest distance the window allows (0xFFFFF), and one
// repeated just beyond it (0x100000), which must not be matched.
std::vector<Input> FarMatches() {
  Bytes a = RandomBytes(65536, 1);
  Bytes near = Concat({RandomBytes(100000, 2), RandomBytes(300000, 3)});
  Bytes nearCopy(near.begin(), near.begin() + 100000);
  // CompressesWhatItShouldAndStoresWhatItCannot reads the results by position, so the order
  // matters. The filler length sets the distance: a has 65536 bytes, and 983039 random bytes after
  // it put the copy at offset 1048575, or 0xFFFFF. One more filler byte gives 0x100000.
  return {
      {"at_400k.bin", Concat({near, nearCopy})},
      {"at_max.bin", Concat({a, RandomBytes(0xFFFFF - a.size(), 4), a})},
      {"beyond_max.bin", Concat({a, RandomBytes(0x100000 - a.size(), 5), a})},
  };
}

std::vector<Input> ManyFiles() {
  std::vector<Input> files;
  for (int i = 0; i < 300; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Data\\Set%02d\\file%03d.txt", i % 17, i);
    files.push_back(
        {name, TextBytes(static_cast<size_t>(i * 37 % 3000), static_cast<uint32_t>(i))});
  }
  // Sorting brings each folder together, so file000, file017 and file034 follow one another in
  // Set00. It must happen before packing, as ExpectReaderWalk compares by position.
  std::sort(files.begin(), files.end(),
            [](const Input& a, const Input& b) { return a.name < b.name; });
  return files;
}

// Similar files, with an empty one and an incompressible one breaking the solid stream.
std::vector<Input> SolidSet() {
  Bytes text = TextBytes(120000, 7);
  Bytes edited = text;
  // Changes 24 of the 120000 bytes; no word in the text contains '#', so each one is a real
  // difference.
  for (size_t i = 0; i < edited.size(); i += 5000) edited[i] = '#';
  // SolidContinuesExceptAfterStoredEntries lists its expected flags in this order, so moving,
  // adding or removing a file means changing that list too.
  return {{"a\\one.txt", text},
          {"a\\two.txt", edited},
          {"b\\empty.txt", {}},
          {"b\\three.txt", Concat({edited, TextBytes(30000, 8)})},
          {"c\\noise.bin", RandomBytes(50000, 9)},
          {"c\\table.bin", TableBytes(200000, 10)},
          {"d\\text_again.txt", text}};
}

struct Case {
  const char* label;
  // A function, so that the data is built when the test runs and not while the table is
  // initialised.
  std::function<std::vector<Input>()> make;
  bool solid = false;
  bool store = false;
  bool fast = false;  // lazy matching instead of the optimal parse
};

const Case kCases[] = {
    {"empty",
     [] {
       return std::vector<Input>{{"empty.bin", {}}};
     }},
    {"one_byte",
     [] {
       return std::vector<Input>{{"one.bin", {'K'}}};
     }},
    {"long_runs",
     [] {
       return std::vector<Input>{{"runs.bin", LongRuns()}};
     }},
    {"random",
     [] {
       return std::vector<Input>{{"noise.bin", RandomBytes(200000, 11)}};
     }},
    {"text",
     [] {
       return std::vector<Input>{{"Data\\cfg\\text.txt", TextBytes(300000, 12)}};
     }},
    {"mixed_3mb",
     [] {
       return std::vector<Input>{{"mixed.bin", MixedBytes(3 << 20, 13)}};
     }},
    {"far_matches", FarMatches},
    {"many_files", ManyFiles},
    {"solid", SolidSet, true},
    {"solid_many_files", ManyFiles, true},
    {"stored", SolidSet, false, true},
    {"fast_mixed",
     [] {
       return std::vector<Input>{{"mixed.bin", MixedBytes(1 << 20, 14)}};
     },
     false, false, true},
    {"fast_solid", SolidSet, true, false, true},
    {"fast_far_matches", FarMatches, false, false, true},
};

// gtest finds this through the namespace of Case, so it has to stay there. Without it, failures
// would show the struct as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.label;
}

class RarPackRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RarPackRoundTrip, OurReaderAndUnarGetTheSameBytes) {
  std::vector<Input> inputs = GetParam().make();
  PackedArchive packed = Pack(inputs, GetParam().solid, GetParam().store, GetParam().fast);
  ASSERT_EQ(packed.entries.size(), inputs.size());
  for (const Input& in : inputs) ExpectExtractFile(packed.bytes, in.name, in.data);
  ExpectReaderWalk(packed.bytes, inputs);
  ExpectUnarExtracts(packed.bytes, inputs);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RarPackRoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) {
                           // gtest wants these names unique and made of letters, digits and
                           // underscores, so the labels must keep to that.
                           return std::string(param_info.param.label);
                         });

TEST(RarPack, CompressesWhatItShouldAndStoresWhatItCannot) {
  std::vector<Input> far = FarMatches();
  PackedArchive packed = Pack(far, false, false);
  // The repeated 100 KB and 64 KB blocks are found across 400 KB and across the whole
  // window; the copy one byte beyond the window cannot be, and random data is stored.
  EXPECT_LT(packed.entries[0].packedSize, far[0].data.size() - 90000);
  // The input is 1114111 bytes, so the 65536-byte copy has to save more than 60000 after overhead.
  EXPECT_LT(packed.entries[1].packedSize, far[1].data.size() - 60000);
  EXPECT_EQ(packed.entries[2].method, kelvo::rarpack::kMethodStore);

  Bytes text = TextBytes(300000, 12);
  PackedArchive t = Pack({{"t.txt", text}}, false, false);
  EXPECT_EQ(t.entries[0].method, kelvo::rarpack::kMethodNormal);
  EXPECT_LT(t.entries[0].packedSize, text.size() / 3);

  PackedArchive runs = Pack({{"r.bin", Bytes(1 << 20, 'z')}}, false, false);
  EXPECT_LT(runs.entries[0].packedSize, 1000u);  // mostly one-bit repeat symbols
}

TEST(RarPack, SolidContinuesExceptAfterStoredEntries) {
  std::vector<Input> inputs = SolidSet();
  PackedArchive solid = Pack(inputs, true, false);
  PackedArchive separate = Pack(inputs, false, false);
  // The saving rests on a\two.txt, which differs from the file before it in 24 bytes and can refer
  // back to it only in the solid archive.
  EXPECT_LT(solid.bytes.size(), separate.bytes.size() * 9 / 10);

  ArchiveReader reader(BlockOf(solid.bytes));
  EXPECT_TRUE(reader.Solid());
  std::vector<bool> continues;
  ArchiveEntryInfo entry;
  while (reader.Next(entry)) continues.push_back(entry.ContinuesSolid());
  // one, two (continues), empty (stored), three (fresh start), noise (stored),
  // table (fresh start), text_again (continues).
  EXPECT_EQ(continues, (std::vector<bool>{false, true, false, false, false, false, true}));
}

TEST(RarPack, OutputIsDeterministic) {
  std::vector<Input> inputs = {{"m.bin", MixedBytes(600000, 21)}, {"t.txt", TextBytes(50000, 22)}};
  EXPECT_EQ(Pack(inputs, true, false).bytes, Pack(inputs, true, false).bytes);
}

TEST(RarPack, NamesMatchIgnoringCaseAndSeparators) {
  std::vector<Input> inputs = {{"Data\\Cfg\\Settings.TXT", TextBytes(5000, 31)},
                               {"Data\\models\\Ship.emd", TableBytes(8000, 32)}};
  PackedArchive packed = Pack(inputs, false, false);
  ExpectExtractFile(packed.bytes, "data/cfg/settings.txt", inputs[0].data);
  ExpectExtractFile(packed.bytes, "DATA\\CFG/SETTINGS.txt", inputs[0].data);
  ExpectExtractFile(packed.bytes, "data\\MODELS\\ship.EMD", inputs[1].data);
}

TEST(RarWriter, RefusesWhatTheFormatCannotHold) {
  VectorSink sink;
  RarWriter writer(sink, WriterOptions{});
  ASSERT_TRUE(writer.Begin());
  // Taken after Begin, so that anything Begin writes is not counted against the two refused
  // entries.
  size_t before = sink.data.size();
  EXPECT_FALSE(writer.Add("", Bytes{1}, 0).ok);
  EXPECT_FALSE(writer.Add(std::string(300, 'n'), Bytes{1}, 0).ok);
  EXPECT_EQ(sink.data.size(), before);  // nothing half-written
}

TEST(RarWriter, DosTimeClampsAndRoundsDown) {
  using kelvo::rarpack::DosTime;
  // The upper 16 bits hold the date as (year - 1980) << 9 | month << 5 | day, the lower ones the
  // time as hours << 11 | minutes << 5 | seconds / 2. For 2024-01-01 the date is 44 << 9 | 1 << 5
  // | 1 = 0x5821. The latest value, 0xFF9FBF7D, is 2107-12-31 23:59:58.
  EXPECT_EQ(DosTime(0, true), 0x00210000u);                 // before 1980: 1980-01-01 00:00:00
  EXPECT_EQ(DosTime(1704067200, true), 0x58210000u);        // 2024-01-01 00:00:00
  EXPECT_EQ(DosTime(1704067201, true), 0x58210000u);        // two-second steps
  EXPECT_EQ(DosTime(int64_t{1} << 40, true), 0xFF9FBF7Du);  // after 2107: the last time
}

}  // namespace
