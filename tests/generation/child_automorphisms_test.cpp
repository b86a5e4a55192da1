// The parent's automorphisms that keep a new row, handed to the child's
// labelling: every one read is an automorphism of the child's coloured
// incidence matrix, and the labelling and the parent test decide as they do
// without them, over random binary parents with symmetry and every new row
// of the split enumeration's form.
#include "generation/child_automorphisms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "generation/child_incidence.h"
#include "generation/class_maps.h"
#include "generation/key_test.h"
#include "generation/parent_symmetry.h"
#include "generation/parent_test.h"
#include "generation/restrictions.h"
#include "generation/stage_codes.h"

namespace tessera {

namespace {

using stage_codes::Matrix;

// The parent's redundancy columns sorted, so that equal ones form runs as
// the split enumeration lays them out; the lengths of the runs.
std::vector<int> sortIntoRuns(Matrix& a) {
  const std::size_t r = a[0].size();
  std::vector<std::vector<int>> columns(r);
  for (std::size_t c = 0; c < r; ++c)
    for (const auto& row : a) columns[c].push_back(row[c]);
  std::sort(columns.begin(), columns.end());
  std::vector<int> runs;
  for (std::size_t c = 0; c < r; ++c) {
    for (std::size_t j = 0; j < a.size(); ++j) a[j][c] = columns[c][j];
    if (c == 0 || columns[c] != columns[c - 1]) runs.push_back(0);
    ++runs.back();
  }
  return runs;
}

// A new row with the values of each run ascending.
std::vector<int> newRow(const std::vector<int>& runs, std::mt19937& random) {
  std::vector<int> x;
  for (int run : runs) {
    std::vector<int> values;
    for (int i = 0; i < run; ++i) values.push_back(static_cast<int>(random() % 2));
    std::sort(values.begin(), values.end());
    x.insert(x.end(), values.begin(), values.end());
  }
  return x;
}

// The column map takes the rows of the matrix onto themselves and every
// column to one of its colour.
bool isAutomorphism(const ByteMatrix& matrix, const int* colours, const int* image) {
  std::multiset<std::vector<int>> rows;
  std::multiset<std::vector<int>> moved;
  for (int r = 1; r <= matrix.rows; ++r) {
    std::vector<int> row(static_cast<std::size_t>(matrix.n) + 1, 0);
    std::vector<int> to(static_cast<std::size_t>(matrix.n) + 1, 0);
    for (int c = 1; c <= matrix.n; ++c) {
      row[c] = matrix.a[r][c];
      to[image[c]] = matrix.a[r][c];
    }
    rows.insert(row);
    moved.insert(to);
  }
  for (int c = 1; c <= matrix.n && colours != nullptr; ++c)
    if (colours[c] != colours[image[c]]) return false;
  return rows == moved;
}

struct ChildCase {
  std::string name;
  int parentRows;
  int redundancy;
  int points;  // distinct redundancy columns drawn from
  unsigned seed;
};

class ChildAutomorphismsOfBinaryParents : public RunDirectoryTest,
                                          public testing::WithParamInterface<ChildCase> {};

TEST_P(ChildAutomorphismsOfBinaryParents, AreAutomorphismsAndChangeNoDecision) {
  const ChildCase& c = GetParam();
  const int a = c.parentRows;
  const int m = a + 1;
  auto search = stage_codes::makeSearch(stage_codes::openParameters(c.redundancy + m, m, 1, 2));
  const Field& field = search->field();
  DistanceEngine engine(field);
  ChildRestrictions restrictions(field, engine);
  ChildIncidence incidence(field, engine);
  FirstKeyTest keys(field, restrictions, incidence);
  ParentTest plainTest(field);
  ParentTest assumingTest(field);
  ParentSymmetry symmetry(field);
  ChildAutomorphisms known;
  ChildAutomorphisms none;
  std::vector<KeptChildMap> kept;
  std::mt19937 random(c.seed);

  // Runs with a code in rows 1..rows as the candidate test sees it.
  const auto buildIncidence = [&](int rows) {
    restrictions.forgetParent();
    restrictions.walkParent(*search, rows);
    keys.computeFirstKeys(*search, rows);
    keys.colourByKeys();
    incidence.build(rows, 1, false);
  };

  int handed = 0;
  std::uint64_t plainNodes = 0;
  std::uint64_t assumingNodes = 0;
  for (int parent = 0; parent < 6; ++parent) {
    Matrix pa = stage_codes::randomRepeatedColumns(a, c.redundancy, 2, c.points, random);
    const std::vector<int> runs = sortIntoRuns(pa);
    stage_codes::writeCode(*search, pa);
    buildIncidence(a);
    plainTest.label(incidence);
    std::vector<ColumnMap> maps;
    readClassMaps(plainTest.labeller(), incidence, a, field, false, maps);
    symmetry.learn(search->rows(), a, c.redundancy + a, runs, maps);
    if (!symmetry.tracking()) continue;

    for (int child = 0; child < 10; ++child) {
      SCOPED_TRACE("parent " + std::to_string(parent) + " child " + std::to_string(child));
      Matrix ca = pa;
      ca.push_back(newRow(runs, random));
      stage_codes::writeCode(*search, ca);
      buildIncidence(m);
      symmetry.generatorsKeeping(search->rows()[m], kept);
      known.prepare(search->rows(), m, c.redundancy + m, kept);
      none.clear();

      const std::uint64_t plainBefore = plainTest.counts().nodes;
      const std::uint64_t assumingBefore = assumingTest.counts().nodes;
      const ParentVerdict plain = plainTest.test(incidence, none);
      const ParentVerdict assuming = assumingTest.test(incidence, known);
      ASSERT_EQ(assuming, plain);
      if (plain == ParentVerdict::outsideRootCell) continue;
      plainNodes += plainTest.counts().nodes - plainBefore;
      assumingNodes += assumingTest.counts().nodes - assumingBefore;
      const CanonicalLabeller& p = plainTest.labeller();
      const CanonicalLabeller& s = assumingTest.labeller();
      const ByteMatrix& matrix = incidence.matrix();
      for (int row = 1; row <= matrix.rows; ++row)
        for (int w = 0; w < p.canonicalRowWords(); ++w)
          ASSERT_EQ(s.canonicalRowBits(row)[w], p.canonicalRowBits(row)[w]);
      EXPECT_EQ(s.certificate(), p.certificate());
      for (int col = 1; col <= matrix.n; ++col) EXPECT_EQ(s.columnOrbit(col), p.columnOrbit(col));
      for (int g = 0; g < s.automorphismCount(); ++g)
        EXPECT_TRUE(isAutomorphism(matrix, incidence.colours(), s.automorphism(g)));

      // Each map alone, assumed into a fresh labelling: it must be an
      // automorphism whether or not the search would join it.
      for (const KeptChildMap& map : kept) {
        const std::vector<KeptChildMap> one{map};
        ChildAutomorphisms single;
        single.prepare(search->rows(), m, c.redundancy + m, one);
        CanonicalLabeller l;
        l.refineRoot(matrix, incidence.colours());
        const int count = single.handTo(l, incidence);
        handed += count;
        l.finishLabel();
        for (int g = 0; g < l.automorphismCount(); ++g)
          EXPECT_TRUE(isAutomorphism(matrix, incidence.colours(), l.automorphism(g)));
        EXPECT_EQ(count, 1) << "a kept map that is no map of the classes";
      }
    }
  }
  EXPECT_GT(handed, 0);
  EXPECT_LT(assumingNodes, plainNodes);
}

INSTANTIATE_TEST_SUITE_P(Binary, ChildAutomorphismsOfBinaryParents,
                         testing::Values(ChildCase{"ThreeRowsFewColumns", 3, 8, 3, 1},
                                         ChildCase{"FourRows", 4, 10, 5, 2},
                                         ChildCase{"FiveRows", 5, 12, 7, 3},
                                         ChildCase{"TwoRowsLongRuns", 2, 9, 2, 4}),
                         [](const auto& testCase) { return testCase.param.name; });

// Over the other fields nothing is handed over: the maps are read for
// binary incidence matrices only.
TEST(ChildAutomorphisms, NothingKeptOverOtherFields) {
  const Field field(3);
  ParentSymmetry symmetry(field);
  std::int32_t rows[kMaxRows][kMaxPositions] = {};
  rows[1][1] = 1;
  rows[1][2] = 1;
  rows[1][3] = 1;
  const std::vector<ColumnMap> maps;
  symmetry.learn(rows, 1, 3, {2}, maps);
  std::vector<KeptChildMap> kept{{nullptr, 5}};
  std::int32_t x[kMaxPositions] = {0, 1, 1};
  symmetry.generatorsKeeping(x, kept);
  EXPECT_TRUE(kept.empty());
}

}  // namespace

}  // namespace tessera
