// The single-instance lock across processes: a child holds it, the test asks.
#include "platform/sys/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvo::sys {
namespace {

// Exercises the lock between real processes: the fixture points the environment at a fresh
// temporary folder and display ":7", forks a child that holds a lock, and queries it from the test
// process. SetUp saves three environment variables and TearDown puts them back, so tests may
// change them freely. HoldInChild returns only after the child has reported its result, and gives
// the caller a pipe end whose closing lets the child go. Wait for the child's exit before
// expecting its lock to be free.
class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* value = std::getenv(name);
      // Copied, because a later setenv may invalidate getenv's pointer; nullopt keeps "unset"
      // apart from "set but empty" for TearDown.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    char dir[] = "/tmp/kelvo-lock-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    setenv("XDG_RUNTIME_DIR", dir, 1);
    setenv("DISPLAY", ":7", 1);
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A child process that takes the lock, says so, and holds it until the pipe closes.
  pid_t HoldInChild(InstanceLock::Kind kind, int* release_fd) {
    int ready[2], release[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(release), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      // The child must drop its own copy of the write end, or its read below would never see the
      // end of the pipe.
      close(release[1]);
      InstanceLock lock;
      const char ok = lock.Acquire(kind) == InstanceLock::Result::kAcquired ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      char byte;
      (void)!read(release[0], &byte, 1);
      // _exit runs no destructors, so the lock ends with the process and not through the
      // InstanceLock object; the copied test state is not torn down twice either.
      _exit(0);
    }
    // With the parent's copy closed, a child that dies before writing makes the read return 0
    // instead of hanging.
    close(ready[1]);
    close(release[0]);
    char ok = 0;
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    close(ready[0]);
    *release_fd = release[1];
    return pid;
  }

  std::string dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(InstanceLockTest, HeldWhileTheHolderLivesAndKindsAreApart) {
  EXPECT_FALSE(InstanceLock::IsHeld(InstanceLock::kSaver));
  int release = -1;
  const pid_t child = HoldInChild(InstanceLock::kSaver, &release);
  EXPECT_TRUE(InstanceLock::IsHeld(InstanceLock::kSaver));
  EXPECT_TRUE(InstanceLock::IsHeld(InstanceLock::kSaver));  // asking took nothing away
  EXPECT_FALSE(InstanceLock::IsHeld(InstanceLock::kDialog));

  InstanceLock second;
  EXPECT_EQ(second.Acquire(InstanceLock::kSaver), InstanceLock::Result::kHeldElsewhere);
  EXPECT_FALSE(second.held());
  InstanceLock dialog;
  EXPECT_EQ(dialog.Acquire(InstanceLock::kDialog), InstanceLock::Result::kAcquired);

  // Another display is another lock.
  setenv("DISPLAY", ":8", 1);
  EXPECT_FALSE(InstanceLock::IsHeld(InstanceLock::kSaver));
  // The screen number does not count: ":7.0" and ":7" name the same lock.
  setenv("DISPLAY", ":7.0", 1);
  EXPECT_TRUE(InstanceLock::IsHeld(InstanceLock::kSaver));

  close(release);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_FALSE(InstanceLock::IsHeld(InstanceLock::kSaver));
  EXPECT_EQ(second.Acquire(InstanceLock::kSaver), InstanceLock::Result::kAcquired);
  second.Release();
  EXPECT_FALSE(InstanceLock::IsHeld(InstanceLock::kSaver));
}

TEST_F(InstanceLockTest, LockOfAKilledHolderIsFree) {
  int release = -1;
  const pid_t child = HoldInChild(InstanceLock::kDialog, &release);
  ASSERT_TRUE(InstanceLock::IsHeld(InstanceLock::kDialog));
  // SIGKILL leaves the holder no chance to clean up. The release pipe stays open until after the
  // wait, so the signal is what ends the child.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(release);
  EXPECT_FALSE(InstanceLock::IsHeld(InstanceLock::kDialog));
}

TEST_F(InstanceLockTest, DisplayTagIsSafeForAFileName) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* tag;
  };
  // A screen suffix is dropped and ":" and "/" become "_": "localhost:10.0" gives "localhost_10".
  // WAYLAND_DISPLAY counts when DISPLAY is unset.
  const Case cases[] = {
      {":0", nullptr, "_0"},
      {":0.1", nullptr, "_0"},
      {"localhost:10.0", nullptr, "localhost_10"},
      {"../x/:1", nullptr, ".._x__1"},
      {nullptr, "wayland-0", "wayland-0"},
      {nullptr, nullptr, "none"},
  };
  for (const Case& c : cases) {
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(InstanceLock::DisplayTag(), c.tag) << (c.display ? c.display : "(none)");
  }
}

TEST_F(InstanceLockTest, FallbackFolderMustBePrivateAndReal) {
  const std::string folder = dir_ + "/kelvo-3d-saver-" + std::to_string(getuid());
  EXPECT_EQ(InstanceLock::PrivateFolder(dir_), folder);
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder open to others is refused, not repaired.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(InstanceLock::PrivateFolder(dir_), "");
  rmdir(folder.c_str());
  // The link's target is a private folder of the same user, so only the link itself can be the
  // reason for the refusal.
  const std::string elsewhere = dir_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
  EXPECT_EQ(InstanceLock::PrivateFolder(dir_), "");

  // Without a runtime folder the lock lives in the fallback folder, or nowhere.
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(InstanceLock::LockPath(InstanceLock::kSaver, dir_), "");
  // Removes the link, not its target; LockPath can then create the real folder.
  unlink(folder.c_str());
  EXPECT_EQ(InstanceLock::LockPath(InstanceLock::kSaver, dir_),
            folder + "/kelvo-3d-saver-saver-_7.lock");
}

}  // namespace
}  // namespace kelvo::sys
