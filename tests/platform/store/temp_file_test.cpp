/*
 * Checks that TempFile puts the given bytes into a new file in the TMPDIR folder, open to its
 * owner alone, and deletes that file when the object dies. The tests steer the folder through
 * TmpDirOverride, and inner blocks end the objects' lives before the checks that follow.
 */
#include "platform/sys/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/store/scratch_dir.h"

namespace kelvo::sys {
namespace {

// Sets TMPDIR for one test and puts the old value back.
class TmpDirOverride {
 public:
  explicit TmpDirOverride(const char* value) {
    const char* old = std::getenv("TMPDIR");
    // Unset and set to an empty string are different states, so the flag records which one to
    // restore.
    had_ = old != nullptr;
    // Copied because the setenv below may invalidate the pointer from getenv.
    if (had_) old_ = old;
    if (value) {
      setenv("TMPDIR", value, 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  ~TmpDirOverride() {
    if (had_) {
      setenv("TMPDIR", old_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(TempFile, HoldsTheBytesOnlyForItsOwnerAndGoesAway) {
  store::testing::ScratchDir dir;
  TmpDirOverride tmp(dir.path().c_str());
  const uint8_t bytes[] = {'a', 0, 'b', '\n'};
  std::string path;
  {
    TempFile file("saver_cfg", bytes, sizeof bytes);
    ASSERT_TRUE(file.ok());
    path = file.path();
    const std::filesystem::path p(path);
    EXPECT_EQ(p.parent_path(), dir.path());
    EXPECT_TRUE(p.filename().string().starts_with("saver_cfg"));
    EXPECT_EQ(store::testing::ReadText(path), std::string("a\0b\n", 4));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TempFile second("saver_cfg", bytes, sizeof bytes);
    EXPECT_NE(second.path(), path);  // a new name every time
    TempFile moved(std::move(second));
    // The file now belongs to moved alone, so the source must no longer report one.
    EXPECT_FALSE(second.ok());
    EXPECT_TRUE(std::filesystem::exists(moved.path()));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // Also proves that the moved file was deleted.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(TempFile, DirectoryComesFromTmpdirWithTmpAsFallback) {
  {
    TmpDirOverride tmp(nullptr);
    EXPECT_EQ(TempDirectory(), "/tmp");
  }
  {
    // An empty value counts as unset.
    TmpDirOverride tmp("");
    EXPECT_EQ(TempDirectory(), "/tmp");
  }
  TmpDirOverride tmp("/no/such/folder");
  EXPECT_EQ(TempDirectory(), "/no/such/folder");
  // The folder name was passed on without a check, so the failure shows up here: ok() is false,
  // and WriteTempFile returns an empty path.
  TempFile file("saver_cfg", nullptr, 0);
  EXPECT_FALSE(file.ok());
  EXPECT_EQ(WriteTempFile("x", reinterpret_cast<const uint8_t*>("1"), 1), "");
}

}  // namespace
}  // namespace kelvo::sys
