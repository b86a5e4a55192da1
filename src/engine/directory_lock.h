// One writer per result directory. Two runs writing the same result names,
// or the working files under one RES_DIR, would interleave their records and
// the survivor would still report success; so a run, a split part and a
// merge hold an exclusive lock on their directory for as long as they write
// there, and a second one is refused before it touches anything.
//
// The lock is flock(2) on a file in the directory: the kernel drops it when
// its holder dies, however it dies, so a stale lock file never blocks.
#pragma once

#include <string>

namespace tessera {

inline constexpr const char* kLockFileName = ".tessera-lock";

class DirectoryLock {
 public:
  // Tries once, without waiting, to lock `directory` (empty: the working
  // directory), which must exist.
  explicit DirectoryLock(const std::string& directory);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  bool held() const { return descriptor_ >= 0; }
  // Not taken because another process holds it (not for another reason).
  bool busy() const { return busy_; }
  // Why the lock was not taken, one line naming the holder's process when it
  // is known; empty when held.
  const std::string& refusal() const { return refusal_; }

 private:
  int descriptor_ = -1;
  bool busy_ = false;
  std::string refusal_;
};

}  // namespace tessera
