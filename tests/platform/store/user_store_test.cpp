/*
 * Drives UserStore through a real settings file and compares the text on disk byte for byte. A key
 * opened for writing gathers changes until Flush or its destruction, which reads the file again
 * and merges them in. Tests therefore close or flush a key before they look at the file. Problems
 * arrive as lines through the reporter, which the fixture collects. The path test stands apart and
 * works only on environment variables.
 */
#include "platform/store/user_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/store/scratch_dir.h"

namespace kelvo::store {
namespace {

using testing::ReadText;
using testing::ScratchDir;
using testing::WriteText;

constexpr const char* kKey = "Software\\Kelvo\\3D Saver";

// Gives each test its own store in a scratch folder. The cfg subfolder is not created here, so the
// store has to make it on the first write unless a test does so beforehand.
class UserStoreTest : public ::testing::Test {
 protected:
  UserStoreTest() : store_(dir_.File("cfg/settings.ini")) {
    store_.SetReporter([this](const std::string& line) { reports_.push_back(line); });
  }

  std::string Path() const { return store_.path(); }
  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    // Throws if cfg does not exist. The order of entries is unspecified, so compare the result
    // directly only when one file is expected.
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "cfg")) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  // Must stay ahead of store_, whose initializer asks dir_ for the file path.
  ScratchDir dir_;
  UserStore store_;
  std::vector<std::string> reports_;
};

TEST_F(UserStoreTest, WritesReadBackAndTheFileIsPlainText) {
  {
    auto key = store_.OpenForWrite(kKey);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->WriteDword("ShowFPS", 2));
    EXPECT_TRUE(key->WriteDword("Width", 1024));
    EXPECT_TRUE(key->WriteDword("Big", 0xFFFFFFFFu));
    // The new value replaces the old one in place: the file keeps the first spelling, Width, and
    // its position between ShowFPS and Big.
    EXPECT_TRUE(key->WriteDword("width", 1280));  // same value, names ignore case
    uint32_t v = 0;
    EXPECT_TRUE(key->ReadDword("WIDTH", &v));
    EXPECT_EQ(v, 1280u);
  }  // closing flushes
  EXPECT_EQ(ReadText(Path()),
            "[Software\\Kelvo\\3D Saver]\nShowFPS=2\nWidth=1280\nBig=4294967295\n");

  auto key = store_.OpenForRead("software\\kelvo\\3d saver");
  ASSERT_TRUE(key);
  uint32_t v = 0;
  EXPECT_TRUE(key->ReadDword("big", &v));
  // The largest 32-bit value must survive the trip through decimal text, which a signed conversion
  // would break.
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_FALSE(key->ReadDword("Height", &v));
  EXPECT_FALSE(key->WriteDword("Height", 1));  // opened for reading
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"settings.ini"});  // no temp left
}

TEST_F(UserStoreTest, MissingFileReadsAsEmptyAndCreatesNothing) {
  auto key = store_.OpenForRead(kKey);
  ASSERT_TRUE(key);
  uint32_t v = 7;
  EXPECT_FALSE(key->ReadDword("ShowFPS", &v));
  // Closes the key first, since closing must not create the file either.
  key.reset();
  EXPECT_FALSE(std::filesystem::exists(Path()));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(UserStoreTest, WritingOneKeyKeepsOtherKeysAndValues) {
  std::filesystem::create_directories(dir_.path() / "cfg");
  WriteText(Path(), "[Other\\Product]\r\nA=1\r\n[Software\\Kelvo\\3D Saver]\r\nKeep=5\r\nW=1\r\n");
  auto key = store_.OpenForWrite(kKey);
  ASSERT_TRUE(key);
  // Someone else writes meanwhile; the flush reads the file again and keeps it.
  {
    auto other = store_.OpenForWrite("Third");
    ASSERT_TRUE(other);
    other->WriteDword("T", 3);
  }
  // Only these two changes are merged: W is replaced where it stands, New goes to the end of its
  // section, and Keep is left alone. The rewritten file has plain newlines in place of CRLF.
  key->WriteDword("W", 2);
  key->WriteDword("New", 9);
  EXPECT_TRUE(key->Flush());
  EXPECT_EQ(ReadText(Path()),
            "[Other\\Product]\nA=1\n\n[Software\\Kelvo\\3D Saver]\nKeep=5\nW=2\nNew=9\n\n"
            "[Third]\nT=3\n");
}

TEST_F(UserStoreTest, DamagedFileReadsAsEmptyWithAReportAndIsReplacedOnWrite) {
  // Each text has one fault: control bytes, a word where a number belongs, a negative number, a
  // number above 4294967295, or a value ahead of the first section. One fault discards the whole
  // file, so even a sound ShowFPS=2 is not returned.
  const char* damaged[] = {
      "[Software\\Kelvo\\3D Saver]\nShowFPS=2\n\x01\x02garbage\n",
      "[Software\\Kelvo\\3D Saver]\nShowFPS=2\nWidth=wide\n",
      "[Software\\Kelvo\\3D Saver]\nShowFPS=2\nWidth=-5\n",
      "[Software\\Kelvo\\3D Saver]\nShowFPS=2\nWidth=99999999999\n",
      "ShowFPS=2\n[Software\\Kelvo\\3D Saver]\n",
  };
  std::filesystem::create_directories(dir_.path() / "cfg");
  for (const char* text : damaged) {
    reports_.clear();
    WriteText(Path(), text);
    auto key = store_.OpenForRead(kKey);
    ASSERT_TRUE(key) << text;
    uint32_t v = 0;
    EXPECT_FALSE(key->ReadDword("ShowFPS", &v)) << text;
    ASSERT_EQ(reports_.size(), 1u) << text;
    EXPECT_NE(reports_[0].find("damaged"), std::string::npos) << reports_[0];
    EXPECT_NE(reports_[0].find(Path()), std::string::npos) << reports_[0];
  }
  {
    // The file still holds the last damaged text. None of it is carried over, so Width is the only
    // value afterwards.
    auto key = store_.OpenForWrite(kKey);
    ASSERT_TRUE(key);
    key->WriteDword("Width", 800);
  }
  EXPECT_EQ(ReadText(Path()), "[Software\\Kelvo\\3D Saver]\nWidth=800\n");
}

// Even root cannot write past the file-size limit, so this stands in for a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
    // an error that the store can handle.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back first, so the lowered limit cannot raise the signal once its old handler
    // has returned.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(UserStoreTest, FailedWriteLeavesTheOldFileWhole) {
  std::filesystem::create_directories(dir_.path() / "cfg");
  const std::string old = "[Software\\Kelvo\\3D Saver]\nWidth=640\n\n[Other]\nA=1\n";
  WriteText(Path(), old);
  auto key = store_.OpenForWrite(kKey);
  ASSERT_TRUE(key);
  key->WriteDword("Width", 1920);
  key->WriteDword("Height", 1080);
  {
    // The section header alone takes 25 characters, so 16 bytes run out within the first line. The
    // limit covers the whole process, so the block holds nothing but the flush.
    FileSizeLimit limit(16);
    EXPECT_FALSE(key->Flush());
  }
  EXPECT_EQ(ReadText(Path()), old);
  // No half-written temporary file may stay beside the old one.
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"settings.ini"});
  ASSERT_FALSE(reports_.empty());
  EXPECT_NE(reports_.back().find("cannot be written"), std::string::npos);
}

TEST_F(UserStoreTest, RefusesUnusableKeysNamesAndFolders) {
  // A section name must fit on one header line: "]" would close the header early, and a line break
  // would split it.
  for (const char* bad : {"", "a]b", "line\nbreak"}) {
    EXPECT_FALSE(store_.OpenForRead(bad)) << bad;
    EXPECT_FALSE(store_.OpenForWrite(bad)) << bad;
  }
  auto key = store_.OpenForWrite(kKey);
  ASSERT_TRUE(key);
  // Each of these would read back as something else: "a=b" splits at the first "=", "[x" looks
  // like a section, ";x" is a comment, and the leading space would be trimmed.
  for (const char* bad : {"", "a=b", "[x", ";x", "new\nline", " padded"}) {
    EXPECT_FALSE(key->WriteDword(bad, 1)) << bad;
  }
  // The refused names left no change behind, and a flush without changes counts as success.
  EXPECT_TRUE(key->Flush());  // nothing pending

  // A store with no path refuses to open keys, unlike one whose file is merely missing.
  UserStore nowhere("");
  EXPECT_FALSE(nowhere.OpenForRead(kKey));

  // The folder cannot be made where a file is in the way.
  WriteText(dir_.File("blocker"), "x");
  UserStore blocked(dir_.File("blocker/settings.ini"));
  blocked.SetReporter([this](const std::string& line) { reports_.push_back(line); });
  EXPECT_FALSE(blocked.OpenForWrite(kKey));
  EXPECT_EQ(ReadText(dir_.File("blocker")), "x");
}

TEST(UserStorePath, ComesFromTheEnvironment) {
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  const char* saved_home = std::getenv("HOME");
  // Copied because the setenv calls below may invalidate the pointers. After this the pointers
  // serve only to tell whether a variable was set.
  const std::string config = saved_config ? saved_config : "";
  const std::string home = saved_home ? saved_home : "";

  setenv("HOME", "/home/u", 1);
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(UserStore::DefaultPath(), "/cfg/kelvo-3d-saver/settings.ini");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // ignored, as the base-directory rules say
  EXPECT_EQ(UserStore::DefaultPath(), "/home/u/.config/kelvo-3d-saver/settings.ini");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(UserStore::DefaultPath(), "/home/u/.config/kelvo-3d-saver/settings.ini");
  // With neither variable set there is no place for the file, and the path is empty.
  unsetenv("HOME");
  EXPECT_EQ(UserStore::DefaultPath(), "");

  // Both variables are unset by now, so one that was absent at the start needs no restoring.
  if (saved_config) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  if (saved_home) setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace kelvo::store
