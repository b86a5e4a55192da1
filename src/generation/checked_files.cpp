#include "generation/checked_files.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "generation/run_failure.h"

namespace {
constexpr std::size_t kCopyBlock = 1 << 16;
char copyBuffer[kCopyBlock];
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
  // fails the open below with its own reason.
  unlink(path.c_str());
  return openFileChecked(failure, path, "wb");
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
  while (ok) {
    errno = 0;
    const std::size_t got = std::fread(copyBuffer, 1, kCopyBlock, in);
    if (got < kCopyBlock && std::ferror(in)) {
      failure.reportFileFailure(from, streamFailureReason(in));
      ok = false;
    } else if (got > 0 && std::fwrite(copyBuffer, 1, got, out) != got) {
      failure.reportFileFailure(to, streamFailureReason(out));
      ok = false;
    }
    if (got < kCopyBlock) break;
  }
  std::fclose(in);
  if (!closeFileChecked(failure, out, to)) ok = false;
  return ok;
}
