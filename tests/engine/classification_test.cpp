// The engine's entry point: what a run reports, what it leaves behind when
// it completes, fails or is stopped, and what it refuses.
#include "engine/classification.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tessera {

namespace {

// Keeps every line the engine reports; asks for a stop after a number of polls.
class RecordingReporter : public ClassificationReporter {
 public:
  void failure(const std::string& text) override { failures.push_back(text); }
  void summary(const std::string& text) override { summaries.push_back(text); }
  void progress(const Progress& report) override { progressTexts.push_back(report.text); }
  std::int64_t progressIntervalMs() const override { return progressInterval; }
  bool stopRequested() const override { return ++polls > pollsBeforeStop; }

  std::vector<std::string> failures, summaries, progressTexts;
  std::int64_t progressInterval = INT64_MAX;
  long long pollsBeforeStop = INT64_MAX;
  mutable long long polls = 0;
};

ClassificationRequest request(int n, int k, int d, int q, const TempDir& dir) {
  ClassificationRequest r;
  r.n = n;
  r.k = k;
  r.d = d;
  r.q = q;
  r.directory = dir.path().string();
  // The earlier results some cases plant are not real ones: the run must be
  // allowed to replace them, so that what it does on failure shows.
  r.replaceOtherResults = true;
  return r;
}

bool exists(const TempDir& dir, const std::string& name) {
  return std::filesystem::exists(dir.path() / name);
}

void writeEarlierResults(const TempDir& dir, const std::string& main) {
  for (const std::string& name : {main, main + "h", main + "inf"})
    std::ofstream(dir.path() / name) << "earlier";
}

TEST(Classify, CompletedRunReportsItsCountsAndLengthTable) {
  TempDir dir;
  RecordingReporter reporter;
  const ClassificationResult result = classify(request(7, 4, 3, 2, dir), reporter);
  ASSERT_EQ(result.outcome, RunOutcome::completed) << result.reason;
  EXPECT_EQ(result.fullDimensionCodes, 1);  // the Hamming code
  ASSERT_EQ(result.codesPerDimension.size(), 5u);
  EXPECT_EQ(result.codesPerDimension[4], 1);
  std::int64_t total = 0;
  for (int m = 2; m <= 4; ++m) total += result.codesPerDimension[m];
  EXPECT_EQ(result.codesPerDimension[0], total);
  std::int64_t tabled = 0;
  for (const LengthCount& entry : result.lengthTable) tabled += entry.count;
  EXPECT_EQ(tabled, total);
  ASSERT_EQ(reporter.summaries.size(), 1u);
  EXPECT_EQ(reporter.summaries[0].rfind("\n RES " + std::to_string(total) + "  ", 0), 0u);
  EXPECT_EQ(result.summaryLine.rfind("RES " + std::to_string(total), 0), 0u);
  EXPECT_TRUE(reporter.failures.empty());
  EXPECT_TRUE(exists(dir, "7_4_3.2inf"));
}

// Codes of dimension 1 are the seeds; a run that asks for them counts them
// and tables them like any other accepted code.
TEST(Classify, DimensionOneRunCountsItsCodes) {
  TempDir dir;
  SilentReporter quiet;
  const ClassificationResult result = classify(request(8, 1, 3, 5, dir), quiet);
  ASSERT_EQ(result.outcome, RunOutcome::completed);
  EXPECT_EQ(result.fullDimensionCodes, 6);  // one code for each weight 3..8
  EXPECT_EQ(result.codesPerDimension[0], 6);
  EXPECT_EQ(result.codesPerDimension[1], 6);
  EXPECT_EQ(result.lengthTable.size(), 6u);
  EXPECT_EQ(result.summaryLine, "RES 6");
  // No seed records are needed for them.
  std::ifstream seeds(dir.path() / "RES_DIR" / "sol.1");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(seeds), {}), "");
}

// A data directory that is a plain file: the store cannot be made, the run
// fails with the file named, and the earlier results stay.
TEST(Classify, FailedRunLeavesEarlierResultsAlone) {
  TempDir dir;
  writeEarlierResults(dir, "7_4_3.2");
  std::ofstream(dir.path() / "RES_DIR") << "";
  RecordingReporter reporter;
  const ClassificationResult result = classify(request(7, 4, 3, 2, dir), reporter);
  EXPECT_EQ(result.outcome, RunOutcome::failed);
  EXPECT_NE(result.reason.find("RES_DIR/comp_file: Not a directory"), std::string::npos)
      << result.reason;
  ASSERT_EQ(reporter.failures.size(), 2u);
  EXPECT_EQ(reporter.failures[0],
            "\n File error: " + dir.path().string() + "/RES_DIR/comp_file: Not a directory\n");
  EXPECT_EQ(reporter.failures[1],
            "\n Run stopped: a file could not be used, the results are incomplete.\n");
  EXPECT_TRUE(reporter.summaries.empty());
  for (const char* name : {"7_4_3.2", "7_4_3.2h", "7_4_3.2inf"})
    EXPECT_EQ(dir.read(name), "earlier");
}

TEST(Classify, ResultFileThatCannotBeOpenedFailsTheRun) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "7_4_3.2h.partial");
  RecordingReporter reporter;
  const ClassificationResult result = classify(request(7, 4, 3, 2, dir), reporter);
  EXPECT_EQ(result.outcome, RunOutcome::failed);
  EXPECT_NE(result.reason.find("7_4_3.2h.partial: Is a directory"), std::string::npos);
  EXPECT_FALSE(exists(dir, "RES_DIR/sol.1"));
}

// A stop asked for in the middle of the search: the run ends as interrupted,
// its records so far under the partial names, the earlier results untouched.
TEST(Classify, StoppedRunIsInterruptedAndKeepsEarlierResults) {
  TempDir dir;
  writeEarlierResults(dir, "9_4_3.3");
  RecordingReporter reporter;
  reporter.pollsBeforeStop = 200;
  const ClassificationResult result = classify(request(9, 4, 3, 3, dir), reporter);
  EXPECT_EQ(result.outcome, RunOutcome::interrupted);
  EXPECT_NE(result.reason.find("interrupted"), std::string::npos);
  EXPECT_TRUE(reporter.summaries.empty());
  for (const char* name : {"9_4_3.3", "9_4_3.3h", "9_4_3.3inf"})
    EXPECT_EQ(dir.read(name), "earlier");
  const std::string partial = dir.read("9_4_3.3h.partial");
  EXPECT_NE(partial.find('?'), std::string::npos);
  EXPECT_EQ(partial.find("RES"), std::string::npos);
  EXPECT_EQ(partial.back(), '\n');

  // The same request again completes and replaces the earlier results.
  SilentReporter quiet;
  EXPECT_EQ(classify(request(9, 4, 3, 3, dir), quiet).outcome, RunOutcome::completed);
  EXPECT_NE(dir.read("9_4_3.3").find("RES"), std::string::npos);
  EXPECT_FALSE(exists(dir, "9_4_3.3h.partial"));
}

TEST(Classify, ProgressCarriesTheSearchCounters) {
  TempDir dir;
  RecordingReporter reporter;
  reporter.progressInterval = -1;  // every candidate
  ASSERT_EQ(classify(request(7, 3, 3, 2, dir), reporter).outcome, RunOutcome::completed);
  ASSERT_FALSE(reporter.progressTexts.empty());
  EXPECT_EQ(reporter.progressTexts[0].rfind("\n BR=", 0), 0u);
  EXPECT_NE(reporter.progressTexts[0].find("\n PS   "), std::string::npos);
  EXPECT_NE(reporter.progressTexts[0].find("\n RES   "), std::string::npos);
}

struct RefusalCase {
  ClassificationRequest request;
  const char* reason;
};

class RefusedRequest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedRequest, NamesItsReasonAndWritesNothing) {
  TempDir dir;
  ClassificationRequest r = GetParam().request;
  r.directory = dir.path().string();
  SilentReporter quiet;
  const ClassificationResult result = classify(r, quiet);
  EXPECT_EQ(result.outcome, RunOutcome::refused);
  EXPECT_NE(result.reason.find(GetParam().reason), std::string::npos) << result.reason;
  EXPECT_EQ(result.reason.find('\n'), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

ClassificationRequest make(int n, int k, int d, int q) {
  ClassificationRequest r;
  r.n = n;
  r.k = k;
  r.d = d;
  r.q = q;
  return r;
}

ClassificationRequest with(ClassificationRequest r, void (*change)(ClassificationRequest&)) {
  change(r);
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedRequest,
    testing::Values(
        RefusalCase{make(10, 3, 4, 6), "no field of order q = 6"},
        RefusalCase{make(10, 11, 4, 2), "exceeds the length"},
        RefusalCase{make(800, 3, 4, 2), "n = 800 is not in"},
        RefusalCase{make(10, 20, 4, 2), "k = 20 is not in"},
        RefusalCase{make(10, 3, 0, 2), "d = 0 is not in"},
        RefusalCase{with(make(10, 3, 4, 2), [](ClassificationRequest& r) { r.dw = 0; }), "dw = 0"},
        RefusalCase{with(make(10, 3, 4, 2), [](ClassificationRequest& r) { r.dualDistance = 0; }),
                    "dual distance 0"},
        RefusalCase{with(make(10, 3, 4, 2),
                         [](ClassificationRequest& r) {
                           r.dw = 2;
                           r.allowedWeights = {2};
                         }),
                    "allowed weight 2 is not in d..n"},
        RefusalCase{
            with(make(10, 3, 4, 2), [](ClassificationRequest& r) { r.allowedWeights = {4}; }),
            "needs a divisor dw"},
        RefusalCase{
            with(make(10, 3, 4, 2), [](ClassificationRequest& r) { r.maxProportional = {0}; }),
            "proportional limit 0"},
        RefusalCase{with(make(10, 3, 4, 2), [](ClassificationRequest& r) { r.bruteStart = 4; }),
                    "brute starting dimension 4"},
        RefusalCase{make(700, 3, 4, 7), "too long for q = 7"},
        RefusalCase{make(666, 2, 600, 7), "seed records"}));

}  // namespace

}  // namespace tessera
