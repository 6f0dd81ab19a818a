// The power source read from power-supply folders laid out as the kernel lays out
// /sys/class/power_supply.
#include "platform/sys/power.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/store/scratch_dir.h"

namespace kelvo::sys {
namespace {

// One supply: its folder name and attribute files.
struct Supply {
  std::string name;
  // Each key becomes a file in the supply's folder and each value that file's content.
  std::map<std::string, std::string> attributes;
};

// A battery counts when it is discharging and no supply is online. The USB-C row shows that an
// online USB source is enough to give false even with the mains off and the battery still
// discharging. The last row shows that a battery of scope Device, here a full one, does not hide
// the laptop's own.
TEST(OnBatteryPower, OnlyADischargingBatteryWithoutMainsCounts) {
  struct Case {
    const char* what;
    std::vector<Supply> supplies;
    bool battery;
  };
  const Supply mains_off{"AC", {{"type", "Mains"}, {"online", "0"}}};
  const Supply mains_on{"AC", {{"type", "Mains"}, {"online", "1"}}};
  const Supply discharging{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}};
  const Case cases[] = {
      {"a desktop: no supplies at all", {}, false},
      {"a laptop unplugged", {mains_off, discharging}, true},
      {"a laptop plugged in", {mains_on, {"BAT0", {{"type", "Battery"}, {"status", "Charging"}}}}, false},
      {"plugged in, full", {mains_on, {"BAT0", {{"type", "Battery"}, {"status", "Full"}}}}, false},
      {"charged over USB-C",
       {mains_off, discharging, {"ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}}}},
       false},
      {"only a wireless mouse's battery",
       {mains_on, {"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}}},
       false},
      {"a mouse's battery beside the laptop's",
       {mains_off, discharging,
        {"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Full"}}}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so supplies written for an earlier one cannot affect the answer.
    // A case without supplies leaves it empty.
    store::testing::ScratchDir dir;
    for (const Supply& s : c.supplies) {
      std::filesystem::create_directories(dir.path() / s.name);
      for (const auto& [name, value] : s.attributes) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // OnBatteryPower reads it. The newline must not spoil the comparison of values.
        std::ofstream(dir.path() / s.name / name) << value << "\n";
      }
    }
    EXPECT_EQ(OnBatteryPower(dir.path().string()), c.battery);
  }
  // A folder that does not exist gives the same answer as an empty one.
  EXPECT_FALSE(OnBatteryPower("/nonexistent/power_supply"));
}

}  // namespace
}  // namespace kelvo::sys
