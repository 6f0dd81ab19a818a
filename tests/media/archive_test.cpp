// The archive reader against archives written by other RAR software, and against damage.

#include "media/archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "media/crc32.h"
#include "media/log.h"

namespace {

using kelvo::media::ArchiveEntryInfo;
using kelvo::media::ArchiveReader;
using kelvo::media::Crc32;
using kelvo::media::ExtractStatus;

// The tests reach the archive code by three routes: the free functions ExtractFile and
// ListEntries, the ArchiveReader class that walks entry by entry, and CheckArchiveLayout, which
// reports damage as text. Input comes either from sample archives on disk or from OneEntryArchive,
// which builds a small one in memory with sizes that may be false. Tests built only on samples
// skip when the folder is absent; the others still run. A block only points at its vector's bytes,
// so the vector has to outlive each block and reader made from it.
const std::filesystem::path kRarDir = std::filesystem::path(KELVO_TESTDATA_DIR) / "rar";

// A file that cannot be opened gives an empty vector and no error, which is why callers assert
// that the result is not empty before they use it.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The block borrows the vector's storage: resizing or destroying the vector leaves it dangling.
// The position keeps its default.
TArchiveBlock BlockOf(const std::vector<uint8_t>& bytes) {
  TArchiveBlock b;
  b.data = bytes.data();
  b.size = uint32_t(bytes.size());
  return b;
}

// A copy of the outcome that needs no freeing. When ok is false, bytes stays empty.
struct Extracted {
  bool ok = false;
  std::vector<uint8_t> bytes;
};

Extracted Extract(const std::vector<uint8_t>& archive, const char* name) {
  // Neither start value is one a failed call may leave behind: the pointer is not null and the
  // size is not 0, so the checks below prove that failure clears both.
  uint8_t* data = reinterpret_cast<uint8_t*>(1);
  uint32_t size = 7;
  Extracted r;
  r.ok = ExtractFile(&data, &size, name, BlockOf(archive), "") == 1;
  if (r.ok) {
    // The bytes are copied out first, because the caller owns the returned buffer and has to
    // release it with free, not delete.
    r.bytes.assign(data, data + size);
    std::free(data);
  } else {
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
  }
  return r;
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in.
// Inside a helper it would leave the helper and the test would go on.
#define REQUIRE_TESTDATA()                                                      \
  if (!std::filesystem::exists(kRarDir)) GTEST_SKIP() << "no " << kRarDir.string()

// One look-up and its expected result. The size and crc are compared only where ok is true, so
// failing rows carry zeros.
struct Case {
  const char* archive;
  const char* entry;
  bool ok;
  uint32_t size;
  uint32_t crc;
};

// Every RAR 2.0 and stored entry extracts; RAR 1.5-packed, RAR 3 and encrypted ones fail.
const Case kCases[] = {
    {"test_v2.rar", "p0.bin", true, 16384, 0x10751aba},  // stored
    {"test_v2.rar", "p1.bin", true, 16384, 0x10751aba},
    {"test_v2.rar", "p2.bin", true, 16384, 0x10751aba},
    {"test_v2.rar", "p3.bin", true, 16384, 0x10751aba},
    {"test_v2.rar", "p4.bin", true, 16384, 0x10751aba},
    {"test_v2.rar", "p5.bin", true, 16384, 0x10751aba},
    {"test_v2.rar", "pMM.bin", true, 16384, 0x10751aba},  // audio, 3 channels
    {"test_v2solid5.rar", "p5.bin", true, 16384, 0x10751aba},
    {"test_v2solid5.rar", "p5_solid.bin", true, 16384, 0x10751aba},
    {"mm.rar", "1.M", true, 99072, 0xa12f1264},  // audio, tables kept across reads
    {"BoatModernEnglish-audio-text-unpack20.rar", "BoatModernEnglish.wav", true, 56464,
     0x82d2ed89},  // switches to audio mid-stream
    {"BoatModernEnglish-audio-text-unpack20.rar", "LICENSE.txt", true, 107, 0x8eaf20c4},
    {"BoatModernEnglish-regular-unpack20.rar", "BoatModernEnglish.wav", true, 56464,
     0x82d2ed89},
    {"BoatModernEnglish-regular-unpack20.rar", "LICENSE.txt", true, 107, 0x8eaf20c4},
    {"BoatModernEnglish-regular-unpack15-dos.rar", "BOATMO~1.WAV", false, 0, 0},
    {"BoatModernEnglish-regular-unpack15-dos.rar", "LICENSE.TXT", false, 0, 0},
    {"Rar15.rar", "EXE", true, 0, 0},  // directory entry
    {"Rar15.rar", "EXE\\TEST.EXE", false, 0, 0},
    {"Rar15.rar", "JPG\\TEST.JPG", false, 0, 0},
    {"Rar15.rar", "TECT.TXT", false, 0, 0},
    {"Rar2.rar", "jpg", true, 0, 0},
    {"Rar2.rar", "exe\\test.exe", true, 45056, 0xcfb109c8},
    {"Rar2.rar", "jpg\\test.jpg", true, 40372, 0x088814e3},
    {"Rar2.rar", "????.txt", true, 15498, 0x9bd160fa},  // Unicode name: the ASCII part counts
    {"test_read_format_rar2_v20_multimember.rar", "a.txt", true, 33, 0x3189566b},
    {"test_read_format_rar2_v20_multimember.rar", "b.txt", true, 35, 0x7c864666},
    {"rar2-unix-owner.rar", "file.txt", true, 4, 0x7e3265a8},
    {"negative/rar20-password-compressed.rar", "SECRET.TXT", false, 0, 0},
    {"negative/rar20-password-stored.rar", "SECRET.TXT", false, 0, 0},
    {"negative/testfile.rar3.solid.cbr", "testfile.png", false, 0, 0},
    {"negative/testfile.rar3.solid.cbr", "testfile.jpg", false, 0, 0},
};

TEST(ArchiveInterop, ExtractsWhatOtherRarSoftwareWrote) {
  REQUIRE_TESTDATA();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.archive) + " : " + c.entry);
    // The archive is read again for each row, so no row depends on what an earlier extraction did.
    const auto archive = ReadFileBytes(kRarDir / c.archive);
    ASSERT_FALSE(archive.empty());
    const Extracted r = Extract(archive, c.entry);
    ASSERT_EQ(r.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.bytes.size(), c.size);
    // Directory rows work here too: the CRC-32 of no bytes is 0, which is what they list.
    EXPECT_EQ(Crc32(r.bytes.data(), r.bytes.size()), c.crc);
  }
}

TEST(ArchiveInterop, ListsEntriesUpToTheFirstSubBlock) {
  REQUIRE_TESTDATA();
  struct {
    const char* archive;
    int count;
    const char* firstName;
  } const lists[] = {
      {"test_v2.rar", 7, "p0.bin"},
      {"Rar15.rar", 5, "EXE"},
      {"Rar2.rar", 5, "exe"},
      {"rar2-unix-owner.rar", 1, "file.txt"},  // a sub-block follows and ends the scan
      {"test_v2solid5.rar", 2, "p5.bin"},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(l.archive);
    const auto archive = ReadFileBytes(kRarDir / l.archive);
    TArchiveEntry* first = nullptr;
    // The return value and the chain are two separate answers, so the count is checked here and
    // again by walking the links below.
    ASSERT_EQ(ListEntries(BlockOf(archive), &first), l.count);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, l.firstName);
    int n = 0;
    for (TArchiveEntry* e = first; e; e = e->next) ++n;
    EXPECT_EQ(n, l.count);
    FreeEntries(first);
  }
  const auto v2 = ReadFileBytes(kRarDir / "test_v2.rar");
  TArchiveEntry* first = nullptr;
  ListEntries(BlockOf(v2), &first);
  // This points into the list and owns nothing, so the list may be freed only after the last field
  // is checked.
  TArchiveEntry* mm = first;
  while (mm && std::strcmp(mm->name, "pMM.bin") != 0) mm = mm->next;
  ASSERT_NE(mm, nullptr);
  // The packed size differs from the unpacked one, 13321 against 16384, so swapped fields would be
  // noticed.
  EXPECT_EQ(mm->packedSize, 13321u);
  EXPECT_EQ(mm->unpackedSize, 16384u);
  EXPECT_EQ(mm->fileChecksum, 0x10751abau);
  EXPECT_EQ(mm->unpackVersion, 20);
  EXPECT_EQ(mm->method, 0x33);
  FreeEntries(first);
}

TEST(ArchiveNames, CaseAndSeparatorsDoNotMatter) {
  REQUIRE_TESTDATA();
  const auto archive = ReadFileBytes(kRarDir / "Rar2.rar");
  const Extracted reference = Extract(archive, "exe\\test.exe");
  ASSERT_TRUE(reference.ok);
  // The underscore form is found as well, so a flattened name like exe_test.exe reaches the entry
  // stored as exe\test.exe.
  for (const char* name : {"EXE\\TEST.EXE", "exe/test.exe", "Exe/Test.Exe", "exe_test.exe"}) {
    SCOPED_TRACE(name);
    const Extracted r = Extract(archive, name);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, reference.bytes);
  }
  // The whole path has to match: a name one letter short, the file name without its folder and a
  // trailing separator all fail.
  for (const char* name : {"exe\\test.ex", "test.exe", "", "exe\\test.exe\\"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Extract(archive, name).ok);
  }
  // Look-ups compare the 8-bit names; the Unicode name is for showing and writing.
  EXPECT_TRUE(Extract(archive, "????.TXT").ok);
  EXPECT_FALSE(Extract(archive, "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt").ok);
  kelvo::media::ArchiveReader reader({archive.data(), static_cast<uint32_t>(archive.size()), 0});
  kelvo::media::ArchiveEntryInfo entry;
  // NextHeader must run first, since it fills the entry that the second condition reads. If the
  // name never turns up, the loop ends with the headers and the next check fails.
  while (reader.NextHeader(entry) && entry.name != "????.txt") {
  }
  EXPECT_EQ(entry.name, "????.txt");
  EXPECT_EQ(entry.unicodeName, "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt");
  EXPECT_EQ(entry.DisplayName(), entry.unicodeName);
}

TEST(ArchiveReaderTest, RepeatedExtractionIsIdenticalAndLeavesTheBlockAlone) {
  REQUIRE_TESTDATA();
  const auto archive = ReadFileBytes(kRarDir / "BoatModernEnglish-audio-text-unpack20.rar");
  const auto before = archive;
  TArchiveBlock block = BlockOf(archive);
  // A position in the middle of the block must neither change where extraction starts nor be
  // changed by it.
  block.position = 1234;
  uint8_t* a = nullptr;
  uint8_t* b = nullptr;
  uint32_t sa = 0, sb = 0;
  ASSERT_EQ(ExtractFile(&a, &sa, "BoatModernEnglish.wav", block, ""), 1);
  ASSERT_EQ(ExtractFile(&b, &sb, "BoatModernEnglish.wav", block, ""), 1);
  // This has to hold before memcmp reads sa bytes from both buffers; with a shorter second buffer
  // it would read past the end.
  ASSERT_EQ(sa, sb);
  EXPECT_EQ(std::memcmp(a, b, sa), 0);
  EXPECT_EQ(block.position, 1234u);
  EXPECT_EQ(archive, before);
  std::free(a);
  std::free(b);
}

TEST(ArchiveReaderTest, OnePassExtractsEveryEntryOfASolidArchive) {
  REQUIRE_TESTDATA();
  const auto archive = ReadFileBytes(kRarDir / "test_v2solid5.rar");
  ArchiveReader reader(BlockOf(archive));
  // In a solid archive an entry may refer back to data of the entries before it, so the order of
  // decoding matters in everything below.
  ASSERT_TRUE(reader.Solid());
  ArchiveEntryInfo e;
  std::vector<uint8_t> out;
  int n = 0;
  while (reader.Next(e)) {
    // The output vector is reused, so Extract has to replace what the previous entry left there.
    // Appending would break the checksum of the second entry.
    ASSERT_EQ(reader.Extract(out), ExtractStatus::kOk) << e.name;
    EXPECT_EQ(Crc32(out.data(), out.size()), 0x10751abau);
    ++n;
  }
  EXPECT_EQ(n, 2);
  // Reaching the end of the archive is no failure: the status is still good after Next has
  // returned false.
  EXPECT_EQ(reader.LastStatus(), ExtractStatus::kOk);

  // Skipping the first entry still decodes it, or the second could not be right.
  ArchiveReader skipping(BlockOf(archive));
  // Next is called twice with no Extract between, so the reader itself has to bring the decoder
  // past the first entry.
  ASSERT_TRUE(skipping.Next(e));
  ASSERT_TRUE(skipping.Next(e));
  EXPECT_EQ(e.name, "p5_solid.bin");
  EXPECT_EQ(skipping.Extract(out), ExtractStatus::kOk);
}

TEST(ArchiveReaderTest, ReportsWhyAnEntryFails) {
  REQUIRE_TESTDATA();
  struct {
    const char* archive;
    ExtractStatus status;
  } const cases[] = {
      {"negative/testfile.rar3.solid.cbr", ExtractStatus::kBadVersion},
      {"negative/rar20-password-compressed.rar", ExtractStatus::kBadChecksum},
      {"BoatModernEnglish-regular-unpack15-dos.rar", ExtractStatus::kBadChecksum},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const auto archive = ReadFileBytes(kRarDir / c.archive);
    ArchiveReader reader(BlockOf(archive));
    ArchiveEntryInfo e;
    std::vector<uint8_t> out;
    // Even an entry that cannot be unpacked has a readable header, so Next succeeds and the reason
    // comes from Extract. The encrypted and the RAR 1.5-packed entry both show up as a bad
    // checksum, not as a bad version.
    ASSERT_TRUE(reader.Next(e));
    EXPECT_EQ(reader.Extract(out), c.status);
  }
}

// Damaged input: every truncation and a sweep of flipped bytes must fail or succeed
// cleanly (the sanitizer build turns any stray access into a failure). The copies are
// exactly sized heap blocks so an overread is caught.
TEST(ArchiveDamage, TruncationsAndFlippedBytesFailCleanly) {
  REQUIRE_TESTDATA();
  for (const char* file : {"test_read_format_rar2_v20_multimember.rar", "mm.rar",
                           "BoatModernEnglish-audio-text-unpack20.rar", "test_v2solid5.rar"}) {
    SCOPED_TRACE(file);
    const auto archive = ReadFileBytes(kRarDir / file);
    TArchiveEntry* list = nullptr;
    ListEntries(BlockOf(archive), &list);
    ASSERT_NE(list, nullptr);
    // The name is copied into a string because the list that holds it is freed right after.
    const std::string last = [&] {
      TArchiveEntry* e = list;
      while (e->next) e = e->next;
      return std::string(e->name);
    }();
    FreeEntries(list);

    // This gives roughly a hundred samples whatever the size: 1000 bytes make a step of 10 and
    // cuts at 0, 10 and so on to 990. The lower bound of 1 keeps the loops moving for archives
    // under 97 bytes.
    const size_t step = std::max<size_t>(1, archive.size() / 97);
    // The cut stays below the full size, so at least one byte is missing each time. The first
    // round passes an empty block.
    for (size_t cut = 0; cut < archive.size(); cut += step) {
      std::vector<uint8_t> part(archive.begin(), archive.begin() + cut);
      part.shrink_to_fit();
      // The last entry's data always ends at the archive's end here, so a cut breaks it.
      EXPECT_FALSE(Extract(part, last.c_str()).ok) << "cut at " << cut;
      TArchiveEntry* l = nullptr;
      ListEntries(BlockOf(part), &l);
      // At cut 0 the list is null, so FreeEntries has to accept null.
      FreeEntries(l);
    }
    // The sweep starts behind the 7 marker bytes. With a broken marker the block would be refused
    // at once and the code after it would not be tried.
    for (size_t at = 7; at < archive.size(); at += step) {
      std::vector<uint8_t> bad = archive;
      bad[at] ^= 0x5A;
      // The result is not checked, because a flipped byte may lie where it does not affect the
      // last entry. Only a clean return is asked for, and on failure the cleared outputs.
      Extract(bad, last.c_str());
      // The second route goes through every entry it can still reach, not just the last, and
      // carries on after an entry fails.
      ArchiveReader reader(BlockOf(bad));
      ArchiveEntryInfo e;
      std::vector<uint8_t> out;
      while (reader.Next(e)) reader.Extract(out);
    }
  }
}

// A file header hand-made with the given sizes, behind a marker and main header.
std::vector<uint8_t> OneEntryArchive(uint32_t packed, uint32_t unpacked, uint8_t method,
                                     const std::vector<uint8_t>& data,
                                     const std::string& name = "x.bin") {
  // The marker takes 7 bytes and the main header 13, so the file header starts at byte 20. Both
  // header checksums are left at 0: extraction works without them, and only the layout test needs
  // them filled in.
  std::vector<uint8_t> a = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00,
                            0, 0, 0x73, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0};
  // The fixed fields written below add up to 32 bytes and the name follows them, so x.bin gives a
  // header of 37.
  const auto headerSize = uint16_t(32 + name.size());
  // Multi-byte fields are stored low byte first.
  auto put16 = [&](uint16_t v) { a.push_back(uint8_t(v)), a.push_back(uint8_t(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); };
  put16(0);
  a.push_back(0x74);
  put16(0x8000);
  put16(headerSize);
  // Both sizes are written as given and not taken from the data, which lets a test claim sizes
  // that are not true.
  put32(packed);
  put32(unpacked);
  a.push_back(2);
  // The checksum covers the data really passed in, so a stored entry with honest sizes verifies.
  put32(Crc32(data.data(), data.size()));
  put32(0);
  // This is byte 24 of the file header. Tests that need another version patch it at 7 + 13 + 24 =
  // 44.
  a.push_back(20);
  a.push_back(method);
  put16(uint16_t(name.size()));
  put32(0x20);
  a.insert(a.end(), name.begin(), name.end());
  a.insert(a.end(), data.begin(), data.end());
  return a;
}

TEST(ArchiveDamage, ImpossibleSizesFailWithoutHugeAllocations) {
  const std::vector<uint8_t> payload = {1, 2, 3, 4};
  // A sane stored entry reads back.
  auto good = OneEntryArchive(4, 4, 0x30, payload);
  // The upper-case name also shows that look-up ignores case in a hand-made archive.
  Extracted r = Extract(good, "X.BIN");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, payload);

  // Claims gigabytes from four packed bytes.
  auto huge = OneEntryArchive(4, 0xFFFFFFF0u, 0x33, payload);
  EXPECT_FALSE(Extract(huge, "x.bin").ok);
  ArchiveReader reader(BlockOf(huge));
  ArchiveEntryInfo e;
  // The header itself is accepted; the impossible size is refused only when the entry is
  // extracted.
  ASSERT_TRUE(reader.Next(e));
  std::vector<uint8_t> out;
  EXPECT_EQ(reader.Extract(out), ExtractStatus::kDamaged);
  // An empty vector shows that the claimed size was not used to make room before it was judged.
  EXPECT_TRUE(out.empty());

  // Nor does an unsupported version get a buffer first.
  auto hugeOldVersion = OneEntryArchive(4, 0xFFFFFFFFu, 0x33, payload);
  hugeOldVersion[7 + 13 + 24] = 29;
  EXPECT_FALSE(Extract(hugeOldVersion, "x.bin").ok);

  // A huge claimed packed size does not make a huge unpacked size plausible.
  auto hugeBoth = OneEntryArchive(0xFFFFFF00u, 0xF0000000u, 0x33, payload);
  EXPECT_FALSE(Extract(hugeBoth, "x.bin").ok);

  // Packed size far beyond the block: what is there is read, nothing past the block.
  auto overlong = OneEntryArchive(0x7FFFFFFF, 4, 0x30, payload);
  // All four stored bytes are there and four are wanted, so the false packed size does no harm and
  // the checksum matches.
  EXPECT_TRUE(Extract(overlong, "x.bin").ok);
  auto overlongPacked = OneEntryArchive(0x7FFFFFFF, 4000, 0x33, payload);
  // Here the four bytes present would have to unpack to 4000, so the entry fails.
  EXPECT_FALSE(Extract(overlongPacked, "x.bin").ok);

  // Stored data shorter than the unpacked size: the copy is short and the checksum fails.
  auto shortStored = OneEntryArchive(2, 4, 0x30, payload);
  EXPECT_FALSE(Extract(shortStored, "x.bin").ok);
}

TEST(ArchiveNames, OverlongStoredNamesAreCutButTheirDataStillFound) {
  const std::vector<uint8_t> payload = {9, 8, 7};
  const std::string longName = std::string(150, 'd') + "\\" + std::string(149, 'f');  // 300
  const auto archive = OneEntryArchive(3, 3, 0x30, payload, longName);
  TArchiveEntry* list = nullptr;
  ASSERT_EQ(ListEntries(BlockOf(archive), &list), 1);
  // The stored length stays 300 although the name is cut to 259. The data starts after the full
  // name; counting from the cut one would read it 41 bytes too early.
  EXPECT_EQ(list->nameSize, 300);
  EXPECT_EQ(std::string(list->name), longName.substr(0, 259));
  FreeEntries(list);
  // The cut name is the one to look up by, since it is what the list shows.
  const Extracted r = Extract(archive, longName.substr(0, 259).c_str());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, payload);
}

TEST(ArchiveDamage, EmptyAndForeignBlocks) {
  TArchiveBlock empty;
  uint8_t* data = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(ExtractFile(&data, &size, "anything", empty, ""), 0);
  // The pointer starts out non-null so that the check below proves an empty block resets it.
  TArchiveEntry* list = reinterpret_cast<TArchiveEntry*>(8);
  EXPECT_EQ(ListEntries(empty, &list), 0);
  EXPECT_EQ(list, nullptr);

  std::vector<uint8_t> text(200, 'a');
  EXPECT_FALSE(Extract(text, "a").ok);
  // A complete marker and two more bytes, too few for a block header.
  std::vector<uint8_t> markerOnly = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0, 0x73};
  EXPECT_FALSE(Extract(markerOnly, "a").ok);
  EXPECT_FALSE(ArchiveReader(BlockOf(markerOnly)).HeaderOk());
}

// Headers are checked against their checksums and the block's end: no archive of other RAR
// software (nor our own) trips the check, and each kind of damage is named where it is.
TEST(ArchiveLayout, SoundArchivesPassAndEachDamageIsNamed) {
  const bool testdata = std::filesystem::exists(kRarDir);
  // Without the samples this is an end iterator and the loop does not run. REQUIRE_TESTDATA would
  // skip the hand-made cases below as well.
  for (const auto& file : testdata ? std::filesystem::recursive_directory_iterator(kRarDir)
                                   : std::filesystem::recursive_directory_iterator()) {
    // Notes kept beside the samples and the folders themselves are no archives.
    if (file.path().extension() == ".md" || !file.is_regular_file()) continue;
    const auto archive = ReadFileBytes(file.path());
    EXPECT_EQ(kelvo::media::CheckArchiveLayout(BlockOf(archive)), std::vector<std::string>{})
        << file.path();
  }
  const auto media = ReadFileBytes(std::string(KELVO_BINARY_DIR) + "/media.rar");
  ASSERT_FALSE(media.empty());
  EXPECT_EQ(kelvo::media::CheckArchiveLayout(BlockOf(media)), std::vector<std::string>{});
  // An empty block counts as nothing to report, unlike the 64 bytes without a marker further down.
  EXPECT_EQ(kelvo::media::CheckArchiveLayout(TArchiveBlock{}), std::vector<std::string>{});

  auto sealed = [](std::vector<uint8_t> a) {  // both headers' checksums made right
    // The main header starts at byte 7 and the file header at byte 20.
    for (const size_t start : {7, 20}) {
      const uint16_t size = uint16_t(a[start + 5] | a[start + 6] << 8);
      // The checksum covers the header from byte 2 to its end, leaving out its own two bytes: 11
      // bytes of the main header and 35 of the file header for x.bin. Only the low 16 bits of the
      // CRC are stored.
      const uint32_t crc = Crc32(a.data() + start + 2, size - 2u);
      a[start] = uint8_t(crc), a[start + 1] = uint8_t(crc >> 8);
    }
    return a;
  };
  const std::vector<uint8_t> payload(100, 42);
  const auto good = sealed(OneEntryArchive(100, 100, 0x30, payload));
  EXPECT_EQ(kelvo::media::CheckArchiveLayout(BlockOf(good)), std::vector<std::string>{});
  auto cut = good;
  // The data is the last 100 bytes, so taking 40 away leaves the 60 the message names.
  cut.resize(cut.size() - 40);
  auto short_header = good;
  // Keeps 30 of the 37 bytes of the file header that starts at byte 20.
  short_header.resize(20 + 30);
  auto tiny_header = good;
  // Bytes 25 and 26 hold the file header's size. A size of 5 ends before the size field itself
  // does, so there is no way to find the next block.
  tiny_header[25] = 5, tiny_header[26] = 0;
  struct LayoutCase {
    const char* what;
    std::vector<uint8_t> archive;
    std::string problem;
  };
  const LayoutCase cases[] = {
      {"not an archive", std::vector<uint8_t>(64, 'a'), "has no RAR marker at its start"},
      {"a header left unsealed", [&] {
         // Changes the stored checksum and leaves the header's fields alone, so the entry's name
         // can still be given.
         auto a = good;
         a[20] ^= 1;
         return a;
       }(),
       "header of entry x.bin at byte 20 fails its checksum"},
      {"cut in the data", cut,
       "ends inside the data of entry x.bin (60 of 100 packed bytes are there)"},
      {"cut in a header", short_header, "ends inside a block header at byte 20"},
      {"a header of 5 bytes", tiny_header,
       "has a block header of 5 bytes at byte 20: nothing after it can be read"},
  };
  for (const LayoutCase& c : cases) {
    // The whole list is compared, so each damage has to give exactly one message with no follow-up
    // problems.
    EXPECT_EQ(kelvo::media::CheckArchiveLayout(BlockOf(c.archive)),
              std::vector<std::string>{c.problem})
        << c.what;
  }
}

// Extraction names the entry that failed and why, on stderr once the host asks for it; a
// name that is simply not there is no damage and says nothing.
TEST(ArchiveLayout, FailedExtractionsNameTheEntryAndWhy) {
  // The switch belongs to the one shared log, so it is turned off again at the end. The checks
  // between are all EXPECT, which do not leave the test early.
  TLog::Instance().SetProblemsToStderr(true);
  const std::vector<uint8_t> payload = {1, 2, 3, 4};
  auto bad_crc = OneEntryArchive(4, 4, 0x30, payload, "bad_crc.bin");
  // The last byte belongs to the data, whose checksum was already written, so the two no longer
  // agree.
  bad_crc.back() ^= 1;
  auto cut = OneEntryArchive(4, 4, 0x30, payload, "cut.bin");
  cut.resize(cut.size() - 2);
  auto version = OneEntryArchive(4, 4, 0x30, payload, "version.bin");
  // Byte 44 is the version field of the file header.
  version[7 + 13 + 24] = 36;
  struct FailureCase {
    std::vector<uint8_t> archive;
    const char* name;
    std::string line;
  };
  const FailureCase cases[] = {
      {bad_crc, "bad_crc.bin", "kelvo-3d-saver: archive entry bad_crc.bin: checksum mismatch"},
      {cut, "cut.bin",
       "kelvo-3d-saver: archive entry cut.bin: cut short (2 of 4 packed bytes are there)\n"},
      {version, "version.bin",
       "kelvo-3d-saver: archive entry version.bin: unpack version 36, not one of RAR 1.3 to "
       "2.0, cannot be unpacked\n"},
  };
  for (const FailureCase& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Extract(c.archive, c.name).ok);
    // Made within the same capture, so anything printed about the absent name would show up in the
    // text checked below.
    EXPECT_FALSE(Extract(c.archive, "no_such.bin").ok);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // A search from the back limited to position 0 is a test for a prefix: the message must come
    // before any other output.
    EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
    EXPECT_EQ(err.find("no_such"), std::string::npos) << err;
  }
  TLog::Instance().SetProblemsToStderr(false);
}

}  // namespace
