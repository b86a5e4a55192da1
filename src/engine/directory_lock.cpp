#include "engine/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessera {

namespace {

std::string shownDirectory(const std::string& directory) {
  return directory.empty() ? std::string(".") : directory;
}

// The holder writes its process id into the lock file once it has the lock;
// a reader may catch it between the two steps and then sees nothing.
std::string holderOf(int descriptor) {
  char text[32] = {};
  const ssize_t got = pread(descriptor, text, sizeof text - 1, 0);
  if (got <= 0) return "";
  std::string pid(text, static_cast<std::size_t>(got));
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return "";
  return pid;
}

void recordHolder(int descriptor) {
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(descriptor, 0) != 0) return;
  // The id only helps the message of a refused second writer.
  (void)!pwrite(descriptor, pid.data(), pid.size(), 0);
}

}  // namespace

DirectoryLock::DirectoryLock(const std::string& directory) {
  const std::string shown = shownDirectory(directory);
  const std::string path = shown + "/" + kLockFileName;
  // O_NOFOLLOW: a link planted at the lock's name must not make us create or
  // truncate a file elsewhere.
  const int descriptor =
      open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (descriptor < 0) {
    refusal_ =
        "the directory " + shown + " cannot be locked (" + path + "): " + std::strerror(errno);
    return;
  }
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      busy_ = true;
      const std::string holder = holderOf(descriptor);
      refusal_ = "the directory " + shown + " is in use by another tessera process" +
                 (holder.empty() ? std::string() : " (process " + holder + ")") +
                 "; only one run, part or merge may write there at a time";
    } else {
      refusal_ =
          "the directory " + shown + " cannot be locked (" + path + "): " + std::strerror(error);
    }
    close(descriptor);
    return;
  }
  recordHolder(descriptor);
  descriptor_ = descriptor;
}

DirectoryLock::~DirectoryLock() {
  // Closing releases the lock; the file stays, empty of meaning once unlocked.
  if (descriptor_ >= 0) close(descriptor_);
}

}  // namespace tessera
