// Refinement: the result is equitable and only refines its input, the
// cells of the worked examples, and hashes that ignore the numbering of rows
// and columns.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "canon_support.h"
#include "canonical/refinement.h"

namespace tessera::canontest {

namespace {

std::vector<std::vector<int>> cellsOf(const Partition& p) {
  std::vector<std::vector<int>> out;
  for (int start = 1; start <= p.size; start += p.cellLength[start])
    out.emplace_back(p.element.begin() + start, p.element.begin() + start + p.cellLength[start]);
  return out;
}

std::vector<int> cellLengths(const Partition& p) {
  std::vector<int> out;
  for (int start = 1; start <= p.size; start += p.cellLength[start])
    out.push_back(p.cellLength[start]);
  return out;
}

// Every row of a row cell has the same number of 1-entries in every column
// cell, and every column of a column cell the same number in every row cell.
void expectEquitable(const Matrix01& m, const Partition& cols, const Partition& rows) {
  const auto colCells = cellsOf(cols);
  const auto rowCells = cellsOf(rows);
  for (const auto& x : rowCells) {
    ASSERT_FALSE(x.empty());
    for (const auto& y : colCells) {
      ASSERT_FALSE(y.empty());
      auto countRow = [&](int r) {
        int n = 0;
        for (int c : y) n += m.at(r - 1, c - 1);
        return n;
      };
      auto countCol = [&](int c) {
        int n = 0;
        for (int r : x) n += m.at(r - 1, c - 1);
        return n;
      };
      for (int r : x) ASSERT_EQ(countRow(r), countRow(x[0]));
      for (int c : y) ASSERT_EQ(countCol(c), countCol(y[0]));
    }
  }
}

// `after` splits the cells of `before` in place: each cell of `after` lies
// within the positions of one cell of `before`; cellOf agrees with the cells.
void expectRefines(const Partition& before, const Partition& after) {
  std::vector<int> owner(before.size + 2, 0);
  for (int start = 1; start <= before.size; start += before.cellLength[start])
    for (int i = 0; i < before.cellLength[start]; ++i) owner[start + i] = start;
  ASSERT_EQ(after.size, before.size);
  int cells = 0;
  for (int start = 1; start <= after.size; start += after.cellLength[start]) {
    ++cells;
    for (int i = 0; i < after.cellLength[start]; ++i) {
      ASSERT_EQ(owner[start + i], owner[start]);
      ASSERT_EQ(after.cellOf[after.element[start + i]], start);
    }
  }
  ASSERT_EQ(cells, after.cellCount);
}

// A refiner with the matrix loaded and root partitions of its size.
struct Bench {
  Refiner refiner;
  Partition columns, rows;
  std::vector<int> fill;
  void load(const Matrix01& m, const std::vector<int>& colours = {}) {
    canontest::load(m, colours);
    refiner.load(testMatrix());
    columns.reserve(m.cols);
    rows.reserve(m.rows);
    fill.assign(m.cols + 2, 0);
    if (colours.empty())
      columns.makeUnit(m.cols);
    else
      columns.makeColoured(m.cols, loadedColours(), fill);
    rows.makeUnit(m.rows);
  }
};

TEST(Refinement, WorkedExamples) {
  Bench b;
  b.load(fromRows({{1, 1}, {1, 0}}));
  b.refiner.refineAll(b.columns, b.rows);
  EXPECT_EQ(cellsOf(b.columns), (std::vector<std::vector<int>>{{2}, {1}}));
  EXPECT_EQ(cellsOf(b.rows), (std::vector<std::vector<int>>{{2}, {1}}));

  b.load(fromRows({{1, 1, 0}, {0, 1, 1}}));
  b.refiner.refineAll(b.columns, b.rows);
  EXPECT_EQ(cellsOf(b.columns), (std::vector<std::vector<int>>{{1, 3}, {2}}));
  EXPECT_EQ(cellsOf(b.rows), (std::vector<std::vector<int>>{{1, 2}}));
}

TEST(Refinement, IndividualisationThatSplitsNoRow) {
  // Rows 1-2 full, rows 3-5 empty: splitting off a column cannot split a
  // row cell, the columns stay as individualised, and every column gives the
  // same hash.
  Bench b;
  b.load(fromRows({{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
  b.refiner.refineAll(b.columns, b.rows);
  ASSERT_EQ(cellsOf(b.rows), (std::vector<std::vector<int>>{{3, 4, 5}, {1, 2}}));
  Partition columns, rows;
  columns.reserve(4);
  rows.reserve(5);
  std::vector<std::uint32_t> hashes;
  for (int key = 1; key <= 4; ++key) {
    columns.copyFrom(b.columns);
    rows.copyFrom(b.rows);
    columns.individualise(1, key);
    hashes.push_back(b.refiner.refineFromColumnCell(columns, rows, 1));
    EXPECT_EQ(cellLengths(columns), (std::vector<int>{1, 3}));
    EXPECT_EQ(cellsOf(rows), cellsOf(b.rows));
  }
  EXPECT_EQ(std::count(hashes.begin(), hashes.end(), hashes[0]), 4);
}

// Orbits the refiner cannot use leave both partitions as they were and say
// so; usable ones refine as the whole matrix does. The matrix is an 8-cycle
// (row i meets columns i and i + 1 mod 4), which the rotation keeps.
TEST(Refinement, ThroughOrbitsOnlyWhereTheyCanBeAutomorphismOrbits) {
  struct Case {
    const char* name;
    std::vector<int> columnOrbit, rowOrbit;  // entries 1..4
    int columnOrbits, rowOrbits;
    std::vector<int> colours;  // none: one cell
    bool usable;
  };
  const Case cases[] = {
      {"the rotation's orbits", {1, 1, 1, 1}, {1, 1, 1, 1}, 1, 1, {}, true},
      {"single elements", {1, 2, 3, 4}, {1, 2, 3, 4}, 4, 4, {}, true},
      {"the rotation by two", {1, 2, 1, 2}, {1, 2, 1, 2}, 2, 2, {1, 2, 1, 2}, true},
      {"an orbit number out of range", {1, 1, 1, 2}, {1, 1, 1, 1}, 1, 1, {}, false},
      {"an orbit without members", {1, 1, 1, 1}, {1, 1, 1, 1}, 2, 1, {}, false},
      {"an orbit over two colours", {1, 1, 1, 1}, {1, 1, 1, 1}, 1, 1, {1, 1, 2, 2}, false},
      {"entries that do not share out", {1, 1, 1, 1}, {1, 2, 2, 2}, 1, 2, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench whole;
    whole.load(fromRows({{1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 1}, {1, 0, 0, 1}}), c.colours);
    const Partition startColumns = whole.columns;
    const Partition startRows = whole.rows;
    const std::uint32_t wholeHash = whole.refiner.refineAll(whole.columns, whole.rows);

    std::vector<int> columnOrbit{0}, rowOrbit{0};
    columnOrbit.insert(columnOrbit.end(), c.columnOrbit.begin(), c.columnOrbit.end());
    rowOrbit.insert(rowOrbit.end(), c.rowOrbit.begin(), c.rowOrbit.end());
    const KnownOrbits orbits{columnOrbit.data(), c.columnOrbits, rowOrbit.data(), c.rowOrbits};
    Refiner throughOrbits;
    Partition columns = startColumns;
    Partition rows = startRows;
    std::uint32_t hash = 0;
    ASSERT_EQ(throughOrbits.refineAllThroughOrbits(testMatrix(), orbits, columns, rows, hash),
              c.usable);
    if (c.usable) {
      EXPECT_EQ(hash, wholeHash);
      EXPECT_EQ(cellsOf(columns).size(), cellsOf(whole.columns).size());
      EXPECT_EQ(cellLengths(rows), cellLengths(whole.rows));
    } else {
      EXPECT_EQ(cellsOf(columns), cellsOf(startColumns));
      EXPECT_EQ(cellsOf(rows), cellsOf(startRows));
    }
  }
}

struct RefineCase {
  std::string name;
  std::function<Matrix01()> build;
  std::vector<int> colours;
};

class RefinementResult : public ::testing::TestWithParam<RefineCase> {};

TEST_P(RefinementResult, EquitableAndFinerAtRootAndAfterIndividualising) {
  const Matrix01 m = GetParam().build();
  Bench b;
  b.load(m, GetParam().colours);
  Partition before, columns, rows;
  for (Partition* p : {&before, &columns}) p->reserve(m.cols);
  rows.reserve(m.rows);
  before.copyFrom(b.columns);
  b.refiner.refineAll(b.columns, b.rows);
  expectEquitable(m, b.columns, b.rows);
  expectRefines(before, b.columns);
  if (b.columns.isDiscrete()) return;

  const int t = b.columns.firstLargestCell();
  for (int i = 0; i < b.columns.cellLength[t]; ++i) {
    const int key = b.columns.element[t + i];
    columns.copyFrom(b.columns);
    rows.copyFrom(b.rows);
    columns.individualise(t, key);
    before.copyFrom(columns);
    b.refiner.refineFromColumnCell(columns, rows, t);
    expectEquitable(m, columns, rows);
    expectRefines(before, columns);
    expectRefines(b.rows, rows);
  }
}

// Renumbering rows and columns changes neither the cell lengths nor the
// hash, at the root and after splitting off corresponding columns.
TEST_P(RefinementResult, HashAndCellLengthsIgnoreTheNumbering) {
  const Matrix01 m = GetParam().build();
  std::mt19937 rng(77);
  const std::vector<int> rowFrom = randomPermutation(m.rows, rng);
  const std::vector<int> colFrom = randomPermutation(m.cols, rng);
  std::vector<int> carried;
  for (int c = 0; c < m.cols && !GetParam().colours.empty(); ++c)
    carried.push_back(GetParam().colours[colFrom[c]]);
  Bench a, b;
  a.load(m, GetParam().colours);
  b.load(permuted(m, rowFrom, colFrom), carried);
  ASSERT_EQ(a.refiner.refineAll(a.columns, a.rows), b.refiner.refineAll(b.columns, b.rows));
  ASSERT_EQ(cellLengths(a.columns), cellLengths(b.columns));
  ASSERT_EQ(cellLengths(a.rows), cellLengths(b.rows));
  if (a.columns.isDiscrete()) return;
  // Column c of the permuted matrix is column colFrom[c - 1] + 1 of m.
  std::vector<int> image(m.cols + 1);
  for (int c = 1; c <= m.cols; ++c) image[colFrom[c - 1] + 1] = c;
  const int t = a.columns.firstLargestCell();
  const int key = a.columns.element[t];
  ASSERT_EQ(b.columns.cellOf[image[key]], t);
  a.columns.individualise(t, key);
  b.columns.individualise(t, image[key]);
  EXPECT_EQ(a.refiner.refineFromColumnCell(a.columns, a.rows, t),
            b.refiner.refineFromColumnCell(b.columns, b.rows, t));
  EXPECT_EQ(cellLengths(a.columns), cellLengths(b.columns));
  EXPECT_EQ(cellLengths(a.rows), cellLengths(b.rows));
}

INSTANTIATE_TEST_SUITE_P(
    Refinement, RefinementResult,
    ::testing::Values(
        RefineCase{"Fano", [] { return projectivePlane(2); }, {}},
        RefineCase{"PG2_4", [] { return projectivePlane(4); }, {}},
        RefineCase{"Paley12", [] { return paleyHadamard(11); }, {}},
        RefineCase{"HammingWords", [] { return wordIncidence(hammingCode(), 7); }, {}},
        RefineCase{"GolayOctads", [] { return wordIncidence(golayCode(), 24, {8}); }, {}},
        RefineCase{"TwoCycles", [] { return disjointCopies(cycleIncidence(5), 2); }, {}},
        RefineCase{"RandomDense",
                   [] {
                     std::mt19937 rng(3);
                     return randomMatrix(12, 15, 0.6, rng);
                   },
                   {}},
        RefineCase{"RandomSparse",
                   [] {
                     std::mt19937 rng(4);
                     return randomMatrix(20, 9, 0.15, rng);
                   },
                   {}},
        // Row counts spread far wider than the row cell is long: the sort
        // of a cell by comparison rather than by a histogram.
        RefineCase{"GradedRows",
                   [] {
                     std::mt19937 rng(9);
                     Matrix01 m(40, 250);
                     for (int r = 0; r < 40; ++r) {
                       std::bernoulli_distribution bit((r + 1) / 41.0);
                       for (int c = 0; c < 250; ++c) m.at(r, c) = bit(rng) ? 1 : 0;
                     }
                     return m;
                   },
                   {}},
        RefineCase{"RandomWide",
                   [] {
                     std::mt19937 rng(6);
                     return randomMatrix(6, 200, 0.5, rng);
                   },
                   {}},
        RefineCase{"ColouredWithGaps",
                   [] { return projectivePlane(3); },
                   {5, 5, 2, 2, 2, 9, 9, 5, 2, 9, 5, 2, 9}},
        RefineCase{"ColouredIdentity", [] { return identity(6); }, {1, 2, 1, 2, 1, 2}}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace

}  // namespace tessera::canontest
