// A classification split into parts and merged again must be the single run:
// the same codes per dimension, length table, summary and records (in another
// order); and the merge must refuse whatever is not a complete split run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/classification.h"
#include "runs/merge.h"
#include "runs/part_records.h"
#include "runs/parts.h"
#include "support/provenance.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAutomatic = 0;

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

ClassificationRequest partRequest(ClassificationRequest r, int parts, int part, int split) {
  r.parts = parts;
  r.part = part;
  r.splitDimension = split;
  return r;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The records of a result file without their running numbers, sorted: what
// a single run and a merge must agree on when their orders differ.
std::vector<std::string> recordsOf(const fs::path& path, int numbersKept) {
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

// Everything before the first record.
std::string headerOf(const fs::path& path) {
  const std::string text = readFile(path);
  return withoutProvenance(text.substr(0, text.find('?')));
}

void runAllParts(const ClassificationRequest& base, int parts, int split) {
  for (int part = 0; part < parts; ++part) {
    SilentReporter quiet;
    const ClassificationResult result =
        classifyRequest(partRequest(base, parts, part, split), quiet);
    ASSERT_EQ(result.outcome, RunOutcome::completed) << "part " << part << ": " << result.reason;
    ASSERT_FALSE(result.alreadyComplete);
  }
}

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

TEST_P(MergedParts, GiveTheSingleRunForEverySplitDimension) {
  const SplitCase& c = std::get<0>(GetParam());
  const int parts = std::get<1>(GetParam());
  TempDir dir;
  SilentReporter quiet;
  fs::create_directory(dir.path() / "single");
  const ClassificationResult single = classifyRequest(requestOf(c, dir.path() / "single"), quiet);
  ASSERT_EQ(single.outcome, RunOutcome::completed) << single.reason;
  ASSERT_GT(single.codesPerDimension[0], 0) << "a case without codes shows nothing";

  // Dealt out at the first dimension, in the middle, below the last, and
  // not at all (split at k: every part searches everything).
  for (int split : std::set<int>{kAutomatic, 1, 2, c.k}) {
    SCOPED_TRACE("split at " + std::to_string(split));
    const fs::path out = dir.path() / ("split-" + std::to_string(split));
    fs::create_directory(out);
    runAllParts(requestOf(c, out), parts, split);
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
    EXPECT_EQ(headerOf(merged.result.files.main), headerOf(single.files.main));
    // "?m L q": the record's numbers are renumbered, its code is not.
    EXPECT_EQ(recordsOf(merged.result.files.h, 3), recordsOf(single.files.h, 3));
    EXPECT_EQ(recordsOf(merged.result.files.main, 3), recordsOf(single.files.main, 3));
  }
}

SplitCase code(const char* name, int n, int k, int d, int q) {
  SplitCase c;
  c.name = name;
  c.n = n;
  c.k = k;
  c.d = d;
  c.q = q;
  return c;
}

SplitCase withRestrictions(SplitCase c, int dw, bool selfOrthogonal, int dualDistance) {
  c.dw = dw;
  c.selfOrthogonal = selfOrthogonal;
  c.dualDistance = dualDistance;
  return c;
}

SplitCase withWeights(SplitCase c, std::vector<int> weights) {
  c.weights = std::move(weights);
  return c;
}

SplitCase withProportional(SplitCase c, std::vector<int> limits) {
  c.maxProportional = std::move(limits);
  return c;
}

SplitCase linear(SplitCase c) {
  c.linearEquivalence = true;
  return c;
}

SplitCase brute(SplitCase c, int start) {
  c.bruteStart = start;
  return c;
}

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

INSTANTIATE_TEST_SUITE_P(Table, MergedParts,
                         testing::Combine(testing::ValuesIn(kCases), testing::Values(1, 2, 3, 7)),
                         [](const testing::TestParamInfo<MergedParts::ParamType>& param) {
                           return std::string(std::get<0>(param.param).name) + "_parts_" +
                                  std::to_string(std::get<1>(param.param));
                         });

// ---- the automatic split dimension ---------------------------------------------

struct AutomaticSplitCase {
  const char* name;
  SplitCase run;
  int parts;
  int dimension;  // the first with enough codes, or k - 1
};

class AutomaticSplit : public testing::TestWithParam<AutomaticSplitCase> {};

// The part first to start searches for the split dimension, and so does a
// part that finds no choice left beside the parts: both find the same.
TEST_P(AutomaticSplit, IsTheFirstDimensionWithEnoughCodes) {
  const AutomaticSplitCase& c = GetParam();
  TempDir dir;
  SilentReporter quiet;
  const ClassificationResult single = classifyRequest(requestOf(c.run, dir.path()), quiet);
  ASSERT_EQ(single.outcome, RunOutcome::completed);
  // The table's dimensions agree with the rule and the counts.
  const std::int64_t wanted = codesWantedAtSplit(c.parts);
  for (int m = 2; m < c.dimension; ++m) EXPECT_LT(single.codesPerDimension[m], wanted) << m;
  if (c.dimension < c.run.k - 1) {
    EXPECT_GE(single.codesPerDimension[c.dimension], wanted);
  }

  const ClassificationRequest base = requestOf(c.run, dir.path() / "parts");
  for (int part : {0, c.parts - 1}) {
    std::filesystem::remove(dir.path() / "parts" / kSplitChoiceName);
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

// ---- resuming ----------------------------------------------------------------------

// Counts the parts that really ran.
class SummaryCounter : public SilentReporter {
 public:
  void summary(const std::string&) override { ++summaries; }
  int summaries = 0;
};

const SplitCase kSelfDual16 = withRestrictions(code("self_dual_16", 16, 8, 2, 2), 2, true, 1);

fs::path recordPath(const fs::path& out, int part, int parts) {
  return out / partDirectoryName(part, parts) / kCompletionRecordName;
}

TEST(SplitRunResume, RedoesOnlyThePartWithoutCompletionRecord) {
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  runAllParts(base, 3, kAutomatic);
  const std::string kept = readFile(recordPath(dir.path(), 0, 3));
  fs::remove(recordPath(dir.path(), 1, 3));

  for (int part = 0; part < 3; ++part) {
    SummaryCounter reporter;
    const ClassificationResult result =
        classifyRequest(partRequest(base, 3, part, kAutomatic), reporter);
    ASSERT_EQ(result.outcome, RunOutcome::completed) << result.reason;
    EXPECT_EQ(result.alreadyComplete, part != 1) << "part " << part;
    EXPECT_EQ(reporter.summaries, part == 1 ? 1 : 0) << "part " << part;
    EXPECT_GT(result.codesPerDimension[0], 0);
  }
  EXPECT_EQ(readFile(recordPath(dir.path(), 0, 3)), kept);
  EXPECT_TRUE(fs::exists(recordPath(dir.path(), 1, 3)));

  SilentReporter quiet;
  TempDir other;
  const ClassificationResult whole = classifyRequest(requestOf(kSelfDual16, other.path()), quiet);
  const MergeResult merged = mergeParts(dir.path().string(), quiet);
  ASSERT_EQ(merged.result.outcome, RunOutcome::completed);
  EXPECT_EQ(merged.result.summaryLine, whole.summaryLine);
}

// Asks for a stop after a number of polls, as a signal would.
class StoppingReporter : public SilentReporter {
 public:
  explicit StoppingReporter(long long polls) : pollsBeforeStop_(polls) {}
  bool stopRequested() const override { return ++polls_ > pollsBeforeStop_; }

 private:
  long long pollsBeforeStop_;
  mutable long long polls_ = 0;
};

TEST(SplitRunResume, StoppedPartLeavesNoRecordAndRunsAgainFromTheStart) {
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  StoppingReporter stopping(50);
  const ClassificationResult stopped =
      classifyRequest(partRequest(base, 2, 1, kAutomatic), stopping);
  EXPECT_EQ(stopped.outcome, RunOutcome::interrupted);
  EXPECT_FALSE(fs::exists(recordPath(dir.path(), 1, 2)));

  SilentReporter quiet;
  EXPECT_EQ(mergeParts(dir.path().string(), quiet).result.outcome, RunOutcome::refused);
  runAllParts(base, 2, kAutomatic);
  const MergeResult merged = mergeParts(dir.path().string(), quiet);
  ASSERT_EQ(merged.result.outcome, RunOutcome::completed);
  TempDir other;
  EXPECT_EQ(merged.result.codesPerDimension,
            classifyRequest(requestOf(kSelfDual16, other.path()), quiet).codesPerDimension);
}

struct ConflictCase {
  const char* name;
  void (*change)(ClassificationRequest&);
  const char* reason;
};

class ConflictingPart : public testing::TestWithParam<ConflictCase> {};

// A part asked for in a directory that holds parts of another run is
// refused, and neither touches the other's files nor starts a directory.
TEST_P(ConflictingPart, IsRefusedWithItsReason) {
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  runAllParts(base, 2, 3);
  const std::string kept = readFile(recordPath(dir.path(), 0, 2));
  ClassificationRequest other = partRequest(base, 2, 0, 3);
  GetParam().change(other);
  SilentReporter quiet;
  const ClassificationResult result = classifyRequest(other, quiet);
  EXPECT_EQ(result.outcome, RunOutcome::refused);
  EXPECT_NE(result.reason.find(GetParam().reason), std::string::npos) << result.reason;
  EXPECT_EQ(result.reason.find('\n'), std::string::npos);
  EXPECT_EQ(readFile(recordPath(dir.path(), 0, 2)), kept);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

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

TEST(SplitRunResume, OtherPartWithAnotherSplitDimensionIsRefused) {
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  SilentReporter quiet;
  ASSERT_EQ(classifyRequest(partRequest(base, 2, 0, 3), quiet).outcome, RunOutcome::completed);
  const ClassificationResult result = classifyRequest(partRequest(base, 2, 1, 4), quiet);
  EXPECT_EQ(result.outcome, RunOutcome::refused);
  EXPECT_NE(result.reason.find("part 0 of 2 was split at dimension 3, not 4"), std::string::npos)
      << result.reason;
  EXPECT_FALSE(fs::exists(recordPath(dir.path(), 1, 2)));
}

// The first part to choose the split dimension leaves it beside the parts;
// parts of the same run started later take it from there, other runs do not.
TEST(SplitRunResume, LaterPartsTakeTheSplitDimensionChosenFirst) {
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  SilentReporter quiet;
  const ClassificationResult first = classifyRequest(partRequest(base, 3, 0, kAutomatic), quiet);
  ASSERT_EQ(first.outcome, RunOutcome::completed);
  PartRecord run;
  ASSERT_EQ(parsePartRecord(readFile(recordPath(dir.path(), 0, 3)), run), "");
  ASSERT_EQ(readSplitChoice(dir.path(), run), first.splitDimension);

  // Another run in another directory finds no choice for itself here.
  PartRecord other = run;
  other.parts = 4;
  EXPECT_EQ(readSplitChoice(dir.path(), other), 0);

  // A choice changed by hand is what a later part uses, and it no longer
  // fits the part already complete.
  const int changed = first.splitDimension - 1;
  ASSERT_EQ(writeSplitChoice(dir.path(), run, changed), "");
  const ClassificationResult later = classifyRequest(partRequest(base, 3, 1, kAutomatic), quiet);
  EXPECT_EQ(later.outcome, RunOutcome::refused);
  EXPECT_NE(later.reason.find("split at dimension " + std::to_string(first.splitDimension) +
                              ", not " + std::to_string(changed)),
            std::string::npos)
      << later.reason;
}

// ---- what the merge refuses -------------------------------------------------------

struct BrokenSplitCase {
  const char* name;
  void (*breakIt)(const fs::path& out);
  const char* problem;
};

class BrokenSplitRun : public testing::TestWithParam<BrokenSplitCase> {};

void replaceInFile(const fs::path& path, const std::string& from, const std::string& to) {
  std::string text = readFile(path);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary) << text;
}

template <typename Change>
void editRecord(const fs::path& path, Change change) {
  PartRecord record;
  ASSERT_EQ(parsePartRecord(readFile(path), record), "");
  change(record);
  std::ofstream(path, std::ios::binary) << formatPartRecord(record);
}

TEST_P(BrokenSplitRun, IsNotMergedAndSaysWhy) {
  TempDir dir;
  runAllParts(requestOf(kSelfDual16, dir.path()), 3, kAutomatic);
  GetParam().breakIt(dir.path());
  SilentReporter quiet;
  const MergeResult merged = mergeParts(dir.path().string(), quiet);
  EXPECT_EQ(merged.result.outcome, RunOutcome::refused);
  ASSERT_FALSE(merged.problems.empty());
  bool named = false;
  for (const std::string& problem : merged.problems) {
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    named = named || problem.find(GetParam().problem) != std::string::npos;
  }
  EXPECT_TRUE(named) << merged.problems.front();
  for (const char* name : {"16_8_2.2", "16_8_2.2h", "16_8_2.2inf"})
    EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenSplitRun,
    testing::Values(
        BrokenSplitCase{"missing_part",
                        [](const fs::path& out) { fs::remove_all(out / "part-2-of-3"); },
                        "part 2 of 3: missing"},
        BrokenSplitCase{"unfinished_part",
                        [](const fs::path& out) { fs::remove(recordPath(out, 1, 3)); },
                        "part 1 of 3: started, not complete"},
        BrokenSplitCase{
            "record_cut_short",
            [](const fs::path& out) { replaceInFile(recordPath(out, 1, 3), "end\n", ""); },
            "part 1 of 3: its completion record"},
        BrokenSplitCase{"other_parameters",
                        [](const fs::path& out) {
                          replaceInFile(recordPath(out, 2, 3), "\ndw 2\n", "\ndw 4\n");
                        },
                        "part 2 of 3: made with other parameters than part 0 of 3 (dw 4, not 2)"},
        BrokenSplitCase{"other_split_dimension",
                        [](const fs::path& out) {
                          replaceInFile(recordPath(out, 1, 3), "split-dimension 7",
                                        "split-dimension 6");
                        },
                        "part 1 of 3: split at dimension 6, part 0 of 3 at 7"},
        BrokenSplitCase{"shared_dimensions_disagree",
                        [](const fs::path& out) {
                          editRecord(recordPath(out, 2, 3),
                                     [](PartRecord& r) { ++r.codesPerDimension[2]; });
                        },
                        "part 2 of 3: found 11 codes of dimension 2 where part 0 of 3 found 10"},
        BrokenSplitCase{"record_of_another_part",
                        [](const fs::path& out) {
                          fs::copy_file(recordPath(out, 0, 3), recordPath(out, 1, 3),
                                        fs::copy_options::overwrite_existing);
                        },
                        "holds the completion record of part 0 of 3"},
        BrokenSplitCase{"h_file_cut_short",
                        [](const fs::path& out) {
                          const fs::path h = out / "part-1-of-3" / "16_8_2.2h";
                          const std::string text = readFile(h);
                          std::ofstream(h, std::ios::binary) << text.substr(0, text.rfind('?'));
                        },
                        "part 1 of 3: its h file"},
        BrokenSplitCase{"main_file_missing",
                        [](const fs::path& out) { fs::remove(out / "part-0-of-3" / "16_8_2.2"); },
                        "part 0 of 3: its main file"},
        BrokenSplitCase{"parts_of_two_splits",
                        [](const fs::path& out) { fs::create_directory(out / "part-0-of-4"); },
                        "parts of runs split into 3 and 4 parts"},
        BrokenSplitCase{"no_parts",
                        [](const fs::path& out) {
                          for (int part = 0; part < 3; ++part)
                            fs::remove_all(out / partDirectoryName(part, 3));
                        },
                        "holds no parts of a split run"}),
    [](const testing::TestParamInfo<BrokenSplitCase>& param) {
      return std::string(param.param.name);
    });

// ---- parts of programs with other canonical forms ---------------------------------

// What a record of a program before the canonical-forms line looks like.
void makeRecordOfAnEarlierProgram(const fs::path& path) {
  replaceInFile(path, "canonical-forms " + std::to_string(kCanonicalFormVersion) + "\n", "");
}

// Programs with other canonical forms may choose other canonical parents: a
// class would be counted in two parts or in none. Their parts are neither
// merged nor continued.
TEST(SplitRunAcrossPrograms, PartsWithOtherCanonicalFormsAreNotMerged) {
  TempDir dir;
  runAllParts(requestOf(kSelfDual16, dir.path()), 3, kAutomatic);
  makeRecordOfAnEarlierProgram(recordPath(dir.path(), 2, 3));
  SilentReporter quiet;
  const MergeResult merged = mergeParts(dir.path().string(), quiet);
  EXPECT_EQ(merged.result.outcome, RunOutcome::refused);
  const std::string expected =
      "part 2 of 3: made with other parameters than part 0 of 3 "
      "(canonical-forms 0, not " +
      std::to_string(kCanonicalFormVersion) + ")";
  ASSERT_FALSE(merged.problems.empty());
  EXPECT_NE(merged.problems.front().find(expected), std::string::npos) << merged.problems.front();
}

TEST(SplitRunAcrossPrograms, APartIsNotAddedToThePartsOfAnEarlierProgram) {
  TempDir dir;
  const ClassificationRequest base = requestOf(kSelfDual16, dir.path());
  runAllParts(base, 3, kAutomatic);
  for (int part = 0; part < 3; ++part)
    makeRecordOfAnEarlierProgram(recordPath(dir.path(), part, 3));
  fs::remove_all(dir.path() / partDirectoryName(2, 3));
  SilentReporter quiet;
  const ClassificationResult result = classifyRequest(partRequest(base, 3, 2, kAutomatic), quiet);
  EXPECT_EQ(result.outcome, RunOutcome::refused);
  EXPECT_NE(result.reason.find("canonical-forms 0, not " + std::to_string(kCanonicalFormVersion)),
            std::string::npos)
      << result.reason;
  EXPECT_FALSE(fs::exists(recordPath(dir.path(), 2, 3)));
}

// ---- what a part request may not be ------------------------------------------------

struct PartRefusalCase {
  int parts, part, split;
  const char* reason;
};

class RefusedPart : public testing::TestWithParam<PartRefusalCase> {};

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

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPart,
    testing::Values(PartRefusalCase{3, 3, 0, "part 3 is not in 0..2"},
                    PartRefusalCase{3, -1, 0, "part -1 is not in 0..2"},
                    PartRefusalCase{-2, 0, 0, "number of parts -2"},
                    PartRefusalCase{kMaxParts + 1, 0, 0, "number of parts"},
                    PartRefusalCase{0, 1, 0, "a part number needs the number of parts"},
                    PartRefusalCase{0, 0, 3, "a split dimension needs the number of parts"},
                    PartRefusalCase{2, 0, 20, "the split dimension 20 is not in 1..19"}));

// ---- the completion record ---------------------------------------------------------

TEST(CompletionRecord, ReadsBackWhatWasWritten) {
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
  PartRecord back;
  ASSERT_EQ(parsePartRecord(formatPartRecord(record), back), "");
  EXPECT_EQ(formatPartRecord(back), formatPartRecord(record));
  EXPECT_EQ(runDifference(record, back), "");
  back.parameters.maxProportional[2] = 8;
  EXPECT_EQ(runDifference(record, back).rfind("max-proportional", 0), 0u);
}

}  // namespace
