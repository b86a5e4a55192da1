#include "records/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "records/bounded_file.h"

namespace tessera {

namespace {

constexpr mode_t kNewFileMode = 0666;  // before the umask, as fopen creates files

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// mkstemp makes the file for its owner only; the replacement keeps what the
// user had, or what a plain new file of theirs would get.
mode_t modeFor(const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return kNewFileMode & ~mask;
}

ReplaceFailure failedAt(ReplaceFailure::Step step) { return {step, errno}; }

// Makes the rename durable. The new contents are whole under the name
// either way, so a directory that cannot be synced fails nothing.
void syncDirectoryOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  FileDescriptor handle(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.isOpen()) (void)::fsync(handle.get());
}

}  // namespace

ReplaceFailure replaceFileWith(const std::string& path, const std::string& text) {
  const mode_t mode = modeFor(path);
  std::string temporary = path + ".XXXXXX";
  FileDescriptor file(::mkstemp(temporary.data()));
  if (!file.isOpen()) return failedAt(ReplaceFailure::Step::creating);
  ReplaceFailure result;
  if (::fchmod(file.get(), mode) != 0 || !writeAll(file.get(), text) || ::fsync(file.get()) != 0)
    result = failedAt(ReplaceFailure::Step::writing);
  if (file.close() != 0 && !result.failed()) result = failedAt(ReplaceFailure::Step::writing);
  if (!result.failed() && ::rename(temporary.c_str(), path.c_str()) != 0)
    result = failedAt(ReplaceFailure::Step::writing);
  if (result.failed()) {
    ::unlink(temporary.c_str());
    return result;
  }
  syncDirectoryOf(path);
  return result;
}

}  // namespace tessera
