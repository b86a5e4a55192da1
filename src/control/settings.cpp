#include "control/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "records/bounded_file.h"

namespace {

// A settings file holds a few hundred bytes, one value a line; anything far
// larger is not one, and is not read into memory.
constexpr TextLimits kSettingsLimits{1 << 20, 4096};
constexpr mode_t kNewFileMode = 0666;  // before the umask, as fopen creates files
constexpr mode_t kNewDirectoryMode = 0777;

void warnDefaultsUsed(const std::string& path, const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "tessera: %s: %s; the default parameters are used\n", path.c_str(),
               reason.c_str());
}

// Why a save failed: what was being done, the file and the system's reason.
struct SaveFailure {
  const char* stage = nullptr;  // nullptr: no failure
  int error = 0;
};

constexpr const char* kOpening = "Error while opening settings file.";
constexpr const char* kWriting = "Error while writing settings file.";

SaveFailure failure(const char* stage) { return {stage, errno}; }

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// The data directory is made at start-up; should it be missing, making it
// again either mends that or names the real obstacle (a read-only working
// directory, say) instead of "No such file or directory".
bool makeMissingDirectory(const std::string& path) {
  std::filesystem::path directory = std::filesystem::path(path).parent_path();
  if (directory.empty()) return false;
  return ::mkdir(directory.c_str(), kNewDirectoryMode) == 0;
}

int createTemporary(const std::string& path, std::string& temporary) {
  temporary = path + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0 && errno == ENOENT) {
    if (!makeMissingDirectory(path)) return -1;
    temporary = path + ".XXXXXX";
    fd = ::mkstemp(temporary.data());
  }
  return fd;
}

// mkstemp creates the file for its owner only; a settings file gets the
// permissions any new file of the user gets.
int permitAsUsual(int fd) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return ::fchmod(fd, kNewFileMode & ~mask);
}

// Writes `text` into a temporary file beside `path` and renames it onto
// `path` once it is complete and on disk.
SaveFailure replaceFile(const std::string& path, const std::string& text) {
  std::string temporary;
  FileDescriptor file(createTemporary(path, temporary));
  if (file.get() < 0) return failure(kOpening);
  SaveFailure result;
  if (permitAsUsual(file.get()) != 0 || !writeAll(file.get(), text) || ::fsync(file.get()) != 0) {
    result = failure(kWriting);
  }
  if (file.close() != 0 && result.stage == nullptr) result = failure(kWriting);
  if (result.stage == nullptr && ::rename(temporary.c_str(), path.c_str()) != 0) {
    result = failure(kWriting);
  }
  if (result.stage != nullptr) ::unlink(temporary.c_str());
  return result;
}

// Writes `p` to `path`; on failure says why on one line of standard error.
void writeSettingsFile(const std::string& path, const RunParameters& p) {
  SaveFailure result = replaceFile(path, formatSettings(p));
  if (result.stage == nullptr) return;
  std::fflush(stdout);
  std::fprintf(stderr, "%s %s: %s\n", result.stage, path.c_str(), std::strerror(result.error));
}

}  // namespace

void resetParameters() {
  RunParameters& p = runParameters;
  p.n = p.k = p.d = p.q = 0;
  p.bruteMode = p.startDimension = p.unreadSlot1 = p.unreadSlot2 = 0;
  p.selfOrthogonal = 0;
  p.dw = 1;
  p.dualDistance = 1;
  for (std::int32_t& limit : p.maxProportional) limit = kNoProportionalLimit;
  for (int w = 1; w < kWeightTableSize; ++w) p.allowedWeight[w] = 0;
}

void loadSettings(const std::string& path) {
  const TextFile file = readTextFile(path, kSettingsLimits);
  switch (file.outcome) {
    case TextOutcome::Missing:
      setDefaultParameters(runParameters);
      writeSettingsFile(path, runParameters);
      return;
    case TextOutcome::NotRegular:
      setDefaultParameters(runParameters);
      warnDefaultsUsed(path, "not a regular file");
      return;
    case TextOutcome::Refused:
      setDefaultParameters(runParameters);
      warnDefaultsUsed(path, file.reason);
      return;
    case TextOutcome::Read: {
      const std::string reason = parseSettings(file.text, runParameters);
      if (!reason.empty()) warnDefaultsUsed(path, reason);
      return;
    }
  }
}

void saveSettings(const std::string& path) { writeSettingsFile(path, runParameters); }
