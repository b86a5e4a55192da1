// What a split run found once every unit was complete, written once into
// DIR/top/ by the first task that found it so, so that the tasks after it
// answer "already complete" without reading the completion record of every
// unit. It holds the run's totals and a fingerprint of the files it was
// made from (the top's and every unit's completion record and result files:
// inode, size and change time, taken by stat alone). A task trusts it only
// while the fingerprint of the files now is the same; a unit redone,
// removed, edited or replaced since makes the task check the run as before
// and write the summary again.
#pragma once

#include <filesystem>
#include <string>

#include "runs/part_records.h"

namespace tessera {

inline constexpr const char* kRunSummaryName = "run-complete";

struct RunSummary {
  // The top's record with the codes, length table and seconds of the whole
  // run in place of the top's own.
  PartRecord totals;
  int units = 0;
  std::string fingerprint;  // SHA-256 of the stat lines of every file
};

// The fingerprint of the top and units 0..units - 1 of the run in
// `directory`, of the run's parameters `parameters` (which name its result
// files).
std::string runFingerprint(const std::filesystem::path& directory, const RunParameters& parameters,
                           int units);

std::string formatRunSummary(const RunSummary& summary);
// Empty when `text` is one whole summary, its checksum intact (then in
// `summary`), else why not.
std::string parseRunSummary(const std::string& text, RunSummary& summary);

// Reads DIR/top/run-complete: false when it is absent or not one whole summary.
bool readRunSummary(const std::filesystem::path& directory, RunSummary& summary);
// Writes it whole or not at all; a summary that cannot be written costs the
// next task a longer look, nothing more. Empty, or why not.
std::string writeRunSummary(const std::filesystem::path& directory, const RunSummary& summary);

}  // namespace tessera
