#include "generation/checked_files.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "generation/run_failure.h"

namespace tessera {

namespace {
constexpr std::size_t kCopyBlock = 1 << 16;
}  // namespace

const char* streamFailureReason(std::FILE* file) {
  if (file != nullptr && std::feof(file) && !std::ferror(file)) return "unexpected end of file";
  if (errno == 0) return "input/output error";
  return std::strerror(errno);
}

std::FILE* openFileChecked(RunFailure& failure, const std::string& path, const char* mode) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) failure.reportFileFailure(path, streamFailureReason(nullptr));
  return file;
}

std::FILE* createFileChecked(RunFailure& failure, const std::string& path) {
  // Only a regular file or link goes; a directory in the way stays and
  // fails the open below with its own reason. The new file is made, never
  // opened: a link planted at the name after the unlink fails the open
  // instead of sending our records into the file it points to.
  unlink(path.c_str());
  errno = 0;
  const int descriptor =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    // What stands in the way says more than "File exists".
    struct stat existing {};
    if (errno == EEXIST && lstat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
      errno = EISDIR;
    failure.reportFileFailure(path, streamFailureReason(nullptr));
    return nullptr;
  }
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    failure.reportFileFailure(path, streamFailureReason(nullptr));
    close(descriptor);
  }
  return file;
}

bool syncFileChecked(RunFailure& failure, std::FILE* file, const std::string& path) {
  if (file == nullptr) return true;
  errno = 0;
  if (std::fflush(file) == 0 && fsync(fileno(file)) == 0) return true;
  failure.reportFileFailure(path, streamFailureReason(file));
  return false;
}

bool syncDirectoryChecked(RunFailure& failure, const std::string& directory) {
  const std::string shown = directory.empty() ? std::string(".") : directory;
  errno = 0;
  const int descriptor = open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool ok = descriptor >= 0 && fsync(descriptor) == 0;
  if (!ok) failure.reportFileFailure(shown, streamFailureReason(nullptr));
  if (descriptor >= 0) close(descriptor);
  return ok;
}

bool checkStream(RunFailure& failure, std::FILE* file, const std::string& path) {
  if (file == nullptr || !std::ferror(file)) return true;
  // The write that failed may lie some calls back, its reason since
  // overwritten; flushing again retries what is still buffered.
  if (errno == 0) std::fflush(file);
  failure.reportFileFailure(path, streamFailureReason(file));
  return false;
}

bool closeFileChecked(RunFailure& failure, std::FILE*& file, const std::string& path) {
  if (file == nullptr) return true;
  bool ok = checkStream(failure, file, path);
  errno = 0;
  if (std::fclose(file) != 0 && ok) {
    failure.reportFileFailure(path, streamFailureReason(nullptr));
    ok = false;
  }
  file = nullptr;
  return ok;
}

bool copyFileChecked(RunFailure& failure, const std::string& from, const std::string& to) {
  std::FILE* in = openFileChecked(failure, from, "rb");
  if (in == nullptr) return false;
  std::FILE* out = createFileChecked(failure, to);
  bool ok = out != nullptr;
  // Files are copied a few times per run: a block of its own each time.
  std::vector<char> copyBuffer(ok ? kCopyBlock : 0);
  while (ok) {
    errno = 0;
    const std::size_t got = std::fread(copyBuffer.data(), 1, kCopyBlock, in);
    if (got < kCopyBlock && std::ferror(in)) {
      failure.reportFileFailure(from, streamFailureReason(in));
      ok = false;
    } else if (got > 0 && std::fwrite(copyBuffer.data(), 1, got, out) != got) {
      failure.reportFileFailure(to, streamFailureReason(out));
      ok = false;
    }
    if (got < kCopyBlock) break;
  }
  std::fclose(in);
  if (!closeFileChecked(failure, out, to)) ok = false;
  return ok;
}

}  // namespace tessera
