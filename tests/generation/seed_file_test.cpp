// The seeds of dimension 1: one flag-1 record per allowed weight and, for
// q > 2, a record for every other spread of its nonzero entries.
#include "generation/seed_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "field/field_tables.h"
#include "generation/search.h"
#include "support/run_directory.h"

namespace tessera {

namespace {

// One "?" record of a split-record file.
struct SplitRecord {
  // The first header number; the seed records here carry q in it.
  int cols = 0;
  int rows = 0;
  int number = 0;
  int flag = 0;
  // The counts after the four header numbers, up to the next '?' or the end of the text.
  std::vector<int> entries;
};

// Splits the text at each '?' and reads every piece as one record: four header numbers, then every
// integer up to the next '?'. Text before the first '?', such as a seed file's leading " \n", is
// skipped.
std::vector<SplitRecord> readSplitRecords(const std::string& text) {
  std::vector<SplitRecord> records;
  std::size_t at = text.find('?');
  while (at != std::string::npos) {
    const std::size_t next = text.find('?', at + 1);
    std::istringstream in(
        text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    SplitRecord r;
    in >> r.cols >> r.rows >> r.number >> r.flag;
    // Extraction fails at the end of the piece, which ends the counts without an explicit length.
    for (int x; in >> x;) r.entries.push_back(x);
    records.push_back(r);
    at = next;
  }
  return records;
}

class SeedFileTest : public RunDirectoryTest {
 protected:
  // Defaults to a binary run with n = 24, k = 12, d = 8; tests that need another run call
  // setParameters before writeSeeds.
  void SetUp() override {
    RunDirectoryTest::SetUp();
    setParameters(24, 12, 8, 2);
  }
  void TearDown() override {
    // Drops the search before the run directory's own teardown runs.
    search_.reset();
    RunDirectoryTest::TearDown();
  }

  // Seeds a run of the current parameters.
  bool writeSeeds() {
    // A fresh Search for every call, so parameters changed after SetUp take effect; progress()
    // reads this search and so needs writeSeeds to have run first.
    search_ = std::make_unique<Search>(parameters_, 0, "");
    return tessera::writeSeeds(*search_);
  }
  const ProgressCounters& progress() const { return search_->progress(); }

  // Every weight from d to n allowed, no proportional limit.
  void setParameters(int n, int k, int d, int q) {
    RunParameters& p = parameters_;
    // Starting from a default RunParameters, the weights below d keep their default; only d..n are
    // set allowed here.
    p = RunParameters{};
    p.n = n;
    p.k = k;
    p.d = d;
    p.q = q;
    for (int w = d; w <= n; ++w) p.allowedWeight[w] = 1;
    for (std::int32_t& limit : p.maxProportional) limit = kNoProportionalLimit;
  }

  RunParameters parameters_;
  std::unique_ptr<Search> search_;
};

TEST_F(SeedFileTest, BinarySeedsHaveOneRecordPerAllowedWeight) {
  ASSERT_TRUE(writeSeeds());
  // The maximum seeded weight is n - k + 1 = 13, so allowed weights 8..24 give six records,
  // weights 8 to 13.
  const std::string seeds = dir_.read("RES_DIR/sol.1");
  // Exact spacing of the first record: cols 2, one row, number 1, flag 1, then counts 5 and 7.
  EXPECT_EQ(seeds.substr(0, 22), " \n? 2 1  1  1\n 5 7  \n?");
  const std::vector<SplitRecord> records = readSplitRecords(seeds);
  ASSERT_EQ(records.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const int w = 8 + i;
    EXPECT_EQ(records[i].cols, 2);
    EXPECT_EQ(records[i].rows, 1);
    EXPECT_EQ(records[i].number, i + 1);
    EXPECT_EQ(records[i].flag, 1);
    // Counts over the n - k = 12 positions: weight w puts w - 1 nonzeros there besides its
    // identity entry, e.g. w = 8 gives 5 zeros and 7 ones.
    EXPECT_EQ(records[i].entries, (std::vector<int>{12 - (w - 1), w - 1}));
  }
  EXPECT_EQ(dir_.read("RES_DIR/real_sol.1"), seeds);
  EXPECT_EQ(progress().representatives[1], 6);
  EXPECT_EQ(progress().written[1], 6);
  EXPECT_EQ(dir_.read("RES_DIR/comp_file"), "");
}

// Only the allowed weights seed, and a weight above n - k + 1 never does.
TEST_F(SeedFileTest, SeedsSkipDisallowedWeights) {
  // Allowed weights 2..9 less 4 and 6, capped at n - k + 1 = 7, leave {2, 3, 5, 7}.
  setParameters(9, 3, 2, 2);
  parameters_.allowedWeight[4] = 0;
  parameters_.allowedWeight[6] = 0;
  ASSERT_TRUE(writeSeeds());
  std::vector<int> weights;
  for (const SplitRecord& r : readSplitRecords(dir_.read("RES_DIR/sol.1")))
    weights.push_back(r.entries[1] + 1);
  EXPECT_EQ(weights, (std::vector<int>{2, 3, 5, 7}));
}

struct SpreadCase {
  int q;
  // Each expected record's counts are the zero count 2 followed by these.
  std::vector<std::vector<int>> spreads;  // value counts 1..q-1 after the flag-1 record
};

class SeedSpreads : public SeedFileTest, public ::testing::WithParamInterface<SpreadCase> {};

// One allowed weight 3 (t = 2 nonzero entries, z = 2 zeros) over n = 6, k = 2.
TEST_P(SeedSpreads, FollowTheFlagOneRecordInOrder) {
  const SpreadCase& c = GetParam();
  setParameters(6, 2, 3, c.q);
  for (int w = 4; w <= 6; ++w) parameters_.allowedWeight[w] = 0;
  ASSERT_TRUE(writeSeeds());
  const std::vector<SplitRecord> records = readSplitRecords(dir_.read("RES_DIR/sol.1"));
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
  // The spreads of one weight are written but only the flag-1 record counts as a representative.
  EXPECT_EQ(progress().representatives[1], 1);
  EXPECT_EQ(progress().written[1], static_cast<std::int64_t>(records.size()));
}

INSTANTIATE_TEST_SUITE_P(
    TwoNonzeroEntries, SeedSpreads,
    ::testing::Values(SpreadCase{2, {}}, SpreadCase{3, {{1, 1}, {0, 2}}},
                      SpreadCase{4, {{1, 1, 0}, {1, 0, 1}, {0, 2, 0}, {0, 1, 1}, {0, 0, 2}}}));

// Every spread of t nonzero entries over the values 1..q-1 appears once, in
// decreasing lexicographic order, the flag-1 spread (t, 0, ...) first:
// checked against a plain enumeration of all tuples.
TEST_F(SeedFileTest, SeedSpreadsAreEveryCompositionOnceInDecreasingOrder) {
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
      ProgressCounters counters;
      // Numbering continues from 10, so the records are 11 onward and the return value is the last
      // number used.
      const int last = writeSeedRecords(counters, out, q, 1, t, 10);
      std::rewind(out);
      std::string text;
      for (int ch; (ch = std::fgetc(out)) != EOF;) text += static_cast<char>(ch);
      std::fclose(out);
      const std::vector<SplitRecord> records = readSplitRecords(text);
      ASSERT_EQ(records.size(), expected.size()) << "q=" << q << " t=" << t;
      EXPECT_EQ(last, 10 + static_cast<int>(expected.size()));
      for (std::size_t i = 0; i < records.size(); ++i) {
        // The leading zero count is dropped; only the spread over values 1..q-1 is compared.
        std::vector<int> spread(records[i].entries.begin() + 1, records[i].entries.end());
        EXPECT_EQ(spread, expected[i]) << "q=" << q << " t=" << t << " record " << i;
        EXPECT_EQ(records[i].flag, i == 0 ? 1 : 0);
        EXPECT_EQ(records[i].number, 11 + static_cast<int>(i));
      }
    }
  }
}

// A search seeded a second time (as the engine never does, but nothing
// forbids) starts again from clean rows and counters.
TEST_F(SeedFileTest, SeedingClearsTheRowsAndMarksTheIdentityPart) {
  setParameters(9, 4, 3, 3);
  Search search(parameters_, 0, "");
  for (int r = 0; r < kMaxRows; ++r) {
    // 7 is no element of GF(3), so any cell seeding fails to reset stays visible.
    for (int c = 0; c < kMaxPositions; ++c) search.rows()[r][c] = 7;
  }
  search.progress().pending[3] = search.progress().representatives[2] =
      search.progress().written[4] = 5;
  ASSERT_TRUE(tessera::writeSeeds(search));
  EXPECT_EQ(search.state().currentLength, 6);
  for (int r = 0; r <= 4; ++r) {
    for (int c = 0; c <= 9; ++c) {
      // Only the identity part survives: row r has its 1 at position 5 + r, positions 6 to 9 for
      // rows 1 to 4, with position 0 and row 0 zero. The expected length 6 here equals n - k + 1.
      const int expected = (r >= 1 && c == 5 + r) ? 1 : 0;
      EXPECT_EQ(search.rows()[r][c], expected) << "row " << r << " position " << c;
    }
  }
  EXPECT_EQ(search.progress().pending[3], 0);
  EXPECT_EQ(search.progress().representatives[2], 0);
  EXPECT_EQ(search.progress().written[4], 0);
}

}  // namespace

}  // namespace tessera
