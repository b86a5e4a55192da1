#include "engine/directory_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace tessera {

namespace {

// flock belongs to an open file description, so two locks taken in one
// process exclude each other just as two processes do.
TEST(DirectoryLock, IsExclusiveUntilItsHolderLetsGo) {
  TempDir dir;
  {
    const DirectoryLock first(dir.path().string());
    ASSERT_TRUE(first.held()) << first.refusal();
    const DirectoryLock second(dir.path().string());
    EXPECT_FALSE(second.held());
    EXPECT_NE(second.refusal().find("in use by another tessera process (process " +
                                    std::to_string(getpid()) + ")"),
              std::string::npos)
        << second.refusal();
    EXPECT_EQ(second.refusal().find('\n'), std::string::npos);
  }
  const DirectoryLock again(dir.path().string());
  EXPECT_TRUE(again.held()) << again.refusal();
}

// A holder that died leaves its file and its process id behind; the kernel
// has dropped its lock, so the file must not block.
TEST(DirectoryLock, LeftoverLockFileOfADeadHolderDoesNotBlock) {
  TempDir dir;
  std::ofstream(dir.path() / kLockFileName) << "999999\n";
  const DirectoryLock lock(dir.path().string());
  EXPECT_TRUE(lock.held()) << lock.refusal();
  EXPECT_EQ(dir.read(kLockFileName), std::to_string(getpid()) + "\n");
}

TEST(DirectoryLock, LinkAtTheLockNameIsNotFollowed) {
  TempDir dir;
  TempDir elsewhere;
  std::ofstream(elsewhere.path() / "victim") << "precious";
  std::filesystem::create_symlink(elsewhere.path() / "victim", dir.path() / kLockFileName);
  const DirectoryLock lock(dir.path().string());
  EXPECT_FALSE(lock.held());
  EXPECT_NE(lock.refusal().find("cannot be locked"), std::string::npos) << lock.refusal();
  EXPECT_EQ(elsewhere.read("victim"), "precious");
}

TEST(DirectoryLock, MissingDirectoryIsRefusedWithItsReason) {
  TempDir dir;
  const DirectoryLock lock((dir.path() / "missing").string());
  EXPECT_FALSE(lock.held());
  EXPECT_NE(lock.refusal().find("No such file or directory"), std::string::npos) << lock.refusal();
}

}  // namespace

}  // namespace tessera
