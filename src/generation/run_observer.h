// What the search tells the outside world while it runs: the codes it
// accepts, file failures, and how far it has come. The search itself never
// writes to the console or to the result files.
#pragma once

#include <cstdint>
#include <string>

#include "generation/run_parameters.h"
#include "records/limits.h"

namespace tessera {

class SplitRecordList;

// The search's own counters at the moment of a progress report, per
// dimension 1..dimension.
struct ProgressSnapshot {
  int dimension = 0;                              // dimension of the children being tested
  const std::int64_t* representatives = nullptr;  // accepted, not yet extended
  const std::int64_t* pending = nullptr;          // sibling records still to read
  // Of the parents of each dimension below the current parent (the
  // children of one parent of the dimension above), how many there are and
  // how many the search has taken up.
  const std::int64_t* parentsTotal = nullptr;
  const std::int64_t* parentsTaken = nullptr;
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // A code of the run's full dimension k, for the main result file.
  virtual void fullDimensionCode(const std::int32_t rows[][kMaxPositions],
                                 const RunState& state) = 0;
  // Every accepted code of dimension state.currentDimension, for the h file.
  virtual void acceptedCode(const std::int32_t rows[][kMaxPositions], const RunState& state) = 0;
  // The first file failure of a run: the file and the reason.
  virtual void fileFailure(const std::string& path, const std::string& reason) = 0;
  // Called from inside the search once per progressIntervalMs of processor time.
  virtual void progress(const ProgressSnapshot& snapshot) = 0;
  virtual std::int64_t progressIntervalMs() const = 0;
  // Polled at record boundaries: true ends the search early (an interrupt).
  virtual bool stopRequested() const { return false; }
  // Asked for every accepted code of `dimension` before the search extends
  // it, in the search's order: false leaves its subtree unsearched (it
  // belongs to another part of a run split over several processes).
  virtual bool takesParent(int /*dimension*/) { return true; }
  // The split records of dimension `dimension` once they are all known (the
  // seeds, or the children of one parent of the dimension above), before
  // any of them is extended; `rows` then hold that parent's generator rows
  // 1..dimension - 1. With both, Search::runFrom repeats what the search
  // does below any one of these records.
  virtual void childrenListed(int /*dimension*/, const SplitRecordList& /*children*/,
                              const std::int32_t /*rows*/[][kMaxPositions]) {}
};

}  // namespace tessera
