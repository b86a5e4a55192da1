// The incidence stage lays out its matrix for the run's field: one block of
// binary columns per column class, as wide as the field's encoder makes it,
// and the new coordinate's block where the parent test looks for it.
#include "generation/child_incidence.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "generation/stage_codes.h"
#include "invariants/incidence.h"

namespace tessera {

namespace {

using stage_codes::Matrix;

class IncidenceStage : public RunDirectoryTest, public testing::WithParamInterface<int> {};

TEST_P(IncidenceStage, PutsEveryClassInABlockOfTheFieldsWidth) {
  const int q = GetParam();
  const int m = 3;
  const int r = 6;
  auto search = stage_codes::makeSearch(stage_codes::openParameters(r + m, m, 1, q));
  DistanceEngine engine(search->field());
  ChildIncidence incidence(search->field(), engine);
  const referee::FiniteField f(q);
  std::mt19937 random(static_cast<unsigned>(q));
  for (int code = 0; code < 10; ++code) {
    SCOPED_TRACE(code);
    // Some columns of A proportional to the new coordinate's (0, 0, 1).
    Matrix a = stage_codes::randomRepeatedColumns(m, r, q, 3, random);
    if (code % 2 == 0)
      a = {{a[0][0], 0, a[0][2], 0, a[0][4], a[0][5]},
           {a[1][0], 0, a[1][2], 0, a[1][4], a[1][5]},
           {a[2][0], q - 1, a[2][2], 1, a[2][4], a[2][5]}};
    const Matrix g = stage_codes::withIdentity(a);
    std::map<std::vector<int>, int> points;
    for (int c = 0; c < r + m; ++c) {
      std::vector<int> x{g[0][c], g[1][c], g[2][c]};
      int s = 0;
      for (int v : x)
        if (s == 0 && v != 0) s = f.inv(static_cast<referee::Element>(v));
      for (int& v : x)
        v = f.mul(static_cast<referee::Element>(s), static_cast<referee::Element>(v));
      ++points[x];
    }
    stage_codes::writeCode(*search, a);
    incidence.buildClasses(search->rows(), m, r + m);
    incidence.build(m, 1, false);

    const IncidenceLayout& layout = incidence.layout();
    const int width = incidenceBlockWidth(q);
    ASSERT_EQ(layout.blockWidth(), width);
    ASSERT_EQ(incidence.classes().count, static_cast<int>(points.size()));
    EXPECT_EQ(incidence.matrix().n, incidence.classes().count * width);
    // The new coordinate's block: the class of the unit column of the last row.
    const int block = layout.blockOf(incidence.lastNewColumn());
    EXPECT_EQ(incidence.lastNewColumn(), layout.lastColumnOf(block));
    EXPECT_EQ(incidence.firstNewColumn(), layout.firstColumnOf(block));
    const auto& representative = incidence.classes().matrix;
    EXPECT_EQ(representative[1][block], 0);
    EXPECT_EQ(representative[2][block], 0);
    EXPECT_NE(representative[3][block], 0);
    EXPECT_EQ(incidence.invariants().multiplicity[block], (points[{0, 0, 1}]));
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, IncidenceStage, testing::Values(2, 3, 4, 5, 7),
                         [](const auto& testCase) {
                           return "GF" + std::to_string(testCase.param);
                         });

}  // namespace

}  // namespace tessera
