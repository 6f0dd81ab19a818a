/*
 * Checks how a TSaverConfig arrives at its settings and dialog texts. Text files packed into an
 * in-memory archive give the defaults and the key path, and values stored under that key path are
 * then laid over them. The fixture joins a scratch directory, a file-backed store and the config,
 * so a test reads an archive first when it needs a special key path or defaults, then stores
 * values, then reads them back. Other tests go the opposite way and compare the store file's text
 * after a write. Bad numbers, missing files and an unusable store must each end in usable
 * settings, not in an error.
 */
#include "host/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "media/log.h"
#include "platform/store/scratch_dir.h"
#include "rar_writer.h"

namespace kelvo::host {
namespace {

using store::testing::ReadText;
using store::testing::ScratchDir;

// An archive in memory holding the given text files.
class TestArchive {
 public:
  // Packs the files in the order given. The writer works into the local sink, so Finish has to run
  // before the sink's bytes are moved into the member.
  explicit TestArchive(const std::vector<std::pair<std::string, std::string>>& files) {
    rarpack::VectorSink sink;
    rarpack::RarWriter writer(sink, rarpack::WriterOptions{});
    writer.Begin();
    for (const auto& [name, text] : files) {
      const auto* p = reinterpret_cast<const uint8_t*>(text.data());
      writer.Add(name, {p, text.size()}, rarpack::DosTime(1704067200, true));
    }
    writer.Finish();
    bytes_ = std::move(sink.data);
  }
  // The block only points into this object's bytes, so the archive must outlive each use of the
  // block.
  TArchiveBlock block() const { return {bytes_.data(), static_cast<uint32_t>(bytes_.size()), 0}; }

 private:
  std::vector<uint8_t> bytes_;
};

// Puts the section header in front, so a test lists just its key lines, each ending in CR LF.
std::string SettingsFile(const std::string& lines) {
  return "[settings]\r\n" + lines;
}

// The config holds a pointer to the store, and the store's file lies in the scratch directory.
// Each test gets its own three objects, so no stored value leaks from one test to the next.
class SaverConfigTest : public ::testing::Test {
 protected:
  SaverConfigTest() : store_(dir_.File("settings.ini")), config_(&store_) {
    // A reporter that does nothing keeps the store's messages out of the test output.
    store_.SetReporter([](const std::string&) {});
  }

  // The archive is gone when this returns. Tests look at the config afterwards, so it must not
  // keep pointers into the block.
  void ReadArchive(const std::vector<std::pair<std::string, std::string>>& files) {
    const TestArchive archive(files);
    config_.ReadConfigFiles(archive.block());
  }
  // Writes under the key path in force now, so an archive that sets Reg_Path has to be read before
  // this is called. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
  void Store(const char* name, uint32_t value) {
    auto key = store_.OpenForWrite(config_.key_path());
    ASSERT_TRUE(key);
    key->WriteDword(name, value);
  }

  // Declaration order is construction order: the store needs the directory's path and the config
  // needs the store's address. Destruction then runs in reverse.
  ScratchDir dir_;
  store::UserStore store_;
  TSaverConfig config_;
};

TEST_F(SaverConfigTest, SettingsFileGivesTheFactoryDefaults) {
  ReadArchive({{"Data\\cfg\\settings.txt",
                SettingsFile("ShowFPS=TRUE\r\nExitOnMouseMove=yes\r\nMasterVolume=70\r\n"
                             "MaxFps=0\r\nSoundWhenLocked=true\r\n"
                             "SoundVolume=0x10\r\nMusic=True\r\nWidth=010\r\nHeight=650px\r\n"
                             "BitCount=sixteen\r\nFSAA=-4\r\nUseDktpSet=tRuE\r\n"
                             "GammControl=  120  \r\nReg_Path=Software\\Maker\\Product\r\n")}});
  TSaverSettings expected;
  expected.show_fps = true;
  expected.exit_on_mouse_move = false;  // only "true" counts
  expected.master_volume = 70;
  expected.music_volume = 100;  // missing: its default
  expected.sound_volume = 16;   // read as C reads "%i"
  expected.enable_music = true;
  expected.enable_effects = false;  // missing: "false"
  // The leading zero makes 010 octal, hence 8.
  expected.width = 8;
  // Reading stops at the first character that is no digit, so 650px gives 650.
  expected.height = 650;
  expected.bit_count = 32;    // not a number: 0, below the only depth there is
  expected.antialiasing = 0;  // -4, brought into 0 to 16
  // The word true counts in any mix of cases, here tRuE.
  expected.use_desktop_settings = true;
  expected.clock_24h = false;  // missing: "false"
  expected.gamma = 120;
  expected.show_time = true;  // no key: built in
  expected.max_fps = 0;
  expected.sound_when_locked = true;
  EXPECT_EQ(config_.defaults(), expected);
  // Nothing is stored yet, so the settings in force equal the defaults.
  EXPECT_EQ(config_.settings(), expected);
  EXPECT_EQ(config_.key_path(), "Software\\Maker\\Product");
}

TEST_F(SaverConfigTest, MissingFilesLeaveTheBuiltInValues) {
  // The section and key are valid, but the file name is not the one looked for, so Width=1 must
  // have no effect.
  ReadArchive({{"Data\\other.txt", "[settings]\nWidth=1\n"}});
  EXPECT_EQ(config_.defaults(), TSaverSettings{});
  EXPECT_EQ(config_.settings(), TSaverSettings{});
  EXPECT_EQ(config_.key_path(), "Software\\Kelvo\\3D Saver");
  EXPECT_EQ(config_.texts().Get(DialogText::kOptionsCaption), "text");

  config_.ReadConfigFiles(TArchiveBlock{});  // no archive at all
  EXPECT_EQ(config_.settings(), TSaverSettings{});
}

TEST_F(SaverConfigTest, KeyPathStaysBuiltInWithoutRegPathAndIsCut) {
  // Names in the archive match ignoring case and separators.
  ReadArchive({{"DATA\\CFG\\SETTINGS.TXT", SettingsFile("Width=1\r\n")}});
  EXPECT_EQ(config_.key_path(), "Software\\Kelvo\\3D Saver");
  EXPECT_EQ(config_.settings().width, 1);

  // A second read on the same config replaces the key path. The 900 characters are cut to 511.
  ReadArchive({{"Data\\cfg\\settings.txt", SettingsFile("Reg_Path=" + std::string(900, 'k'))}});
  EXPECT_EQ(config_.key_path(), std::string(511, 'k'));
}

TEST_F(SaverConfigTest, DialogTextsInFileOrderWithLineBreaksInTheCredits) {
  std::string text = "; captions\r\n[DIALOG]\r\n";
  // Each text is its own index in angle brackets, so two entries swapped in the key table would
  // show up as wrong numbers.
  for (size_t i = 0; i < kDialogTextCount; ++i) {
    const auto id = static_cast<DialogText>(i);
    if (id == DialogText::kCancel) continue;  // left out: "text"
    if (id == DialogText::kAboutCredits) {
      // The percent sign stands for a line break here and is expected back as a newline.
      text += "AboutCredits=Made by%Kelvo\r\n";
    } else if (id == DialogText::kAbout) {
      // 300 characters go in and the first 255 are expected back.
      text += "About=" + std::string(300, 'a') + "\r\n";
    } else {
      text += std::string(DialogTextKey(id)) + "=<" + std::to_string(i) + ">\r\n";
    }
  }
  ReadArchive({{"Data\\cfg\\text.txt", text}});
  const TDialogTexts& texts = config_.texts();
  EXPECT_EQ(texts.Get(DialogText::kOptionsCaption), "<0>");
  EXPECT_EQ(texts.Get(DialogText::kAboutButton), "<25>");
  EXPECT_EQ(texts.Get(DialogText::kCancel), "text");
  EXPECT_EQ(texts.Get(DialogText::kAboutCredits), "Made by\nKelvo");
  EXPECT_EQ(texts.Get(DialogText::kAbout), std::string(255, 'a'));
  // Find gives null for an unknown key, so this stops the test before the pointer is used below.
  ASSERT_NE(texts.Find("style24H"), nullptr);
  EXPECT_EQ(*texts.Find("style24H"), "<17>");
  EXPECT_EQ(*texts.Find("EnableSFX"), "<7>");
  EXPECT_EQ(texts.Find("NoSuchKey"), nullptr);
  EXPECT_EQ(config_.settings(), TSaverSettings{});  // the settings file was not there
}

// One stored value over a block of known values: which field changes, and to what.
TEST_F(SaverConfigTest, StoredValuesFollowTheirRules) {
  // The values differ from what the cases store, so a change is visible. Master volume 70 and
  // music volume 33 also tell apart which of the two the stored MusicVolume reaches: it is the
  // master volume. Flags are stored as 1 for off and 2 for on, and other numbers leave the field
  // alone. Gamma keeps only the low byte: 300 - 256 = 44. A stored 0 for gamma or antialiasing
  // counts as no value.
  TSaverSettings base;
  base.show_fps = true;
  base.clock_24h = false;
  base.antialiasing = 4;
  base.gamma = 90;
  base.master_volume = 70;
  base.music_volume = 33;
  base.use_desktop_settings = true;

  struct Case {
    const char* name;
    uint32_t value;
    void (*change)(TSaverSettings&);
  } cases[] = {
      {"ShowFPS", 1, [](TSaverSettings& s) { s.show_fps = false; }},
      {"ShowFPS", 2, [](TSaverSettings&) {}},
      {"ShowFPS", 0, [](TSaverSettings&) {}},
      {"ShowFPS", 3, [](TSaverSettings&) {}},
      {"DigClock_24H", 2, [](TSaverSettings& s) { s.clock_24h = true; }},
      {"ShowTime", 1, [](TSaverSettings& s) { s.show_time = false; }},
      {"ExitOnMouseMove", 1, [](TSaverSettings& s) { s.exit_on_mouse_move = false; }},
      {"UseDesktopSettings", 1, [](TSaverSettings& s) { s.use_desktop_settings = false; }},
      {"EnableMusic", 1, [](TSaverSettings& s) { s.enable_music = false; }},
      {"EnableSFX", 1, [](TSaverSettings& s) { s.enable_effects = false; }},
      {"GmCntrl", 300, [](TSaverSettings& s) { s.gamma = 44; }},
      {"GmCntrl", 150, [](TSaverSettings& s) { s.gamma = 150; }},
      {"GmCntrl", 0, [](TSaverSettings&) {}},
      {"MusicVolume", 55, [](TSaverSettings& s) { s.master_volume = 55; }},
      {"Height", 1080, [](TSaverSettings& s) { s.height = 1080; }},
      {"Width", 1920, [](TSaverSettings& s) { s.width = 1920; }},
      {"BitCount", 16, [](TSaverSettings&) {}},  // 32 bits is the only depth
      {"FSAA", 0, [](TSaverSettings&) {}},
      {"FSAA", 2, [](TSaverSettings& s) { s.antialiasing = 2; }},
      {"SoundVolume", 5, [](TSaverSettings&) {}},  // never stored
      // The cap's 0 is "no cap", a value of its own.
      {"MaxFps", 0, [](TSaverSettings& s) { s.max_fps = 0; }},
      {"MaxFps", 45, [](TSaverSettings& s) { s.max_fps = 45; }},
      {"SoundWhenLocked", 2, [](TSaverSettings& s) { s.sound_when_locked = true; }},
      {"SoundWhenLocked", 0, [](TSaverSettings&) {}},
  };
  for (const Case& c : cases) {
    // Removing the file leaves each case with just its own value. On the first pass there is no
    // file yet, which remove accepts.
    std::filesystem::remove(store_.path());
    Store(c.name, c.value);
    TSaverSettings read = base;
    config_.ReadStoredSettings(read);
    TSaverSettings expected = base;
    c.change(expected);
    // Comparing the whole struct also catches a value that lands in a second field.
    EXPECT_EQ(read, expected) << c.name << "=" << c.value;
  }
}

// Every number is kept in its range, from the settings file, from the store and on its way
// into the store, with one log line for each value that had to move.
TEST_F(SaverConfigTest, NumbersOutsideTheirRangesAreBroughtIntoThem) {
  const std::string log_path = dir_.File("config.log");
  // The log is one object shared by the whole process, so it is closed and switched off again
  // before the test ends.
  TLog& log = TLog::Instance();
  log.SetEnabled(true);
  ASSERT_TRUE(log.Open(log_path.c_str()));

  ReadArchive({{"Data\\cfg\\settings.txt",
                SettingsFile("MasterVolume=4294967295\r\nMusicVolume=-5\r\nSoundVolume=101\r\n"
                             "BitCount=16\r\nFSAA=99\r\nGammControl=5\r\nWidth=100000\r\n")}});
  const TSaverSettings& d = config_.defaults();
  // 4294967295 is taken as a large number and gives the upper limit. Read as -1 it would have
  // given 0.
  EXPECT_EQ(d.master_volume, 100);
  EXPECT_EQ(d.music_volume, 0);
  EXPECT_EQ(d.sound_volume, 100);
  EXPECT_EQ(d.bit_count, 32);
  EXPECT_EQ(d.antialiasing, 16);
  EXPECT_EQ(d.gamma, 10);
  EXPECT_EQ(d.width, 16384);

  // Narrows the sizes from here on: width 640 to 1920, height 480 to 1080. The file's width above
  // was still held to 16384.
  config_.SetSizeRange(640, 480, 1920, 1080);
  struct Case {
    const char* name;
    uint32_t value;
    int32_t TSaverSettings::*field;
    int32_t want;
  } cases[] = {
      {"MusicVolume", 4294967295u, &TSaverSettings::master_volume, 100},
      {"GmCntrl", 255, &TSaverSettings::gamma, 200},
      {"GmCntrl", 2, &TSaverSettings::gamma, 10},
      {"FSAA", 4294967295u, &TSaverSettings::antialiasing, 16},
      {"BitCount", 16, &TSaverSettings::bit_count, 32},
      {"Width", 4000, &TSaverSettings::width, 1920},
      {"Height", 100, &TSaverSettings::height, 480},
      {"MaxFps", 100000, &TSaverSettings::max_fps, 1000},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(store_.path());
    Store(c.name, c.value);
    TSaverSettings read;
    config_.ReadStoredSettings(read);
    EXPECT_EQ(read.*c.field, c.want) << c.name << "=" << c.value;
  }
  std::filesystem::remove(store_.path());
  // A flag has no nearest valid value, so 7 is ignored and the true set beforehand stays.
  Store("ShowFPS", 7);
  TSaverSettings read;
  read.show_fps = true;
  config_.ReadStoredSettings(read);
  EXPECT_TRUE(read.show_fps);

  // Four of these are out of range. Height 600 lies within 480 to 1080, so it is stored as it is
  // and adds no log line.
  TSaverSettings wild;
  wild.master_volume = -3;
  wild.gamma = 500;
  wild.bit_count = 16;
  wild.width = 99999;
  wild.height = 600;
  config_.WriteStoredSettings(wild);
  const std::string stored = ReadText(store_.path());
  // The newlines on both sides make the whole line match, so Width=1920 can't be found inside a
  // longer number.
  for (const char* line : {"\nMusicVolume=0\n", "\nGmCntrl=200\n", "\nBitCount=32\n",
                           "\nWidth=1920\n", "\nHeight=600\n"}) {
    EXPECT_NE(stored.find(line), std::string::npos) << line << " in " << stored;
  }

  log.Close();
  log.SetEnabled(false);
  const std::string text = ReadText(log_path);
  EXPECT_NE(text.find("the settings file's master volume 4294967295 is outside 0 to 100: 100 is "
                      "used"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("the stored bit count 16 is outside 32 to 32: 32 is used"), std::string::npos)
      << text;
  EXPECT_NE(text.find("the stored ShowFPS 7 is neither 1 (off) nor 2 (on): not used"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("the gamma 500 is outside 10 to 200: 200 is used"), std::string::npos)
      << text;
  // Seven from the file, eight from the store, the flag, and four on the way in.
  // Counted from this test's first line: what earlier tests left unlogged comes first.
  const size_t first = text.find("the settings file's master volume");
  size_t lines = 0;
  for (const char* words : {" is outside ", " is neither "}) {
    // Each search restarts one character after the last hit, so every occurrence is counted once
    // and the loop ends at npos.
    for (size_t at = text.find(words, first); at != std::string::npos;
         at = text.find(words, at + 1)) {
      ++lines;
    }
  }
  EXPECT_EQ(lines, 7u + 8u + 1u + 4u) << text;
}

TEST_F(SaverConfigTest, WritesEveryValueInOrderAndReadsThemBack) {
  TSaverSettings s;
  s.show_fps = true;
  s.clock_24h = false;
  s.enable_effects = false;
  s.gamma = 120;
  s.height = 1080;
  s.width = 1920;
  s.bit_count = 32;
  s.antialiasing = 4;
  s.master_volume = 65;
  s.music_volume = 12;  // not stored
  s.max_fps = 30;
  config_.WriteStoredSettings(s);
  // Fields the test leaves alone are written too, such as ShowTime=2. The master volume 65 goes
  // out under the name MusicVolume.
  EXPECT_EQ(ReadText(store_.path()),
            "[Software\\Kelvo\\3D Saver]\nShowFPS=2\nDigClock_24H=1\nShowTime=2\n"
            "ExitOnMouseMove=2\nUseDesktopSettings=1\nEnableMusic=2\nEnableSFX=1\n"
            "GmCntrl=120\nHeight=1080\nWidth=1920\nBitCount=32\nFSAA=4\nMusicVolume=65\n"
            "MaxFps=30\nEveryMonitor=1\nSoundWhenLocked=1\n");

  TSaverSettings read;
  config_.ReadStoredSettings(read);
  TSaverSettings expected = s;
  // The music volume 12 never reached the store, so the fresh struct keeps its default of 100.
  expected.music_volume = 100;
  EXPECT_EQ(read, expected);
}

TEST_F(SaverConfigTest, UnusableStoreChangesAndStoresNothing) {
  store::testing::WriteText(dir_.File("file"), "x");
  // The path runs through a regular file as if it were a directory, so the store's file can't be
  // created. Width 1 must survive the failed write and read.
  store::UserStore blocked(dir_.File("file/settings.ini"));
  blocked.SetReporter([](const std::string&) {});
  TSaverConfig config(&blocked);
  TSaverSettings s;
  s.width = 1;
  config.WriteStoredSettings(s);
  config.ReadStoredSettings(s);
  EXPECT_EQ(s.width, 1);
  EXPECT_EQ(ReadText(dir_.File("file")), "x");

  // A damaged store reads as nothing stored.
  store::testing::WriteText(store_.path(), "[Software\\Kelvo\\3D Saver]\nWidth=1\n??\n");
  TSaverSettings t;
  config_.ReadStoredSettings(t);
  // The unreadable last line discards the whole store, including the well-formed Width=1 before
  // it.
  EXPECT_EQ(t, TSaverSettings{});
}

TEST_F(SaverConfigTest, DescriptionNamesValuesTheirOriginAndTheStore) {
  ReadArchive({{"Data\\cfg\\settings.txt", SettingsFile("Width=640\r\nFSAA=4\r\n")}});
  Store("Width", 1024);
  // A stored 0 counts as absent for this value, so the description shows the settings file's 4 and
  // calls it a default.
  Store("FSAA", 0);
  const std::string text = config_.DescribeSettings();
  EXPECT_NE(text.find("width                  1024   (stored)"), std::string::npos) << text;
  EXPECT_NE(text.find("antialiasing           4      (default)"), std::string::npos) << text;
  EXPECT_NE(text.find("show time              yes    (default)"), std::string::npos) << text;
  EXPECT_NE(text.find(store_.path() + ", key [Software\\Kelvo\\3D Saver]"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace kelvo::host
