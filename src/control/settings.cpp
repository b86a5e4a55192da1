#include "control/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "records/bounded_file.h"
#include "records/replaced_file.h"

namespace tessera {

namespace {

// A settings file holds a few hundred bytes, one value a line; anything far
// larger is not one, and is not read into memory.
constexpr TextLimits kSettingsLimits{1 << 20, 4096};
constexpr mode_t kNewDirectoryMode = 0777;

void warnDefaultsUsed(const std::string& path, const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "tessera: %s: %s; the default parameters are used\n", path.c_str(),
               reason.c_str());
}

constexpr const char* kOpening = "Error while opening settings file.";
constexpr const char* kWriting = "Error while writing settings file.";

// The data directory is made at start-up; should it be missing, making it
// again either mends that or names the real obstacle (a read-only working
// directory, say) instead of "No such file or directory".
bool makeMissingDirectory(const std::string& path) {
  std::filesystem::path directory = std::filesystem::path(path).parent_path();
  if (directory.empty()) return false;
  return ::mkdir(directory.c_str(), kNewDirectoryMode) == 0;
}

ReplaceFailure replaceSettingsFile(const std::string& path, const std::string& text) {
  const ReplaceFailure result = replaceFileWith(path, text);
  if (result.step != ReplaceFailure::Step::creating || result.error != ENOENT) return result;
  if (!makeMissingDirectory(path)) return {ReplaceFailure::Step::creating, errno};
  return replaceFileWith(path, text);
}

// Writes `p` to `path`; on failure says why on one line of standard error.
void writeSettingsFile(const std::string& path, const RunParameters& p) {
  const ReplaceFailure result = replaceSettingsFile(path, formatSettings(p));
  if (!result.failed()) return;
  const char* stage = result.step == ReplaceFailure::Step::creating ? kOpening : kWriting;
  std::fflush(stdout);
  std::fprintf(stderr, "%s %s: %s\n", stage, path.c_str(), std::strerror(result.error));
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

}  // namespace tessera
