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
  // Entries named like part directories that are no part of the run, one
  // line each; a run with any is not complete.
  std::vector<std::string> strays;
  int parts = 0;
  std::vector<PartState> states;  // [part], part = 0..parts - 1
  // The first part's record; the others are checked against it.
  bool haveReference = false;
  PartRecord reference;

  bool complete() const;
  int count(PartCondition condition) const;
};

// What the parts in `directory` (DIR/part-I-of-P/) say about themselves,
// checked as a merge checks them: a part is done only when its completion
// record is intact and its result files are the ones it recorded (sizes,
// SHA-256 digests, counts), so that complete() means a merge succeeds.
SplitRunStatus splitRunStatus(const std::string& directory);

// The check of one complete part that status and merge make: empty when its
// record is intact and its files are the ones it recorded, else why not.
std::string partFilesProblem(const std::filesystem::path& partDirectory, const PartRecord& record);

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
// `command` goes into the merged files' provenance lines.
MergeResult mergeParts(const std::string& directory, ClassificationReporter& reporter,
                       const std::string& command = "tessera merge");
