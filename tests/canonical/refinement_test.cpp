// Refinement: the result is equitable and only refines its input, the hash
// of the worked examples, and which pieces become active.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "canon_support.h"
#include "canonical/refinement.h"

namespace canontest {
namespace {

std::vector<std::vector<int>> cellsOf(const OrderedPartition& p) {
  std::vector<std::vector<int>> out;
  for (int t = 1; t <= p.cellCount; ++t)
    out.emplace_back(p.elements + p.cellStart[t], p.elements + p.cellStart[t] + p.cellSize[t]);
  return out;
}

void setCells(OrderedPartition& p, const std::vector<std::vector<int>>& cellList) {
  int pos = 1;
  p.cellCount = 0;
  for (const auto& cell : cellList) {
    ++p.cellCount;
    p.cellStart[p.cellCount] = pos;
    p.cellSize[p.cellCount] = static_cast<int>(cell.size());
    for (int e : cell) p.elements[pos++] = e;
  }
  p.elementCount = pos - 1;
}

// Every row of a row cell has the same number of 1-entries in every column
// cell, and every column of a column cell the same number in every row cell.
void expectEquitable(const Matrix01& m, const OrderedPartition& cols, const OrderedPartition& rows) {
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
// within the positions of one cell of `before`, and elements keep their
// relative order within a piece.
void expectRefines(const OrderedPartition& before, const OrderedPartition& after) {
  std::vector<int> owner(before.elementCount + 2, 0), rank(before.elementCount + 2, 0);
  for (int t = 1; t <= before.cellCount; ++t)
    for (int i = 0; i < before.cellSize[t]; ++i) {
      owner[before.cellStart[t] + i] = t;
      rank[before.elements[before.cellStart[t] + i]] = i;
    }
  ASSERT_EQ(after.elementCount, before.elementCount);
  for (int u = 1; u <= after.cellCount; ++u) {
    const int s = after.cellStart[u];
    for (int i = 0; i < after.cellSize[u]; ++i) {
      ASSERT_EQ(owner[s + i], owner[s]);
      if (i > 0) {
        ASSERT_LT(rank[after.elements[s + i - 1]], rank[after.elements[s + i]]);
      }
    }
  }
}

TEST(Refinement, WorkedExamples) {
  load(fromRows({{1, 1}, {1, 0}}));
  ensureCanonWorkspace(10, 10);
  OrderedPartition& p = canonWorkspace.colPart[1];
  OrderedPartition& q = canonWorkspace.rowPart[1];
  unitPartition(p, 2);
  unitPartition(q, 2);
  refinePartitions(p, q, kInitialRefinement);
  EXPECT_EQ(refinementHash(), 24u);
  EXPECT_EQ(cellsOf(p), (std::vector<std::vector<int>>{{2}, {1}}));
  EXPECT_EQ(cellsOf(q), (std::vector<std::vector<int>>{{2}, {1}}));

  load(fromRows({{1, 1, 0}, {0, 1, 1}}));
  unitPartition(p, 3);
  unitPartition(q, 2);
  refinePartitions(p, q, kInitialRefinement);
  EXPECT_EQ(refinementHash(), 10u);
  EXPECT_EQ(cellsOf(p), (std::vector<std::vector<int>>{{1, 3}, {2}}));
  EXPECT_EQ(cellsOf(q), (std::vector<std::vector<int>>{{1, 2}}));
}

TEST(Refinement, IndividualisationThatSplitsNoRow) {
  // Rows 1-2 full, rows 3-5 empty: marking a column cannot split a row cell,
  // so the hash is 3 x size of each row cell of two or more rows, mod 11.
  load(fromRows({{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
  ensureCanonWorkspace(10, 10);
  CanonWorkspace& w = canonWorkspace;
  unitPartition(w.colPart[1], 4);
  unitPartition(w.rowPart[1], 5);
  refinePartitions(w.colPart[1], w.rowPart[1], kInitialRefinement);
  ASSERT_EQ(cellsOf(w.rowPart[1]), (std::vector<std::vector<int>>{{3, 4, 5}, {1, 2}}));
  chooseTargetCell(w.colPart[1]);
  individualise(w.colPart[1], w.colPart[2], 3);
  copyPartition(w.rowPart[2], w.rowPart[1]);
  refinePartitions(w.colPart[2], w.rowPart[2], kRefinementAfterIndividualisation);
  EXPECT_EQ(refinementHash(), (3u * 3 + 3u * 2) % 11);
  EXPECT_EQ(cellsOf(w.colPart[2]), (std::vector<std::vector<int>>{{3}, {2, 1, 4}}));
  EXPECT_EQ(w.activeColumnCount, 0);
  EXPECT_EQ(w.activeRowCount, 0);
}

TEST(Refinement, RowsKeepTheFirstLargestPieceInactiveColumnsTheLast) {
  load(fromRows({{1, 0, 1, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}));
  ensureCanonWorkspace(10, 10);
  CanonWorkspace& w = canonWorkspace;
  OrderedPartition& p = w.colPart[1];
  OrderedPartition& q = w.rowPart[1];

  // Column 1 splits the rows into {2,4} and {1,3}: the second becomes active.
  setCells(p, {{1}, {2, 3, 4}});
  setCells(q, {{1, 2, 3, 4}});
  w.activeColumnCells[1] = 1;
  w.activeColumnCount = 1;
  w.firstPass = 0;
  w.refinementHash = 0;
  rowPass(p, q);
  EXPECT_EQ(cellsOf(q), (std::vector<std::vector<int>>{{2, 4}, {1, 3}}));
  ASSERT_EQ(w.activeRowCount, 1);
  EXPECT_EQ(w.activeRowCells[1], 2);
  EXPECT_EQ(w.refinementHash, (1u * 2 * 3 + 3u * 2 * 3) % 11);

  // Row 1 splits the columns into {2,4} and {1,3}: the first becomes active.
  setCells(p, {{1, 2, 3, 4}});
  setCells(q, {{1}, {2, 3, 4}});
  w.activeRowCells[1] = 1;
  w.activeRowCount = 1;
  w.refinementHash = 0;
  columnPass(p, q);
  EXPECT_EQ(cellsOf(p), (std::vector<std::vector<int>>{{2, 4}, {1, 3}}));
  ASSERT_EQ(w.activeColumnCount, 1);
  EXPECT_EQ(w.activeColumnCells[1], 1);
  EXPECT_EQ(w.refinementHash, (1u * 2 * 5 + 3u * 2 * 5) % 33);

  // A pass that splits nothing leaves everything as it was.
  w.activeColumnCells[1] = 1;  // columns {2,4}: empty in every row
  w.activeColumnCount = 1;
  setCells(q, {{2}, {1, 3, 4}});
  rowPass(p, q);
  EXPECT_EQ(w.activeRowCount, 0);
  EXPECT_EQ(cellsOf(q), (std::vector<std::vector<int>>{{2}, {1, 3, 4}}));
}

struct RefineCase {
  std::string name;
  std::function<Matrix01()> build;
  std::vector<int> colours;
};

class RefinementResult : public ::testing::TestWithParam<RefineCase> {};

TEST_P(RefinementResult, EquitableAndFinerAtRootAndAfterIndividualising) {
  const Matrix01 m = GetParam().build();
  load(m, GetParam().colours);
  ensureCanonWorkspace(10, 10);
  CanonWorkspace& w = canonWorkspace;
  OrderedPartition& root = w.colPart[1];
  unitPartition(root, m.cols);
  if (!GetParam().colours.empty()) {
    for (int c = 1; c <= m.cols; ++c) w.colours[c] = GetParam().colours[c - 1];
    colourPartition(root, w.colours);
  }
  copyPartition(w.colPart[0], root);
  unitPartition(w.rowPart[1], m.rows);
  refinePartitions(root, w.rowPart[1], kInitialRefinement);
  expectEquitable(m, root, w.rowPart[1]);
  if (GetParam().colours.empty()) expectRefines(w.colPart[0], root);
  EXPECT_LT(refinementHash(), 33u);
  if (isDiscrete(root)) return;

  chooseTargetCell(root);
  const int t = root.targetCell;
  for (int i = 0; i < root.cellSize[t]; ++i) {
    const int key = root.elements[root.cellStart[t] + i];
    individualise(root, w.colPart[2], key);
    copyPartition(w.colPart[3], w.colPart[2]);
    copyPartition(w.rowPart[2], w.rowPart[1]);
    refinePartitions(w.colPart[2], w.rowPart[2], kRefinementAfterIndividualisation);
    expectEquitable(m, w.colPart[2], w.rowPart[2]);
    expectRefines(w.colPart[3], w.colPart[2]);
    expectRefines(w.rowPart[1], w.rowPart[2]);
    EXPECT_LT(refinementHash(), 33u);
  }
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
        RefineCase{"RandomDense", [] { std::mt19937 rng(3); return randomMatrix(12, 15, 0.6, rng); }, {}},
        RefineCase{"RandomSparse", [] { std::mt19937 rng(4); return randomMatrix(20, 9, 0.15, rng); }, {}},
        RefineCase{"ColouredWithGaps", [] { return projectivePlane(3); },
                   {5, 5, 2, 2, 2, 9, 9, 5, 2, 9, 5, 2, 9}},
        RefineCase{"ColouredIdentity", [] { return identity(6); }, {1, 2, 1, 2, 1, 2}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace canontest
