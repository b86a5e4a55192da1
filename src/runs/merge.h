// The top and the units of a split run brought together: their state, and
// the merge that writes the single run's result files from them.
#pragma once

#include <string>
#include <vector>

#include "engine/classification.h"
#include "runs/part_records.h"
#include "runs/unit_table.h"

namespace tessera {

enum class PartCondition {
  done,        // complete, and of the same run as the top
  missing,     // no directory: never started
  unfinished,  // started, no completion record, and no task holds it: stopped
  running,     // a task holds its lock now
  unusable,    // a record that cannot be read, or of another run, or files changed
};

// The state of the top (part kTopOfRun) or of one unit (part = the unit).
struct PartState {
  int part = 0;
  PartCondition condition = PartCondition::missing;
  std::string reason;  // one line, for every condition but done
  PartRecord record;   // read when done
};

struct SplitRunStatus {
  std::string problem;  // one line when the directory holds no split run
  // Entries of DIR/units/ that are no unit of the run, one line each; a run
  // with any is not complete.
  std::vector<std::string> strays;
  int parts = 0;  // the number of tasks the run was started with
  PartState top;
  UnitTable table;                // read once the top is done
  std::vector<PartState> states;  // [unit], unit = 0..units - 1
  // The top's record, once it is done; the units are checked against it.
  bool haveReference = false;
  PartRecord reference;

  bool complete() const;
  int count(PartCondition condition) const;
  int units() const { return static_cast<int>(states.size()); }
};

// What the top and the units in `directory` say about themselves, checked
// as a merge checks them: done only when a completion record is intact and
// its result files are the ones it recorded (sizes, SHA-256 digests,
// counts), so that complete() means a merge succeeds.
SplitRunStatus splitRunStatus(const std::string& directory);

// The check of one complete top or unit that status and merge make: empty
// when its record is intact and its files are the ones it recorded, else why not.
std::string partFilesProblem(const std::filesystem::path& partDirectory, const PartRecord& record);

struct MergeResult {
  // completed: the merged files are in place; refused: see problems;
  // failed: a file could not be read or written.
  ClassificationResult result;
  std::vector<std::string> problems;  // one line each
};

// Writes into `directory` the result files the single run would have
// written, record for record in its order: the top's records, and at the end
// of each block of the split dimension the records of the block's units.
// Refuses (writing nothing) unless the top and every unit are complete and of
// the same run. The summary goes to the reporter as a run's does.
// `command` goes into the merged files' provenance lines.
MergeResult mergeParts(const std::string& directory, ClassificationReporter& reporter,
                       const std::string& command = "tessera merge");

}  // namespace tessera
