// Ordered partitions: colour cells, the target cell, individualising and
// copying, and the halt when there is no cell to branch on.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "canonical/partition.h"
#include "records/checks.h"

namespace tessera {

namespace {

// Elements are numbered 1 to 8, and the partitions are reserved for this many.
constexpr int kElements = 8;

// A cell is named by its first position, and stepping by its length reaches the next cell. The
// walk therefore relies on positions 1 to size being covered by cells of nonzero length.
std::vector<std::vector<int>> cells(const Partition& p) {
  std::vector<std::vector<int>> out;
  for (int start = 1; start <= p.size; start += p.cellLength[start])
    out.emplace_back(p.element.begin() + start, p.element.begin() + start + p.cellLength[start]);
  return out;
}

// Cells given as lists; names, lengths and cellOf follow.
void setCells(Partition& p, const std::vector<std::vector<int>>& cellList) {
  // Each element's cellOf is the start position of its cell: for {7}, {4, 2, 8} this gives
  // cellOf[4] = 2.
  int position = 1;
  p.cellCount = 0;
  for (const auto& cell : cellList) {
    ++p.cellCount;
    const int start = position;
    p.cellLength[start] = static_cast<int>(cell.size());
    for (int e : cell) {
      p.cellOf[e] = start;
      p.element[position++] = e;
    }
  }
  p.size = position - 1;
}

// cellOf names the first position of the cell that holds every element.
void expectConsistent(const Partition& p) {
  int count = 0;
  for (int start = 1; start <= p.size; start += p.cellLength[start]) {
    ASSERT_GT(p.cellLength[start], 0);
    ++count;
    for (int q = start; q < start + p.cellLength[start]; ++q)
      ASSERT_EQ(p.cellOf[p.element[q]], start);
  }
  EXPECT_EQ(count, p.cellCount);
}

class Partitions : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Partition* p : {&a, &b}) p->reserve(kElements);
    // Scratch array for makeColoured, with room for indices 0 to kElements + 1.
    fill.assign(kElements + 2, 0);
  }
  Partition a, b;
  std::vector<int> fill;
};

TEST_F(Partitions, ColourCellsInColourOrderUnusedColoursLeaveNoCell) {
  // Unlike the workspace version, the unused colours 2 and 4 produce no empty cell.
  const int colours[kElements + 1] = {0, 3, 1, 3, 5, 1, 1, 5, 3};  // colours 2 and 4 unused
  a.makeColoured(kElements, colours, fill);
  EXPECT_EQ(cells(a), (std::vector<std::vector<int>>{{2, 5, 6}, {1, 3, 8}, {4, 7}}));
  EXPECT_EQ(a.size, kElements);
  expectConsistent(a);
}

TEST_F(Partitions, UnitAndDiscrete) {
  a.makeUnit(kElements);
  EXPECT_EQ(cells(a), (std::vector<std::vector<int>>{{1, 2, 3, 4, 5, 6, 7, 8}}));
  EXPECT_FALSE(a.isDiscrete());
  expectConsistent(a);
  a.makeDiscrete(kElements);
  EXPECT_TRUE(a.isDiscrete());
  expectConsistent(a);
}

TEST_F(Partitions, TargetIsTheFirstLargestCell) {
  setCells(a, {{1}, {2, 3, 4}, {5}, {6, 7, 8}});
  // The result is a start position: the first of the two three-element cells starts at 2.
  EXPECT_EQ(a.firstLargestCell(), 2);
  setCells(a, {{1}, {2, 3}, {5, 6, 7, 4}, {8}});
  // The four-element cell {5, 6, 7, 4} starts at position 4.
  EXPECT_EQ(a.firstLargestCell(), 4);
}

// Cells of one element are never a target.
TEST_F(Partitions, OrTheFirstSmallestCellOfTwoOrMore) {
  setCells(a, {{1}, {2, 3, 4}, {5}, {6, 7}, {8, 9}});
  // Two-element cells start at 6 and 8, and the earlier one wins.
  EXPECT_EQ(a.firstSmallestCell(), 6);
  setCells(a, {{1}, {2, 3, 4}, {5, 6, 7}, {8}});
  // The smallest cells of two or more are {2, 3, 4} at 2 and {5, 6, 7} at 5; the first is chosen.
  EXPECT_EQ(a.firstSmallestCell(), 2);
}

TEST_F(Partitions, IndividualiseSplitsOneCellAndRenamesNoOther) {
  setCells(a, {{7}, {4, 2, 8}, {1, 3}, {5, 6}});
  b.copyFrom(a);
  // Individualising 8 in the cell at position 2 swaps it with the first element 4. This gives {8}
  // at 2 and {2, 4} at 3, and the later cells keep their start positions.
  b.individualise(2, 8);
  EXPECT_EQ(cells(b), (std::vector<std::vector<int>>{{7}, {8}, {2, 4}, {1, 3}, {5, 6}}));
  EXPECT_EQ(b.cellOf[1], 5);  // the cell of 1 and 3 keeps its name
  expectConsistent(b);
  b.copyFrom(a);
  b.individualise(2, 4);  // the first element stays where it is
  EXPECT_EQ(cells(b), (std::vector<std::vector<int>>{{7}, {4}, {2, 8}, {1, 3}, {5, 6}}));
  expectConsistent(b);
  // The source of the copies is untouched.
  EXPECT_EQ(cells(a), (std::vector<std::vector<int>>{{7}, {4, 2, 8}, {1, 3}, {5, 6}}));
}

// ---- halt ------------------------------------------------------------------------

class PartitionHalts : public Partitions {
 protected:
  void SetUp() override {
    Partitions::SetUp();
    old_ = std::filesystem::current_path();
    char pattern[] = "/tmp/canon_halt_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static std::string read(const char* name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path old_, dir_;
};

void quietInput() {
  std::freopen("/dev/null", "r", stdin);
  std::freopen("console.txt", "w", stdout);
}

TEST_F(PartitionHalts, NoCellToBranchOn) {
  a.makeUnit(0);
  // makeUnit(0) leaves no cell at all, so both searches halt, each in its own child process.
  EXPECT_EXIT((quietInput(), a.firstLargestCell()), ::testing::ExitedWithCode(kHaltExitStatus), "");
  EXPECT_EXIT((quietInput(), a.firstSmallestCell()), ::testing::ExitedWithCode(kHaltExitStatus),
              "");
  EXPECT_EQ(read("ERRORm.txt"), "mivo file canon: line 590: assertion failed: (1)\n");
  EXPECT_EQ(read("console.txt").rfind("ERROR1\n", 0), 0u);
}

}  // namespace

}  // namespace tessera
