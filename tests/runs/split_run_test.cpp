// A classification split into a top and units, searched by several tasks and
// merged again, must be the single run: the same files record for record, but
// for their provenance lines; and the merge must refuse whatever is not a
// complete split run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "control/program_runner.h"
#include "engine/classification.h"
#include "engine/directory_lock.h"
#include "runs/merge.h"
#include "runs/part_records.h"
#include "runs/parts.h"
#include "runs/run_summary.h"
#include "runs/unit_table.h"
#include "support/provenance.h"
#include "support/temp_dir.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessera {

namespace {

using tessera_test::readFile;

namespace fs = std::filesystem;

// A split dimension of 0 asks the task to choose the split itself.
constexpr int kAutomatic = 0;

// A run as the test tables describe it. code() sets only name, n, k, d and q and keeps the other
// defaults; the with... helpers each change one group of fields.
struct SplitCase {
  const char* name = "";
  int n = 0, k = 0, d = 0, q = 0;
  int dw = 1;
  bool selfOrthogonal = false;
  int dualDistance = 1;
  std::vector<int> weights;
  std::vector<int> maxProportional;
  int bruteStart = 0;
  bool linearEquivalence = false;
};

// Copies a case into a request that writes into `directory`. The part fields stay at their
// defaults, which partRequest overrides.
ClassificationRequest requestOf(const SplitCase& c, const fs::path& directory) {
  ClassificationRequest r;
  r.n = c.n;
  r.k = c.k;
  r.d = c.d;
  r.q = c.q;
  r.dw = c.dw;
  r.selfOrthogonal = c.selfOrthogonal;
  r.dualDistance = c.dualDistance;
  r.allowedWeights = c.weights;
  r.maxProportional = c.maxProportional;
  r.bruteStart = c.bruteStart;
  r.linearEquivalence = c.linearEquivalence;
  r.directory = directory.string();
  return r;
}

// Takes the request by value and returns a copy that asks for one part of a split run.
ClassificationRequest partRequest(ClassificationRequest r, int parts, int part, int split) {
  r.parts = parts;
  r.part = part;
  r.splitDimension = split;
  return r;
}

// The records of a result file without their running numbers, sorted: what
// a single run and a merge must agree on when their orders differ.
std::vector<std::string> recordsOf(const fs::path& path, int numbersKept) {
  // Keeps the first numbersKept words of each header, then appends every following non-empty line
  // that does not start with a space, joined by '|'. A line starting with a space or an empty line
  // ends the record. Sorting makes the comparison independent of record order.
  std::vector<std::string> records;
  std::istringstream in(readFile(path));
  bool inRecord = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '?') {
      std::istringstream words(line);
      std::string word, kept;
      for (int i = 0; i < numbersKept && words >> word; ++i) kept += word + " ";
      records.push_back(kept);
      inRecord = true;
    } else if (inRecord && !line.empty() && line[0] != ' ') {
      records.back() += "|" + line;
    } else {
      inRecord = false;
    }
  }
  std::sort(records.begin(), records.end());
  return records;
}

// The line of `path` that starts with `key`, or empty.
std::string provenanceLine(const fs::path& path, const std::string& key) {
  // rfind(key, 0) == 0 is a prefix test. Only the first matching line is returned.
  std::istringstream in(readFile(path));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return line;
  return "";
}

// The text without its provenance lines and the summary's processor time.
std::string withoutElapsedTime(const std::string& text) {
  // Cuts from the last "==  Elapsed time: " (two spaces) to the end, where the time differs
  // between runs. Text without that marker is kept whole.
  std::string kept = withoutProvenance(text);
  const std::size_t at = kept.rfind("==  Elapsed time: ");
  return at == std::string::npos ? kept : kept.substr(0, at);
}

// Everything before the first record.
std::string headerOf(const fs::path& path) {
  // If the file holds no '?', find returns npos and substr keeps the whole text.
  const std::string text = readFile(path);
  return withoutProvenance(text.substr(0, text.find('?')));
}

// Every task one after the other: the first searches the top and every
// unit, the others find the run complete.
void runAllParts(const ClassificationRequest& base, int parts, int split) {
  // The first task does every unit, so each later task must report the run already complete. A
  // failed ASSERT returns only from this helper, and the caller carries on.
  for (int part = 0; part < parts; ++part) {
    SilentReporter quiet;
    const ClassificationResult result =
        classifyRequest(partRequest(base, parts, part, split), quiet);
    ASSERT_EQ(result.outcome, RunOutcome::completed) << "part " << part << ": " << result.reason;
    ASSERT_EQ(result.alreadyComplete, part > 0) << "part " << part;
  }
}

// Compares the length tables entry by entry, so a failure names the field that differs.
void expectSameLengthTable(const std::vector<LengthCount>& a, const std::vector<LengthCount>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].length, b[i].length);
    EXPECT_EQ(a[i].dimension, b[i].dimension);
    EXPECT_EQ(a[i].count, b[i].count);
  }
}

// ---- merged parts against the single run ----------------------------------------

class MergedParts : public testing::TestWithParam<std::tuple<SplitCase, int>> {};

// The single run goes in its own subdirectory, and each split in another, so no run finds
// another's files.
TEST_P(MergedParts, GiveTheSingleRunForEverySplitDimension) {
  const SplitCase& c = std::get<0>(GetParam());
  const int parts = std::get<1>(GetParam());
  TempDir dir;
  SilentReporter quiet;
  fs::create_directory(dir.path() / "single");
  const ClassificationResult single = classifyRequest(requestOf(c, dir.path() / "single"), quiet);
  ASSERT_EQ(single.outcome, RunOutcome::completed) << single.reason;
  // Index 0 of codesPerDimension holds the run's total. A case with no codes would pass trivially.
  ASSERT_GT(single.codesPerDimension[0], 0) << "a case without codes shows nothing";

  // Dealt out at the first dimension, in the middle and below the last (a
  // run of dimension 1 has its seeds only, at dimension 1).
  for (int split :
       std::set<int>{kAutomatic, 1, std::max(1, std::min(2, c.k - 1)), std::max(1, c.k - 1)}) {
    SCOPED_TRACE("split at " + std::to_string(split));
    // A std::set drops repeated splits. For k = 1 the set is {0, 1}; for k = 5 it is {0, 1, 2, 4}.
    const fs::path out = dir.path() / ("split-" + std::to_string(split));
    fs::create_directory(out);
    runAllParts(requestOf(c, out), parts, split);
    // The merge reads the top and units in `out`. On refusal, its first problem is printed in
    // place of the result's reason.
    const MergeResult merged = mergeParts(out.string(), quiet);
    ASSERT_EQ(merged.result.outcome, RunOutcome::completed)
        << (merged.problems.empty() ? merged.result.reason : merged.problems.front());
    EXPECT_EQ(merged.result.codesPerDimension, single.codesPerDimension);
    EXPECT_EQ(merged.result.fullDimensionCodes, single.fullDimensionCodes);
    EXPECT_EQ(merged.result.summaryLine, single.summaryLine);
    expectSameLengthTable(merged.result.lengthTable, single.lengthTable);
    EXPECT_EQ(withoutProvenance(readFile(merged.result.files.lengthTable)),
              withoutProvenance(readFile(single.files.lengthTable)));
    EXPECT_EQ(headerOf(merged.result.files.h), headerOf(single.files.h));
    // The merged files say where they came from as a run's do, with the
    // restrictions the parts ran with.
    for (const std::string* file :
         {&merged.result.files.main, &merged.result.files.h, &merged.result.files.lengthTable}) {
      // Each merged file must carry the single run's restrictions line, a fixed merge command line
      // and a processor-time line.
      EXPECT_EQ(provenanceLine(*file, "== Restrictions: "),
                provenanceLine(single.files.h, "== Restrictions: "))
          << *file;
      EXPECT_EQ(provenanceLine(*file, "== Command: "), "== Command: tessera merge") << *file;
      EXPECT_NE(provenanceLine(*file, "== Processor time: "), "") << *file;
    }
    EXPECT_EQ(headerOf(merged.result.files.main), headerOf(single.files.main));
    // "?m L q": the record's numbers are renumbered, its code is not.
    EXPECT_EQ(recordsOf(merged.result.files.h, 3), recordsOf(single.files.h, 3));
    EXPECT_EQ(recordsOf(merged.result.files.main, 3), recordsOf(single.files.main, 3));
    // And in the single run's order: the files are the same but for the
    // provenance lines.
    for (const auto& [mergedFile, singleFile] :
         {std::pair{merged.result.files.main, single.files.main},
          std::pair{merged.result.files.h, single.files.h},
          std::pair{merged.result.files.lengthTable, single.files.lengthTable}})
      EXPECT_EQ(withoutElapsedTime(readFile(mergedFile)), withoutElapsedTime(readFile(singleFile)))
          << mergedFile;
  }
}

// A case with n, k, d and q only; every other field keeps its default.
SplitCase code(const char* name, int n, int k, int d, int q) {
  SplitCase c;
  c.name = name;
  c.n = n;
  c.k = k;
  c.d = d;
  c.q = q;
  return c;
}

// Sets the divisor dw, self-orthogonality and dual distance together.
SplitCase withRestrictions(SplitCase c, int dw, bool selfOrthogonal, int dualDistance) {
  c.dw = dw;
  c.selfOrthogonal = selfOrthogonal;
  c.dualDistance = dualDistance;
  return c;
}

// Sets the allowed weights, copied into the request's allowedWeights.
SplitCase withWeights(SplitCase c, std::vector<int> weights) {
  c.weights = std::move(weights);
  return c;
}

// Sets the per-dimension limits passed on as maxProportional.
SplitCase withProportional(SplitCase c, std::vector<int> limits) {
  c.maxProportional = std::move(limits);
  return c;
}

// Asks for classes under linear equivalence in place of the default.
SplitCase linear(SplitCase c) {
  c.linearEquivalence = true;
  return c;
}

// Sets the bruteStart value passed on in the request.
SplitCase brute(SplitCase c, int start) {
  c.bruteStart = start;
  return c;
}

// Each case covers one field size or one option. Every case is run with 1, 2, 3 and 7 parts in the
// instantiation below.
const SplitCase kCases[] = {
    code("binary_10_5_3", 10, 5, 3, 2),
    withRestrictions(code("binary_self_dual_16", 16, 8, 2, 2), 2, true, 1),
    withRestrictions(code("binary_12_4_4_dual_distance_3", 12, 4, 4, 2), 1, false, 3),
    withWeights(withRestrictions(code("binary_12_5_4_weights_4_6_8", 12, 5, 4, 2), 2, false, 1),
                {4, 6, 8}),
    code("ternary_8_4_3", 8, 4, 3, 3),
    withRestrictions(code("ternary_self_dual_12", 12, 6, 3, 3), 3, true, 1),
    code("quaternary_7_3_3", 7, 3, 3, 4),
    withRestrictions(code("quaternary_10_5_4_even", 10, 5, 4, 4), 2, false, 1),
    linear(code("quaternary_7_3_3_linear_equivalence", 7, 3, 3, 4)),
    code("quinary_6_4_2", 6, 4, 2, 5),
    withRestrictions(code("quinary_6_3_3_dual_distance_3", 6, 3, 3, 5), 1, false, 3),
    code("septenary_5_3_2", 5, 3, 2, 7),
    withRestrictions(code("septenary_5_3_2_dual_distance_3", 5, 3, 2, 7), 1, false, 3),
    withProportional(code("binary_10_4_3_proportional_2", 10, 4, 3, 2), {2, 2, 1}),
    brute(code("brute_binary_10_4_3_from_3", 10, 4, 3, 2), 3),
    code("dimension_one_8_1_3", 8, 1, 3, 5),
};

// The tuple is a case and a part count. The test name joins the case name and the count, as in
// "binary_10_5_3_parts_7".
INSTANTIATE_TEST_SUITE_P(Table, MergedParts,
                         testing::Combine(testing::ValuesIn(kCases), testing::Values(1, 2, 3, 7)),
                         [](const testing::TestParamInfo<MergedParts::ParamType>& param) {
                           return std::string(std::get<0>(param.param).name) + "_parts_" +
                                  std::to_string(std::get<1>(param.param));
                         });

// ---- the automatic split dimension ---------------------------------------------

struct AutomaticSplitCase {
  // A run, its part count and the split dimension a task must choose for it.
  const char* name;
  SplitCase run;
  int parts;
  int dimension;  // the first with enough codes, or k - 1
};

class AutomaticSplit : public testing::TestWithParam<AutomaticSplitCase> {};

// The part first to start searches for the split dimension, and so does a
// part that finds no choice left beside the parts: both find the same.
TEST_P(AutomaticSplit, IsTheFirstDimensionWithEnoughCodes) {
  // The single run supplies the counts per dimension, which checks the table row against the rule
  // before any part runs.
  const AutomaticSplitCase& c = GetParam();
  TempDir dir;
  SilentReporter quiet;
  const ClassificationResult single = classifyRequest(requestOf(c.run, dir.path()), quiet);
  ASSERT_EQ(single.outcome, RunOutcome::completed);
  // The table's dimensions agree with the rule and the counts.
  const std::int64_t wanted = codesWantedAtSplit(c.parts);
  // Every dimension from 2 below the expected one has fewer codes than wanted. The expected one
  // must reach that number unless it is the k − 1 fallback. For two parts, with 200 wanted as the
  // case name says, the self-dual 22 counts 16, 51 and 98 stay below and 228 at dimension 5
  // reaches it.
  for (int m = 2; m < c.dimension; ++m) EXPECT_LT(single.codesPerDimension[m], wanted) << m;
  if (c.dimension < c.run.k - 1) {
    EXPECT_GE(single.codesPerDimension[c.dimension], wanted);
  }

  const ClassificationRequest base = requestOf(c.run, dir.path() / "parts");
  // The first part and the last each start in an emptied directory, so each chooses the split
  // alone, and both must reach the same dimension.
  for (int part : {0, c.parts - 1}) {
    std::filesystem::remove_all(dir.path() / "parts");
    const ClassificationResult result =
        classifyRequest(partRequest(base, c.parts, part, kAutomatic), quiet);
    ASSERT_EQ(result.outcome, RunOutcome::completed);
    EXPECT_EQ(result.splitDimension, c.dimension) << "part " << part;
  }
}

// The binary self-dual codes of length 22 number 16, 51, 98, 228, 276, 409,
// 271, 225, 60, 25 in dimensions 2..11; the binary [10,5,3] codes 8, 15, 29,
// 46 in dimensions 2..5.
const SplitCase kSelfDual22 = withRestrictions(code("self_dual_22", 22, 11, 2, 2), 2, true, 1);

// Twelve parts, wanting 240: 228 < 240 and 276 at dimension 6 reaches it. Fourteen, wanting 280:
// 276 < 280 and 409 at dimension 7. The [10,5,3] counts 8, 15, 29 and 46 never reach the
// threshold, so the split falls to k − 1 = 4.
INSTANTIATE_TEST_SUITE_P(
    Table, AutomaticSplit,
    testing::Values(AutomaticSplitCase{"two_parts_want_200_codes", kSelfDual22, 2, 5},
                    AutomaticSplitCase{"twelve_parts_want_240", kSelfDual22, 12, 6},
                    AutomaticSplitCase{"fourteen_parts_want_280", kSelfDual22, 14, 7},
                    AutomaticSplitCase{"too_few_codes_anywhere", code("binary_10_5_3", 10, 5, 3, 2),
                                       3, 4}),
    [](const testing::TestParamInfo<AutomaticSplitCase>& param) {
      return std::string(param.param.name);
    });

// Counts the progress reports, those of a top searched to choose the split
// apart.
class ProgressCounter : public SilentReporter {
 public:
  // Each report adds to exactly one counter. An interval of 0 ms lets every report through.
  void progress(const Progress& report) override { ++(report.choosingSplit ? choosing : other); }
  std::int64_t progressIntervalMs() const override { return 0; }
  int choosing = 0;
  int other = 0;
};

// While the top is searched deeper in turn its progress says that the split
// is being chosen (what it has walked is no share of a known depth); a
// split asked for is not chosen, and the units report as the search does.
TEST(AutomaticSplit, ProgressSaysWhileTheSplitIsChosen) {
  // With the automatic split, the top is searched to choose the split and reports so. With split 5
  // given, no report may say it.
  for (int split : {kAutomatic, 5}) {
    TempDir dir;
    ProgressCounter reports;
    const ClassificationResult result =
        classifyRequest(partRequest(requestOf(kSelfDual22, dir.path()), 2, 0, split), reports);
    ASSERT_EQ(result.outcome, RunOutcome::completed);
    if (split == kAutomatic)
      EXPECT_GT(reports.choosing, 0);
    else
      EXPECT_EQ(reports.choosing, 0);
    EXPECT_GT(reports.other, 0) << split;
  }
}

// ---- the top once, units resumed -----------------------------------------------------

// Counts the tasks that really ran.
class SummaryCounter : public SilentReporter {
 public:
  // Called once for each task that ran to a summary. Tasks that found the run already complete
  // leave it at 0.
  void summary(const std::string&) override { ++summaries; }
  int summaries = 0;
};

// The binary self-dual [16,8] run with dw 2 that the tests from here on split.
const SplitCase kSelfDual16 = withRestrictions(code("self_dual_16", 16, 8, 2, 2), 2, true, 1);

fs::path topRecord(const fs::path& out) { return out / kTopDirectoryName / kCompletionRecordName; }

fs::path unitRecord(const fs::path& out, int unit) {
  return unitDirectory(out, unit) / kCompletionRecordName;
}

// Counts unit directories 0, 1, ... up to the first one missing, so a gap ends the count.
int unitCount(const fs::path& out) {
  int units = 0;
  while (fs::exists(unitDirectory(out, units))) ++units;
  return units;
}

// The units of a complete run in `out` whose subtrees hold codes of
// dimension k, in unit order.
std::vector<int> unitsWithCodes(const fs::path& out) {
  // Units whose completion record reads and reports full-dimension codes. Units with an unreadable
  // record are skipped.
  std::vector<int> found;
  for (int unit = 0; unit < unitCount(out); ++unit) {
    PartRecord record;
    std::string why;
    if (readPartRecord(unitDirectory(out, unit), record, why) == RecordRead::read &&
        record.fullDimensionCodes > 0)
      found.push_back(unit);
  }
  return found;
}

// The unsplit run's summary line, made in its own temporary directory as the reference each merge
// must match.
std::string wholeRun(const SplitCase& c) {
  TempDir other;
  SilentReporter quiet;
  return classifyRequest(requestOf(c, other.path()), quiet).summaryLine;
}

// A second task reads the top the first left, and searches only units.
TEST(SplitRunTop, IsSearchedOnceAndNotAgainByTheNextTask) {
  // The first task, with split 3, searches the top and all units. Removing every unit afterwards
  // leaves only the top for the second task.
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  SilentReporter quiet;
  const ClassificationResult first = classifyRequest(partRequest(base, 2, 0, 3), quiet);
  ASSERT_EQ(first.outcome, RunOutcome::completed) << first.reason;
  EXPECT_GT(first.codesPerDimension[3], 0) << "the first task searched the top";
  const fs::path topH = dir.path() / kTopDirectoryName / "16_8_2.2h";
  const std::string topText = readFile(topH);
  const auto topTime = fs::last_write_time(topH);
  const int units = unitCount(dir.path());
  ASSERT_GT(units, 2);
  fs::remove_all(dir.path() / kUnitsDirectoryName);

  SummaryCounter reporter;
  const ClassificationResult second = classifyRequest(partRequest(base, 2, 1, 3), reporter);
  ASSERT_EQ(second.outcome, RunOutcome::completed) << second.reason;
  EXPECT_FALSE(second.alreadyComplete);
  EXPECT_EQ(reporter.summaries, 1);
  // The second task searched no dimension up to the split. Its total equals the first task's
  // counts from dimension 4 on, since those codes lie in the units.
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(second.codesPerDimension[m], 0) << "dimension " << m;
  EXPECT_EQ(second.codesPerDimension[0],
            std::accumulate(first.codesPerDimension.begin() + 4, first.codesPerDimension.end(),
                            std::int64_t{0}))
      << "the second found below the split what the first did";
  // The top's h file keeps both its text and its write time, so the second task read the top
  // without writing it again.
  EXPECT_EQ(readFile(topH), topText);
  EXPECT_EQ(fs::last_write_time(topH), topTime);
  EXPECT_EQ(unitCount(dir.path()), units);
  const MergeResult merged = mergeParts(dir.path().string(), quiet);
  ASSERT_EQ(merged.result.outcome, RunOutcome::completed);
  EXPECT_EQ(merged.result.summaryLine, wholeRun(kSelfDual16));
}

// A task that waits for the top another task holds goes on once it is free.
TEST(SplitRunTop, HeldByAnotherTaskIsWaitedFor) {
  // The top directory is locked before the task starts. The thread releases the lock after 1.5 s,
  // so the task must wait, then search the top and write its completion record.
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  fs::create_directories(dir.path() / kTopDirectoryName);
  auto held = std::make_unique<DirectoryLock>((dir.path() / kTopDirectoryName).string());
  ASSERT_TRUE(held->held());
  std::thread release([&held]() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    held.reset();
  });
  SilentReporter quiet;
  const ClassificationResult result = classifyRequest(partRequest(base, 2, 1, 3), quiet);
  // Joined only after the task returns, which also keeps `held` alive while the thread uses it.
  release.join();
  ASSERT_EQ(result.outcome, RunOutcome::completed) << result.reason;
  EXPECT_TRUE(fs::exists(topRecord(dir.path())));
}

// Removing unit 1's record leaves one unit unfinished. Part 0 redoes it and reports a summary;
// parts 1 and 2 then find the run complete and run nothing.
TEST(SplitRunResume, RedoesOnlyTheUnitWithoutCompletionRecord) {
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  runAllParts(base, 3, kAutomatic);
  const std::string kept = readFile(unitRecord(dir.path(), 0));
  const std::string top = readFile(topRecord(dir.path()));
  fs::remove(unitRecord(dir.path(), 1));

  for (int part = 0; part < 3; ++part) {
    SummaryCounter reporter;
    const ClassificationResult result =
        classifyRequest(partRequest(base, 3, part, kAutomatic), reporter);
    ASSERT_EQ(result.outcome, RunOutcome::completed) << result.reason;
    EXPECT_EQ(result.alreadyComplete, part != 0) << "part " << part;
    EXPECT_EQ(reporter.summaries, part == 0 ? 1 : 0) << "part " << part;
    EXPECT_GT(result.codesPerDimension[0], 0);
  }
  // The untouched unit's record and the top's record keep the same bytes, so neither was written
  // again.
  EXPECT_EQ(readFile(unitRecord(dir.path(), 0)), kept);
  EXPECT_EQ(readFile(topRecord(dir.path())), top);
  EXPECT_TRUE(fs::exists(unitRecord(dir.path(), 1)));

  SilentReporter quiet;
  const MergeResult merged = mergeParts(dir.path().string(), quiet);
  ASSERT_EQ(merged.result.outcome, RunOutcome::completed);
  EXPECT_EQ(merged.result.summaryLine, wholeRun(kSelfDual16));
}

// Asks for a stop after a number of polls, as a signal would.
class StoppingReporter : public SilentReporter {
 public:
  // stopRequested is const, so the poll counter is mutable. With 0 the first poll asks for a stop;
  // with 50 the 51st.
  explicit StoppingReporter(long long polls) : pollsBeforeStop_(polls) {}
  bool stopRequested() const override { return ++polls_ > pollsBeforeStop_; }

 private:
  long long pollsBeforeStop_;
  mutable long long polls_ = 0;
};

// The unit directories of the run in `directory`: how many hold a
// completion record, and whether one is there without it (a unit begun).
struct UnitsOnDisk {
  // complete counts directories holding a completion record. begun is true when at least one
  // directory has none.
  int complete = 0;
  bool begun = false;
};

// Scans unit directories from 0 to the first one missing, as unitCount does.
UnitsOnDisk unitsOnDisk(const fs::path& directory) {
  UnitsOnDisk found;
  for (int unit = 0; fs::exists(unitDirectory(directory, unit)); ++unit) {
    if (fs::exists(unitDirectory(directory, unit) / kCompletionRecordName))
      ++found.complete;
    else
      found.begun = true;
  }
  return found;
}

// Asks for a stop once `units` units of the run in `directory` are complete.
class StoppingAfterUnits : public SilentReporter {
 public:
  StoppingAfterUnits(fs::path directory, int units)
      : directory_(std::move(directory)), units_(units) {}
  // Polls the disk on every call, so the stop comes at the first poll after the given number of
  // records exist.
  bool stopRequested() const override { return unitsOnDisk(directory_).complete >= units_; }

 private:
  fs::path directory_;
  int units_;
};

// Kills its own process, as a time limit's SIGKILL would, in the middle of
// the next unit once `units` units are complete.
class KilledAfterUnits : public SilentReporter {
 public:
  KilledAfterUnits(fs::path directory, int units)
      : directory_(std::move(directory)), units_(units) {}
  // Sends SIGKILL only once enough units are complete and another has begun, so the process dies
  // inside that unit. Otherwise it never asks for a stop.
  bool stopRequested() const override {
    const UnitsOnDisk found = unitsOnDisk(directory_);
    if (found.complete >= units_ && found.begun) ::kill(::getpid(), SIGKILL);
    return false;
  }

 private:
  fs::path directory_;
  int units_;
};

// A task killed outright (no chance to clean up) loses the unit it was in
// and nothing else: the units it completed keep their records, and the next
// task does the one it lost and the rest.
TEST(SplitRunResume, KilledTaskLosesOnlyTheUnitItWasIn) {
  // The task runs in a forked child, because SIGKILL ends the whole process. TMPDIR points into
  // the test directory for the child's temporary files.
  TempDir dir;
  const fs::path out = dir.path() / "run";
  const fs::path scratch = dir.path() / "tmp";
  fs::create_directories(out);
  fs::create_directories(scratch);
  const ClassificationRequest base = requestOf(kSelfDual16, out);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // If classifyRequest returns, the child exits with status 0, and the WIFSIGNALED check below
  // fails.
  if (child == 0) {
    ::setenv("TMPDIR", scratch.c_str(), 1);
    KilledAfterUnits killer(out, 2);
    classifyRequest(partRequest(base, 2, 0, 3), killer);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the task ran to its end";
  // Each kept record is prefixed with its unit number, which stoi reads back later. Only existing
  // unit directories are counted, so the units never begun are not counted as lost.
  std::vector<std::string> kept;
  int lost = 0;
  for (int unit = 0; unit < unitCount(out); ++unit) {
    if (fs::exists(unitRecord(out, unit)))
      kept.push_back(std::to_string(unit) + readFile(unitRecord(out, unit)));
    else
      ++lost;
  }
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(lost, 1) << "only the unit it was in";

  SilentReporter quiet;
  // The next task must redo the lost unit and any not begun, and not call the run complete.
  const ClassificationResult resumed = classifyRequest(partRequest(base, 2, 1, 3), quiet);
  ASSERT_EQ(resumed.outcome, RunOutcome::completed) << resumed.reason;
  EXPECT_FALSE(resumed.alreadyComplete);
  for (const std::string& record : kept) {
    const int unit = std::stoi(record);
    EXPECT_EQ(std::to_string(unit) + readFile(unitRecord(out, unit)), record);
  }
  const MergeResult merged = mergeParts(out.string(), quiet);
  ASSERT_EQ(merged.result.outcome, RunOutcome::completed);
  EXPECT_EQ(merged.result.summaryLine, wholeRun(kSelfDual16));
}

// Stopped in the top, a task leaves no top; stopped among the units, it
// keeps every unit it completed and the next task takes up the rest.
TEST(SplitRunResume, StoppedTaskKeepsWhatItCompleted) {
  // With 50 polls the stop comes while the top is searched. With 0 polls, StoppingAfterUnits is
  // used instead, and the stop comes once three units hold records.
  for (const int polls : {50, 0}) {
    SCOPED_TRACE(polls > 0 ? "stopped in the top" : "stopped after 3 units");
    TempDir dir;
    const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
    StoppingReporter inTop(polls);
    StoppingAfterUnits afterUnits(dir.path(), 3);
    // inTop is constructed in both rounds but only used when polls > 0.
    ClassificationReporter& stopping =
        polls > 0 ? static_cast<ClassificationReporter&>(inTop) : afterUnits;
    const ClassificationResult stopped = classifyRequest(partRequest(base, 2, 1, 3), stopping);
    EXPECT_EQ(stopped.outcome, RunOutcome::interrupted);
    SilentReporter quiet;
    // An interrupted run is not a complete split run, so the merge refuses it.
    EXPECT_EQ(mergeParts(dir.path().string(), quiet).result.outcome, RunOutcome::refused);
    std::vector<std::string> kept;
    for (int unit = 0; unit < unitCount(dir.path()); ++unit)
      if (fs::exists(unitRecord(dir.path(), unit)))
        kept.push_back(std::to_string(unit) + readFile(unitRecord(dir.path(), unit)));
    // Only the round stopped among the units has a top record and three unit records. A stop in
    // the top leaves neither.
    EXPECT_EQ(fs::exists(topRecord(dir.path())), polls == 0);
    EXPECT_EQ(kept.size(), polls == 0 ? 3u : 0u);

    const ClassificationResult resumed = classifyRequest(partRequest(base, 2, 0, 3), quiet);
    ASSERT_EQ(resumed.outcome, RunOutcome::completed) << resumed.reason;
    for (const std::string& record : kept) {
      const int unit = std::stoi(record);
      EXPECT_EQ(std::to_string(unit) + readFile(unitRecord(dir.path(), unit)), record);
    }
    const MergeResult merged = mergeParts(dir.path().string(), quiet);
    ASSERT_EQ(merged.result.outcome, RunOutcome::completed);
    EXPECT_EQ(merged.result.summaryLine, wholeRun(kSelfDual16));
  }
}

struct ConflictCase {
  const char* name;
  void (*change)(ClassificationRequest&);
  const char* reason;
};

class ConflictingPart : public testing::TestWithParam<ConflictCase> {};

// A task asked for in a directory that holds another run is refused, and
// neither touches the other's files nor starts a directory.
TEST_P(ConflictingPart, IsRefusedWithItsReason) {
  // A complete two-part run with split 3. Each case changes one field of a request for part 0,
  // which must be refused without touching the run.
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  runAllParts(base, 2, 3);
  const std::string kept = readFile(topRecord(dir.path()));
  ClassificationRequest other = partRequest(base, 2, 0, 3);
  GetParam().change(other);
  SilentReporter quiet;
  const ClassificationResult result = classifyRequest(other, quiet);
  EXPECT_EQ(result.outcome, RunOutcome::refused);
  EXPECT_NE(result.reason.find(GetParam().reason), std::string::npos) << result.reason;
  // The reason is a single line.
  EXPECT_EQ(result.reason.find('\n'), std::string::npos);
  EXPECT_EQ(readFile(topRecord(dir.path())), kept);
  // The directory still holds only the two entries the run made, so the refused task created
  // nothing beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// The comma operator lets each lambda change two fields in one expression.
INSTANTIATE_TEST_SUITE_P(
    Table, ConflictingPart,
    testing::Values(
        ConflictCase{"other_length", [](ClassificationRequest& r) { r.n = 18, r.k = 9; },
                     "n 16, not 18"},
        ConflictCase{"other_restriction",
                     [](ClassificationRequest& r) { r.selfOrthogonal = false, r.dw = 4; },
                     "with other parameters"},
        ConflictCase{"other_part_count", [](ClassificationRequest& r) { r.parts = 3; },
                     "split into 2 parts, not 3"},
        ConflictCase{"other_split_of_a_complete_part",
                     [](ClassificationRequest& r) { r.splitDimension = 2; },
                     "--split-dim 3, not --split-dim 2"},
        ConflictCase{"automatic_split_of_a_complete_part",
                     [](ClassificationRequest& r) { r.splitDimension = 0; },
                     "not the split dimension chosen automatically"}),
    [](const testing::TestParamInfo<ConflictCase>& param) {
      return std::string(param.param.name);
    });

// The run is "already complete" only when a merge would take it: a unit
// whose files changed after it completed is named, and not run over them.
TEST(SplitRunResume, CompleteUnitWithChangedFilesIsNotCalledComplete) {
  // A newline appended to a unit's h file is enough. The next task must refuse, name the unit and
  // the file, say which directory to remove, and leave the file as changed.
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  runAllParts(base, 2, kAutomatic);
  const int unit = unitsWithCodes(dir.path()).at(0);
  const fs::path h = unitDirectory(dir.path(), unit) / "16_8_2.2h";
  std::ofstream(h, std::ios::app) << "\n";
  const std::string changed = readFile(h);
  SilentReporter quiet;
  const ClassificationResult again = classifyRequest(partRequest(base, 2, 1, kAutomatic), quiet);
  EXPECT_EQ(again.outcome, RunOutcome::refused);
  EXPECT_NE(again.reason.find("the run was completed earlier, but unit " + std::to_string(unit) +
                              ": " + h.string() + " is not the file the unit completed"),
            std::string::npos)
      << again.reason;
  EXPECT_NE(again.reason.find("remove " + unitDirectory(dir.path(), unit).string()),
            std::string::npos)
      << again.reason;
  EXPECT_EQ(readFile(h), changed);
}

// Part 1 asks for split 4 in a run whose top was made with split 3, and is refused with both
// values.
TEST(SplitRunResume, TaskWithAnotherSplitDimensionIsRefused) {
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  SilentReporter quiet;
  ASSERT_EQ(classifyRequest(partRequest(base, 2, 0, 3), quiet).outcome, RunOutcome::completed);
  const ClassificationResult result = classifyRequest(partRequest(base, 2, 1, 4), quiet);
  EXPECT_EQ(result.outcome, RunOutcome::refused);
  EXPECT_NE(result.reason.find("made with --split-dim 3, not --split-dim 4"), std::string::npos)
      << result.reason;
}

// The split the first task chose is the run's: later tasks take it from the
// top, whatever they would have chosen themselves.
TEST(SplitRunResume, LaterTasksTakeTheSplitDimensionChosenFirst) {
  // The first task's chosen dimension is written in the top's record. After the units are removed,
  // part 2 with the automatic split must take it from there.
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  SilentReporter quiet;
  const ClassificationResult first = classifyRequest(partRequest(base, 3, 0, kAutomatic), quiet);
  ASSERT_EQ(first.outcome, RunOutcome::completed);
  PartRecord top;
  ASSERT_EQ(parsePartRecord(readFile(topRecord(dir.path())), top), "");
  EXPECT_EQ(top.splitDimension, first.splitDimension);
  fs::remove_all(dir.path() / kUnitsDirectoryName);
  const ClassificationResult later = classifyRequest(partRequest(base, 3, 2, kAutomatic), quiet);
  ASSERT_EQ(later.outcome, RunOutcome::completed) << later.reason;
  EXPECT_EQ(later.splitDimension, first.splitDimension);
}

// ---- one writer ----------------------------------------------------------------------

// Another process's lock stands in for a task that holds a unit: a flock
// taken through another open file is refused to this process just the same.
// The unit is left to its holder, untouched; the task does every other.
TEST(OneWriter, UnitHeldByAnotherTaskIsLeftToIt) {
  // The run is completed first. One unit with codes is then emptied and locked, and the next
  // unit's record is removed, so the task has one free unit to do and one held unit it must skip.
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  runAllParts(base, 2, 3);
  const int held = unitsWithCodes(dir.path()).at(0);
  const fs::path own = unitDirectory(dir.path(), held);
  fs::remove_all(own);
  // Assumes unit held + 1 exists in this run.
  fs::remove(unitRecord(dir.path(), held + 1));
  fs::create_directories(own);
  SilentReporter quiet;
  {
    const DirectoryLock lock(own.string());
    ASSERT_TRUE(lock.held());
    const ClassificationResult result = classifyRequest(partRequest(base, 2, 1, 3), quiet);
    ASSERT_EQ(result.outcome, RunOutcome::completed) << result.reason;
    EXPECT_FALSE(result.alreadyComplete);
    EXPECT_TRUE(fs::exists(unitRecord(dir.path(), held + 1)));
    // The held unit's directory still holds only its lock file.
    for (const auto& entry : fs::directory_iterator(own))
      EXPECT_EQ(entry.path().filename(), kLockFileName);
    // While the lock is held, status counts the held unit as the one running unit and does not
    // call the run complete.
    const SplitRunStatus status = splitRunStatus(dir.path().string());
    ASSERT_EQ(status.units(), unitCount(dir.path())) << status.problem;
    EXPECT_EQ(status.states.at(held).condition, PartCondition::running)
        << status.states.at(held).reason;
    EXPECT_EQ(status.count(PartCondition::running), 1);
    EXPECT_FALSE(status.complete());
  }
  // After the lock is released at the block's end, part 0 does the held unit and the run becomes
  // complete.
  const ClassificationResult after = classifyRequest(partRequest(base, 2, 0, 3), quiet);
  ASSERT_EQ(after.outcome, RunOutcome::completed) << after.reason;
  EXPECT_FALSE(after.alreadyComplete);
  EXPECT_TRUE(splitRunStatus(dir.path().string()).complete());
}

// A lock on the run directory, held by this same process, makes the merge refuse. The reason names
// this process id, and no partial output is started.
TEST(OneWriter, MergeWhileAnotherHoldsTheDirectoryIsRefused) {
  TempDir dir;
  runAllParts(requestOf(kSelfDual16, dir.path()), 2, kAutomatic);
  SilentReporter quiet;
  {
    const DirectoryLock held(dir.path().string());
    ASSERT_TRUE(held.held());
    const MergeResult merged = mergeParts(dir.path().string(), quiet);
    EXPECT_EQ(merged.result.outcome, RunOutcome::refused);
    EXPECT_NE(merged.result.reason.find("(process " + std::to_string(getpid()) + ")"),
              std::string::npos)
        << merged.result.reason;
    EXPECT_FALSE(fs::exists(dir.path() / "16_8_2.2.partial"));
  }
  // Once the lock is released, the same merge completes.
  EXPECT_EQ(mergeParts(dir.path().string(), quiet).result.outcome, RunOutcome::completed);
}

// ---- what the merge refuses -------------------------------------------------------

// Three units of the run whose subtrees hold codes of dimension k: the
// damage done to them shows in their files.
struct Victims {
  int a = 0, b = 0, c = 0;
  // Unit directories are looked up by number, so each break case can name a victim's directory.
  fs::path dir(const fs::path& out, int unit) const { return unitDirectory(out, unit); }
};

struct BrokenSplitCase {
  const char* name;
  void (*breakIt)(const fs::path& out, const Victims& v);
  // What status and merge say; "{a}", "{b}", "{c}" stand for the units.
  const char* problem;
};

class BrokenSplitRun : public testing::TestWithParam<BrokenSplitCase> {};

// Replaces only the first occurrence and asserts it exists. The ASSERT returns from this helper,
// not from the test.
void replaceInFile(const fs::path& path, const std::string& from, const std::string& to) {
  std::string text = readFile(path);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary) << text;
}

// A record as programs wrote it before the digests of the files.
void removeDigests(const fs::path& path) {
  // Erases from "main-file " up to, not including, "end\n", which assumes the digest lines come
  // last before it.
  std::string text = readFile(path);
  text.erase(text.find("main-file "), text.find("end\n") - text.find("main-file "));
  std::ofstream(path, std::ios::binary) << text;
}

// formatPartRecord writes a record whose checksum matches its new contents, so an edit made this
// way passes the checksum and must be caught by another check.
template <typename Change>
void editRecord(const fs::path& path, Change change) {
  PartRecord record;
  ASSERT_EQ(parsePartRecord(readFile(path), record), "");
  change(record);
  std::ofstream(path, std::ios::binary) << formatPartRecord(record);
}

// What status says about a split run, in all: its problem, its strays and
// the reason of the top and every unit not done.
std::vector<std::string> statusLines(const SplitRunStatus& status) {
  // Strays come first, then the problem, then the top and each unit that is not done, each
  // prefixed as the expected problems are written.
  std::vector<std::string> lines = status.strays;
  if (!status.problem.empty()) lines.push_back(status.problem);
  if (status.top.condition != PartCondition::done) lines.push_back("the top: " + status.top.reason);
  for (const PartState& state : status.states)
    if (state.condition != PartCondition::done)
      lines.push_back("unit " + std::to_string(state.part) + ": " + state.reason);
  return lines;
}

// Each placeholder is three characters, replaced by the unit number as often as it occurs.
std::string withVictims(std::string text, const Victims& v) {
  for (const auto& [key, unit] : {std::pair{"{a}", v.a}, {"{b}", v.b}, {"{c}", v.c}})
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, 3, std::to_string(unit));
  return text;
}

// Status and the merge make one check: what the merge refuses, status does
// not call ready, for the same reason.
TEST_P(BrokenSplitRun, IsNotMergedAndSaysWhy) {
  // Three parts with the automatic split. At least three units must hold codes, so the victims are
  // distinct units whose files are not empty.
  TempDir dir;
  runAllParts(requestOf(kSelfDual16, dir.path()), 3, kAutomatic);
  ASSERT_TRUE(splitRunStatus(dir.path().string()).complete());
  const std::vector<int> withCodes = unitsWithCodes(dir.path());
  ASSERT_GE(withCodes.size(), 3u);
  const Victims victims{withCodes[0], withCodes[1], withCodes[2]};
  GetParam().breakIt(dir.path(), victims);
  const std::string problem = withVictims(GetParam().problem, victims);
  const SplitRunStatus status = splitRunStatus(dir.path().string());
  EXPECT_FALSE(status.complete());
  const std::vector<std::string> said = statusLines(status);
  // Some status line must contain the expected text. The first line is printed on failure.
  EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&problem](const std::string& line) {
    return line.find(problem) != std::string::npos;
  })) << (said.empty() ? "" : said.front());
  SilentReporter quiet;
  const MergeResult merged = mergeParts(dir.path().string(), quiet);
  EXPECT_EQ(merged.result.outcome, RunOutcome::refused);
  ASSERT_FALSE(merged.problems.empty());
  bool named = false;
  for (const std::string& line : merged.problems) {
    EXPECT_EQ(line.find('\n'), std::string::npos);
    named = named || line.find(problem) != std::string::npos;
  }
  EXPECT_TRUE(named) << merged.problems.front();
  // A refused merge writes none of the run's result files into the run directory.
  for (const char* name : {"16_8_2.2", "16_8_2.2h", "16_8_2.2inf"})
    EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
}

// Each case damages the run one way: units missing or unfinished, records cut, edited or copied,
// files cut, flipped, swapped or replaced by a directory, device or fifo, the top or its table of
// units changed, or stray directories added.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenSplitRun,
    testing::Values(
        BrokenSplitCase{
            "missing_unit",
            [](const fs::path& out, const Victims& v) { fs::remove_all(v.dir(out, v.c)); },
            "unit {c}: missing"},
        BrokenSplitCase{
            "unfinished_unit",
            [](const fs::path& out, const Victims& v) { fs::remove(unitRecord(out, v.b)); },
            "unit {b}: started, not complete"},
        BrokenSplitCase{"record_cut_short",
                        [](const fs::path& out, const Victims& v) {
                          // Without its last "end\n" line, the record is cut short.
                          replaceInFile(unitRecord(out, v.b), "end\n", "");
                        },
                        "unit {b}: its completion record"},
        BrokenSplitCase{"other_parameters",
                        [](const fs::path& out, const Victims& v) {
                          editRecord(unitRecord(out, v.c),
                                     [](PartRecord& r) { r.parameters.dw = 4; });
                        },
                        "unit {c}: made with other parameters than the top (dw 4, not 2)"},
        BrokenSplitCase{"other_split_dimension",
                        [](const fs::path& out, const Victims& v) {
                          editRecord(unitRecord(out, v.b),
                                     [](PartRecord& r) { r.splitDimension = 6; });
                        },
                        "unit {b}: split at dimension 6, the top at 7"},
        BrokenSplitCase{"codes_of_the_top_in_a_unit",
                        [](const fs::path& out, const Victims& v) {
                          editRecord(unitRecord(out, v.c), [](PartRecord& r) {
                            // Adding one code at dimension 2, which the top searched, and one to
                            // the total gives a record that reads well but claims codes the unit
                            // cannot hold.
                            ++r.codesPerDimension[2];
                            ++r.codesPerDimension[0];
                          });
                        },
                        "unit {c}: it holds 1 codes of dimension 2, which the top searched"},
        BrokenSplitCase{"record_of_another_unit",
                        [](const fs::path& out, const Victims& v) {
                          // Unit b now holds unit a's record, which names another unit number.
                          fs::copy_file(unitRecord(out, v.a), unitRecord(out, v.b),
                                        fs::copy_options::overwrite_existing);
                        },
                        "holds the completion record of unit {a}"},
        BrokenSplitCase{"h_file_cut_short",
                        [](const fs::path& out, const Victims& v) {
                          const fs::path h = v.dir(out, v.b) / "16_8_2.2h";
                          const std::string text = readFile(h);
                          // Keeps the text before the last '?', so the last record is dropped.
                          std::ofstream(h, std::ios::binary) << text.substr(0, text.rfind('?'));
                        },
                        "unit {b}: its h file"},
        BrokenSplitCase{
            "main_file_missing",
            [](const fs::path& out, const Victims& v) { fs::remove(v.dir(out, v.a) / "16_8_2.2"); },
            "unit {a}: its main file"},
        BrokenSplitCase{"one_entry_of_the_main_file_flipped",
                        [](const fs::path& out, const Victims& v) {
                          const fs::path main = v.dir(out, v.a) / "16_8_2.2";
                          std::string text = readFile(main);
                          const std::size_t row = text.find('\n', text.find('?')) + 1;
                          // Flips the first entry of the first row after the first header between
                          // 0 and 1.
                          text[row] = text[row] == '0' ? '1' : '0';
                          std::ofstream(main, std::ios::binary) << text;
                        },
                        "unit {a}: its main file"},
        BrokenSplitCase{"codes_total_edited",
                        [](const fs::path& out, const Victims& v) {
                          PartRecord record;
                          ASSERT_EQ(parsePartRecord(readFile(unitRecord(out, v.b)), record), "");
                          // The total is edited in the text without its checksum, so the record
                          // reads as changed.
                          replaceInFile(
                              unitRecord(out, v.b),
                              "\ncodes " + std::to_string(record.codesPerDimension[0]),
                              "\ncodes " + std::to_string(record.codesPerDimension[0] + 1));
                        },
                        "unit {b}: its completion record"},
        BrokenSplitCase{
            "record_without_digests",
            [](const fs::path& out, const Victims& v) { removeDigests(unitRecord(out, v.c)); },
            "unit {c}: its completion record"},
        BrokenSplitCase{"codes_total_edited_with_its_checksum",
                        [](const fs::path& out, const Victims& v) {
                          // Re-formatted with a matching checksum, the record passes, and only the
                          // totals' sum across the run shows the extra code.
                          editRecord(unitRecord(out, v.b),
                                     [](PartRecord& r) { ++r.codesPerDimension[0]; });
                        },
                        "codes in all but"},
        BrokenSplitCase{"main_file_truncated",
                        [](const fs::path& out, const Victims& v) {
                          const fs::path main = v.dir(out, v.c) / "16_8_2.2";
                          // One byte less changes the file's size and digest.
                          fs::resize_file(main, fs::file_size(main) - 1);
                        },
                        "unit {c}: its main file"},
        BrokenSplitCase{"main_files_swapped",
                        [](const fs::path& out, const Victims& v) {
                          // Swapped by way of a temporary name. Each unit keeps a valid file, but
                          // not the one its record describes.
                          fs::rename(v.dir(out, v.a) / "16_8_2.2", out / "swap");
                          fs::rename(v.dir(out, v.b) / "16_8_2.2", v.dir(out, v.a) / "16_8_2.2");
                          fs::rename(out / "swap", v.dir(out, v.b) / "16_8_2.2");
                        },
                        "unit {a}: its main file"},
        BrokenSplitCase{"main_file_a_directory",
                        [](const fs::path& out, const Victims& v) {
                          fs::remove(v.dir(out, v.a) / "16_8_2.2");
                          fs::create_directory(v.dir(out, v.a) / "16_8_2.2");
                        },
                        "16_8_2.2 is a directory"},
        BrokenSplitCase{"main_file_an_endless_device",
                        [](const fs::path& out, const Victims& v) {
                          fs::remove(v.dir(out, v.a) / "16_8_2.2");
                          // A symbolic link to /dev/zero, which would never end if read as a file.
                          fs::create_symlink("/dev/zero", v.dir(out, v.a) / "16_8_2.2");
                        },
                        "16_8_2.2 is not a regular file"},
        BrokenSplitCase{"main_file_a_fifo",
                        [](const fs::path& out, const Victims& v) {
                          const fs::path main = v.dir(out, v.a) / "16_8_2.2";
                          fs::remove(main);
                          // A fifo would block a reader with no writer, so it must be refused as
                          // not a regular file.
                          ASSERT_EQ(mkfifo(main.c_str(), 0600), 0);
                        },
                        "16_8_2.2 is not a regular file"},
        BrokenSplitCase{"h_file_deleted",
                        [](const fs::path& out, const Victims& v) {
                          fs::remove(v.dir(out, v.c) / "16_8_2.2h");
                        },
                        "unit {c}: its h file"},
        BrokenSplitCase{"length_table_edited",
                        [](const fs::path& out, const Victims& v) {
                          std::ofstream(v.dir(out, v.c) / "16_8_2.2inf", std::ios::app) << " ";
                        },
                        "unit {c}: its length table"},
        BrokenSplitCase{"completion_record_a_directory",
                        [](const fs::path& out, const Victims& v) {
                          fs::remove(unitRecord(out, v.b));
                          fs::create_directory(unitRecord(out, v.b));
                        },
                        "part-complete is a directory"},
        BrokenSplitCase{"completion_record_a_fifo",
                        [](const fs::path& out, const Victims& v) {
                          fs::remove(unitRecord(out, v.b));
                          ASSERT_EQ(mkfifo(unitRecord(out, v.b).c_str(), 0600), 0);
                        },
                        "part-complete is not a regular file"},
        BrokenSplitCase{"top_h_file_cut_short",
                        [](const fs::path& out, const Victims&) {
                          const fs::path h = out / kTopDirectoryName / "16_8_2.2h";
                          const std::string text = readFile(h);
                          std::ofstream(h, std::ios::binary) << text.substr(0, text.rfind('?'));
                        },
                        "the top: its h file"},
        BrokenSplitCase{"table_of_units_edited",
                        [](const fs::path& out, const Victims&) {
                          // An appended newline changes the table's bytes.
                          std::ofstream(out / kTopDirectoryName / kUnitTableName, std::ios::app)
                              << "\n";
                        },
                        "the table of units"},
        BrokenSplitCase{"table_of_units_changed_in_place",
                        [](const fs::path& out, const Victims&) {
                          // A row of the first block, one entry changed: the
                          // table still reads, only its digest tells.
                          const fs::path table = out / kTopDirectoryName / kUnitTableName;
                          std::string text = readFile(table);
                          // Finds the first line starting with '0' after the first "\nblock " line
                          // and turns that '0' into '1'.
                          const std::size_t row = text.find("\n0", text.find("\nblock "));
                          ASSERT_NE(row, std::string::npos);
                          text[row + 1] = '1';
                          std::ofstream(table, std::ios::binary) << text;
                        },
                        "is not the one the top completed"},
        BrokenSplitCase{"top_record_missing",
                        [](const fs::path& out, const Victims&) { fs::remove(topRecord(out)); },
                        "the top: started, not complete"},
        BrokenSplitCase{"unit_number_out_of_range",
                        [](const fs::path& out, const Victims&) {
                          // A directory one past the last unit number.
                          fs::create_directory(unitDirectory(out, unitCount(out)));
                        },
                        "is no unit of this run"},
        BrokenSplitCase{
            "part_of_an_earlier_program",
            [](const fs::path& out, const Victims&) { fs::create_directory(out / "part-0-of-4"); },
            "part-0-of-4, a part of an earlier program's split run"},
        BrokenSplitCase{
            "no_top",
            [](const fs::path& out, const Victims&) { fs::remove_all(out / kTopDirectoryName); },
            "holds no split run"}),
    [](const testing::TestParamInfo<BrokenSplitCase>& param) {
      return std::string(param.param.name);
    });

// ---- the summary late tasks answer from --------------------------------------------

fs::path summaryFile(const fs::path& out) { return out / kTopDirectoryName / kRunSummaryName; }

// The summary as it was, with every count doubled and its checksum made
// again: only the fingerprint of the files tells it from the truth.
void restoreWithOtherCounts(const fs::path& out, const std::string& earlier) {
  // Doubles every count and lets formatRunSummary write a matching checksum, so the summary reads
  // as valid and only its fingerprint of the unit files can tell it is wrong.
  RunSummary summary;
  ASSERT_EQ(parseRunSummary(earlier, summary), "");
  for (std::int64_t& count : summary.totals.codesPerDimension) count *= 2;
  std::ofstream(summaryFile(out), std::ios::binary) << formatRunSummary(summary);
}

struct LateTaskCase {
  const char* name;
  // Changes the complete run in `out`; `summary` is the summary's text.
  void (*change)(const fs::path& out, int unit, const std::string& summary);
  RunOutcome outcome;
  bool alreadyComplete;
  const char* reason;  // part of the refusal, or ""
  bool summaryKept;    // the summary file is the one there before the task
};

class LateTask : public testing::TestWithParam<LateTaskCase> {};

// The first task to find the run complete leaves a summary; the tasks after
// it answer from it while the files it was made from are unchanged, and look
// at the units again, as before, as soon as one is not.
TEST_P(LateTask, AnswersFromTheSummaryOnlyWhileTheUnitsAgree) {
  // Three parts with the automatic split. The assertion message says the second task wrote the
  // summary; its unit count and summary line must match the run.
  const LateTaskCase& c = GetParam();
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  runAllParts(base, 3, kAutomatic);
  const std::string single = wholeRun(kSelfDual16);
  const std::string written = readFile(summaryFile(dir.path()));
  RunSummary summary;
  ASSERT_EQ(parseRunSummary(written, summary), "") << "the second task wrote it";
  EXPECT_EQ(summary.units, unitCount(dir.path()));
  EXPECT_EQ(summaryLineOf(
                summaryItemsOf(summary.totals.parameters, summary.totals.codesPerDimension.data())),
            single);
  // The summary's inode, or 0 when stat fails. A summary written again shows as a changed inode.
  const auto inode = [&dir]() {
    struct stat about {};
    return ::stat(summaryFile(dir.path()).c_str(), &about) == 0 ? about.st_ino : 0;
  };
  ASSERT_NE(inode(), 0u);

  // The inode is read after the change, so a case that itself replaces the summary is compared
  // with the replacement.
  c.change(dir.path(), unitsWithCodes(dir.path()).at(0), written);
  const auto changed = inode();
  SilentReporter quiet;
  const ClassificationResult late = classifyRequest(partRequest(base, 3, 2, kAutomatic), quiet);
  ASSERT_EQ(late.outcome, c.outcome) << late.reason;
  EXPECT_NE(late.reason.find(c.reason), std::string::npos) << late.reason;
  // For refused cases only the reason is checked.
  if (late.outcome != RunOutcome::completed) return;
  EXPECT_EQ(late.alreadyComplete, c.alreadyComplete);
  if (c.alreadyComplete) {
    EXPECT_EQ(late.summaryLine, single);
  }
  // The summary must be kept exactly when the case says so.
  EXPECT_EQ(inode() == changed, c.summaryKept) << "a summary that was not trusted is made again";
  if (!c.summaryKept && c.alreadyComplete) {
    EXPECT_TRUE(readRunSummary(dir.path(), summary));
  }
  const MergeResult merged = mergeParts(dir.path().string(), quiet);
  ASSERT_EQ(merged.result.outcome, RunOutcome::completed);
  EXPECT_EQ(merged.result.summaryLine, single);
}

// An unchanged run is answered from the summary. Changed unit files or records are refused. A
// removed record means the unit is redone. A summary that is edited, stale or rewritten is made
// again, except one replaced by a directory, which is left in place.
INSTANTIATE_TEST_SUITE_P(
    Table, LateTask,
    testing::Values(
        LateTaskCase{"nothing_changed", [](const fs::path&, int, const std::string&) {},
                     RunOutcome::completed, true, "", true},
        LateTaskCase{"unit_h_file_grown",
                     [](const fs::path& out, int unit, const std::string&) {
                       std::ofstream(unitDirectory(out, unit) / "16_8_2.2h", std::ios::app) << "\n";
                     },
                     RunOutcome::refused, false, "is not the file the unit completed", false},
        LateTaskCase{"unit_main_file_replaced_by_a_copy_of_itself",
                     [](const fs::path& out, int unit, const std::string&) {
                       // The same bytes in a new file. The run is still complete, but the summary
                       // is not trusted and is made again.
                       const fs::path main = unitDirectory(out, unit) / "16_8_2.2";
                       const std::string text = readFile(main);
                       fs::remove(main);
                       std::ofstream(main, std::ios::binary) << text;
                     },
                     RunOutcome::completed, true, "", false},
        LateTaskCase{"unit_record_edited",
                     [](const fs::path& out, int unit, const std::string&) {
                       // Changes the record's text without its checksum, so the unit's record no
                       // longer matches what it wrote.
                       replaceInFile(unitRecord(out, unit), "seconds ", "seconds 1");
                     },
                     RunOutcome::refused, false, "changed after the unit wrote it", false},
        LateTaskCase{"unit_record_removed",
                     [](const fs::path& out, int unit, const std::string&) {
                       fs::remove(unitRecord(out, unit));
                     },
                     RunOutcome::completed, false, "", true},
        LateTaskCase{"summary_edited",
                     [](const fs::path& out, int, const std::string&) {
                       replaceInFile(summaryFile(out), "units ", "units 1");
                     },
                     RunOutcome::completed, true, "", false},
        LateTaskCase{"summary_a_directory",
                     [](const fs::path& out, int, const std::string&) {
                       fs::remove(summaryFile(out));
                       fs::create_directory(summaryFile(out));
                     },
                     RunOutcome::completed, true, "", true},
        // A summary of the run before a unit was redone: its counts may be
        // anything, the units now are what counts.
        LateTaskCase{"summary_older_than_a_unit",
                     [](const fs::path& out, int unit, const std::string& summary) {
                       // Part 0 redoes the unit and then the old summary is put back with doubled
                       // counts. The late task must count from the units and still match the
                       // single run.
                       fs::remove(unitRecord(out, unit));
                       SilentReporter quiet;
                       ASSERT_EQ(
                           classifyRequest(
                               partRequest(requestOf(kSelfDual16, out), 3, 0, kAutomatic), quiet)
                               .outcome,
                           RunOutcome::completed);
                       restoreWithOtherCounts(out, summary);
                     },
                     RunOutcome::completed, true, "", false}),
    [](const testing::TestParamInfo<LateTaskCase>& param) {
      return std::string(param.param.name);
    });

// ---- units of programs with other canonical forms ---------------------------------

// What a record of a program before the canonical-forms line looks like.
void makeRecordOfAnEarlierProgram(const fs::path& path) {
  // Drops the canonical-forms line and the digests. The expected messages below read a missing
  // line as canonical-forms 0.
  replaceInFile(path, "canonical-forms " + std::to_string(kCanonicalFormVersion) + "\n", "");
  removeDigests(path);
}

// Programs with other canonical forms may choose other canonical parents: a
// class would be counted in two units or in none. Their units are neither
// merged nor continued.
TEST(SplitRunAcrossPrograms, UnitsWithOtherCanonicalFormsAreNotMerged) {
  // Unit 2's record now differs from the top's in canonical forms, which the merge reports as a
  // parameter difference.
  TempDir dir;
  runAllParts(requestOf(kSelfDual16, dir.path()), 3, kAutomatic);
  makeRecordOfAnEarlierProgram(unitRecord(dir.path(), 2));
  SilentReporter quiet;
  const MergeResult merged = mergeParts(dir.path().string(), quiet);
  EXPECT_EQ(merged.result.outcome, RunOutcome::refused);
  const std::string expected =
      "unit 2: made with other parameters than the top "
      "(canonical-forms 0, not " +
      std::to_string(kCanonicalFormVersion) + ")";
  ASSERT_FALSE(merged.problems.empty());
  EXPECT_NE(merged.problems.front().find(expected), std::string::npos) << merged.problems.front();
}

// The top is marked as an earlier program's and unit 2 is removed. Part 2 must refuse to add the
// unit, so no record for unit 2 appears.
TEST(SplitRunAcrossPrograms, AUnitIsNotAddedToTheTopOfAnEarlierProgram) {
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  runAllParts(base, 3, kAutomatic);
  makeRecordOfAnEarlierProgram(topRecord(dir.path()));
  fs::remove_all(unitDirectory(dir.path(), 2));
  SilentReporter quiet;
  const ClassificationResult result = classifyRequest(partRequest(base, 3, 2, kAutomatic), quiet);
  EXPECT_EQ(result.outcome, RunOutcome::refused);
  EXPECT_NE(result.reason.find("canonical-forms 0, not " + std::to_string(kCanonicalFormVersion)),
            std::string::npos)
      << result.reason;
  EXPECT_FALSE(fs::exists(unitRecord(dir.path(), 2)));
}

// ---- what a part request may not be ------------------------------------------------

struct PartRefusalCase {
  int parts, part, split;
  const char* reason;
};

class RefusedPart : public testing::TestWithParam<PartRefusalCase> {};

// An invalid combination of parts, part and split is refused before the task writes anything into
// the directory.
TEST_P(RefusedPart, NamesItsReasonAndWritesNothing) {
  TempDir dir;
  const PartRefusalCase& c = GetParam();
  SilentReporter quiet;
  const ClassificationResult result = classifyRequest(
      partRequest(requestOf(kSelfDual16, dir.path()), c.parts, c.part, c.split), quiet);
  EXPECT_EQ(result.outcome, RunOutcome::refused);
  EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Parts out of range or negative, splits at or above k, too many parts, a part or split given
// without a part count, and a split outside 1..19.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPart,
    testing::Values(PartRefusalCase{3, 3, 0, "part 3 is not in 0..2"},
                    PartRefusalCase{2, 0, 8, "the split dimension 8 is not below k = 8"},
                    PartRefusalCase{2, 1, 9, "the split dimension 9 is not below k = 8"},
                    PartRefusalCase{3, -1, 0, "part -1 is not in 0..2"},
                    PartRefusalCase{-2, 0, 0, "number of parts -2"},
                    PartRefusalCase{kMaxParts + 1, 0, 0, "number of parts"},
                    PartRefusalCase{0, 1, 0, "a part number needs the number of parts"},
                    PartRefusalCase{0, 0, 3, "a split dimension needs the number of parts"},
                    PartRefusalCase{2, 0, 20, "the split dimension 20 is not in 1..19"}));

// ---- the completion record ---------------------------------------------------------

TEST(CompletionRecord, ReadsBackWhatWasWritten) {
  // Sets every field, including the unit and the digest of the table of units. Format then parse
  // must give an intact record that formats to the same text.
  PartRecord record;
  record.parameters.n = 26;
  record.parameters.k = 3;
  record.parameters.d = 2;
  record.parameters.q = 2;
  record.parameters.dw = 2;
  record.parameters.allowedWeight[2] = record.parameters.allowedWeight[26] = 1;
  record.parameters.maxProportional[2] = 7;
  record.parameters.bruteMode = 1;
  record.parameters.startDimension = 2;
  record.parameters.linearEquivalence = 1;
  record.parts = 64;
  record.part = 63;
  record.requestedSplit = 2;
  record.splitDimension = 2;
  record.codesPerDimension = {9, 0, 4, 5};
  record.fullDimensionCodes = 5;
  record.lengthTable = {{5, 2, 4}, {26, 3, 5}};
  record.seconds = 12.5;
  record.mainFile = {120, std::string(64, 'a')};
  record.hFile = {0, std::string(64, '0')};
  record.tableFile = {7, std::string(63, 'f') + "e"};
  record.unit = 41;
  record.unitsFile = {9, std::string(64, 'b')};
  PartRecord back;
  ASSERT_EQ(parsePartRecord(formatPartRecord(record), back), "");
  EXPECT_TRUE(back.intact);
  EXPECT_EQ(formatPartRecord(back), formatPartRecord(record));
  EXPECT_EQ(back.unit, 41);
  EXPECT_EQ(back.unitsFile.sha256, record.unitsFile.sha256);
  // runDifference is empty for identical runs and starts with the name of the first field that
  // differs.
  EXPECT_EQ(runDifference(record, back), "");
  back.parameters.maxProportional[2] = 8;
  EXPECT_EQ(runDifference(record, back).rfind("max-proportional", 0), 0u);

  // Any byte changed after the record was written breaks its checksum.
  std::string edited = formatPartRecord(record);
  // The seconds are written with two decimals, and "seconds 12.50" is 13 characters. The changed
  // record still parses but is no longer intact.
  edited.replace(edited.find("seconds 12.50"), 13, "seconds 12.40");
  ASSERT_EQ(parsePartRecord(edited, back), "");
  EXPECT_FALSE(back.intact);
}

TEST(CompletionRecord, RefusesMalformedDigests) {
  PartRecord record;
  record.parameters.n = 8;
  record.parameters.k = 2;
  record.parameters.d = 2;
  record.parameters.q = 2;
  record.parts = 2;
  record.splitDimension = 1;
  record.codesPerDimension = {0, 0, 0};
  record.mainFile = {1, std::string(64, 'a')};
  // All three file lines share one digest. The search text starts with "h-file 1 ", so only that
  // line's 9 + 64 characters are replaced by a malformed value.
  record.hFile = record.tableFile = record.mainFile;
  std::string text = formatPartRecord(record);
  text.replace(text.find("h-file 1 " + std::string(64, 'a')), 9 + 64, "h-file 1 xyz");
  PartRecord back;
  EXPECT_EQ(parsePartRecord(text, back), "its line \"h-file\" is not a size and a SHA-256 digest");
}

}  // namespace

}  // namespace tessera
