#pragma once
// Whether the machine runs on battery power, read from the kernel's power-supply class
// (/sys/class/power_supply, what upower reads too). Reading only; nothing is cached.

#include <string>

namespace kelvo::sys {

// True when some battery is discharging and no mains adapter (or USB supply) is online.
// A machine without a battery, or a folder that cannot be read, is on mains.
bool OnBatteryPower(const std::string& folder);

// The folder to read: $KELVO_POWER_SUPPLY_DIR when set (tests point it at a made-up
// tree), else /sys/class/power_supply.
std::string PowerSupplyFolder();

}  // namespace kelvo::sys
