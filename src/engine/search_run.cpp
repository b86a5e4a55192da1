/*
 * Runs one classification search with its result files and turns how it ended into a
 * ClassificationResult. searchPlanFor prepares the parameter block, and runSearch or runSearchWith
 * drive searchWithResultFiles. That function opens the files, runs the search through a
 * RunForwarder and, only when nothing failed, completes the files. The forwarder is the search's
 * observer: it writes records, builds progress text and asks the optional ParentFilter. It is
 * registered with the run's failure only while the search runs. Out of memory, a file failure and
 * an interruption all end as a result with the counts so far, never as an escaping exception.
 */
#include "engine/search_run.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "engine/launch_rules.h"
#include "field/field_tables.h"
#include "generation/run_clock.h"
#include "generation/run_observer.h"
#include "generation/search.h"

namespace tessera {

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;
constexpr const char* kStoppedLine =
    "\n Run stopped: a file could not be used, the results are incomplete.\n";
constexpr const char* kOutOfMemoryLine =
    "\n Run stopped: out of memory, the results are incomplete.\n";
constexpr const char* kInterruptedLine =
    "\n Run interrupted: the results are incomplete and were left under their .partial names.\n";
constexpr const char* kInterruptedReason = "interrupted";

double secondsSince(std::int64_t startMs) {
  // Example: a start of 1000 and a current reading of 3500 milliseconds give 2.5 seconds.
  return (processorMilliseconds() - startMs) / kMillisecondsPerSecond;
}

// A brute generation tests no dual distance and lets every class grow; it
// works on its own copy, so the operator's restrictions stay as they were.
void relaxBruteRestrictions(RunParameters& p) {
  // A dual distance of 1 is what turns the dual-distance test off for a brute generation.
  p.dualDistance = 1;
  for (std::int32_t& limit : p.maxProportional) limit = kNoProportionalLimit;
}

// The parents of dimension 1 are taken one after the other, and below each
// the parents of dimension 2, and so on: the subtrees done at every
// dimension, each weighed as the share of its parent's subtree, add up to
// the share of the search walked.
double shareWalked(const ProgressSnapshot& snapshot) {
  // A search that reports no parent counts yields a share of 0.
  if (snapshot.parentsTotal == nullptr) return 0;
  double share = 0;
  double weight = 1;
  for (int a = 1; a < snapshot.dimension; ++a) {
    const std::int64_t total = snapshot.parentsTotal[a];
    const std::int64_t taken = snapshot.parentsTaken[a];
    // The walk stops at the first dimension with no parents or none taken yet, because nothing
    // below it is known. Example: taken 2 of 4 at dimension 1 and 3 of 5 at dimension 2 give 1/4 +
    // (1/4)(2/5) = 0.35.
    if (total <= 0 || taken <= 0) break;
    // taken - 1 counts only the subtrees already finished; the current one is still open.
    share += weight * static_cast<double>(taken - 1) / static_cast<double>(total);
    weight /= static_cast<double>(total);
  }
  return share;
}

// Passes what the search reports to the result files and the reporter.
class RunForwarder : public RunObserver {
 public:
  // accepted_ holds k + 1 slots so that dimensions 1..k index it directly. Slot 0 is never filled
  // by progress and stays 0.
  RunForwarder(ResultFiles& files, ClassificationReporter& reporter, ParentFilter* filter, int k,
               std::int64_t startMs)
      : files_(files),
        reporter_(reporter),
        filter_(filter),
        k_(k),
        startMs_(startMs),
        accepted_(k + 1, 0) {}

  void fullDimensionCode(const std::int32_t rows[][kMaxPositions], const RunState& state) override {
    files_.writeMainRecord(rows, state);
  }
  void acceptedCode(const std::int32_t rows[][kMaxPositions], const RunState& state) override {
    files_.writeHRecord(rows, state);
  }
  void fileFailure(const std::string& path, const std::string& reason) override {
    reporter_.failure("\n File error: " + path + ": " + reason + "\n");
  }
  void progress(const ProgressSnapshot& snapshot) override {
    // BR counts the codes of full dimension, which are the main-file records.
    std::string text = "\n BR=" + std::to_string(files_.fullDimensionCodes()) + " ";
    for (int i = 1; i <= snapshot.dimension; ++i)
      text += "  " + std::to_string(snapshot.representatives[i]) + " ";
    text += "\n PS   ";
    for (int i = 1; i <= snapshot.dimension; ++i)
      text += "  " + std::to_string(snapshot.pending[i]) + " ";
    text += "\n RES   ";
    // The total stands in the place of dimension 1, as the summary shows it.
    for (int j = 1; j <= k_; ++j) {
      // The per-dimension counts are copied into accepted_ so the reporter gets them as numbers
      // beside the text.
      accepted_[j] = files_.acceptedCodes(j);
      text += "  " + std::to_string(j == 1 ? files_.totalAccepted() : accepted_[j]) + " ";
    }
    reporter_.progress({text, snapshot.dimension, accepted_, secondsSince(startMs_), false,
                        shareWalked(snapshot)});
  }
  std::int64_t progressIntervalMs() const override { return reporter_.progressIntervalMs(); }
  bool stopRequested() const override { return reporter_.stopRequested(); }
  bool takesParent(int dimension) override {
    // With no filter, every parent is extended.
    return filter_ == nullptr || filter_->takes(dimension);
  }
  void childrenListed(int dimension, const SplitRecordList& children,
                      const std::int32_t rows[][kMaxPositions]) override {
    // The h-record count is passed so the filter knows how many records came before this list of
    // children.
    if (filter_ != nullptr)
      filter_->childrenListed(dimension, children, rows, files_.totalAccepted());
  }

 private:
  ResultFiles& files_;
  ClassificationReporter& reporter_;
  ParentFilter* filter_;
  int k_;
  std::int64_t startMs_;
  std::vector<std::int64_t> accepted_;
};

// What a stopped search leaves in the result.
void setStopped(const RunFailure& failure, ClassificationResult& result,
                ClassificationReporter& reporter) {
  // An interruption is told apart from a file failure only by this reason string. Both stop the
  // run through the same RunFailure.
  if (failure.reason() == kInterruptedReason) {
    result.outcome = RunOutcome::interrupted;
    result.reason = "the run was interrupted; its output is under the .partial names";
    reporter.failure(kInterruptedLine);
  } else {
    result.outcome = RunOutcome::failed;
    result.reason = "file error: " + failure.reason();
    reporter.failure(kStoppedLine);
  }
}

}  // namespace

void collectCounts(const ResultFiles& files, int k, ClassificationResult& result) {
  result.fullDimensionCodes = files.fullDimensionCodes();
  result.codesPerDimension.assign(k + 1, 0);
  // Slot 0 holds all accepted codes and slots 1..k hold each dimension, as in perDimension.
  result.codesPerDimension[0] = files.totalAccepted();
  for (int m = 1; m <= k; ++m) result.codesPerDimension[m] = files.acceptedCodes(m);
  result.lengthTable = files.lengthTable();
  result.summaryLine = summaryLineOf(files.summaryItems());
}

std::string elapsedText(double seconds) {
  char text[64];
  // 64 characters fit the fixed text with any realistic number of seconds; snprintf truncates
  // anything longer.
  std::snprintf(text, sizeof text, "==  Elapsed time: %.2fs\n", seconds);
  return text;
}

SearchPlan searchPlanFor(const RunParameters& parameters, int bruteStart,
                         const std::string& command) {
  SearchPlan plan;
  plan.command = command;
  RunParameters& p = plan.parameters;
  p = parameters;
  // The launch rules may change the parameters and set the doubly-even flag before the brute
  // changes below.
  applyLaunchRules(p, plan.doublyEven);
  const bool brute = bruteStart > 0;
  p.bruteMode = brute ? 1 : 0;
  // A start dimension of 0 marks a generation that is not brute.
  p.startDimension = brute ? bruteStart : 0;
  if (brute) {
    relaxBruteRestrictions(p);
    // The brute codes of dimension k are built over length n + k.
    p.n += p.k;
  }
  return plan;
}

namespace {

ClassificationResult searchWithResultFiles(Search& search, const SearchPlan& plan,
                                           const std::string& resultPrefix,
                                           ClassificationReporter& reporter, ParentFilter* filter,
                                           const SearchStart& start) {
  ClassificationResult result;
  const RunParameters& p = plan.parameters;
  const std::int64_t startMs = processorMilliseconds();
  // The failure is read through a const reference after the search ends, but handed mutably to the
  // files so their write errors stop the run.
  const RunFailure& failure = search.failure();
  ResultFiles files(p, resultPrefix, search.failure(), plan.recordFiles);
  RunForwarder forwarder(files, reporter, filter, p.k, startMs);
  // File failures reported to the failure now reach the forwarder, which passes them to the
  // reporter as "File error" lines.
  search.failure().tell(&forwarder);

  RunProvenance provenance;
  provenance.command = plan.command;
  provenance.doublyEven = plan.doublyEven;
  bool outOfMemory = false;
  try {
    // If open fails, the search never runs, and the failure already holds the reason for
    // setStopped.
    if (files.open(provenance)) {
      if (start.children == nullptr)
        search.run(forwarder);
      else
        search.runFrom(start.dimension, *start.children, start.rows, forwarder);
    }
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  // The forwarder ends here; a search used again tells its next one.
  search.failure().tell(nullptr);
  result.candidates = search.candidates().counts();
  result.labelling = search.candidates().labellerCounts();
  result.seconds = secondsSince(startMs);
  // The && chain calls complete only when the run neither ran out of memory nor failed, so a
  // stopped run renames nothing.
  const bool completed =
      !outOfMemory && !failure.failed() && files.complete(result.seconds, plan.renameSync);
  // abandon runs on every path, so files left open by a skipped or failed complete are closed.
  // Their partial files stay.
  files.abandon();
  // The counts are collected for every outcome, so a stopped run still reports what it wrote.
  collectCounts(files, p.k, result);
  result.files = files.names();
  if (completed) {
    result.outcome = RunOutcome::completed;
    reporter.summary(files.summaryItems() + elapsedText(result.seconds));
  } else if (outOfMemory) {
    result.outcome = RunOutcome::failed;
    // The dimension comes from the search state at the time the allocation failed.
    result.reason = "out of memory at dimension " +
                    std::to_string(search.state().currentDimension) + " after " +
                    std::to_string(files.totalAccepted()) +
                    " codes; the results so far are under the .partial names";
    reporter.failure(kOutOfMemoryLine);
  } else {
    setStopped(failure, result, reporter);
  }
  return result;
}

ClassificationResult outOfMemoryBeforeStart(ClassificationReporter& reporter) {
  ClassificationResult result;
  result.outcome = RunOutcome::failed;
  result.reason = "out of memory before the search started";
  reporter.failure(kOutOfMemoryLine);
  return result;
}

}  // namespace

ClassificationResult runSearch(const SearchPlan& plan, const std::string& resultPrefix,
                               ClassificationReporter& reporter, ParentFilter* filter,
                               const SearchStart& start) {
  // The search's tables and stores grow with the codes found; a run that
  // outgrows the memory it may have stops like one whose file failed, its
  // output kept under the partial names, instead of aborting.
  try {
    // A bad_alloc while the search builds its tables is reported as a failure before the search
    // started.
    Search search(plan.parameters, plan.doublyEven, resultPrefix);
    return searchWithResultFiles(search, plan, resultPrefix, reporter, filter, start);
  } catch (const std::bad_alloc&) {
    return outOfMemoryBeforeStart(reporter);
  }
}

std::unique_ptr<Search> makeSearch(const SearchPlan& plan, const std::string& workPrefix) {
  // The search is made once and reused through runSearchWith. Its working files go under
  // workPrefix, not the result prefix.
  return std::make_unique<Search>(plan.parameters, plan.doublyEven, workPrefix);
}

ClassificationResult runSearchWith(Search& search, const SearchPlan& plan,
                                   const std::string& resultPrefix,
                                   ClassificationReporter& reporter, ParentFilter* filter,
                                   const SearchStart& start) {
  try {
    // This catch covers only a bad_alloc that escapes searchWithResultFiles, which handles one
    // thrown by open or the search itself.
    return searchWithResultFiles(search, plan, resultPrefix, reporter, filter, start);
  } catch (const std::bad_alloc&) {
    return outOfMemoryBeforeStart(reporter);
  }
}

}  // namespace tessera
