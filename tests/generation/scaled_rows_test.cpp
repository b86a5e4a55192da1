// The choice of one new row among its nonzero multiples.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

#include "field/field_tables.h"
#include "generation/candidate.h"
#include "generation/split_tables.h"

namespace tessera {

namespace {

struct ScalingCase {
  int q;
  int classes;
  unsigned seed;
};

class GreatestMultiple : public ::testing::TestWithParam<ScalingCase> {
 protected:
  const Field field_{GetParam().q};
};

// The splits of one row's multiples, as the enumeration meets them: the
// multiple by s takes value s * v wherever the row takes v.
std::vector<std::vector<int>> multiplesOf(const std::vector<int>& split, const Field& field,
                                          int cells) {
  const int q = field.q();
  std::vector<std::vector<int>> out;
  for (int s = 1; s < q; ++s) {
    std::vector<int> m(split.size(), 0);
    for (int cell = 0; cell < cells; ++cell)
      for (int v = 0; v < q; ++v)
        m[cell * q + (v == 0 ? 0 : field.mul()[s][v])] = split[cell * q + v];
    out.push_back(m);
  }
  return out;
}

void load(SplitTables& t, const std::vector<int>& split, int q, int classes) {
  t.parentRows = classes;
  for (int c = 0; c < classes; ++c)
    for (int i = 0; i < q; ++i) {
      // Parent classes (c, i) with i = 1 are empty and must be skipped.
      t.parentTable[c][0][i] = i == 1 ? 0 : 1;
      for (int v = 0; v < q; ++v)
        t.splitTable[c][v][i] = i == 1 ? 99 * v : split[(c * q + i) * q + v];
    }
}

// Of the distinct multiples of a row, exactly one is taken, whatever the row.
TEST_P(GreatestMultiple, ExactlyOneOfTheDistinctMultiplesIsTaken) {
  const ScalingCase& c = GetParam();
  const int cells = c.classes * c.q;
  std::mt19937 rng(c.seed);
  auto tables = std::make_unique<SplitTables>();
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<int> split(static_cast<std::size_t>(cells) * c.q);
    // Few distinct counts, so that ties between multiples occur.
    for (int& x : split) x = static_cast<int>(rng() % 3);
    if (trial % 5 == 0)
      for (int cell = 0; cell < cells; ++cell)
        for (int v = 1; v < c.q; ++v) split[cell * c.q + v] = split[cell * c.q + 1];
    // The empty parent classes hold no column.
    for (int cell = 1; cell < cells; cell += c.q)
      for (int v = 0; v < c.q; ++v) split[cell * c.q + v] = 0;
    const std::set<std::vector<int>> distinct = [&] {
      const auto all = multiplesOf(split, field_, cells);
      return std::set<std::vector<int>>(all.begin(), all.end());
    }();
    int taken = 0;
    for (const std::vector<int>& m : distinct) {
      load(*tables, m, c.q, c.classes);
      taken += isGreatestMultiple(*tables, field_) ? 1 : 0;
    }
    ASSERT_EQ(taken, 1) << "q=" << c.q << " trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, GreatestMultiple,
                         ::testing::Values(ScalingCase{3, 2, 1}, ScalingCase{4, 2, 2},
                                           ScalingCase{5, 1, 3}, ScalingCase{5, 3, 4},
                                           ScalingCase{7, 2, 5}),
                         [](const auto& testCase) {
                           return "q" + std::to_string(testCase.param.q) + "classes" +
                                  std::to_string(testCase.param.classes);
                         });

}  // namespace

}  // namespace tessera
