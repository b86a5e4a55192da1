// The canonical-form workspace (capacities and their growth) and the ordered
// partition operations, with the halts of the partition checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "canon_support.h"
#include "canonical/canon.h"
#include "canonical/canonmem.h"
#include "records/checks.h"

namespace canontest {
namespace {

// Tests the shared canonWorkspace: how ensureCanonWorkspace sizes its level, automorphism, column
// and row capacities against the loaded matrix and the requested counts, and that
// releaseCanonWorkspace frees it once. The Partitions fixture loads a 6 by 8 matrix and ensures
// the workspace before each test. It then fills colPart entries 1 to 3 by hand through setCells,
// whose cells and element positions are numbered from 1. CanonHalts adds a scratch working
// directory, so halting checks run in death-test children leave ERRORm.txt and console.txt where
// the parent can read them once the child has exited.
struct Capacities {
  int levels, autos, columns, rows;
  bool operator==(const Capacities&) const = default;
};

// Snapshot of the four capacities in the order levels, autos, columns, rows, so a whole workspace
// state is compared in one EXPECT_EQ.
Capacities capacities() {
  return {canonWorkspace.levelCapacity, canonWorkspace.autoCapacity, canonWorkspace.columnCapacity,
          canonWorkspace.rowCapacity};
}

// Lets gtest print a failing Capacities as four comma-separated numbers.
std::ostream& operator<<(std::ostream& os, const Capacities& c) {
  return os << c.levels << "," << c.autos << "," << c.columns << "," << c.rows;
}

TEST(CanonWorkspace, FirstAllocationAndGrowth) {
  freshWorkspace();
  load(Matrix01(20, 30));
  ensureCanonWorkspace(10, 10);
  // The first allocation takes one more than each size. A 20 by 30 matrix gives 31 columns and 21
  // rows, and requests of 10 give 11 levels and 11 autos.
  EXPECT_EQ(capacities(), (Capacities{11, 11, 31, 21}));

  // One more column than room: the columns jump to the size plus 3.
  load(Matrix01(20, 31));
  ensureCanonWorkspace(10, 10);
  EXPECT_EQ(capacities(), (Capacities{11, 11, 34, 21}));

  // A request well beyond the level capacity still grows it by 3 only.
  ensureCanonWorkspace(20, 10);
  // 11 + 3 = 14, short of the 20 requested; the autos stay at 11.
  EXPECT_EQ(capacities(), (Capacities{14, 11, 34, 21}));
  // The autos follow the same rule: a request of 11 against a capacity of 11 grows it to 14.
  ensureCanonWorkspace(10, 11);
  EXPECT_EQ(capacities(), (Capacities{14, 14, 34, 21}));

  // Smaller matrices and requests never shrink anything.
  load(Matrix01(3, 4));
  ensureCanonWorkspace(1, 1);
  EXPECT_EQ(capacities(), (Capacities{14, 14, 34, 21}));
  // allocated still reads 1 after all the growths above.
  EXPECT_EQ(canonWorkspace.allocated, 1);
}

TEST(CanonWorkspace, RegrownArraysAreUsable) {
  // Every array of the regrown workspace must take its full capacity: a
  // search on a matrix that just fits touches the last entries (and the
  // sanitizer build checks the bounds).
  freshWorkspace();
  const Matrix01 small = projectivePlane(2);
  // Canonising the small matrix first sizes the workspace for it, so the larger one that follows
  // has to regrow it.
  canonicalOf(small);
  const Matrix01 big = disjointCopies(projectivePlane(2), 4);
  const CanonResult r = canonicalOf(big);
  // Capacities exceed the sizes, leaving room for 1-based indices up to cols and rows themselves.
  EXPECT_GT(canonWorkspace.columnCapacity, big.cols);
  EXPECT_GT(canonWorkspace.rowCapacity, big.rows);
  EXPECT_TRUE(isPermutation(r.colOrder, big.cols));
  EXPECT_EQ(releaseCanonWorkspace(), 1);
  EXPECT_EQ(releaseCanonWorkspace(), 0);  // nothing left to release
  // Puts back a default-constructed workspace so later tests do not see the released one.
  canonWorkspace = CanonWorkspace{};
}

// ---- partitions -------------------------------------------------------------

class Partitions : public ::testing::Test {
 protected:
  // Every partition test needs the workspace arrays sized for this matrix's 8 columns and 6 rows
  // before colPart is touched.
  void SetUp() override {
    load(Matrix01(6, 8));
    ensureCanonWorkspace(10, 10);
  }
  static OrderedPartition& a() { return canonWorkspace.colPart[1]; }
  static OrderedPartition& b() { return canonWorkspace.colPart[2]; }
  static OrderedPartition& c() { return canonWorkspace.colPart[3]; }
  // Reads cells 1 to cellCount out of the 1-based elements array; an empty cell yields an empty
  // list, which the colour test relies on.
  static std::vector<std::vector<int>> cells(const OrderedPartition& p) {
    std::vector<std::vector<int>> out;
    for (int t = 1; t <= p.cellCount; ++t)
      out.emplace_back(p.elements + p.cellStart[t], p.elements + p.cellStart[t] + p.cellSize[t]);
    return out;
  }
  // Cells given as lists; starts and sizes follow.
  static void setCells(OrderedPartition& p, const std::vector<std::vector<int>>& cellList) {
    // Positions start at 1, so elementCount ends as the number of elements placed; targetCell and
    // the cell indexes are left as they were.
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
};

TEST_F(Partitions, ColourCellsInColourOrderWithEmptyCellsKept) {
  unitPartition(a(), 8);
  // Index 0 is a placeholder, and colours are read for elements 1 to 8. Colour 1 holds 2, 5, 6;
  // colour 3 holds 1, 3, 8; colour 5 holds 4, 7. The unused colours still get an empty cell each.
  int colours[9] = {0, 3, 1, 3, 5, 1, 1, 5, 3};  // colours 2 and 4 unused
  colourPartition(a(), colours);
  EXPECT_EQ(cells(a()), (std::vector<std::vector<int>>{{2, 5, 6}, {}, {1, 3, 8}, {}, {4, 7}}));
  EXPECT_EQ(a().elementCount, 8);
}

TEST_F(Partitions, TargetIsTheFirstLargestCell) {
  setCells(a(), {{1}, {2, 3, 4}, {5}, {6, 7, 8}});
  // Cells 2 and 4 both have three elements; the tie goes to the earlier cell.
  chooseTargetCell(a());
  EXPECT_EQ(a().targetCell, 2);
  setCells(a(), {{1}, {2, 3}, {5, 6, 7, 4}, {8}});
  chooseTargetCell(a());
  EXPECT_EQ(a().targetCell, 3);
}

TEST_F(Partitions, IndividualiseSplitsTheTargetAndRenumbersLaterCells) {
  setCells(a(), {{7}, {4, 2, 8}, {1, 3}, {5, 6}});
  chooseTargetCell(a());
  ASSERT_EQ(a().targetCell, 2);
  // Target cell 2 is {4, 2, 8}. Its first element 4 becomes a cell of its own, and {2, 8} follows
  // as the next cell, pushing the old cells 3 and 4 to 4 and 5. The workspace then records one
  // active column cell, the new singleton at cell 2.
  EXPECT_EQ(individualiseFirst(a(), b()), 4);
  EXPECT_EQ(cells(b()), (std::vector<std::vector<int>>{{7}, {4}, {2, 8}, {1, 3}, {5, 6}}));
  EXPECT_EQ(canonWorkspace.activeColumnCount, 1);
  EXPECT_EQ(canonWorkspace.activeColumnCells[1], 2);

  // Choosing 8 swaps it with the first element: 4, 2, 8 becomes 8, 2, 4, so the cells read {8} and
  // {2, 4}.
  individualise(a(), c(), 8);
  EXPECT_EQ(cells(c()), (std::vector<std::vector<int>>{{7}, {8}, {2, 4}, {1, 3}, {5, 6}}));
  individualise(a(), c(), 4);  // the first element: same as individualiseFirst
  EXPECT_EQ(cells(c()), cells(b()));
}

TEST_F(Partitions, CopyLeavesTheTargetCellAlone) {
  setCells(a(), {{1, 2}, {3, 4, 5, 6, 7, 8}});
  a().targetCell = 2;
  b().targetCell = 1;
  // The destination comes first: b receives a's cells but keeps its own targetCell.
  copyPartition(b(), a());
  EXPECT_EQ(cells(b()), cells(a()));
  EXPECT_EQ(b().targetCell, 1);
}

TEST_F(Partitions, CellIndexNumbersCellsInOrder) {
  setCells(a(), {{3, 1}, {8}, {2, 7, 4}, {5, 6}});
  // Each column gets the number of its cell. 3 and 1 are in cell 1, 8 is in cell 2, 2, 7 and 4 are
  // in cell 3, and 5 and 6 are in cell 4.
  computeCellIndex(a());
  const std::vector<int> expected = {1, 3, 1, 3, 4, 4, 3, 2};
  for (int e = 1; e <= 8; ++e) EXPECT_EQ(canonWorkspace.columnCellIndex[e], expected[e - 1]) << e;
  OrderedPartition& rows = canonWorkspace.rowPart[1];
  setCells(rows, {{6, 5, 4}, {3, 2, 1}});
  // Row partitions fill rowCellIndex instead: row 1 is in the second cell and row 6 in the first.
  computeCellIndex(rows);
  EXPECT_EQ(canonWorkspace.rowCellIndex[1], 2);
  EXPECT_EQ(canonWorkspace.rowCellIndex[6], 1);
}

// ---- halts ----------------------------------------------------------------------

// Runs each death test in a scratch directory, so that ERRORm.txt and the
// captured console stay there.
class CanonHalts : public Partitions {
 protected:
  void SetUp() override {
    Partitions::SetUp();
    old_ = std::filesystem::current_path();
    // mkdtemp replaces the XXXXXX in place, so the buffer must be writable; afterwards it holds
    // the new directory's name.
    char pattern[] = "/tmp/canon_halt_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the scratch directory before deleting it together with everything the halts wrote.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // Reads a whole file written by a death-test child, relative to the scratch directory.
  static std::string read(const char* name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path old_, dir_;
};

// Runs inside the death-test child: stdin reads end of file at once, and stdout goes to
// console.txt in the scratch directory for the parent to check.
void quietInput() {
  std::freopen("/dev/null", "r", stdin);
  std::freopen("console.txt", "w", stdout);
}

TEST_F(CanonHalts, MissingColumn) {
  setCells(a(), {{1, 2, 3}, {4, 5, 6, 7, 7}});  // column 8 missing
  // Column 7 appears twice and column 8 never, with elementCount still 8; computeCellIndex must
  // end the process with kHaltExitStatus.
  EXPECT_EXIT((quietInput(), computeCellIndex(a())), ::testing::ExitedWithCode(kHaltExitStatus), "");
  EXPECT_EQ(read("ERRORm.txt"), "mivo file canon: line 104: assertion failed: (1)\n");
  // rfind starting at position 0 can only match at the beginning, so this checks that the console
  // output begins with the text.
  EXPECT_EQ(read("console.txt").rfind("ERROR col\nERROR", 0), 0u);
}

TEST_F(CanonHalts, MissingRow) {
  OrderedPartition& rows = canonWorkspace.rowPart[1];
  setCells(rows, {{1, 2}, {3, 4, 5}});  // row 6 missing
  // The loaded matrix has 6 rows, but only 5 are placed.
  EXPECT_EXIT((quietInput(), computeCellIndex(rows)), ::testing::ExitedWithCode(kHaltExitStatus), "");
  EXPECT_EQ(read("ERRORm.txt"), "mivo file canon: line 123: assertion failed: (1)\n");
  EXPECT_EQ(read("console.txt").rfind("ERROR row\n", 0), 0u);
}

TEST_F(CanonHalts, NoCellToBranchOn) {
  // A single empty cell leaves nothing to branch on.
  setCells(a(), {{}});
  EXPECT_EXIT((quietInput(), chooseTargetCell(a())), ::testing::ExitedWithCode(kHaltExitStatus), "");
  EXPECT_EQ(read("ERRORm.txt"), "mivo file canon: line 590: assertion failed: (1)\n");
  EXPECT_EQ(read("console.txt").rfind("ERROR1\n", 0), 0u);
}

TEST_F(CanonHalts, PathThatNeverLeavesTheBestPath) {
  const int path[4] = {0, 4, 2, 7};
  // Levels 1 to 3 of both path and bestPath read 4, 2, 7; index 0 is not set.
  for (int j = 1; j <= 3; ++j) canonWorkspace.path[j] = canonWorkspace.bestPath[j] = path[j];
  canonWorkspace.path[3] = 5;
  // Changing level 3 alone makes 3 the first level where the two paths differ.
  EXPECT_EQ(firstDifferingLevel(3), 3);
  canonWorkspace.path[3] = 7;
  // With the paths equal through level 3 there is no differing level, and the call halts.
  EXPECT_EXIT((quietInput(), firstDifferingLevel(3)), ::testing::ExitedWithCode(kHaltExitStatus), "");
  EXPECT_EQ(read("ERRORm.txt"), "mivo file canon: line 931: assertion failed: (1)\n");
  EXPECT_EQ(read("console.txt").rfind("ERROT GCD3\nERROR", 0), 0u);
}

}  // namespace
}  // namespace canontest
