#include "platform/store/ini_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/store/scratch_dir.h"

namespace kelvo::store {
namespace {

constexpr const char* kText =
    "; leading comment\r\n"
    "orphan=before any section\r\n"
    "[Settings]\r\n"
    "  Width = 1024  \r\n"
    "Width=640\r\n"
    "   ; indented comment=not a key\r\n"
    "Title=a=b ; kept\r\n"
    "Empty=\r\n"
    "no equals sign here\r\n"
    "[ Other ]\r\n"
    "Width=1\r\n"
    "[settings]\r\n"
    "Late=yes\r\n"
    "Width=2";  // no line end at the end of the file

TEST(IniFile, ReadsKeysWithTheProfileRules) {
  const IniFile ini(kText);
  struct Case {
    const char* section;
    const char* key;
    std::string expected;
  } cases[] = {
      {"settings", "width", "1024"},        // case, trimming, first occurrence wins
      {"SETTINGS", "Title", "a=b ; kept"},  // first "=" splits, ";" inside a value stays
      {"Settings", "Empty", ""},
      {"Settings", "Late", "yes"},  // a section seen twice is searched in order
      {"Other", "Width", "1"},      // section names are trimmed
      {"Settings", "orphan", "-"},  // keys before any section belong nowhere
      {"Settings", "; indented comment", "-"},
      {"Missing", "Width", "-"},
      {"Settings", "Missing", "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.Get(c.section, c.key, "-"), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(ini.skipped_lines(), 2u);
  EXPECT_EQ(ini.first_skipped_line(), 2u);
}

TEST(IniFile, CutsValuesAt1023Characters) {
  const std::string exact(1023, 'x');
  const std::string longer = std::string(1023, 'y') + "TAIL";
  const IniFile ini("[s]\r\nexact=" + exact + "\r\nlong=" + longer + "\r\nafter=1\r\n");
  EXPECT_EQ(ini.Get("s", "exact", ""), exact);
  EXPECT_EQ(ini.Get("s", "long", ""), std::string(1023, 'y'));
  EXPECT_EQ(ini.Get("s", "after", ""), "1");  // the long line did not swallow the next one
}

TEST(IniFile, SkipsByteOrderMarkAndUnclosedSection) {
  const IniFile ini("\xEF\xBB\xBF[a]\nk=1\n[b\nk=2\n");
  EXPECT_EQ(ini.Get("a", "k", ""), "1");
  EXPECT_EQ(ini.Get("b", "k", "-"), "-");
  EXPECT_EQ(ini.Get("a", "k2", "-"), "-");
  EXPECT_EQ(ini.skipped_lines(), 1u);  // the "[b" line; "k=2" still lands in [a]
  EXPECT_EQ(ini.sections().size(), 1u);
  EXPECT_EQ(ini.sections()[0].entries.size(), 2u);
}

TEST(IniFile, LoadsFilesAndRefusesWhatCannotBeRead) {
  testing::ScratchDir dir;
  testing::WriteText(dir.File("a.ini"), "[x]\r\nv=3\r\n");
  IniFile ini("[stale]\nv=1\n");
  ASSERT_TRUE(IniFile::Load(dir.File("a.ini"), &ini));
  EXPECT_EQ(ini.Get("x", "v", ""), "3");
  EXPECT_EQ(ini.Get("stale", "v", "-"), "-");

  EXPECT_FALSE(IniFile::Load(dir.File("missing.ini"), &ini));
  EXPECT_TRUE(ini.sections().empty());
  EXPECT_FALSE(IniFile::Load(dir.path().string(), &ini));  // a folder
}

TEST(IniFile, SerializedTextReadsBackTheSame) {
  const IniFile ini("[A]\nk=1\nj = two\n[B]\nk=3\n");
  EXPECT_EQ(ini.Serialize(), "[A]\nk=1\nj=two\n\n[B]\nk=3\n");
  const IniFile again(ini.Serialize());
  EXPECT_EQ(again.Get("a", "J", ""), "two");
  EXPECT_EQ(again.Get("b", "k", ""), "3");
}

}  // namespace
}  // namespace kelvo::store
