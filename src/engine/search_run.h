// What the engine's entry points share: one search from the seeds to
// dimension k with a given parameter block, and the counting pass that
// decides where a split run deals its subtrees out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/classification.h"
#include "engine/provenance.h"
#include "generation/record_list.h"
#include "generation/run_parameters.h"
#include "records/limits.h"

namespace tessera {

// The parameter block a search runs with (launch rules applied, a brute
// generation's own changes made: length raised by k, restrictions relaxed)
// and the doubly-even flag the launch rules derived.
struct SearchPlan {
  RunParameters parameters;
  std::int32_t doublyEven = 0;
  // What the result files name as the command that asked for the run.
  std::string command = kMenuCommand;
  RecordFiles recordFiles = RecordFiles::mainAndH;
  // byCaller when the caller writes a record of its own beside the result
  // files and syncs their directory once for both (a unit of a split run).
  RenameSync renameSync = RenameSync::directory;
};

// Chooses which accepted codes the search extends; asked in the search's
// order, which is the same in every process that runs the same plan.
class ParentFilter {
 public:
  virtual ~ParentFilter() = default;
  virtual bool takes(int dimension) = 0;
  // The records of `dimension` listed before any is extended, the rows of
  // their parent, and the h records the run had written by then
  // (RunObserver::childrenListed).
  virtual void childrenListed(int /*dimension*/, const SplitRecordList& /*children*/,
                              const std::int32_t /*rows*/[][kMaxPositions],
                              std::int64_t /*hRecordsWritten*/) {}
};

// Where a search starts: from the seeds, or below records of one dimension
// that a run listed (Search::runFrom).
struct SearchStart {
  int dimension = 1;
  const SplitRecordList* children = nullptr;  // nullptr: from the seeds
  const std::int32_t (*rows)[kMaxPositions] = nullptr;
};

// The launch must already have been checked (launchRefusal).
SearchPlan searchPlanFor(const RunParameters& parameters, int bruteStart,
                         const std::string& command = kMenuCommand);

// One search with its result files below `resultPrefix` (a directory with
// its separator, or empty); `filter` may be nullptr (every code extended).
ClassificationResult runSearch(const SearchPlan& plan, const std::string& resultPrefix,
                               ClassificationReporter& reporter, ParentFilter* filter,
                               const SearchStart& start = SearchStart());

class Search;

// A search made once and used for many starts below records of one
// dimension (runSearchWith): its tables are allocated and its working files
// made once, below `workPrefix`, not once per start. The plan must be the
// one every start runs with.
std::unique_ptr<Search> makeSearch(const SearchPlan& plan, const std::string& workPrefix);

// What runSearch does, with `search` (made by makeSearch for `plan`) in place
// of a search of its own; `start` must name records (start.children set).
// Every start on one search is the search a fresh one would make: runFrom
// sets the rows, counters, store and record lists it reads anew.
ClassificationResult runSearchWith(Search& search, const SearchPlan& plan,
                                   const std::string& resultPrefix,
                                   ClassificationReporter& reporter, ParentFilter* filter,
                                   const SearchStart& start);

// The counts, length table and summary line of `files` into `result`.
void collectCounts(const ResultFiles& files, int k, ClassificationResult& result);

// "==  Elapsed time: <seconds>s\n", the end of the summary.
std::string elapsedText(double seconds);

}  // namespace tessera
