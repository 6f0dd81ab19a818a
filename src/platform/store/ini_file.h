#pragma once
// An initialization-file reader with the private-profile rules: "[section]" lines,
// "key=value" lines, ";" comment lines; section and key names compare ignoring ASCII
// case; names and values are trimmed of blanks; a value longer than kMaxValue characters
// is cut; the first occurrence of a key wins. Lines of any other shape are skipped (and
// counted, so a stricter user such as the settings store can call the file damaged).
// Lines end in LF or CRLF; any length is read.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::store {

struct IniEntry {
  std::string key;
  std::string value;
};

struct IniSection {
  std::string name;
  std::vector<IniEntry> entries;
};

class IniFile {
 public:
  static constexpr size_t kMaxValue = 1023;

  IniFile() = default;
  explicit IniFile(std::string_view text);

  // False when the file cannot be read; *out is then empty.
  static bool Load(const std::string& path, IniFile* out);

  // The value, or fallback when the section or the key is missing.
  std::string Get(std::string_view section, std::string_view key, std::string_view fallback) const;
  const std::string* Find(std::string_view section, std::string_view key) const;

  // Sections in file order; a name seen twice gives two sections.
  const std::vector<IniSection>& sections() const { return sections_; }
  std::vector<IniSection>& sections() { return sections_; }
  // Lines that were neither blank, a comment, a section nor a key: skipped.
  size_t skipped_lines() const { return skipped_lines_; }
  // Number (from 1) of the first skipped line; 0 when none was.
  size_t first_skipped_line() const { return first_skipped_line_; }

  // "[name]" and "key=value" lines, LF line ends, a blank line between sections.
  std::string Serialize() const;

 private:
  void ParseLine(std::string_view line, size_t number);
  void Skip(size_t number);

  std::vector<IniSection> sections_;
  size_t skipped_lines_ = 0;
  size_t first_skipped_line_ = 0;
};

// ASCII case-insensitive equality, as the reader compares names.
bool SameName(std::string_view a, std::string_view b);

}  // namespace kelvo::store
