// The saver's media archive, embedded as MEDIADATA 455 the way the saver embeds it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "media/archive.h"

namespace {

// Binary mode keeps line endings and zero bytes as they are on disk, so the result can be compared
// byte for byte. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Extracts name from the embedded archive; empty string with a failure when missing.
std::string Extract(const char* name) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  TArchiveBlock block = LoadArchive(455);
  // Success is exactly 1; any other result fails the test without stopping it, and the caller goes
  // on with an empty string.
  if (ExtractFile(&data, &size, name, block, "") != 1) {
    ADD_FAILURE() << "cannot extract " << name;
    return {};
  }
  // The bytes are copied by count, so embedded zeros survive, and copied before the buffer is
  // freed, which is this function's job once extraction succeeds.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::free(data);
  return bytes;
}

// section -> key -> value, as the saver's INI reader sees a plain file.
using Ini = std::map<std::string, std::map<std::string, std::string>>;

Ini ParseIni(const std::string& text) {
  Ini ini;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    // getline removes only the newline, so a CRLF file would otherwise leave a carriage return at
    // the end of every value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // For "[settings]" the bracket is found at 9, so 8 characters from index 1 give "settings".
      section = line.substr(1, line.find(']') - 1);
    } else if (size_t eq = line.find('='); eq != std::string::npos) {
      // Splits at the first '=', so a value may contain more of them. Nothing is trimmed, a
      // repeated key keeps its last value, and keys ahead of any section header land under the
      // empty name.
      ini[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return ini;
}

TEST(ArchiveResourceTest, LoadArchiveFindsTheEmbeddedArchive) {
  TArchiveBlock block = LoadArchive(455);
  ASSERT_NE(block.data, nullptr);
  EXPECT_EQ(block.position, 0u);
  const std::string onDisk = ReadFile(KELVO_BINARY_DIR "/media.rar");
  // Must stop the test on a mismatch: the memcmp below reads onDisk.size() bytes from the block.
  ASSERT_EQ(block.size, onDisk.size());
  EXPECT_EQ(std::memcmp(block.data, onDisk.data(), onDisk.size()), 0);
  // The seventh signature byte is zero, so the length is given explicitly; a string comparison
  // would stop before it.
  EXPECT_EQ(std::memcmp(block.data, "Rar!\x1a\x07\x00", 7), 0);

  TArchiveBlock other = LoadArchive(456);
  EXPECT_EQ(other.data, nullptr);
  EXPECT_EQ(other.size, 0u);
}

TEST(ArchiveResourceTest, ConfigFilesComeOutUnchanged) {
  for (const char* name : {"cfg/settings.txt", "cfg/text.txt"}) {
    EXPECT_EQ(Extract((std::string("Data/") + name).c_str()),
              ReadFile(std::string(KELVO_DATA_SOURCE_DIR "/") + name))
        << name;
  }
}

TEST(ArchiveResourceTest, SettingsFileShipsTheFactoryDefaults) {
  // Backslashes here, and capitals in the dialog test, against the forward slashes above: lookup
  // has to accept either separator and ignore case.
  Ini ini = ParseIni(Extract("Data\\cfg\\settings.txt"));
  const std::map<std::string, std::string> expected = {{"ShowFPS", "false"},
                                                       {"ExitOnMouseMove", "false"},
                                                       {"MasterVolume", "70"},
                                                       {"MusicVolume", "100"},
                                                       {"SoundVolume", "100"},
                                                       {"Music", "true"},
                                                       {"SFX", "true"},
                                                       {"Width", "800"},
                                                       {"Height", "650"},
                                                       {"BitCount", "32"},
                                                       {"FSAA", "0"},
                                                       {"UseDktpSet", "true"},
                                                       {"DigClock_24H", "false"},
                                                       {"GammControl", "100"},
                                                       {"MaxFps", "60"},
                                                       {"SoundWhenLocked", "false"},
                                                       {"Reg_Path", "Software\\Kelvo\\3D Saver"}};
  // Compares whole maps, so an extra key fails as well as a missing or changed one.
  EXPECT_EQ(ini["settings"], expected);
}

TEST(ArchiveResourceTest, DialogTextFileHasEveryKey) {
  Ini ini = ParseIni(Extract("DATA/CFG/TEXT.TXT"));
  const char* keys[] = {"OptionsCaption", "VideoModeSelection",
                        "Bits",           "UseDesktop",
                        "SoundControl",   "MasterVolume",
                        "EnableMusic",    "EnableSFX",
                        "Graphics",       "Gamma",
                        "FullscreenAA",   "AASamples",
                        "AANone",         "MiscOptions",
                        "ShowFPS",        "ShowTime",
                        "style12h",       "style24h",
                        "ExitMouseMove",  "About",
                        "RestoreDef",     "Ok",
                        "Cancel",         "AboutCaption",
                        "AboutCredits",   "AboutButton",
                        "FrameRateLimit", "NoLimit",
                        "FramesPerSecond", "SoundWhenLocked"};
  const auto& dialog = ini["DIALOG"];
  // With the lookups below, an equal count also rules out keys that are not in the list.
  EXPECT_EQ(dialog.size(), std::size(keys));
  for (const char* key : keys) {
    auto it = dialog.find(key);
    ASSERT_NE(it, dialog.end()) << key;
    EXPECT_FALSE(it->second.empty()) << key;
    // At most 255 characters, which leaves one of 256 for the terminator.
    EXPECT_LT(it->second.size(), 256u) << key << " must fit the dialog's text buffers";
  }
  EXPECT_NE(dialog.at("AboutCredits").find('%'), std::string::npos);
  // Indexing may insert an empty section, which then fails here; the dialog reference stays valid
  // because map insertion moves no elements.
  EXPECT_FALSE(ini["CREDITS"].empty()) << "the About box's credits";
}

}  // namespace
