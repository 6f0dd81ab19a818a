/*
 * Parses text line by line into an ordered list of sections with their entries, looks values up in
 * it and writes it back as text. Each entry joins the section opened last, so line order decides
 * ownership. Lines that fit no known shape are only counted, which leaves it to the caller to
 * accept or reject the file. Comments and skipped lines are not stored, so they do not survive a
 * round trip through Serialize.
 */
#include "platform/store/ini_file.h"

#include <cstdio>
#include <memory>

namespace kelvo::store {
namespace {

// Holds the carriage return, so trimming also removes what a CRLF line end leaves after the split
// at the line feed.
constexpr std::string_view kBlanks = " \t\r\f\v";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
  const size_t begin = s.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  const size_t end = s.find_last_not_of(kBlanks);
  return s.substr(begin, end - begin + 1);
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

IniFile::IniFile(std::string_view text) {
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  size_t number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    ParseLine(text.substr(0, end), ++number);
    // The last line may lack a line feed. Without this break npos + 1 would wrap to 0, nothing
    // would be removed and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

void IniFile::Skip(size_t number) {
  if (skipped_lines_++ == 0) first_skipped_line_ = number;
}

void IniFile::ParseLine(std::string_view line, size_t number) {
  line = Trim(line);
  if (line.empty() || line.front() == ';') return;
  if (line.front() == '[') {
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return Skip(number);
    // Text after the bracket is ignored: "[ a ] x" opens section "a".
    sections_.push_back({std::string(Trim(line.substr(1, close - 1))), {}});
    return;
  }
  const size_t equals = line.find('=');
  // Without an equals sign substr takes the whole line as the key; the npos test below then skips
  // it.
  const std::string_view key = Trim(line.substr(0, equals));
  // A key outside any section belongs nowhere and cannot be looked up.
  if (equals == std::string_view::npos || key.empty() || sections_.empty()) return Skip(number);
  std::string_view value = Trim(line.substr(equals + 1));
  // Blanks the cut leaves at the end go too, so the value reads the same when written back.
  if (value.size() > kMaxValue) value = Trim(value.substr(0, kMaxValue));
  sections_.back().entries.push_back({std::string(key), std::string(value)});
}

bool IniFile::Load(const std::string& path, IniFile* out) {
  *out = IniFile();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
  // fread returns 0 both at the end and on an error, so only this check keeps a partly read file
  // from passing as complete.
  if (std::ferror(file.get())) return false;
  *out = IniFile(text);
  return true;
}

// The pointer leads into this object's own storage, so changing the sections or destroying the
// object can invalidate it. Null means missing, while a present but empty value gives a pointer to
// an empty string.
const std::string* IniFile::Find(std::string_view section, std::string_view key) const {
  for (const IniSection& s : sections_) {
    // The search goes on past a section that matches but lacks the key, since a later section may
    // bear the same name.
    if (!SameName(s.name, section)) continue;
    for (const IniEntry& e : s.entries) {
      if (SameName(e.key, key)) return &e.value;
    }
  }
  return nullptr;
}

std::string IniFile::Get(std::string_view section, std::string_view key,
                         std::string_view fallback) const {
  const std::string* value = Find(section, key);
  return value != nullptr ? *value : std::string(fallback);
}

std::string IniFile::Serialize() const {
  std::string out;
  for (const IniSection& s : sections_) {
    if (!out.empty()) out += '\n';
    out += '[' + s.name + "]\n";
    for (const IniEntry& e : s.entries) out += e.key + '=' + e.value + '\n';
  }
  return out;
}

}  // namespace kelvo::store
