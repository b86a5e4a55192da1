// The parts of a split run brought together: their state, and the merge
// that writes the single run's result files from them.
#pragma once

#include <string>
#include <vector>

#include "engine/classification.h"
#include "runs/part_records.h"

enum class PartCondition {
  done,        // complete, and of the same run as the others
  missing,     // no directory: never started here
  unfinished,  // started, no completion record: stopped or still running
  unusable,    // a record that cannot be read, or of another run
};

struct PartState {
  int part = 0;
  PartCondition condition = PartCondition::missing;
  std::string reason;  // one line, for every condition but done
  PartRecord record;   // read when done
};

struct SplitRunStatus {
  std::string problem;  // one line when the directory holds no single split run
  int parts = 0;
  std::vector<PartState> states;  // [part], part = 0..parts - 1
  // The first part's record; the others are checked against it.
  bool haveReference = false;
  PartRecord reference;

  bool complete() const;
  int count(PartCondition condition) const;
};

// What the parts in `directory` (DIR/part-I-of-P/) say about themselves.
SplitRunStatus splitRunStatus(const std::string& directory);

struct MergeResult {
  // completed: the merged files are in place; refused: see problems;
  // failed: a file could not be read or written.
  ClassificationResult result;
  std::vector<std::string> problems;  // one line each
};

// Writes into `directory` the result files the single run would have
// written: the codes above the split dimension once, those below it from
// every part, renumbered in part order. Refuses (writing nothing) unless
// every part is complete and of the same run. The summary goes to the
// reporter as a run's does.
MergeResult mergeParts(const std::string& directory, ClassificationReporter& reporter);
