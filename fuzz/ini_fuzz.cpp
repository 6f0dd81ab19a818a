// Arbitrary text through the INI reader: lookups must not fail, and what it read must
// survive being written out and read again unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/store/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kelvo::store::IniFile;
  const IniFile ini(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& section : ini.sections()) {
    for (const auto& entry : section.entries) {
      if (entry.value.size() > IniFile::kMaxValue) std::abort();
      if (ini.Find(section.name, entry.key) == nullptr) std::abort();
    }
  }
  ini.Get("settings", "Width", "800");
  const std::string text = ini.Serialize();
  if (IniFile(text).Serialize() != text) std::abort();
  return 0;
}
