#include "platform/sys/power.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kelvo::sys {
namespace {

// The first line of a small attribute file; empty when it cannot be read.
std::string Attribute(const std::filesystem::path& supply, const char* name) {
  std::ifstream in(supply / name);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

bool OnBatteryPower(const std::string& folder) {
  std::error_code ec;
  bool discharging = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string type = Attribute(entry.path(), "type");
    if (type == "Mains" || type == "USB") {
      if (Attribute(entry.path(), "online") == "1") return false;
    } else if (type == "Battery") {
      // A peripheral's battery (a mouse, a headset) powers nothing of ours.
      if (Attribute(entry.path(), "scope") == "Device") continue;
      if (Attribute(entry.path(), "status") == "Discharging") discharging = true;
    }
  }
  return discharging;
}

std::string PowerSupplyFolder() {
  const char* dir = std::getenv("KELVO_POWER_SUPPLY_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "/sys/class/power_supply";
}

}  // namespace kelvo::sys
