// The extension search of one run and everything it owns: the parameters
// after the launch rules, the state of the code under test, its generator
// rows, the split tables and progress counters, the code store, the candidate
// test, the failure record and the progress clock. The engine makes one for
// every run; the tables are allocated once, when it is made, so the search
// itself allocates only while the candidate test's records still grow.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "field/field_tables.h"
#include "generation/candidate.h"
#include "generation/code_store.h"
#include "generation/partial_weights.h"
#include "generation/record_list.h"
#include "generation/run_clock.h"
#include "generation/run_failure.h"
#include "generation/run_parameters.h"
#include "generation/split_tables.h"
#include "records/limits.h"
#include "records/zeroed_table.h"

namespace tessera {

class RunObserver;

// Per dimension 1..19: records still to be read as siblings for the current
// parent, accepted records not yet extended, records written for the current
// parent.
struct ProgressCounters {
  std::int64_t pending[kMaxRows] = {};
  std::int64_t representatives[kMaxRows] = {};
  std::int64_t written[kMaxRows] = {};
  // Records written to the next dimension's file for the current parent.
  std::int64_t recordCounter = 0;
  // Per dimension: the parents of the list being extended, and how many of
  // them the search has taken up (the current one included). The share of
  // the search tree walked is read from these.
  std::int64_t parentsTotal[kMaxRows] = {};
  std::int64_t parentsTaken[kMaxRows] = {};
};

// The generator matrix [A | I] of the code under test: rows 1..k, positions
// 1..length; row 0 and position 0 are scratch.
struct GeneratorRows {
  std::int32_t a[kMaxRows][kMaxPositions] = {};
};

class Search {
 public:
  // `parameters` after the launch rules; the data directory goes below
  // `resultPrefix` (a directory with its separator, or empty).
  Search(const RunParameters& parameters, std::int32_t doublyEven, const std::string& resultPrefix);
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  // From the seeds of dimension 1 to dimension k, telling `observer` what it
  // accepts. Stops early when the failure record is set.
  void run(RunObserver& observer);
  // What run() does below the records of `dimension` that it listed with
  // `rows` (RunObserver::childrenListed): the same codes, in the same order,
  // for every record the observer takes. One search may run from many such
  // starts one after the other (a task of a split run does): each sets the
  // rows, counters, store and record lists it reads anew. It leaves no
  // record lists in the data directory.
  void runFrom(int dimension, const SplitRecordList& children,
               const std::int32_t rows[][kMaxPositions], RunObserver& observer);

  const RunParameters& parameters() const { return parameters_; }
  // 1 when q = 2 and every allowed weight is divisible by 4.
  std::int32_t doublyEven() const { return doublyEven_; }
  // The data directory with its trailing separator, e.g. "RES_DIR/".
  const std::string& dataDirectory() const { return dataDirectory_; }
  // The code under test: what the observer is told with every accepted code.
  const RunState& state() const { return state_; }
  // The code under test has `dimension` rows over `length` positions (the
  // parent when its children are enumerated, then each child).
  void setCodeUnderTest(int dimension, int length) {
    state_.currentDimension = dimension;
    state_.currentLength = length;
  }
  // The seeds' rows span `length` positions, before any code is tested.
  void setSeedLength(int length) { state_.currentLength = length; }

  RunFailure& failure() { return failure_; }
  const RunFailure& failure() const { return failure_; }
  CodeStore& store() { return store_; }
  ProgressCounters& progress() { return progress_; }
  ProgressClock& progressClock() { return progressClock_; }
  // The split records of every dimension: the children of the current
  // parents, written to their files when the run ends.
  RecordLevels& records() { return records_; }

  // The field of the run, made once from the parameters' q.
  const Field& field() const { return field_; }
  std::int32_t (*rows())[kMaxPositions] { return generator_->a; }
  SplitTables& tables() { return *tables_; }
  CandidateTest& candidates() { return *candidates_; }
  // The current parent's children's words, zero by zero, while the split
  // enumeration writes their new rows.
  PartialWeights& partialWeights() { return partialWeights_; }

 private:
  void finish();

  const RunParameters parameters_;
  const std::int32_t doublyEven_;
  const std::string dataDirectory_;
  RunState state_;
  RunFailure failure_;
  CodeStore store_;
  ProgressCounters progress_;
  ProgressClock progressClock_;
  RecordLevels records_{kMaxRows};
  const Field field_;
  ZeroedTable<GeneratorRows> generator_;
  ZeroedTable<SplitTables> tables_;
  std::unique_ptr<CandidateTest> candidates_;
  PartialWeights partialWeights_;
};

}  // namespace tessera
