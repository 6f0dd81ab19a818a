// Unicode entry names: the compact UTF-16 form RAR stores after the 8-bit name, decoded
// from hand-made fields of every operation, refused when damaged (each field is its own
// exact-size buffer, so a read past it shows under AddressSanitizer), and encoded so that
// it decodes back to the same name.
#include "media/rar_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::media {
namespace {

using Bytes = std::vector<uint8_t>;

// narrow, a NUL, then the encoded bytes.
Bytes Field(const std::string& narrow, const Bytes& encoded) {
  Bytes field(narrow.begin(), narrow.end());
  field.push_back(0);
  field.insert(field.end(), encoded.begin(), encoded.end());
  return field;
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

struct DecodeCase {
  const char* name;
  Bytes field;
  std::string want;
};

TEST(RarUnicodeNames, EveryOperationDecodes) {
  const DecodeCase cases[] = {
      // As RAR on Windows wrote it (the shared test archive Rar2.rar): the common high byte
      // 0x04 for four Cyrillic letters, then the four ASCII bytes copied from "????.txt".
      {"high byte and copy",
       Field("????.txt", {0x04, 0x55, 0x42, 0x35, 0x41, 0x42, 0xC0, 0x02}),
       "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt"},
      {"low bytes", Field("abcd", {0x00, 0x00, 'w', 'x', 'y', 'z'}), "wxyz"},
      {"whole units", Field("?", {0x00, 0x80, 0xAC, 0x20}), "\xE2\x82\xAC"},  // U+20AC
      {"surrogate pair", Field("??", {0x00, 0xA0, 0x3D, 0xD8, 0x00, 0xDE}),
       "\xF0\x9F\x98\x80"},  // U+1F600
      // Copies with a correction byte, under the high byte: 0xE0 + 0x30 = 0x10 -> U+0410.
      {"corrected copy", Field("\xE0\xE1\xE2", {0x04, 0xC0, 0x81, 0x30}),
       "\xD0\x90\xD0\x91\xD0\x92"},
      {"a flag byte with nothing after it",
       Field("abcdefgh", {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}), "abcdefgh"},
      {"longest copy", Field(std::string(129, 'q'), {0x00, 0xC0, 0x7F}), std::string(129, 'q')},
      // Without a NUL the flag marks a name that is UTF-8 itself.
      {"UTF-8 name", Text("\xCE\xB1\xCE\xB2.txt"), "\xCE\xB1\xCE\xB2.txt"},
  };
  for (const DecodeCase& c : cases) {
    std::string got;
    std::string why;
    EXPECT_TRUE(DecodeUnicodeName(c.field, &got, &why)) << c.name << ": " << why;
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(RarUnicodeNames, DamagedFieldsAreRefusedWithoutReadingPastThem) {
  Bytes many_units = {0x00};
  for (int i = 0; i < 300; ++i) many_units.insert(many_units.end(), {0x00, 'a', 'b', 'c', 'd'});
  const DecodeCase cases[] = {
      {"empty field", {}, ""},
      {"nothing after the NUL", Field("a.txt", {}), ""},
      {"only the high byte", Field("a.txt", {0x04}), ""},
      {"whole unit cut short", Field("a", {0x00, 0x80, 0x41}), ""},
      {"correction cut short", Field("ab", {0x00, 0xC0, 0x80}), ""},
      {"copy past the 8-bit name", Field("ab", {0x00, 0xC0, 0x01}), ""},
      {"lying copy after a letter", Field("abc", {0x00, 0x3C, 'x', 0x05}), ""},
      {"a NUL unit", Field("ab", {0x00, 0x00, 0x00}), ""},
      {"lone high surrogate", Field("a", {0x00, 0x80, 0x3D, 0xD8}), ""},
      {"lone low surrogate", Field("a", {0x00, 0x80, 0x00, 0xDE}), ""},
      {"more than 1024 units", Field("x", many_units), ""},
      {"invalid UTF-8 without a NUL", Text("caf\xE9.txt"), ""},
  };
  for (const DecodeCase& c : cases) {
    // An exact-size copy: nothing lies after it.
    const Bytes field = c.field;
    std::string got = "unchanged";
    std::string why;
    EXPECT_FALSE(DecodeUnicodeName(field, &got, &why)) << c.name << " gave " << got;
    EXPECT_TRUE(got.empty()) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

// Names as packers meet them; the 8-bit side as kelvo-archive writes it (UTF-8) and as RAR
// on Windows writes it (its code page, "?" where a letter has none).
TEST(RarUnicodeNames, EncodedNamesDecodeToTheSameName) {
  const std::string names[] = {
      "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt",                      // Cyrillic
      "Data\\\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC\\a.txt",  // Greek
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\\\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4.bin",  // CJK
      "cafe\xCC\x81 na\xC3\xAFve.txt",                             // combining and composed
      "\xF0\x9F\x8C\x8A sea \xF0\x9F\x9A\xA2.png",                 // beyond the BMP
      "\xC3\x80" + std::string(200, 'a') + "\xD0\x96",             // long ASCII runs
      "\xC4\x80\xC5\x81\xC6\x82\xC7\x83\xD0\x84",                  // many high bytes
  };
  for (const std::string& name : names) {
    std::u16string wide;
    ASSERT_TRUE(Utf8ToUtf16(name, &wide)) << name;
    const std::string question_marks(wide.size(), '?');
    for (const std::string& narrow : {name, question_marks}) {
      const Bytes field = Field(narrow, EncodeUnicodeName(narrow, wide));
      std::string got;
      std::string why;
      EXPECT_TRUE(DecodeUnicodeName(field, &got, &why)) << name << ": " << why;
      EXPECT_EQ(got, name);
    }
  }
}

TEST(RarUnicodeNames, Utf8IsCheckedAndEightBitNamesShowAsUtf8) {
  std::u16string wide;
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80",
                          "\xFF"}) {
    EXPECT_FALSE(Utf8ToUtf16(bad, &wide)) << bad;
  }
  EXPECT_TRUE(Utf8ToUtf16("\xF4\x8F\xBF\xBF", &wide));  // U+10FFFF
  EXPECT_EQ(wide, std::u16string(u"\U0010FFFF"));
  EXPECT_EQ(EightBitNameAsUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(EightBitNameAsUtf8("caf\xE9"), "caf\xC3\xA9");  // Latin-1
  EXPECT_NE(EightBitNameAsUtf8("\xE9.txt"), EightBitNameAsUtf8("\xE8.txt"));
}

}  // namespace
}  // namespace kelvo::media
