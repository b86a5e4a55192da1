#include "generation/parent_symmetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <vector>

namespace {

// A binary parent [A | I] of `dimension` rows: redundancy columns sorted so
// that equal ones form runs, as the split enumeration lays them out.
struct Parent {
  int dimension = 0;
  int redundancy = 0;
  std::int32_t rows[kMaxRows][kMaxPositions] = {};
  std::vector<int> runLengths;
  int length() const { return redundancy + dimension; }
  std::vector<int> column(int p) const {
    std::vector<int> c(dimension);
    for (int j = 1; j <= dimension; ++j) c[j - 1] = rows[j][p];
    return c;
  }
};

Parent makeParent(int dimension, std::vector<std::vector<int>> columns) {
  Parent parent;
  parent.dimension = dimension;
  parent.redundancy = static_cast<int>(columns.size());
  std::sort(columns.begin(), columns.end());
  for (std::size_t p = 0; p < columns.size(); ++p) {
    for (int j = 1; j <= dimension; ++j) parent.rows[j][p + 1] = columns[p][j - 1];
    if (p == 0 || columns[p] != columns[p - 1]) parent.runLengths.push_back(0);
    ++parent.runLengths.back();
  }
  for (int j = 1; j <= dimension; ++j) parent.rows[j][parent.redundancy + j] = 1;
  return parent;
}

using Code = std::set<std::vector<int>>;

// Every codeword of the child of new row x (length + 1 coordinates).
Code childCode(const Parent& parent, const std::vector<int>& x) {
  const int n = parent.length() + 1;
  std::vector<std::vector<int>> generator(parent.dimension + 1, std::vector<int>(n, 0));
  for (int j = 1; j <= parent.dimension; ++j)
    for (int p = 1; p <= parent.length(); ++p) generator[j - 1][p - 1] = parent.rows[j][p];
  for (int p = 1; p <= parent.redundancy; ++p) generator[parent.dimension][p - 1] = x[p];
  generator[parent.dimension][n - 1] = 1;
  Code code;
  for (int mask = 0; mask < (1 << (parent.dimension + 1)); ++mask) {
    std::vector<int> word(n, 0);
    for (int j = 0; j <= parent.dimension; ++j)
      if ((mask >> j) & 1)
        for (int p = 0; p < n; ++p) word[p] ^= generator[j][p];
    code.insert(word);
  }
  return code;
}

// Whether some permutation of the parent's coordinates (the new one fixed)
// carries one child onto the other: equivalence as the definition states it.
bool equivalentChildren(const Parent& parent, const Code& a, const Code& b) {
  const int n = parent.length() + 1;
  std::vector<int> sigma(n);
  std::iota(sigma.begin(), sigma.end(), 0);
  do {
    bool maps = true;
    for (const auto& word : a) {
      std::vector<int> moved(n);
      for (int p = 0; p < n; ++p) moved[sigma[p]] = word[p];
      if (b.count(moved) == 0) {
        maps = false;
        break;
      }
    }
    if (maps) return true;
  } while (std::next_permutation(sigma.begin(), sigma.end() - 1));
  return false;
}

// The parent's automorphisms found the slow way, as position permutations.
std::vector<std::vector<int>> allAutomorphisms(const Parent& parent) {
  std::vector<int> zero(parent.redundancy + 1, 0);
  const Code code = childCode(parent, zero);  // the parent, extended by a unit word
  std::vector<std::vector<int>> found;
  std::vector<int> sigma(parent.length() + 1);
  std::iota(sigma.begin(), sigma.end(), 0);
  do {
    bool keeps = true;
    for (int j = 1; j <= parent.dimension && keeps; ++j) {
      std::vector<int> moved(parent.length() + 1, 0);
      for (int p = 1; p <= parent.length(); ++p) moved[sigma[p]] = parent.rows[j][p];
      std::vector<int> word(moved.begin() + 1, moved.end());
      word.push_back(0);
      keeps = code.count(word) > 0;
    }
    if (keeps) found.push_back(sigma);
  } while (std::next_permutation(sigma.begin() + 1, sigma.end()));
  return found;
}

// The new rows the enumeration can write: ascending within every run.
std::vector<std::vector<int>> enumeratedRows(const Parent& parent) {
  std::vector<std::vector<int>> rows;
  for (int mask = 0; mask < (1 << parent.redundancy); ++mask) {
    std::vector<int> x(parent.redundancy + 1, 0);
    for (int p = 1; p <= parent.redundancy; ++p) x[p] = (mask >> (p - 1)) & 1;
    bool ascending = true;
    int first = 1;
    for (int run : parent.runLengths) {
      for (int p = first + 1; p < first + run; ++p) ascending = ascending && x[p - 1] <= x[p];
      first += run;
    }
    if (ascending) rows.push_back(x);
  }
  return rows;
}

std::vector<std::int32_t> asRow(const std::vector<int>& x) { return {x.begin(), x.end()}; }

std::uint32_t bitsOf(const Parent& parent, int p) {
  std::uint32_t bits = 0;
  for (int j = 1; j <= parent.dimension; ++j)
    if (parent.rows[j][p] != 0) bits |= 1U << (j - 1);
  return bits;
}

// What the labelling of the reduced code sees of an automorphism: how it
// moves the distinct nonzero columns. The exchanges of equal columns are lost.
ColumnMap asColumnMap(const Parent& parent, const std::vector<int>& sigma) {
  std::vector<int> inverse(sigma.size());
  for (std::size_t p = 0; p < sigma.size(); ++p) inverse[sigma[p]] = static_cast<int>(p);
  ColumnMap map;
  std::set<std::uint32_t> seen;
  for (int p = 1; p <= parent.length(); ++p) {
    const std::uint32_t bits = bitsOf(parent, p);
    if (bits == 0 || !seen.insert(bits).second) continue;
    map.from.push_back(bits);
    map.to.push_back(bitsOf(parent, sigma[p]));
  }
  return map;
}

// A few automorphisms that generate the group together with the exchanges
// of equal columns: each one is kept only if it moves the columns in a way
// the ones before do not.
std::vector<ColumnMap> columnMapsOf(const Parent& parent,
                                    const std::vector<std::vector<int>>& automorphisms) {
  std::vector<ColumnMap> maps;
  std::set<std::vector<std::uint32_t>> images;
  for (const auto& sigma : automorphisms) {
    const ColumnMap map = asColumnMap(parent, sigma);
    if (images.insert(map.to).second) maps.push_back(map);
  }
  return maps;
}

struct SymmetryCase {
  const char* name;
  int dimension;
  std::vector<std::vector<int>> columns;  // redundancy columns
};

class ParentSymmetryOrbits : public testing::TestWithParam<SymmetryCase> {};

// Two new rows share a traced orbit exactly when their children are
// equivalent by a map that fixes the new coordinate.
TEST_P(ParentSymmetryOrbits, AreTheClassesOfEquivalentChildren) {
  static Parent parent;
  parent = makeParent(GetParam().dimension, GetParam().columns);
  const auto maps = columnMapsOf(parent, allAutomorphisms(parent));
  ParentSymmetry symmetry;
  symmetry.learn(parent.rows, parent.dimension, parent.length(), parent.runLengths, maps);
  ASSERT_TRUE(symmetry.tracking());
  const auto rows = enumeratedRows(parent);
  std::vector<Code> children;
  for (const auto& x : rows) children.push_back(childCode(parent, x));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Mark the orbit of row i, and see which rows it holds.
    for (const auto& x : rows) symmetry.statusOf(asRow(x).data());
    std::vector<OrbitStatus> before;
    for (const auto& x : rows) before.push_back(symmetry.statusOf(asRow(x).data()));
    symmetry.statusOf(asRow(rows[i]).data()) = OrbitStatus::decided;
    for (std::size_t j = 0; j < rows.size(); ++j) {
      const bool together = symmetry.statusOf(asRow(rows[j]).data()) == OrbitStatus::decided;
      EXPECT_EQ(together, equivalentChildren(parent, children[i], children[j]))
          << "rows " << i << " and " << j;
    }
    symmetry.learn(parent.rows, parent.dimension, parent.length(), parent.runLengths, maps);
  }
}

INSTANTIATE_TEST_SUITE_P(
    SmallParents, ParentSymmetryOrbits,
    testing::Values(
        // Runs of equal columns, a run equal to a unit column, zero columns.
        SymmetryCase{"UnitRunAndZeros", 1, {{0}, {0}, {1}, {1}, {1}}},
        SymmetryCase{"TwoRows", 2, {{0, 1}, {1, 0}, {1, 1}, {1, 1}}},
        SymmetryCase{"RunEqualToAUnitColumn", 2, {{1, 0}, {1, 0}, {1, 1}}},
        SymmetryCase{"ThreeRows", 3, {{1, 1, 0}, {0, 1, 1}, {1, 0, 1}}},
        SymmetryCase{"ThreeRowsWithRepeats", 3, {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0}}}),
    [](const testing::TestParamInfo<SymmetryCase>& named) { return named.param.name; });

TEST(ParentSymmetry, LeavesOutAMapThatIsNoAutomorphism) {
  static Parent parent;
  // Redundancy columns 011 and 110 (rows 1, 2, 3), then the unit columns.
  parent = makeParent(3, {{0, 1, 1}, {1, 1, 0}});
  const std::uint32_t c011 = 0b110, c110 = 0b011, unit1 = 0b001, unit2 = 0b010, unit3 = 0b100;
  ParentSymmetry symmetry;
  // Exchanging 011 and 110 alone maps row 1 (1 0 | 1 0 0) out of the code.
  const ColumnMap wrong{{c011, c110}, {c110, c011}};
  symmetry.learn(parent.rows, 3, parent.length(), parent.runLengths, {wrong});
  EXPECT_FALSE(symmetry.tracking());
  // Exchanging rows 1 and 3 as well makes it one.
  const ColumnMap right{{c011, c110, unit1, unit3, unit2}, {c110, c011, unit3, unit1, unit2}};
  symmetry.learn(parent.rows, 3, parent.length(), parent.runLengths, {wrong, right});
  EXPECT_TRUE(symmetry.tracking());
}

}  // namespace
