// The zero counts of the split enumeration against the words themselves,
// and whole runs with and without them.
#include "generation/partial_weights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "control/program_runner.h"
#include "engine/launch_rules.h"
#include "field/field_tables.h"
#include "generation/run_parameters.h"
#include "generation/search.h"
#include "support/run_directory.h"

namespace tessera {

namespace {

using tessera_test::readFile;

// A parent of dimension a over GF(q): its redundancy columns (random, sorted
// by class and by the last row's value, as a parent's are) in generator rows
// 1..a, and its split classes in the tables.
struct Parent {
  int q = 0;
  int a = 0;
  int redundancy = 0;
  std::unique_ptr<SplitTables> tables = std::make_unique<SplitTables>();
  std::vector<std::vector<std::int32_t>> rows;  // [j][p], 1-based both
  std::vector<std::vector<int>> classColumn;    // [c]: rows 1..a-1 on class c
};

Parent randomParent(int q, int a, int redundancy, std::mt19937& random) {
  Parent parent;
  parent.q = q;
  parent.a = a;
  parent.redundancy = redundancy;
  std::uniform_int_distribution<int> value(0, q - 1);
  std::vector<std::vector<int>> columns(redundancy, std::vector<int>(a));
  for (auto& column : columns)
    for (int& x : column) x = value(random);
  std::sort(columns.begin(), columns.end(), [a](const auto& x, const auto& y) {
    const std::vector<int> xs(x.begin(), x.begin() + a - 1), ys(y.begin(), y.begin() + a - 1);
    return xs != ys ? xs < ys : x[a - 1] < y[a - 1];
  });
  SplitTables& t = *parent.tables;
  parent.rows.assign(a + 1, std::vector<std::int32_t>(kMaxPositions, 0));
  int c = -1;
  for (int p = 1; p <= redundancy; ++p) {
    const std::vector<int>& column = columns[p - 1];
    const std::vector<int> head(column.begin(), column.begin() + a - 1);
    if (c < 0 || parent.classColumn[c] != head) {
      parent.classColumn.push_back(head);
      ++c;
    }
    ++t.parentTable[c][0][column[a - 1]];
    for (int j = 1; j <= a; ++j) parent.rows[j][p] = column[j - 1];
  }
  t.parentRows = c + 1;
  int start = 0;
  for (int cls = 0; cls < t.parentRows; ++cls)
    for (int i = 0; i < q; ++i) {
      t.classStart[cls][i] = start;
      start += t.parentTable[cls][0][i];
    }
  return parent;
}

// Values placed so far: amount[c][v][i] columns of (c, i) hold v.
using Placement = std::vector<std::vector<std::vector<int>>>;

// Some word x + l r_a + u has more zeros on the placed columns than a word
// of weight `lightest` may have: counted word by word.
bool someWordTooLight(const Parent& parent, const Field& field, const Placement& placed,
                      int lightest) {
  const int q = parent.q;
  int combinations = 1;
  for (int j = 1; j < parent.a; ++j) combinations *= q;
  for (int l = 1; l < q; ++l) {
    for (int w = 0; w < combinations; ++w) {
      std::vector<int> coefficient(parent.a, 0);
      int units = 2;
      for (int j = 1, digits = w; j < parent.a; ++j, digits /= q) {
        coefficient[j - 1] = digits % q;
        units += digits % q != 0 ? 1 : 0;
      }
      int zeros = 0;
      for (int c = 0; c < parent.tables->parentRows; ++c) {
        int u = 0;
        for (int j = 1; j < parent.a; ++j)
          u = field.add()[u][field.mul()[coefficient[j - 1]][parent.classColumn[c][j - 1]]];
        for (int v = 0; v < q; ++v)
          for (int i = 0; i < q; ++i)
            if (field.add()[field.add()[v][field.mul()[l][i]]][u] == 0) zeros += placed[c][v][i];
      }
      if (parent.redundancy - zeros + units < lightest) return true;
    }
  }
  return false;
}

const std::int32_t (*rowsOf(const Parent& parent,
                            std::vector<std::int32_t>& storage))[kMaxPositions] {
  storage.assign(static_cast<std::size_t>(parent.a + 1) * kMaxPositions, 0);
  for (int j = 1; j <= parent.a; ++j)
    std::copy(parent.rows[j].begin(), parent.rows[j].end(), storage.begin() + j * kMaxPositions);
  return reinterpret_cast<const std::int32_t(*)[kMaxPositions]>(storage.data());
}

struct Shape {
  int q, a, redundancy;
};

class PartialWeightsAgainstWords : public testing::TestWithParam<Shape> {};

// Random partial splits, built one placement at a time: pushWith takes a
// placement exactly when withinBounds holds after it, and both say what the
// words say; popping every placement returns to the counts of none.
TEST_P(PartialWeightsAgainstWords, FlagExactlyTheSplitsWithATooLightWord) {
  const Shape shape = GetParam();
  const Field field(shape.q);
  std::mt19937 random(1000 * shape.q + 10 * shape.a + shape.redundancy);
  int flagged = 0, passed = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const Parent parent = randomParent(shape.q, shape.a, shape.redundancy, random);
    const SplitTables& t = *parent.tables;
    // Bounds from the least that is followed to one that prunes nearly anything.
    const int lowest = 2 + (shape.redundancy + 3) / 4;
    const int lightest = lowest + trial % (shape.redundancy + 3 - lowest);
    std::vector<std::int32_t> storage;
    PartialWeights weights;
    weights.prepare(t, rowsOf(parent, storage), shape.a, field, lightest);
    ASSERT_TRUE(weights.following()) << "lightest " << lightest;
    Placement placed(t.parentRows,
                     std::vector<std::vector<int>>(shape.q, std::vector<int>(shape.q)));
    struct Step {
      int c, v, i, amount;
    };
    std::vector<Step> steps;
    for (int c = 0; c < t.parentRows; ++c) {
      for (int i = 0; i < shape.q; ++i) {
        int left = t.parentTable[c][0][i];
        while (left > 0 && random() % 4 != 0) {
          const int v = static_cast<int>(random() % shape.q);
          const int amount = 1 + static_cast<int>(random() % left);
          const bool fits = weights.pushWith(c, v, i, amount);
          if (!fits) {
            weights.push();
            weights.add(c, v, i, amount);
          }
          placed[c][v][i] += amount;
          left -= amount;
          steps.push_back({c, v, i, amount});
          EXPECT_EQ(fits, weights.withinBounds());
          const bool tooLight = someWordTooLight(parent, field, placed, lightest);
          ASSERT_EQ(weights.withinBounds(), !tooLight)
              << "q " << shape.q << " a " << shape.a << " trial " << trial << " lightest "
              << lightest;
          (tooLight ? flagged : passed)++;
        }
      }
    }
    // Back to the counts before the first placement, level by level.
    for (std::size_t s = 0; s < steps.size(); ++s) weights.pop();
    EXPECT_EQ(weights.withinBounds(),
              !someWordTooLight(parent, field,
                                Placement(t.parentRows, std::vector<std::vector<int>>(
                                                            shape.q, std::vector<int>(shape.q))),
                                lightest));
  }
  // Both answers came up.
  EXPECT_GT(flagged, 0);
  EXPECT_GT(passed, 0);
}

INSTANTIATE_TEST_SUITE_P(Fields, PartialWeightsAgainstWords,
                         testing::Values(Shape{2, 1, 9}, Shape{2, 4, 12}, Shape{3, 2, 8},
                                         Shape{3, 3, 10}, Shape{4, 2, 8}, Shape{5, 1, 6},
                                         Shape{5, 2, 9}, Shape{7, 1, 6}, Shape{7, 2, 8}));

// A bound that no word can break, or hardly any partial split, or words too
// many to count at every placement: nothing is followed.
TEST(PartialWeights, FollowsNothingWhereItCannotPay) {
  std::mt19937 random(7);
  const Field gf7(7);
  const Parent parent = randomParent(7, 3, 8, random);
  std::vector<std::int32_t> storage;
  PartialWeights weights;
  weights.prepare(*parent.tables, rowsOf(parent, storage), 3, gf7, 6);
  EXPECT_FALSE(weights.following());  // 6 * 49 words
  const Parent small = randomParent(7, 2, 8, random);
  weights.prepare(*small.tables, rowsOf(small, storage), 2, gf7, 2);
  EXPECT_FALSE(weights.following());  // every word has two unit positions
  const Parent binary = randomParent(2, 2, 8, random);
  const Field gf2(2);
  weights.prepare(*binary.tables, rowsOf(binary, storage), 2, gf2, 3);
  EXPECT_FALSE(weights.following());  // a word may be zero on 7 of the 8 positions
  weights.prepare(*binary.tables, rowsOf(binary, storage), 2, gf2, 5);
  EXPECT_TRUE(weights.following());
  weights.setCounting(ZeroCounting::never);
  weights.prepare(*small.tables, rowsOf(small, storage), 2, gf7, 6);
  EXPECT_FALSE(weights.following());
  EXPECT_TRUE(weights.withinBounds());
  EXPECT_TRUE(weights.pushWith(0, 0, 0, 3));
}

// ---- whole runs with and without the zero counts ------------------------

struct RunShape {
  int n, k, d, q;
  int dw = 1;
  int selfOrthogonal = 0;
  int dualDistance = 1;
};

// Keeps every accepted code's rows, in order.
class KeepingObserver : public QuietObserver {
 public:
  void acceptedCode(const std::int32_t rows[][kMaxPositions], const RunState& state) override {
    std::ostringstream code;
    for (int r = 1; r <= state.currentDimension; ++r) {
      for (int p = 1; p <= state.currentLength; ++p) code << rows[r][p];
      code << '/';
    }
    codes.push_back(code.str());
  }
  std::vector<std::string> codes;
};

struct RunOutput {
  std::vector<std::string> codes;
  std::vector<std::string> recordFiles;  // sol.m and real_sol.m, m = 2..k
  CandidateCounts counts;
};

RunOutput runWith(const RunShape& run, ZeroCounting counting, const std::string& prefix) {
  RunParameters p;
  p.n = run.n;
  p.k = run.k;
  p.d = run.d;
  p.q = run.q;
  p.dw = run.dw;
  p.selfOrthogonal = run.selfOrthogonal;
  p.dualDistance = run.dualDistance;
  for (int w = 1; w <= run.n; ++w) p.allowedWeight[w] = (w >= run.d && w % run.dw == 0) ? 1 : 0;
  for (int& limit : p.maxProportional) limit = kNoProportionalLimit;
  std::int32_t doublyEven = 0;
  applyLaunchRules(p, doublyEven);
  std::filesystem::create_directories(prefix);
  Search search(p, doublyEven, prefix);
  search.partialWeights().setCounting(counting);
  KeepingObserver observer;
  search.failure().tell(&observer);
  EXPECT_TRUE(search.store().reset());
  search.run(observer);
  EXPECT_FALSE(search.failure().failed());
  RunOutput out;
  out.codes = observer.codes;
  for (int m = 2; m <= run.k; ++m)
    for (const char* stem : {"sol.", "real_sol."})
      out.recordFiles.push_back(readFile(search.dataDirectory() + stem + std::to_string(m)));
  out.counts = search.candidates().counts();
  return out;
}

class ZeroCountsInWholeRuns : public RunDirectoryTest,
                              public testing::WithParamInterface<RunShape> {};

// The same codes and records, in the same order, with fewer children tested.
TEST_P(ZeroCountsInWholeRuns, LeaveOnlyChildrenTheRestrictionsReject) {
  const RunShape run = GetParam();
  const RunOutput every = runWith(run, ZeroCounting::never, "every/");
  const RunOutput counted = runWith(run, ZeroCounting::whereItPays, "counted/");
  ASSERT_FALSE(every.codes.empty());
  EXPECT_EQ(counted.codes, every.codes);
  EXPECT_EQ(counted.recordFiles, every.recordFiles);
  EXPECT_EQ(counted.counts.accepted, every.counts.accepted);
  EXPECT_LT(counted.counts.tested + counted.counts.skippedBySymmetry,
            every.counts.tested + every.counts.skippedBySymmetry);
}

INSTANTIATE_TEST_SUITE_P(Fields, ZeroCountsInWholeRuns,
                         testing::Values(RunShape{8, 3, 5, 7}, RunShape{7, 3, 4, 7},
                                         RunShape{8, 4, 4, 5}, RunShape{7, 3, 4, 5, 1, 0, 3},
                                         RunShape{8, 3, 4, 5, 2}, RunShape{8, 4, 3, 4},
                                         RunShape{7, 3, 4, 4, 1, 0, 3}, RunShape{9, 4, 4, 3},
                                         RunShape{10, 5, 4, 3}, RunShape{12, 6, 6, 3, 3, 1},
                                         RunShape{12, 5, 4, 2}, RunShape{16, 5, 6, 2, 2}));

}  // namespace

}  // namespace tessera
