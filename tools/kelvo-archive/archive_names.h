#pragma once
// Names inside the archive ("\" separated, relative to the packed folder) and the paths
// they may be extracted to.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::archive_cli {

// "Data/cfg/settings.txt" -> "Data\cfg\settings.txt".
std::string ToArchiveName(const std::filesystem::path& relative);

// The "/" separated relative path an entry may be written to, or nullopt with the
// reason in *why: absolute names, drive letters and ".." components could reach outside
// the output folder. "\" and "/" both separate; empty and "." components are dropped.
std::optional<std::string> SafeOutputPath(std::string_view name, std::string* why);

// MS-DOS date and time as "YYYY-MM-DD HH:MM:SS".
std::string FormatDosTime(uint32_t dosTime);

}  // namespace kelvo::archive_cli
