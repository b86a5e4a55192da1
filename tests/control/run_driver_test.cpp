// The run driver without the search: names, headers, seeds, result records,
// summary and length table, and runs whose files fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/data_directory.h"
#include "control/result_files.h"
#include "control/run_driver.h"
#include "control/run_failure.h"
#include "control/run_parameters.h"
#include "control/seed_file.h"
#include "field/field_tables.h"
#include "generation/code_store.h"
#include "generation/extension.h"
#include "generation/generator_rows.h"
#include "support/run_directory.h"

namespace {

// One "?" record of a split-record file.
struct SplitRecord {
  // Filled from the first four integers after a "?", in this order; `entries` then takes each
  // integer that follows, up to the next "?".
  int cols = 0;
  int rows = 0;
  int number = 0;
  int flag = 0;
  std::vector<int> entries;
};

// Parses the text between one "?" and the next (or the end) as one record, and ignores anything
// before the first "?". For example, " \n? 2 1  1  1\n 5 7  \n?" yields cols 2, rows 1, number 1,
// flag 1, entries {5, 7}.
std::vector<SplitRecord> readSplitRecords(const std::string& text) {
  std::vector<SplitRecord> records;
  std::size_t at = text.find('?');
  while (at != std::string::npos) {
    const std::size_t next = text.find('?', at + 1);
    // Without a later "?", substr takes the rest of the text; otherwise it takes exactly the
    // characters between the two markers.
    std::istringstream in(text.substr(at + 1, next == std::string::npos ? std::string::npos
                                                                         : next - at - 1));
    SplitRecord r;
    in >> r.cols >> r.rows >> r.number >> r.flag;
    // Stops at the end of the slice or at the first token that is not an integer.
    for (int x; in >> x;) r.entries.push_back(x);
    records.push_back(r);
    at = next;
  }
  return records;
}

class RunDriverTest : public RunDirectoryTest {
 protected:
  // Resets the global code counter and sets 24, 12, 8, 2, so tests that never call setParameters
  // expect the names "24_12_8.2", "24_12_8.2h" and "24_12_8.2inf".
  void SetUp() override {
    RunDirectoryTest::SetUp();
    constructedCodes = 0;
    setParameters(24, 12, 8, 2);
  }
  // Closes any result file that a test left open, for example by failing before finishRun. Nulling
  // the pointers stops a second fclose and tells the next test the files are closed. The field
  // tables go back to q = 2, whatever q this test used.
  void TearDown() override {
    if (mainResultFile != nullptr) std::fclose(mainResultFile);
    if (hResultFile != nullptr) std::fclose(hResultFile);
    mainResultFile = hResultFile = nullptr;
    initFieldTables(2);
    RunDirectoryTest::TearDown();
  }

  // Parameters as the menu leaves them at a launch: every weight from d to n
  // allowed, no proportional limit.
  static void setParameters(int n, int k, int d, int q) {
    // Resets to a default RunParameters first, so nothing set by an earlier test, such as a brute
    // mode or a dual distance, carries over.
    RunParameters& p = runParameters;
    p = RunParameters{};
    p.n = n;
    p.k = k;
    p.d = d;
    p.q = q;
    // With d = 8 and n = 24, weights 8 through 24 are marked allowed.
    for (int w = d; w <= n; ++w) p.allowedWeight[w] = 1;
    for (std::int32_t& limit : p.maxProportional) limit = kNoProportionalLimit;
    // runState gets its copy here; makeBrute later changes runState.n directly rather than copying
    // again.
    copyParametersToRunState();
  }
  // The raised length that the menu hands to a brute generation.
  static void makeBrute(int startDimension) {
    // Raises n by k, for example 10 + 4 = 14. The file names still show 10, as ResultFileNames
    // checks.
    RunParameters& p = runParameters;
    p.bruteMode = 1;
    p.startDimension = startDimension;
    p.n += p.k;
    runState.n = p.n;
  }

  // The file as it stands, after what the run has buffered for it.
  std::string file(const std::string& name) const {
    // Both files may already be closed or never opened. Flushing lets dir_.read see text still
    // held in stdio buffers.
    if (mainResultFile != nullptr) std::fflush(mainResultFile);
    if (hResultFile != nullptr) std::fflush(hResultFile);
    return dir_.read(name);
  }
  bool exists(const std::string& name) const {
    return std::filesystem::exists(dir_.path() / name);
  }

  // Runs `action` and returns what it printed.
  template <typename Action>
  static std::string console(Action action) {
    // The first flush keeps earlier output out of the capture. The second pushes the action's
    // buffered output into it before the capture ends.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    action();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
};

// Only the main name is listed; the h and length-table names are that name with "h" and "inf"
// appended.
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
      {5, 2, -1, 3, false, "5_2_-1.3"},
  };
  for (const NameCase& c : cases) {
    RunParameters p;
    // As makeBrute does, a brute case carries the raised length: 10, 4 gives p.n = 14, yet the
    // expected name is "10_4_3.2b". A d of -1 appears in the name as is.
    p.n = c.brute ? c.n + c.k : c.n;
    p.k = c.k;
    p.d = c.d;
    p.q = c.q;
    p.bruteMode = c.brute ? 1 : 0;
    const ResultFileNames names = resultFileNames(p);
    EXPECT_EQ(names.main, c.main);
    EXPECT_EQ(names.h, std::string(c.main) + "h");
    EXPECT_EQ(names.lengthTable, std::string(c.main) + "inf");
  }
}

TEST_F(RunDriverTest, HeaderOfANormalRun) {
  setParameters(6, 3, 2, 2);
  RunParameters& p = runParameters;
  // Allowed weights 2..6 minus 3 and 5 leave " 2 4 6", as the header expects.
  p.allowedWeight[3] = p.allowedWeight[5] = 0;
  p.maxProportional[2] = 5;
  p.dualDistance = 2;
  p.selfOrthogonal = 1;
  ASSERT_TRUE(beginRun());
  // Proportional columns run from 2 to k = 3. Only column 2 has a limit; the unlimited column 3
  // prints as 800.
  const std::string header =
      "\n n=6  k=3  d=2 q=2 ; divisible by 1  ; self orthogonal 1,dual distance 2\n"
      "\n\n   Possible weights: \n 2 4 6\n\n"
      "   Proportional columns: \n2 -> 5 ;3 -> 800 ;\n\n";
  // finishRun runs inside console so its summary stays out of the test log. The headers written by
  // beginRun stay at the start of both files.
  console([] { finishRun(); });
  EXPECT_EQ(file("6_3_2.2").substr(0, header.size()), header);
  EXPECT_EQ(file("6_3_2.2h").substr(0, header.size()), header);
}

// A brute generation names its files with "b", tests no dual distance, lifts
// the proportional limits and shows the operator's n.
TEST_F(RunDriverTest, HeaderAndNamesOfABruteGeneration) {
  // The dual distance of 3 and the limit of 2 for column 3 are set only to show that the brute
  // header ignores them.
  setParameters(10, 4, 3, 2);
  runParameters.dualDistance = 3;
  runParameters.maxProportional[3] = 2;
  makeBrute(2);
  ASSERT_TRUE(beginRun());
  console([] { finishRun(); });
  // beginRun has set the dual distance back to 1.
  EXPECT_EQ(runParameters.dualDistance, 1);
  std::string weights;
  // The weights run over the raised length; the operator's table ends at 10.
  for (int w = 3; w <= 10; ++w) weights += " " + std::to_string(w);
  const std::string header =
      "\n\n\n Brute gen:\n"
      " n=10  k=4  d=3 q=2 ; divisible by 1  ; self orthogonal 0 ; dual distance 1\n"
      "   Possible weights: \n" + weights + "\n\n"
      "   Proportional columns: \n2 -> 800 ;3 -> 800 ;4 -> 800 ;\n\n";
  // The weight list stops at the operator's 10, although runState.n is 14.
  EXPECT_EQ(file("10_4_3.2b").substr(0, header.size()), header);
  EXPECT_EQ(file("10_4_3.2bh").substr(0, header.size()), header);
  // Only the "b" names exist; nothing is written under the plain name.
  EXPECT_TRUE(exists("10_4_3.2binf"));
  EXPECT_FALSE(exists("10_4_3.2"));
}

// With n = 24, k = 12 and d = 8, weights 8..13 seed. 13 is n - k + 1, so weights 14..24 never seed
// and there are 6 records. Each record holds {12 - (w - 1), w - 1}: w = 8 gives {5, 7}, w = 13
// gives {0, 12}.
TEST_F(RunDriverTest, BinarySeedsHaveOneRecordPerAllowedWeight) {
  ASSERT_TRUE(beginRun());
  const std::string seeds = file("RES_DIR/sol.1");
  // 22 characters cover the leading " \n", the whole first record and the "?" that opens the
  // second.
  EXPECT_EQ(seeds.substr(0, 22), " \n? 2 1  1  1\n 5 7  \n?");
  const std::vector<SplitRecord> records = readSplitRecords(seeds);
  ASSERT_EQ(records.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const int w = 8 + i;
    EXPECT_EQ(records[i].cols, 2);
    EXPECT_EQ(records[i].rows, 1);
    EXPECT_EQ(records[i].number, i + 1);
    EXPECT_EQ(records[i].flag, 1);
    EXPECT_EQ(records[i].entries, (std::vector<int>{12 - (w - 1), w - 1}));
  }
  // real_sol.1 gets the same text, both counters for dimension 1 reach 6, and comp_file is created
  // empty.
  EXPECT_EQ(file("RES_DIR/real_sol.1"), seeds);
  EXPECT_EQ(representatives[1], 6);
  EXPECT_EQ(written[1], 6);
  EXPECT_EQ(file("RES_DIR/comp_file"), "");
  console([] { finishRun(); });
}

// Only the allowed weights seed, and a weight above n - k + 1 never does.
TEST_F(RunDriverTest, SeedsSkipDisallowedWeights) {
  // Here n - k + 1 = 7. Allowed weights 2..9 without 4 and 6 therefore seed 2, 3, 5 and 7, while 8
  // and 9 do not. Each weight is read back as entries[1] + 1.
  setParameters(9, 3, 2, 2);
  runParameters.allowedWeight[4] = 0;
  runParameters.allowedWeight[6] = 0;
  ASSERT_TRUE(beginRun());
  std::vector<int> weights;
  for (const SplitRecord& r : readSplitRecords(file("RES_DIR/sol.1"))) weights.push_back(r.entries[1] + 1);
  EXPECT_EQ(weights, (std::vector<int>{2, 3, 5, 7}));
  console([] { finishRun(); });
}

struct SpreadCase {
  int q;
  // Each inner vector is one record's counts after the leading 2, which these tests read as z.
  std::vector<std::vector<int>> spreads;  // value counts 1..q-1 after the flag-1 record
};

class SeedSpreads : public RunDriverTest, public ::testing::WithParamInterface<SpreadCase> {};

// One allowed weight 3 (t = 2 nonzero entries, z = 2 zeros) over n = 6, k = 2.
TEST_P(SeedSpreads, FollowTheFlagOneRecordInOrder) {
  const SpreadCase& c = GetParam();
  setParameters(6, 2, 3, c.q);
  for (int w = 4; w <= 6; ++w) runParameters.allowedWeight[w] = 0;
  ASSERT_TRUE(beginRun());
  const std::vector<SplitRecord> records = readSplitRecords(file("RES_DIR/sol.1"));
  ASSERT_EQ(records.size(), c.spreads.size() + 1);
  std::vector<int> first = {2, 2};
  first.resize(c.q, 0);
  EXPECT_EQ(records[0].entries, first);
  EXPECT_EQ(records[0].flag, 1);
  for (std::size_t i = 0; i < c.spreads.size(); ++i) {
    std::vector<int> entries = {2};
    entries.insert(entries.end(), c.spreads[i].begin(), c.spreads[i].end());
    EXPECT_EQ(records[i + 1].entries, entries) << "record " << i + 2;
    EXPECT_EQ(records[i + 1].flag, 0);
    EXPECT_EQ(records[i + 1].number, static_cast<int>(i) + 2);
    EXPECT_EQ(records[i + 1].cols, c.q);
  }
  // The one allowed weight counts as a single representative, while written counts every spread
  // record.
  EXPECT_EQ(representatives[1], 1);
  EXPECT_EQ(written[1], static_cast<int>(records.size()));
  console([] { finishRun(); });
}

// q = 2 has only the flag-1 spread. q = 3 adds {1,1} and {0,2} after {2,0}. q = 4 adds the other
// five ways to place 2 among 3 values, after {2,0,0}.
INSTANTIATE_TEST_SUITE_P(
    TwoNonzeroEntries, SeedSpreads,
    ::testing::Values(SpreadCase{2, {}}, SpreadCase{3, {{1, 1}, {0, 2}}},
                      SpreadCase{4, {{1, 1, 0}, {1, 0, 1}, {0, 2, 0}, {0, 1, 1}, {0, 0, 2}}}));

// Every spread of t nonzero entries over the values 1..q-1 appears once, in
// decreasing lexicographic order, the flag-1 spread (t, 0, ...) first:
// checked against a plain enumeration of all tuples.
TEST_F(RunDriverTest, SeedSpreadsAreEveryCompositionOnceInDecreasingOrder) {
  // Builds the expected spreads independently. tuple is an odometer over q - 1 digits of 0..t,
  // lowest digit first, and every tuple summing to t is kept. Sorting in decreasing order then
  // gives, for q = 3 and t = 2: (2,0), (1,1), (0,2). t = 0 yields only the all-zero tuple, so one
  // record.
  for (int q : {3, 4, 5, 7}) {
    for (int t = 0; t <= 4; ++t) {
      std::vector<std::vector<int>> expected;
      std::vector<int> tuple(q - 1, 0);
      for (;;) {
        int sum = 0;
        for (int x : tuple) sum += x;
        if (sum == t) expected.push_back(tuple);
        int i = 0;
        while (i < q - 1 && tuple[i] == t) tuple[i++] = 0;
        if (i == q - 1) break;
        ++tuple[i];
      }
      std::sort(expected.begin(), expected.end(), std::greater<>());
      std::FILE* out = std::tmpfile();
      ASSERT_NE(out, nullptr);
      // Numbering starts after 10: records are numbered 11 onward, and the return value is the
      // last number used, 10 plus the record count.
      const int last = writeSeedRecords(out, q, 1, t, 10);
      std::rewind(out);
      std::string text;
      for (int ch; (ch = std::fgetc(out)) != EOF;) text += static_cast<char>(ch);
      std::fclose(out);
      const std::vector<SplitRecord> records = readSplitRecords(text);
      ASSERT_EQ(records.size(), expected.size()) << "q=" << q << " t=" << t;
      EXPECT_EQ(last, 10 + static_cast<int>(expected.size()));
      for (std::size_t i = 0; i < records.size(); ++i) {
        // The first entry is skipped; only the value counts are compared with the enumeration.
        std::vector<int> spread(records[i].entries.begin() + 1, records[i].entries.end());
        EXPECT_EQ(spread, expected[i]) << "q=" << q << " t=" << t << " record " << i;
        EXPECT_EQ(records[i].flag, i == 0 ? 1 : 0);
        EXPECT_EQ(records[i].number, 11 + static_cast<int>(i));
      }
    }
  }
}

// Filling every row with 7 and setting three counters to 5 shows that beginRun clears them, not
// that they started at zero.
TEST_F(RunDriverTest, SeedingClearsTheRowsAndMarksTheIdentityPart) {
  setParameters(9, 4, 3, 3);
  for (int r = 0; r < kMaxRows; ++r) {
    for (int c = 0; c < kMaxPositions; ++c) generatorRows[r][c] = 7;
  }
  pending[3] = representatives[2] = written[4] = 5;
  ASSERT_TRUE(beginRun());
  EXPECT_EQ(runState.currentLength, 6);
  for (int r = 0; r <= 4; ++r) {
    for (int c = 0; c <= 9; ++c) {
      // With n = 9 and k = 4, rows 1..4 carry a single 1 at positions 6..9, the last k positions.
      // Row 0 and position 0 stay zero.
      const int expected = (r >= 1 && c == 5 + r) ? 1 : 0;
      EXPECT_EQ(generatorRows[r][c], expected) << "row " << r << " position " << c;
    }
  }
  EXPECT_EQ(pending[3], 0);
  EXPECT_EQ(representatives[2], 0);
  EXPECT_EQ(written[4], 0);
  console([] { finishRun(); });
}

TEST_F(RunDriverTest, MainAndHRecordsOfAcceptedCodes) {
  // q = 4 here. The main record prints digits with 10..15 as A..F: "?3 8 4 1", then one line per
  // row over all 8 positions.
  setParameters(20, 3, 2, 4);
  ASSERT_TRUE(beginRun());
  const std::string mainHeader = file("20_3_2.4");
  // A code of dimension 3 and length 8 whose first two positions are zero in
  // every row; entries up to 15 show the letters.
  const int rows[4][9] = {{},
                          {0, 0, 0, 1, 2, 3, 9, 10, 11},
                          {0, 0, 0, 0, 12, 13, 14, 15, 0},
                          {0, 0, 0, 0, 0, 1, 0, 0, 1}};
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 8; ++c) generatorRows[r][c] = rows[r][c];
  }
  RunState state = runState;
  state.currentLength = 8;
  state.currentDimension = 3;
  writeMainRecord(generatorRows, state);
  writeHRecord(generatorRows, state);
  state.currentDimension = 2;
  writeHRecord(generatorRows, state);
  console([] { finishRun(); });
  EXPECT_EQ(constructedCodes, 1);
  EXPECT_EQ(resCount[1], 2);
  EXPECT_EQ(resCount[2], 1);
  EXPECT_EQ(resCount[3], 1);
  const std::string mainText = file("20_3_2.4");
  const std::string mainRecord = "?3 8 4 1\n001239AB\n000CDEF0\n00001001\n";
  EXPECT_EQ(mainText.substr(mainHeader.size(), mainRecord.size()), mainRecord);
  const std::string hText = file("20_3_2.4h");
  // The h records leave out the two leading zero positions, so the length is 6. The dimension-2
  // record lists only the first two rows.
  const std::string hRecords = "?3 6 4 1 1\n1239AB\n0CDEF0\n001001\n?2 6 4 1 2\n1239AB\n0CDEF0\n";
  EXPECT_EQ(hText.substr(mainHeader.size(), hRecords.size()), hRecords);
  // The length table has one line per length and dimension of the h records written: length 6 with
  // dimensions 2 and 3.
  EXPECT_EQ(file("20_3_2.4inf"), "   6     2      1\n   6     3      1\n");
}

// In a brute generation the main file shows the code without its first k
// positions, over the length minus k.
TEST_F(RunDriverTest, BruteMainRecordDropsTheFirstKPositions) {
  // Length 5 is raised to 7 with k = 2. The main record drops positions 1 and 2 of each row:
  // {1,0,2,1,0,1,0} prints as "21010", and {0,1,1,1,2,0,1} as "11201", under length 5.
  setParameters(5, 2, 2, 3);
  makeBrute(1);
  ASSERT_TRUE(beginRun());
  const std::size_t headerSize = file("5_2_2.3b").size();
  const int rows[3][8] = {{}, {0, 1, 0, 2, 1, 0, 1, 0}, {0, 0, 1, 1, 1, 2, 0, 1}};
  for (int r = 1; r <= 2; ++r) {
    for (int c = 1; c <= 7; ++c) generatorRows[r][c] = rows[r][c];
  }
  RunState state = runState;
  state.currentLength = 7;
  state.currentDimension = 2;
  writeMainRecord(generatorRows, state);
  console([] { finishRun(); });
  const std::string record = "?2 5 3 1\n21010\n11201\n";
  EXPECT_EQ(file("5_2_2.3b").substr(headerSize, record.size()), record);
}

struct SummaryCase {
  int k;
  int startDimension;
  bool brute;
  // s is the first dimension shown: 2 for a normal run, the start dimension for a brute one.
  int numbers;  // after the total: k - s + 1
};

class SummaryLine : public RunDriverTest, public ::testing::WithParamInterface<SummaryCase> {};

// resCount[1] = 99 is printed as the total after "RES". The numbers after it are resCount[s..k],
// with 99 again when s = 1. For example k = 5 with brute start 3 shows 103 104 105, and k = 4 with
// start 1 shows 99 102 103 104.
TEST_P(SummaryLine, ListsTheTotalAndTheDimensionsFromTheFirstShown) {
  const SummaryCase& c = GetParam();
  setParameters(12, c.k, 2, 2);
  if (c.brute) makeBrute(c.startDimension);
  ASSERT_TRUE(beginRun());
  for (int j = 2; j <= c.k; ++j) resCount[j] = 100 + j;
  resCount[1] = 99;
  const std::string out = console([] { finishRun(); });
  ASSERT_EQ(out.rfind("\n RES 99  ", 0), 0u) << out;
  const std::size_t elapsed = out.find("==  Elapsed time: ");
  ASSERT_NE(elapsed, std::string::npos);
  // Ten characters is the length of "\n RES 99  ", so parsing starts just after the total.
  std::istringstream items(out.substr(10, elapsed - 10));
  std::vector<int> shown;
  for (int x; items >> x;) shown.push_back(x);
  ASSERT_EQ(static_cast<int>(shown.size()), c.numbers);
  const int s = c.k - c.numbers + 1;
  for (int i = 0; i < c.numbers; ++i) {
    EXPECT_EQ(shown[i], s + i == 1 ? 99 : 100 + s + i);
  }
  EXPECT_EQ(out.substr(out.size() - 1), "\n");
  const std::string name = resultFileNames(runParameters).main;
  // The same summary line, followed by the elapsed time, is also written to the main and h files.
  for (const std::string& f : {name, name + "h"}) {
    const std::string text = file(f);
    const std::size_t at = text.find("\n RES 99  ");
    ASSERT_NE(at, std::string::npos) << f;
    EXPECT_NE(text.find("\n ==  Elapsed time: ", at), std::string::npos) << f;
  }
}

INSTANTIATE_TEST_SUITE_P(StartDimensions, SummaryLine,
                         ::testing::Values(SummaryCase{5, 0, false, 4}, SummaryCase{5, 3, true, 3},
                                           SummaryCase{4, 1, true, 4}, SummaryCase{1, 0, false, 0},
                                           SummaryCase{3, 3, true, 1}));

// A data directory that is a plain file: the store cannot be made, the run
// stops with one line, no summary, and the result files are closed.
TEST_F(RunDriverTest, DataDirectoryThatIsAFileStopsTheRun) {
  // A plain file named RES_DIR makes creating RES_DIR/comp_file fail with ENOTDIR. That is why the
  // message names comp_file.
  std::filesystem::remove_all(dir_.path() / "RES_DIR");
  { std::ofstream plain(dir_.path() / "RES_DIR"); }
  const std::string out = console([] {
    EXPECT_FALSE(beginRun());
    finishRun();
  });
  EXPECT_EQ(out,
            "\n File error: RES_DIR/comp_file: Not a directory\n"
            "\n Run stopped: a file could not be used, the results are incomplete.\n");
  EXPECT_TRUE(runFailed());
  EXPECT_EQ(mainResultFile, nullptr);
  EXPECT_EQ(hResultFile, nullptr);
  // The main file gets no summary, both file pointers are null, and no length table is written.
  EXPECT_EQ(file("24_12_8.2").find("RES"), std::string::npos);
  EXPECT_FALSE(exists("24_12_8.2inf"));
}

TEST_F(RunDriverTest, ResultFileThatCannotBeOpenedStopsTheRun) {
  // A directory under the h name makes opening that file fail with EISDIR. The seed file is never
  // created, so the run stops before seeding.
  std::filesystem::create_directory(dir_.path() / "24_12_8.2h");
  const std::string out = console([] {
    EXPECT_FALSE(beginRun());
    finishRun();
  });
  EXPECT_EQ(out,
            "\n File error: 24_12_8.2h: Is a directory\n"
            "\n Run stopped: a file could not be used, the results are incomplete.\n");
  EXPECT_FALSE(exists("RES_DIR/sol.1"));
}

// Writes that fail only when the buffered text reaches the device are caught
// when the files are closed: the run is not reported as complete.
TEST_F(RunDriverTest, ResultFileOnAFullDeviceStopsTheRunAtTheEnd) {
  // /dev/full accepts buffered writes and fails only when they reach it. The header fits in the
  // buffer, so beginRun still succeeds.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  std::filesystem::create_symlink("/dev/full", dir_.path() / "24_12_8.2");
  // Not captured: the capture flushes every stream and would meet the
  // failure before the run does.
  EXPECT_TRUE(beginRun());
  const std::string out = console([] { finishRun(); });
  EXPECT_EQ(out,
            "\n File error: 24_12_8.2: No space left on device\n"
            "\n Run stopped: a file could not be used, the results are incomplete.\n");
  // The failure surfaces when finishRun closes the main file. The h file then gets no summary and
  // no length table is written.
  EXPECT_EQ(file("24_12_8.2h").find("RES"), std::string::npos);
  EXPECT_FALSE(exists("24_12_8.2inf"));
}

// A write that fails while the run goes on is caught by the writer itself.
TEST_F(RunDriverTest, HRecordsOnAFullDeviceStopTheRunWhenWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // Two rows of 40 ones, written 200 times, outgrow the stdio buffer, so the write fails inside
  // the loop. The error is printed once, not once per record.
  setParameters(40, 3, 2, 2);
  std::filesystem::create_symlink("/dev/full", dir_.path() / "40_3_2.2h");
  ASSERT_TRUE(beginRun());
  for (int c = 1; c <= 40; ++c) generatorRows[1][c] = generatorRows[2][c] = 1;
  RunState state = runState;
  state.currentLength = 40;
  state.currentDimension = 2;
  std::string out = console([&state] {
    for (int i = 0; i < 200; ++i) writeHRecord(generatorRows, state);  // some 18 kB
  });
  EXPECT_TRUE(runFailed());
  EXPECT_EQ(out, "\n File error: 40_3_2.2h: No space left on device\n");
  out = console([] { finishRun(); });
  // At the end only the stop line is printed, and the main file gets no summary.
  EXPECT_EQ(out, "\n Run stopped: a file could not be used, the results are incomplete.\n");
  EXPECT_EQ(file("40_3_2.2").find("RES"), std::string::npos);
}

// The next run starts afresh after a failed one.
TEST_F(RunDriverTest, RunAfterAFailedRunIsComplete) {
  // The first run fails on the h name. After the directory is removed, beginRun clears the failure
  // and the second run finishes normally, with a zero total and a length table.
  std::filesystem::create_directory(dir_.path() / "24_12_8.2h");
  console([] {
    beginRun();
    finishRun();
  });
  std::filesystem::remove(dir_.path() / "24_12_8.2h");
  const std::string out = console([] {
    EXPECT_TRUE(beginRun());
    finishRun();
  });
  EXPECT_FALSE(runFailed());
  EXPECT_EQ(out.rfind("\n RES 0  ", 0), 0u) << out;
  EXPECT_TRUE(exists("24_12_8.2inf"));
}

}  // namespace
