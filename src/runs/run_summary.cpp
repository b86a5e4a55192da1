/*
 * Builds, reads and writes the summary that a complete split run leaves in DIR/top/.
 * runFingerprint hashes one stat line per file of the top and of units 0..units - 1, so a later
 * check compares inode, size and change time without reading any file. formatRunSummary and
 * parseRunSummary mirror each other: a fixed first line, the unit count, the fingerprint, the
 * totals as a part record, and a checksum line that must end the text. readRunSummary and
 * writeRunSummary join these to the kRunSummaryName file.
 */
#include "runs/run_summary.h"

#include <sys/stat.h>

#include "runs/part_files.h"
#include "runs/unit_table.h"

namespace tessera {

namespace {

constexpr const char* kFirstLine = "tessera summary of a complete split run";
constexpr const char* kUnitsKey = "units ";
constexpr const char* kFingerprintKey = "fingerprint ";
constexpr const char* kChecksumKey = "summary-checksum ";
// The totals of a run: a completion record's size.
constexpr std::size_t kMaxSummaryBytes = std::size_t{1} << 22;

// One line per file: what stat says of it, or that it is not there. An edit
// moves the change time, a replacement the inode.
void addStatLine(const std::string& path, std::string& lines) {
  struct stat about {};
  // A missing path and one that is not a regular file both give the same "- path" line, so either
  // differs from the line of a file that is present.
  if (::stat(path.c_str(), &about) != 0 || !S_ISREG(about.st_mode)) {
    lines += "- " + path + "\n";
    return;
  }
  // The line holds inode, size in bytes, change time as seconds.nanoseconds, then the path, which
  // ties each line to its file.
  lines += std::to_string(about.st_ino) + " " + std::to_string(about.st_size) + " " +
           std::to_string(about.st_ctim.tv_sec) + "." + std::to_string(about.st_ctim.tv_nsec) +
           " " + path + "\n";
}

void addPartLines(const std::filesystem::path& part, const RunParameters& parameters,
                  std::string& lines) {
  // The trailing slash makes the part's directory the prefix of its result file names.
  const ResultFileNames names = resultFileNames(parameters, part.string() + "/");
  addStatLine((part / kCompletionRecordName).string(), lines);
  for (const std::string* file : {&names.main, &names.h, &names.lengthTable})
    addStatLine(*file, lines);
}

// Takes the line at `at` when it starts with `key`, putting what follows the key in `value`; an
// empty key accepts any line, and a line without its newline is refused.
bool takeLine(const std::string& text, std::size_t& at, const char* key, std::string& value) {
  const std::size_t end = text.find('\n', at);
  if (end == std::string::npos || text.compare(at, std::string(key).size(), key) != 0) return false;
  value = text.substr(at + std::string(key).size(), end - at - std::string(key).size());
  at = end + 1;
  return true;
}

}  // namespace

std::string runFingerprint(const std::filesystem::path& directory, const RunParameters& parameters,
                           int units) {
  std::string lines;
  const std::filesystem::path top = topDirectory(directory);
  addPartLines(top, parameters, lines);
  addStatLine((top / kUnitTableName).string(), lines);
  // The table is hashed after the top's files and before the units, so a change of order or of
  // `units` gives another fingerprint.
  for (int unit = 0; unit < units; ++unit)
    addPartLines(unitDirectory(directory, unit), parameters, lines);
  return sha256Of(lines);
}

std::string formatRunSummary(const RunSummary& summary) {
  std::string text = std::string(kFirstLine) + "\n";
  text += kUnitsKey + std::to_string(summary.units) + "\n";
  text += kFingerprintKey + summary.fingerprint + "\n";
  text += formatPartRecord(summary.totals);
  appendChecksumLine(text, kChecksumKey);
  return text;
}

std::string parseRunSummary(const std::string& text, RunSummary& summary) {
  // The checksum line ends the summary: nothing may follow it.
  const std::size_t checksumAt = checksumLineAt(text, kChecksumKey);
  // A text with no checksum line, or with anything after that line's newline, gets the same answer
  // as a checksum that does not match.
  if (checksumAt == std::string::npos || text.find('\n', checksumAt) != text.size() - 1)
    return "its checksum does not match it";
  const std::string body = text.substr(0, checksumAt);
  std::size_t at = 0;
  std::string first, units, fingerprint;
  if (!takeLine(body, at, "", first) || first != kFirstLine ||
      !takeLine(body, at, kUnitsKey, units) || !takeLine(body, at, kFingerprintKey, fingerprint))
    return "its head is malformed";
  RunSummary read;
  std::size_t used = 0;
  try {
    read.units = std::stoi(units, &used);
  } catch (const std::exception&) {
    return "its unit count is malformed";
  }
  // stoi stops at the first character that is not part of a number; `used` then rejects trailing
  // text such as "12x".
  if (used != units.size() || read.units < 0) return "its unit count is malformed";
  read.fingerprint = fingerprint;
  const std::string why = parsePartRecord(body.substr(at), read.totals);
  if (!why.empty()) return why;
  if (!read.totals.intact) return "its totals were changed after they were written";
  // `summary` changes only when every check has passed.
  summary = std::move(read);
  return "";
}

bool readRunSummary(const std::filesystem::path& directory, RunSummary& summary) {
  std::string text;
  std::string why;
  if (readSmallFile(topDirectory(directory) / kRunSummaryName, kMaxSummaryBytes, text, why) !=
      Opened::yes)
    return false;
  // A summary that is present but malformed reads the same as an absent one.
  return parseRunSummary(text, summary).empty();
}

std::string writeRunSummary(const std::filesystem::path& directory, const RunSummary& summary) {
  return writeWhole(topDirectory(directory) / kRunSummaryName, formatRunSummary(summary));
}

}  // namespace tessera
