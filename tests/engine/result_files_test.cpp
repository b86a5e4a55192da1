// The result files of a run: names, headers, records, the summary, and the
// partial names a run writes under until it has completed.
#include "engine/result_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "generation/run_failure.h"
#include "support/file_size_limit.h"
#include "support/provenance.h"
#include "support/temp_dir.h"

namespace tessera {

namespace {

RunParameters parameters(int n, int k, int d, int q) {
  RunParameters p;
  p.n = n;
  p.k = k;
  p.d = d;
  p.q = q;
  for (int w = d; w <= n; ++w) p.allowedWeight[w] = 1;
  for (std::int32_t& limit : p.maxProportional) limit = kNoProportionalLimit;
  return p;
}

RunParameters brute(RunParameters p, int startDimension) {
  p.bruteMode = 1;
  p.startDimension = startDimension;
  p.n += p.k;
  return p;
}

RunState stateOf(const RunParameters& p, int length, int dimension) {
  RunState state;
  state.n = p.n;
  state.k = p.k;
  state.d = p.d;
  state.q = p.q;
  state.currentLength = length;
  state.currentDimension = dimension;
  return state;
}

class ResultFilesTest : public testing::Test {
 protected:
  std::string prefix() const { return dir_.path().string() + "/"; }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_.path() / name); }

  TempDir dir_;
  RunFailure failure_;
  // The rows handed to the writers: [A | I] of the code, row 0 unused.
  std::int32_t generatorRows[kMaxRows][kMaxPositions] = {};
};

struct NameCase {
  int n, k, d, q;
  bool brute;
  const char* main;
};

TEST(ResultFileNames, FollowTheParameters) {
  const NameCase cases[] = {
      {24, 12, 8, 2, false, "24_12_8.2"},
      {24, 12, 8, 2, true, "24_12_8.2b"},
      {10, 4, 3, 2, true, "10_4_3.2b"},
      {7, 3, 4, 5, false, "7_3_4.5"},
  };
  for (const NameCase& c : cases) {
    RunParameters p = parameters(c.n, c.k, c.d, c.q);
    if (c.brute) p = brute(p, 1);
    const ResultFileNames names = resultFileNames(p, "dir/");
    EXPECT_EQ(names.main, std::string("dir/") + c.main);
    EXPECT_EQ(names.h, std::string("dir/") + c.main + "h");
    EXPECT_EQ(names.lengthTable, std::string("dir/") + c.main + "inf");
  }
}

TEST_F(ResultFilesTest, HeaderOfANormalRun) {
  RunParameters p = parameters(6, 3, 2, 2);
  p.allowedWeight[3] = p.allowedWeight[5] = 0;
  p.maxProportional[2] = 5;
  p.dualDistance = 2;
  p.selfOrthogonal = 1;
  ResultFiles files(p, prefix(), failure_);
  ASSERT_TRUE(files.open());
  ASSERT_TRUE(files.complete(0.5));
  const std::string header =
      "\n n=6  k=3  d=2 q=2 ; divisible by 1  ; self orthogonal 1,dual distance 2\n"
      "\n\n   Possible weights: \n 2 4 6\n\n"
      "   Proportional columns: \n2 -> 5 ;3 -> 800 ;\n\n";
  EXPECT_EQ(dir_.read("6_3_2.2").substr(0, header.size()), header);
  EXPECT_EQ(dir_.read("6_3_2.2h").substr(0, header.size()), header);
}

TEST_F(ResultFilesTest, HeaderOfABruteGenerationShowsTheOperatorsLength) {
  RunParameters p = brute(parameters(10, 4, 3, 2), 2);
  ResultFiles files(p, prefix(), failure_);
  ASSERT_TRUE(files.open());
  ASSERT_TRUE(files.complete(0));
  std::string weights;
  // The weights run over the raised length; the operator's table ends at 10.
  for (int w = 3; w <= 10; ++w) weights += " " + std::to_string(w);
  const std::string header =
      "\n\n\n Brute gen:\n"
      " n=10  k=4  d=3 q=2 ; divisible by 1  ; self orthogonal 0 ; dual distance 1\n"
      "   Possible weights: \n" +
      weights +
      "\n\n"
      "   Proportional columns: \n2 -> 800 ;3 -> 800 ;4 -> 800 ;\n\n";
  EXPECT_EQ(dir_.read("10_4_3.2b").substr(0, header.size()), header);
  EXPECT_TRUE(exists("10_4_3.2binf"));
  EXPECT_FALSE(exists("10_4_3.2"));
}

TEST_F(ResultFilesTest, MainAndHRecordsOfAcceptedCodes) {
  const RunParameters p = parameters(20, 3, 2, 4);
  ResultFiles files(p, prefix(), failure_);
  ASSERT_TRUE(files.open());
  // A code of dimension 3 and length 8 whose first two positions are zero in
  // every row; entries up to 15 show the letters.
  const int rows[4][9] = {{},
                          {0, 0, 0, 1, 2, 3, 9, 10, 11},
                          {0, 0, 0, 0, 12, 13, 14, 15, 0},
                          {0, 0, 0, 0, 0, 1, 0, 0, 1}};
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 8; ++c) generatorRows[r][c] = rows[r][c];
  files.writeMainRecord(generatorRows, stateOf(p, 8, 3));
  files.writeHRecord(generatorRows, stateOf(p, 8, 3));
  files.writeHRecord(generatorRows, stateOf(p, 8, 2));
  ASSERT_TRUE(files.complete(0));
  EXPECT_EQ(files.fullDimensionCodes(), 1);
  EXPECT_EQ(files.totalAccepted(), 2);
  EXPECT_EQ(files.acceptedCodes(2), 1);
  EXPECT_EQ(files.acceptedCodes(3), 1);
  const std::string main = dir_.read("20_3_2.4");
  const std::string headerOnly = main.substr(0, main.find('?'));
  const std::string mainRecord = "?3 8 4 1\n001239AB\n000CDEF0\n00001001\n";
  EXPECT_EQ(main.substr(headerOnly.size(), mainRecord.size()), mainRecord);
  const std::string hRecords = "?3 6 4 1 1\n1239AB\n0CDEF0\n001001\n?2 6 4 1 2\n1239AB\n0CDEF0\n";
  EXPECT_EQ(dir_.read("20_3_2.4h").substr(headerOnly.size(), hRecords.size()), hRecords);
  EXPECT_EQ(withoutProvenance(dir_.read("20_3_2.4inf")), "   6     2      1\n   6     3      1\n");
}

// In a brute generation the main file shows the code without its first k
// positions, over the length minus k.
TEST_F(ResultFilesTest, BruteMainRecordDropsTheFirstKPositions) {
  const RunParameters p = brute(parameters(5, 2, 2, 3), 1);
  ResultFiles files(p, prefix(), failure_);
  ASSERT_TRUE(files.open());
  const int rows[3][8] = {{}, {0, 1, 0, 2, 1, 0, 1, 0}, {0, 0, 1, 1, 1, 2, 0, 1}};
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 7; ++c) generatorRows[r][c] = rows[r][c];
  files.writeMainRecord(generatorRows, stateOf(p, 7, 2));
  ASSERT_TRUE(files.complete(0));
  const std::string text = dir_.read("5_2_2.3b");
  EXPECT_NE(text.find("\n?2 5 3 1\n21010\n11201\n"), std::string::npos) << text;
}

struct SummaryCase {
  int k;
  int startDimension;  // 0: an ordinary run
  std::vector<int> shownDimensions;
};

class SummaryLine : public ResultFilesTest, public testing::WithParamInterface<SummaryCase> {};

// Dimension m gets m accepted codes; the summary shows the total, then the
// counts from the first dimension shown, where dimension 1 stands for the
// total.
TEST_P(SummaryLine, ListsTheTotalAndTheDimensionsFromTheFirstShown) {
  const SummaryCase& c = GetParam();
  RunParameters p = parameters(12, c.k, 2, 2);
  if (c.startDimension > 0) p = brute(p, c.startDimension);
  ResultFiles files(p, prefix(), failure_);
  ASSERT_TRUE(files.open());
  for (int r = 1; r <= c.k; ++r) generatorRows[r][p.n] = 1;
  int total = 0;
  for (int m = 2; m <= c.k; ++m)
    for (int i = 0; i < m; ++i, ++total) files.writeHRecord(generatorRows, stateOf(p, p.n, m));
  std::istringstream items(files.summaryItems().substr(5));
  std::vector<int> shown;
  for (int x; items >> x;) shown.push_back(x);
  std::vector<int> expected = {total};
  for (int m : c.shownDimensions) expected.push_back(m == 1 ? total : m);
  EXPECT_EQ(shown, expected);
  ASSERT_TRUE(files.complete(1.25));
  for (const std::string& name : {files.names().main, files.names().h}) {
    std::ifstream in(name);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(files.summaryItems() + "\n ==  Elapsed time: 1.25s\n"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(StartDimensions, SummaryLine,
                         testing::Values(SummaryCase{5, 0, {2, 3, 4, 5}},
                                         SummaryCase{5, 3, {3, 4, 5}},
                                         SummaryCase{4, 1, {1, 2, 3, 4}}, SummaryCase{1, 0, {}},
                                         SummaryCase{3, 3, {3}}));

// Until the run completes its output carries the partial names, and the
// results of an earlier complete run stay as they were.
TEST_F(ResultFilesTest, OnlyACompletedRunReplacesTheFinalFiles) {
  for (const char* name : {"7_4_3.2", "7_4_3.2h", "7_4_3.2inf"})
    std::ofstream(dir_.path() / name) << "earlier";
  const RunParameters p = parameters(7, 4, 3, 2);
  {
    ResultFiles abandoned(p, prefix(), failure_);
    ASSERT_TRUE(abandoned.open());
    abandoned.abandon();
  }
  for (const char* name : {"7_4_3.2", "7_4_3.2h", "7_4_3.2inf"})
    EXPECT_EQ(dir_.read(name), "earlier");
  EXPECT_TRUE(exists("7_4_3.2.partial"));
  EXPECT_TRUE(exists("7_4_3.2h.partial"));

  ResultFiles completed(p, prefix(), failure_);
  ASSERT_TRUE(completed.open());
  ASSERT_TRUE(completed.complete(0));
  EXPECT_NE(dir_.read("7_4_3.2").find("Possible weights"), std::string::npos);
  for (const char* name : {"7_4_3.2.partial", "7_4_3.2h.partial", "7_4_3.2inf.partial"})
    EXPECT_FALSE(exists(name)) << name;
}

// A write that fails while the run goes on is caught by the writer itself;
// the run is then not complete and nothing is renamed. The file-size limit
// (ulimit -f) stands in for a full disk: both fail the write with a reason.
TEST_F(ResultFilesTest, HRecordsOverTheFileSizeLimitStopTheRun) {
  const RunParameters p = parameters(40, 3, 2, 2);
  std::ofstream(dir_.path() / "40_3_2.2h") << "earlier";
  ResultFiles files(p, prefix(), failure_);
  ASSERT_TRUE(files.open());  // the header still sits in the buffer
  for (int c = 1; c <= 40; ++c) generatorRows[1][c] = generatorRows[2][c] = 1;
  {
    const FileSizeLimit limit(8192);
    for (int i = 0; i < 200; ++i) files.writeHRecord(generatorRows, stateOf(p, 40, 2));  // 18 kB
  }
  EXPECT_TRUE(failure_.failed());
  EXPECT_NE(failure_.reason().find("File too large"), std::string::npos) << failure_.reason();
  EXPECT_FALSE(files.complete(0));
  EXPECT_EQ(dir_.read("40_3_2.2h"), "earlier");
  EXPECT_FALSE(exists("40_3_2.2"));
}

// A link planted at a partial name must not send the records into the file
// it points to, nor leave the final name a link to it.
TEST_F(ResultFilesTest, LinkAtAPartialNameIsReplacedNotFollowed) {
  TempDir elsewhere;
  std::ofstream(elsewhere.path() / "victim") << "precious";
  const RunParameters p = parameters(20, 3, 2, 4);
  for (const char* name : {"20_3_2.4.partial", "20_3_2.4h.partial", "20_3_2.4inf.partial"})
    std::filesystem::create_symlink(elsewhere.path() / "victim", dir_.path() / name);
  ResultFiles files(p, prefix(), failure_);
  ASSERT_TRUE(files.open());
  ASSERT_TRUE(files.complete(0)) << failure_.reason();
  EXPECT_EQ(elsewhere.read("victim"), "precious");
  for (const char* name : {"20_3_2.4", "20_3_2.4h", "20_3_2.4inf"})
    EXPECT_FALSE(std::filesystem::is_symlink(dir_.path() / name)) << name;
  EXPECT_NE(dir_.read("20_3_2.4").find("n=20"), std::string::npos);
}

}  // namespace

}  // namespace tessera
