#include "runs/parts.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/directory_lock.h"
#include "engine/launch_rules.h"
#include "engine/search_run.h"
#include "generation/data_directory.h"
#include "generation/run_clock.h"
#include "generation/search.h"
#include "runs/merge.h"
#include "runs/part_files.h"
#include "runs/part_records.h"
#include "runs/run_summary.h"
#include "runs/unit_table.h"

namespace tessera {

namespace {

namespace fs = std::filesystem;

constexpr double kMillisecondsPerSecond = 1000.0;
// A top often takes a fraction of a second: a waiting task looks again soon
// at first, then less often, so that it neither sleeps through most of a
// short top nor spins through a long one.
constexpr auto kFirstTopPoll = std::chrono::milliseconds(10);
constexpr auto kLongestTopPoll = std::chrono::milliseconds(1000);

std::string number(long long x) { return std::to_string(x); }

std::string splitAsked(int requestedSplit) {
  return requestedSplit == 0 ? "the split dimension chosen automatically"
                             : "--split-dim " + number(requestedSplit);
}

ClassificationResult refused(const std::string& reason) {
  ClassificationResult result;
  result.reason = reason;
  return result;
}

ClassificationResult failedWith(const std::string& reason) {
  ClassificationResult result;
  result.outcome = RunOutcome::failed;
  result.reason = reason;
  return result;
}

// A step that found nothing to stop the task for.
ClassificationResult nothingWrong() {
  ClassificationResult result;
  result.outcome = RunOutcome::completed;
  return result;
}

ClassificationResult interrupted() {
  ClassificationResult result;
  result.outcome = RunOutcome::interrupted;
  result.reason = "the run was interrupted; the units completed before are kept";
  return result;
}

// The top and the units each end with a summary; the task says its own once.
// A top searched to see whether its last dimension has enough codes says
// so in its progress: what it has walked is no share of a known depth.
class TaskReporter : public ClassificationReporter {
 public:
  explicit TaskReporter(ClassificationReporter& outer, bool choosingSplit = false)
      : outer_(outer), choosingSplit_(choosingSplit) {}
  void failure(const std::string& text) override { outer_.failure(text); }
  void summary(const std::string&) override {}
  void progress(const Progress& report) override {
    if (!choosingSplit_) return outer_.progress(report);
    Progress choosing = report;
    choosing.choosingSplit = true;
    outer_.progress(choosing);
  }
  std::int64_t progressIntervalMs() const override { return outer_.progressIntervalMs(); }
  bool stopRequested() const override { return outer_.stopRequested(); }

 private:
  ClassificationReporter& outer_;
  bool choosingSplit_;
};

// The codes a task found, the top's and its units' together.
class TaskCounts {
 public:
  explicit TaskCounts(const RunParameters& p) : p_(p), codes_(p.k + 1, 0) {}

  void add(const PartRecord& record) {
    for (int m = 0; m <= p_.k; ++m) codes_[m] += record.codesPerDimension[m];
    full_ += record.fullDimensionCodes;
    seconds_ += record.seconds;
    for (const LengthCount& entry : record.lengthTable)
      table_[{entry.dimension, entry.length}] += entry.count;
  }

  void into(ClassificationResult& result) const {
    result.codesPerDimension = codes_;
    result.fullDimensionCodes = full_;
    result.lengthTable.clear();
    for (const auto& [key, count] : table_)
      result.lengthTable.push_back({key.second, key.first, count});
    result.summaryLine = summaryLineOf(summaryItems());
  }
  std::string summaryItems() const { return summaryItemsOf(p_, codes_.data()); }
  // The counts in place of the record's own; its seconds the records' added up.
  void intoRecord(PartRecord& record) const {
    ClassificationResult counted;
    into(counted);
    record.codesPerDimension = counted.codesPerDimension;
    record.fullDimensionCodes = counted.fullDimensionCodes;
    record.lengthTable = counted.lengthTable;
    record.seconds = seconds_;
  }

 private:
  const RunParameters& p_;
  std::vector<std::int64_t> codes_;
  std::int64_t full_ = 0;
  double seconds_ = 0;
  std::map<std::pair<int, int>, std::int64_t> table_;
};

// The top of the run as the directory holds it.
enum class TopFound { absent, ready, refused };

struct Top {
  PartRecord record;
  UnitTable table;
};

// Whether the top in `directory` is complete and of the run `wanted` asks
// for; `why` says what stops the task otherwise.
TopFound findTop(const fs::path& directory, const PartRecord& wanted, Top& top, std::string& why) {
  const fs::path own = topDirectory(directory);
  for (const FoundPart& part : findPartDirectories(directory)) {
    why = directory.string() + " holds " + part.path.filename().string() +
          ", a part of an earlier program's split run; use another directory";
    return TopFound::refused;
  }
  std::string unread;
  switch (readPartRecord(own, top.record, unread)) {
    case RecordRead::absent:
      return TopFound::absent;
    case RecordRead::unreadable:
      why = "the top of this run: " + unread + "; remove " + own.string() + " to run it again";
      return TopFound::refused;
    case RecordRead::read:
      break;
  }
  const PartRecord& r = top.record;
  const std::string difference = runDifference(wanted, r);
  if (r.parts != wanted.parts) {
    why = directory.string() + " holds a run split into " + number(r.parts) + " parts, not " +
          number(wanted.parts) + "; use another directory";
  } else if (!difference.empty()) {
    why = "the top of the run in this directory was made with other parameters (" + difference +
          "); use another directory";
  } else if (r.unit != kTopOfRun) {
    why = own.string() + " holds the completion record of unit " + number(r.unit);
  } else if (wanted.requestedSplit == 0 ? r.requestedSplit != 0
                                        : r.splitDimension != wanted.requestedSplit) {
    why = "the top of the run in this directory was made with " + splitAsked(r.requestedSplit) +
          ", not " + splitAsked(wanted.requestedSplit);
  } else {
    why = partFilesProblem(own, r);
    if (why.empty()) why = loadUnitTable(own, r.unitsFile, top.table);
    if (why.empty() && top.table.splitDimension != r.splitDimension)
      why = "the table of units in " + own.string() + " is of another split dimension";
    if (why.empty()) return TopFound::ready;
    why = "the top of this run was completed, but " + why + "; remove " + own.string() +
          " to run it again";
  }
  return TopFound::refused;
}

std::string recordComplete(const fs::path& directory, PartRecord& record,
                           const ClassificationResult& result) {
  record.codesPerDimension = result.codesPerDimension;
  record.fullDimensionCodes = result.fullDimensionCodes;
  record.lengthTable = result.lengthTable;
  record.seconds = result.seconds;
  std::string unwritten = recordResultFiles(directory, record);
  if (unwritten.empty()) unwritten = writePartRecord(directory, record);
  // The working files are of no use once the record says complete.
  std::error_code ignored;
  if (unwritten.empty()) fs::remove_all(directory / kDataDirectoryName, ignored);
  return unwritten;
}

std::int64_t codesIn(const UnitTable& units) {
  std::int64_t codes = 0;
  for (const UnitBlock& block : units.blocks) codes += block.parents;
  return codes;
}

// Searches the top once: down to the split dimension, listing its codes as
// units. Holds the top's lock. Without a split dimension asked for, the
// first dimension with codesWantedAtSplit codes is taken, else k - 1: the
// top is searched one dimension deeper each time, writing its files, and
// the first search deep enough is kept as the top. A search costs about
// what the tree down to its depth costs, so the shallower ones together
// cost about as much as the last one at most, however deep it goes.
ClassificationResult searchTop(const SearchPlan& plan, const ClassificationRequest& request,
                               const fs::path& directory, PartRecord record,
                               ClassificationReporter& reporter) {
  const std::int64_t startMs = processorMilliseconds();
  const fs::path own = topDirectory(directory);
  const std::string prefix = own.string() + "/";
  const bool automatic = request.splitDimension == 0;
  const int lastCandidate = std::max(plan.parameters.k - 1, 1);
  const std::int64_t wanted = codesWantedAtSplit(request.parts);
  for (int split = automatic ? 1 : request.splitDimension;; ++split) {
    TopOfRun top(split, plan.parameters.k, plan.parameters.n);
    TaskReporter quiet(reporter, automatic);
    ClassificationResult result = runSearch(plan, prefix, quiet, &top);
    result.splitDimension = split;
    result.seconds = (processorMilliseconds() - startMs) / kMillisecondsPerSecond;
    if (result.outcome != RunOutcome::completed) return result;
    UnitTable units = top.table();
    const std::int64_t codes = codesIn(units);
    if (automatic && codes < wanted && split < lastCandidate) continue;
    units.groupUnits(codesPerUnit(codes, request.parts));
    const std::string table = formatUnitTable(units);
    std::string unwritten = writeWhole(own / kUnitTableName, table);
    record.splitDimension = split;
    record.unitsFile = {static_cast<std::int64_t>(table.size()), sha256Of(table)};
    if (unwritten.empty()) unwritten = recordComplete(own, record, result);
    if (!unwritten.empty())
      return failedWith("the top's result files are complete, but " + unwritten);
    return result;
  }
}

// The top ready for the units: found complete, searched by this task, or
// searched by another task while this one waited for its lock.
ClassificationResult topOfRun(const SearchPlan& plan, const ClassificationRequest& request,
                              const fs::path& directory, const PartRecord& wanted,
                              ClassificationReporter& reporter, Top& top, TaskCounts& counts,
                              bool& searched) {
  searched = false;
  const fs::path own = topDirectory(directory);
  auto poll = std::chrono::milliseconds(kFirstTopPoll);
  for (;;) {
    std::string why;
    const TopFound found = findTop(directory, wanted, top, why);
    if (found == TopFound::refused) return refused(why);
    if (found == TopFound::ready) return nothingWrong();
    std::error_code error;
    fs::create_directories(own, error);
    if (error) return failedWith(own.string() + " cannot be made: " + error.message());
    {
      const DirectoryLock lock(own.string());
      if (lock.held()) {
        // The holder before us may have completed it in the meantime.
        if (findTop(directory, wanted, top, why) == TopFound::absent) {
          ClassificationResult result = searchTop(plan, request, directory, wanted, reporter);
          if (result.outcome != RunOutcome::completed) return result;
          if (findTop(directory, wanted, top, why) != TopFound::ready) return refused(why);
          counts.add(top.record);
          searched = true;
          return result;
        }
        continue;
      }
      if (!lock.busy()) return refused(lock.refusal());
    }
    // Another task searches the top: its units follow when it is done.
    std::this_thread::sleep_for(poll);
    poll = std::min(poll * 2, kLongestTopPoll);
    if (reporter.stopRequested()) return interrupted();
  }
}

// What a unit's directory says about it.
enum class UnitFound { toDo, done, damaged };

UnitFound findUnit(const fs::path& directory, const Top& top, int unit, PartRecord& record,
                   std::string& why) {
  const fs::path own = unitDirectory(directory, unit);
  std::string unread;
  switch (readPartRecord(own, record, unread)) {
    case RecordRead::absent:
      return UnitFound::toDo;
    case RecordRead::unreadable:
      why = "unit " + number(unit) + ": " + unread;
      return UnitFound::damaged;
    case RecordRead::read:
      break;
  }
  const std::string difference = runDifference(top.record, record);
  if (!record.intact)
    why = "unit " + number(unit) + ": its completion record was changed after the unit wrote it";
  else if (record.unit != unit)
    why = "unit " + number(unit) + ": " + own.string() + " holds the completion record of unit " +
          number(record.unit);
  else if (!difference.empty() || record.splitDimension != top.record.splitDimension)
    why =
        "unit " + number(unit) + ": made with other parameters than the top (" +
        (difference.empty() ? "split at dimension " + number(record.splitDimension) : difference) +
        ")";
  else
    return UnitFound::done;
  return UnitFound::damaged;
}

// The one search of a task, made for its first unit and used for every unit
// after it: its tables are allocated and its working files made once, in a
// directory of the task's own below the system's temporary directory
// (TMPDIR), which goes when the task ends. A unit's directory then holds
// only what its record promises. Where no such directory can be made, each
// unit makes a search of its own in its own directory, as a whole run does.
class TaskSearch {
 public:
  // The unit's record follows its result files into its directory, and
  // the directory is synced once, after the record (writePartRecord): the
  // unit is complete once that sync is done, and all four are durable.
  explicit TaskSearch(const SearchPlan& plan) : plan_(plan) {
    plan_.renameSync = RenameSync::byCaller;
  }
  TaskSearch(const TaskSearch&) = delete;
  TaskSearch& operator=(const TaskSearch&) = delete;
  ~TaskSearch() {
    search_.reset();
    std::error_code ignored;
    if (!work_.empty()) fs::remove_all(work_, ignored);
  }

  const SearchPlan& plan() const { return plan_; }

  ClassificationResult run(const fs::path& unitDirectory, ClassificationReporter& reporter,
                           ParentFilter& filter, const SearchStart& start) {
    const std::string prefix = unitDirectory.string() + "/";
    Search* search = shared();
    if (search == nullptr) return runSearch(plan_, prefix, reporter, &filter, start);
    ClassificationResult result = runSearchWith(*search, plan_, prefix, reporter, &filter, start);
    // A search stopped midway is left as it stopped; the next unit starts afresh.
    if (result.outcome != RunOutcome::completed) search_.reset();
    return result;
  }

 private:
  Search* shared() {
    if (search_ != nullptr || madeNone_) return search_.get();
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "tessera-task-XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) {
      madeNone_ = true;
      return nullptr;
    }
    work_ = pattern;
    search_ = makeSearch(plan_, work_.string() + "/");
    return search_.get();
  }

  SearchPlan plan_;
  fs::path work_;
  std::unique_ptr<Search> search_;
  bool madeNone_ = false;
};

// Searches the unit and records it complete; `record` is then its record.
ClassificationResult searchUnit(TaskSearch& search, const fs::path& directory, const Top& top,
                                int unit, ClassificationReporter& reporter, PartRecord& record) {
  const SearchPlan& plan = search.plan();
  const fs::path own = unitDirectory(directory, unit);
  UnitStart start;
  const std::string unread = unitStartOf(top.table, unit, plan.parameters.q, start);
  if (!unread.empty()) return failedWith(unread);
  const int split = top.table.splitDimension;
  OneUnit filter(split, start);
  TaskReporter quiet(reporter);
  ClassificationResult result =
      search.run(own, quiet, filter, SearchStart{split, &start.children, start.rows.get()});
  result.splitDimension = split;
  if (result.outcome != RunOutcome::completed) return result;
  record = top.record;
  record.unit = unit;
  record.unitsFile = PromisedFile();
  record.requestedSplit = top.record.requestedSplit;
  const std::string unwritten = recordComplete(own, record, result);
  if (!unwritten.empty())
    return failedWith("unit " + number(unit) + "'s result files are complete, but " + unwritten);
  return result;
}

// Takes unit `unit` when no task has done it or holds it. `held` tells that
// another task holds it; `ran` that this task searched it.
ClassificationResult takeUnit(TaskSearch& search, const fs::path& directory, const Top& top,
                              int unit, ClassificationReporter& reporter, bool& held, bool& ran,
                              TaskCounts& counts, std::vector<std::string>& damaged) {
  held = false;
  ran = false;
  // A record there is enough to pass the unit by: every task walks every
  // unit, and reading each record each time would cost more than the units.
  // Whether it is sound is for status, the merge and runProblem to say.
  std::error_code unseen;
  if (fs::exists(unitDirectory(directory, unit) / kCompletionRecordName, unseen))
    return nothingWrong();
  PartRecord record;
  std::string why;
  const fs::path own = unitDirectory(directory, unit);
  std::error_code error;
  fs::create_directories(own, error);
  if (error) return failedWith(own.string() + " cannot be made: " + error.message());
  const DirectoryLock lock(own.string());
  if (!lock.held()) {
    held = lock.busy();
    return held ? nothingWrong() : refused(lock.refusal());
  }
  // A task before us may have completed it between the look and the lock.
  if (findUnit(directory, top, unit, record, why) != UnitFound::toDo) {
    if (!why.empty()) damaged.push_back(why);
    return nothingWrong();
  }
  ClassificationResult result = searchUnit(search, directory, top, unit, reporter, record);
  ran = result.outcome == RunOutcome::completed;
  if (ran) counts.add(record);
  return result;
}

// Whether the files a unit's record promises are there as regular files of
// the recorded sizes: empty, or why not. Their digests are left to status and
// the merge, which read every byte; a task that only finds the run complete
// must not read the whole run's output each time it starts.
std::string promisedFilesMissing(const fs::path& unitDirectory, const PartRecord& record) {
  const ResultFileNames names = resultFileNames(record.parameters, unitDirectory.string() + "/");
  const std::pair<const std::string*, const PromisedFile*> files[] = {
      {&names.main, &record.mainFile},
      {&names.h, &record.hFile},
      {&names.lengthTable, &record.tableFile}};
  for (const auto& [path, promised] : files) {
    struct stat about {};
    if (stat(path->c_str(), &about) != 0 || !S_ISREG(about.st_mode))
      return *path + " is missing or not a regular file";
    if (about.st_size != promised->size)
      return *path +
             " is not the file the unit completed (its size differs from the completion "
             "record)";
  }
  return "";
}

// The run complete to the last unit, by the records and the sizes of the
// files they promise: empty, or the first problem.
std::string runProblem(const fs::path& directory, const Top& top, TaskCounts& all) {
  all.add(top.record);
  for (int unit = 0; unit < top.table.unitCount(); ++unit) {
    PartRecord record;
    std::string why;
    switch (findUnit(directory, top, unit, record, why)) {
      case UnitFound::toDo:
        return "unit " + number(unit) + " is not complete";
      case UnitFound::damaged:
        return why;
      case UnitFound::done:
        break;
    }
    why = promisedFilesMissing(unitDirectory(directory, unit), record);
    if (!why.empty())
      return "unit " + number(unit) + ": " + why + "; remove " +
             unitDirectory(directory, unit).string() + " to run it again";
    all.add(record);
  }
  return "";
}

// Whether a summary of this run says it is complete and every file it was
// made from is still as it was then.
bool summaryHolds(const fs::path& directory, const PartRecord& wanted, const RunSummary& summary) {
  const PartRecord& t = summary.totals;
  const bool sameSplit = wanted.requestedSplit == 0 ? t.requestedSplit == 0
                                                    : t.splitDimension == wanted.requestedSplit;
  return t.parts == wanted.parts && t.unit == kTopOfRun && sameSplit &&
         runDifference(wanted, t).empty() && findPartDirectories(directory).empty() &&
         runFingerprint(directory, wanted.parameters, summary.units) == summary.fingerprint;
}

ClassificationResult alreadyComplete(const PartRecord& totals, std::int64_t startMs) {
  ClassificationResult result;
  result.outcome = RunOutcome::completed;
  result.alreadyComplete = true;
  result.splitDimension = totals.splitDimension;
  TaskCounts all(totals.parameters);
  all.add(totals);
  all.into(result);
  result.seconds = (processorMilliseconds() - startMs) / kMillisecondsPerSecond;
  return result;
}

}  // namespace

std::int64_t codesWantedAtSplit(int parts) {
  return std::max<std::int64_t>(static_cast<std::int64_t>(kCodesPerPart) * parts, kMinCodesAtSplit);
}

int codesPerUnit(std::int64_t codes, int parts) {
  const std::int64_t units =
      std::max<std::int64_t>(static_cast<std::int64_t>(kUnitsPerTask) * parts, kMinUnits);
  return static_cast<int>(std::clamp<std::int64_t>((codes + units - 1) / units, 1, INT32_MAX));
}

std::string partRefusal(const ClassificationRequest& r) {
  if (r.parts == 0) {
    if (r.part != 0) return "a part number needs the number of parts";
    if (r.splitDimension != 0) return "a split dimension needs the number of parts";
    return "";
  }
  if (r.parts < 1 || r.parts > kMaxParts)
    return "the number of parts " + number(r.parts) + " is not in 1.." + number(kMaxParts);
  if (r.part < 0 || r.part >= r.parts)
    return "part " + number(r.part) + " is not in 0.." + number(r.parts - 1);
  if (r.splitDimension < 0 || r.splitDimension > kMaxDimension)
    return "the split dimension " + number(r.splitDimension) + " is not in 1.." +
           number(kMaxDimension);
  // The codes of dimension k have no subtrees: at k or deeper the top would
  // be the whole run. A run of dimension 1 has only its seeds.
  if (r.splitDimension > 1 && r.splitDimension >= r.k)
    return "the split dimension " + number(r.splitDimension) + " is not below k = " + number(r.k) +
           ": the codes of dimension k have no subtrees to deal out";
  return "";
}

ClassificationResult classifyRequest(const ClassificationRequest& request,
                                     ClassificationReporter& reporter) {
  std::string refusal = requestRefusal(request);
  if (refusal.empty()) refusal = partRefusal(request);
  if (!refusal.empty()) return refused(refusal);
  if (request.parts >= 1) return classifyPart(request, reporter);
  return classify(request, reporter);
}

ClassificationResult classifyPart(const ClassificationRequest& request,
                                  ClassificationReporter& reporter) {
  const std::int64_t startMs = processorMilliseconds();
  const RunParameters asked = parametersOf(request);
  const std::string launch = launchRefusal(asked, request.bruteStart > 0);
  if (!launch.empty()) return refused(launch);
  const SearchPlan plan = searchPlanFor(asked, request.bruteStart,
                                        request.command.empty() ? "tessera" : request.command);
  PartRecord wanted;
  wanted.parameters = plan.parameters;
  wanted.parts = request.parts;
  wanted.part = 0;
  wanted.requestedSplit = request.splitDimension;
  const fs::path directory =
      request.directory.empty() ? fs::path(".") : fs::path(request.directory);

  // Every task after the one that found the run complete answers from the
  // summary that one left, reading no unit's record.
  RunSummary summary;
  if (readRunSummary(directory, summary) && summaryHolds(directory, wanted, summary))
    return alreadyComplete(summary.totals, startMs);

  Top top;
  TaskCounts counts(plan.parameters);
  bool searchedTop = false;
  const ClassificationResult topResult =
      topOfRun(plan, request, directory, wanted, reporter, top, counts, searchedTop);
  if (topResult.outcome != RunOutcome::completed) return topResult;

  // Task I starts at its own share of the table, so that the tasks start
  // apart, and wraps round to whatever the others left.
  const int units = top.table.unitCount();
  const int first = static_cast<int>(static_cast<long long>(request.part) * units / request.parts);
  std::vector<std::string> damaged;
  int searched = searchedTop ? 1 : 0;
  TaskSearch search(plan);
  // Takes `unit` when it is free; notes it in `heldList` when a lock holds it.
  auto tryUnit = [&](int unit, std::vector<int>& heldList) {
    bool held = false;
    bool ran = false;
    ClassificationResult result =
        takeUnit(search, directory, top, unit, reporter, held, ran, counts, damaged);
    if (held) heldList.push_back(unit);
    searched += ran;
    return result;
  };
  std::vector<int> heldByOthers;
  for (int i = 0; i < units; ++i) {
    const ClassificationResult result = tryUnit((first + i) % units, heldByOthers);
    if (result.outcome != RunOutcome::completed) return result;
  }
  // A lock seen held may have been a status look, not a task: once more.
  std::vector<int> stillHeld;
  for (int unit : heldByOthers) {
    const ClassificationResult result = tryUnit(unit, stillHeld);
    if (result.outcome != RunOutcome::completed) return result;
  }
  if (!damaged.empty())
    return refused(damaged.front() + "; remove " +
                   unitDirectory(directory, 0).parent_path().string() +
                   "/<unit> to run that unit again");

  const double seconds = (processorMilliseconds() - startMs) / kMillisecondsPerSecond;
  if (searched == 0 && stillHeld.empty()) {
    // Taken before the look, so that a file changed meanwhile makes the
    // summary disagree rather than vouch for what was not looked at.
    RunSummary found;
    found.units = units;
    found.fingerprint = runFingerprint(directory, plan.parameters, units);
    TaskCounts all(plan.parameters);
    const std::string problem = runProblem(directory, top, all);
    if (!problem.empty()) return refused("the run was completed earlier, but " + problem);
    found.totals = top.record;
    all.intoRecord(found.totals);
    // Without it the next task only looks longer.
    (void)writeRunSummary(directory, found);
    return alreadyComplete(found.totals, startMs);
  }
  ClassificationResult result;
  result.outcome = RunOutcome::completed;
  result.splitDimension = top.record.splitDimension;
  result.seconds = seconds;
  counts.into(result);
  result.files = resultFileNames(plan.parameters, "");
  reporter.summary(counts.summaryItems() + elapsedText(seconds));
  return result;
}

}  // namespace tessera
