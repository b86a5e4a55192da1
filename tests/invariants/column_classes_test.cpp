#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "field/field_tables.h"
#include "invariants/column_invariants.h"
#include "invariants/incidence.h"

namespace tessera {

namespace {

// What the classes and the partition are written into; the invariant record
// is too large for the stack.
ClassRepresentatives classes;
ColumnInvariants invariants;
ByteMatrix incidence;
IntMatrix colours;
int useColours = 0;

// A generator matrix [A | I] of k rows held like the generator rows.
struct Generator {
  std::int32_t rows[kMaxRows][kMaxPositions] = {};
  int k = 0;
  int n = 0;
};

// Columns of the redundancy part given column by column (each k entries).
Generator makeGenerator(int k, const std::vector<std::vector<int>>& columns) {
  Generator g;
  g.k = k;
  g.n = static_cast<int>(columns.size()) + k;
  for (std::size_t c = 0; c < columns.size(); ++c)
    for (int r = 1; r <= k; ++r) g.rows[r][c + 1] = columns[c][r - 1];
  for (int r = 1; r <= k; ++r) g.rows[r][g.n - k + r] = 1;
  return g;
}

std::vector<int> multiplicities() {
  return std::vector<int>(invariants.multiplicity + 1, invariants.multiplicity + classes.count + 1);
}

class ColumnClasses : public testing::Test {
 protected:
  void classify(const Generator& g, int q) {
    columnClasses(g.rows, g.k, g.n, Field(q), classes, invariants, colours);
  }
};

TEST_F(ColumnClasses, DistinctNonUnitColumnsGiveOneClassEachPlusTheUnitColumns) {
  const Generator g = makeGenerator(3, {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}});
  classify(g, 2);
  EXPECT_EQ(classes.count, 4 + 3);
  EXPECT_EQ(multiplicities(), std::vector<int>(7, 1));
  EXPECT_EQ(invariants.designated, 7) << "the appended unit column of the last row";
  EXPECT_EQ(invariants.binaryColumnCount, 7);
  EXPECT_EQ(invariants.cellCount, 1);
  EXPECT_EQ(invariants.firstNonzeroValue, 1);
  for (int c = 1; c <= 7; ++c) EXPECT_EQ(colours.a[0][c], 1);
}

TEST_F(ColumnClasses, AdjacentEqualColumnsMergeAndLeadingZerosAreSkipped) {
  const Generator g = makeGenerator(2, {{0, 0}, {0, 0}, {1, 1}, {1, 1}, {1, 0}});
  classify(g, 2);
  // {11 x2}, {10 + unit of row 1}, {unit of row 2}
  EXPECT_EQ(multiplicities(), (std::vector<int>{2, 2, 1}));
  EXPECT_EQ(classes.matrix[1][1], 1);
  EXPECT_EQ(classes.matrix[2][1], 1);
  EXPECT_EQ(invariants.designated, 3);
  EXPECT_EQ(invariants.firstNonzeroValue, 1);
  EXPECT_EQ(invariants.cellCount, 2);
  EXPECT_EQ(invariants.cellOf[3], 1);
  EXPECT_EQ(invariants.cellOf[1], 2);
}

TEST_F(ColumnClasses, UnitColumnOfTheLastRowInTheRedundancyPartIsDesignated) {
  const Generator g = makeGenerator(2, {{1, 1}, {0, 2}});
  classify(g, 3);
  EXPECT_EQ(classes.count, 3);  // {11}, {02 + unit of row 2}, {unit of row 1}
  EXPECT_EQ(multiplicities(), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(invariants.designated, 2 * 2) << "last binary column of the class's block";
}

// A ternary block has one binary column per nonzero element.
TEST_F(ColumnClasses, TernaryClassOfMultiplicityTwoGivesTwoColumnsOfValueTwo) {
  const Generator g = makeGenerator(2, {{1, 1}, {2, 2}, {1, 2}});
  classify(g, 3);
  ASSERT_EQ(multiplicities(), (std::vector<int>{2, 1, 1, 1}));
  EXPECT_EQ(invariants.binaryColumnCount, 8);
  for (int b = 1; b <= 2; ++b) EXPECT_EQ(invariants.value[b], 2) << b;
  for (int b = 3; b <= 8; ++b) EXPECT_EQ(invariants.value[b], 1) << b;
  EXPECT_EQ(invariants.firstNonzeroValue, 1);
}

// Proportional columns belong to one class wherever they stand: the classes
// (and so the canonical form) must not depend on how the columns happen to be
// ordered or scaled in a generator matrix of the code.
TEST_F(ColumnClasses, ClassesAreTheSameForEveryOrderAndScalingOfTheColumns) {
  std::mt19937 rng(11);
  for (int q : {2, 3, 4, 5, 7}) {
    const Field field(q);
    for (int trial = 0; trial < 40; ++trial) {
      const int k = 2 + static_cast<int>(rng() % 3);
      const int redundancy = 3 + static_cast<int>(rng() % 10);
      std::vector<std::vector<int>> columns;
      for (int c = 0; c < redundancy; ++c) {
        std::vector<int> col(k);
        do {
          for (int& x : col) x = static_cast<int>(rng() % std::min(q, 3));
        } while (std::all_of(col.begin(), col.end(), [](int x) { return x == 0; }));
        columns.push_back(col);
      }
      auto profile = [&](const std::vector<std::vector<int>>& cols) {
        classify(makeGenerator(k, cols), q);
        std::map<std::vector<int>, int> byPoint;  // normalised representative -> multiplicity
        for (int c = 1; c <= classes.count; ++c) {
          std::vector<int> rep(k);
          int scale = 0;
          for (int r = 1; r <= k; ++r) {
            if (scale == 0 && classes.matrix[r][c] != 0) scale = field.inv()[classes.matrix[r][c]];
            rep[r - 1] = classes.matrix[r][c];
          }
          for (int& x : rep) x = field.mul()[scale][x];
          byPoint[rep] += invariants.multiplicity[c];
        }
        return std::make_pair(byPoint, classes.count);
      };
      const auto original = profile(columns);
      auto shuffled = columns;
      std::shuffle(shuffled.begin(), shuffled.end(), rng);
      for (auto& col : shuffled) {
        const int s = 1 + static_cast<int>(rng() % (q - 1));
        for (int& x : col) x = field.mul()[s][x];
      }
      const auto moved = profile(shuffled);
      EXPECT_EQ(original, moved) << "q=" << q << " trial " << trial;
      int total = 0;
      for (const auto& [rep, m] : original.first) total += m;
      EXPECT_EQ(total, redundancy + k) << "every column is in exactly one class";
    }
  }
}

TEST_F(ColumnClasses, CombinedInputColoursRankBeforeWordValues) {
  incidence = ensureByteMatrix(incidence, 1, 4, 2);
  invariants.binaryColumnCount = 4;
  const std::int64_t accumulated[] = {0, 5, 7, 5, 3};
  const int input[] = {0, 1, 1, 2, 1};
  for (int i = 1; i <= 4; ++i) {
    invariants.value[i] = accumulated[i];
    invariants.inputColour[i] = input[i];
  }
  invariants.combinesInputColours = true;
  useColours = 0;
  IncidenceTarget target{invariants, incidence, colours, useColours};
  partitionColumns(target);
  EXPECT_EQ(invariants.value[3], 5 + 7);
  EXPECT_EQ(invariants.cellCount, 4);
  EXPECT_EQ(invariants.firstNonzeroValue, 3);
  EXPECT_EQ(invariants.cellOf[4], 1);
  EXPECT_EQ(invariants.cellOf[1], 2);
  EXPECT_EQ(invariants.cellOf[2], 3);
  EXPECT_EQ(invariants.cellOf[3], 4);
  EXPECT_EQ(useColours, 1);
  invariants.combinesInputColours = false;
}

}  // namespace

}  // namespace tessera

namespace tessera {
namespace {

// The cells are the values in increasing order, columns of one value in
// column order, however the values spread: close together (sorted by
// counting), far apart, negative, or at the ends of the 64-bit range
// (sorted by comparison).
TEST(ColumnCells, SortedByValueThenColumnForEverySpreadOfValues) {
  struct Spread {
    const char* name;
    std::int64_t low;
    std::int64_t step;  // values are low + step * (a few ranks)
  };
  const Spread spreads[] = {{"few ranks", 0, 1},
                            {"negative", -7, 3},
                            {"wide", 5, 1'000'003},
                            {"extremes", INT64_MIN / 2, INT64_MAX / 5}};
  std::mt19937 rng(11);
  for (const Spread& spread : spreads) {
    for (const int columns : {1, 7, 80, 600}) {
      SCOPED_TRACE(std::string(spread.name) + ", " + std::to_string(columns) + " columns");
      invariants.binaryColumnCount = columns;
      invariants.q = 5;
      for (int c = 1; c <= columns; ++c)
        invariants.value[c] = spread.low + spread.step * static_cast<std::int64_t>(rng() % 6);
      std::vector<int> expected(columns);
      for (int c = 0; c < columns; ++c) expected[c] = c + 1;
      std::stable_sort(expected.begin(), expected.end(),
                       [](int x, int y) { return invariants.value[x] < invariants.value[y]; });
      sortIntoCells(invariants, colours);
      std::vector<int> order(invariants.order + 1, invariants.order + columns + 1);
      EXPECT_EQ(order, expected);
      int cells = 0;
      for (int i = 1; i <= columns; ++i) {
        const int column = invariants.order[i];
        if (i == 1 || invariants.value[column] != invariants.value[invariants.order[i - 1]])
          ++cells;
        ASSERT_EQ(invariants.cellOf[column], cells);
        ASSERT_EQ(colours.a[0][column], cells);
      }
      EXPECT_EQ(invariants.cellCount, cells);
    }
  }
}

}  // namespace
}  // namespace tessera
