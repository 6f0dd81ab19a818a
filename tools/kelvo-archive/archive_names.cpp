/*
 * Turns file-system paths into the archive's backslash-separated names and back, and prints packed
 * MS-DOS timestamps. On the way in only the separators change; on the way out a name is split at
 * either separator and rebuilt from the components that are kept, or refused with a reason.
 */
#include "archive_names.h"

#include <cstdio>
#include <vector>

namespace kelvo::archive_cli {

std::string ToArchiveName(const std::filesystem::path& relative) {
  std::string name = relative.generic_string();
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

std::optional<std::string> SafeOutputPath(std::string_view name, std::string* why) {
  auto fail = [why](const char* reason) -> std::optional<std::string> {
    if (why != nullptr) *why = reason;
    return std::nullopt;
  };
  if (name.empty()) return fail("empty name");
  if (name.front() == '\\' || name.front() == '/') return fail("absolute path");
  if (name.size() >= 2 && name[1] == ':') return fail("path with a drive letter");
  std::vector<std::string_view> parts;
  size_t start = 0;
  // With <=, a trailing separator leads to one more pass at start == size(), where substr yields
  // an empty part that is dropped: "a\.\b\" gives "a/b".
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return fail("\"..\" component would leave the output folder");
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty()) return fail("name has no file part");
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::string FormatDosTime(uint32_t dosTime) {
  unsigned date = dosTime >> 16;
  unsigned time = dosTime & 0xFFFF;
  char text[32];
  // A date of 0x586F splits into 44, 3 and 15, so 2024-03-15. Seconds are stored halved: 29 prints
  // as 58.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9),
                (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

}  // namespace kelvo::archive_cli
