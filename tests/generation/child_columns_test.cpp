// The keys of a child's columns, taken from its parent's, must be the keys
// the column classes would compute from the child itself, and the counts of
// equal keys the class multiplicities: the least-key test rejects children
// on them.
#include "generation/child_columns.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "field/field_tables.h"
#include "invariants/column_invariants.h"

namespace tessera {

namespace {

struct Rows {
  std::int32_t a[kMaxRows][kMaxPositions] = {};
};

class ChildColumnKeys : public testing::TestWithParam<int> {};

// Random children [A | I] of m rows over GF(q), some with zero and
// proportional columns in A, against keys computed column by column.
TEST_P(ChildColumnKeys, AgreeWithTheKeysOfTheChildItself) {
  const int q = GetParam();
  const Field field(q);
  std::mt19937 random(q);
  auto rows = std::make_unique<Rows>();
  auto columns = std::make_unique<ChildColumns>();
  for (int trial = 0; trial < 200; ++trial) {
    const int m = 2 + static_cast<int>(random() % 4);
    const int redundancy = 1 + static_cast<int>(random() % 12);
    const int length = redundancy + m;
    for (int r = 1; r <= m; ++r)
      for (int c = 1; c <= length; ++c) rows->a[r][c] = 0;
    // Leading zero columns, then random ones drawn from a few, so that
    // equal and proportional columns are common.
    const int zeros = static_cast<int>(random() % 3);
    for (int c = zeros + 1; c <= redundancy; ++c) {
      const int pattern = static_cast<int>(random() % 5);
      const int scale = 1 + static_cast<int>(random() % (q - 1));
      for (int r = 1; r <= m; ++r)
        rows->a[r][c] = field.mul()[scale][(pattern * 7 + r * 3 + (r == m ? c : 0)) % q];
      // Zero in the parent, nonzero only in the new row.
      if (pattern == 0)
        for (int r = 1; r < m; ++r) rows->a[r][c] = 0;
    }
    for (int r = 1; r <= m; ++r) rows->a[r][redundancy + r] = 1;
    columns->learnParent(rows->a, m - 1, length - 1, field);
    std::uint64_t keys[kMaxPositions];
    const int first = columns->childKeys(rows->a, m, length, field, keys);
    int expectedFirst = 1;
    while (expectedFirst <= redundancy &&
           projectiveColumnKey(rows->a, m, expectedFirst, field) == 0)
      ++expectedFirst;
    ASSERT_EQ(first, expectedFirst) << "trial " << trial;
    const int count = length - first + 1;
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(keys[i], projectiveColumnKey(rows->a, m, first + i, field))
          << "trial " << trial << " column " << first + i;
    int multiplicity[kMaxPositions];
    columns->countEqual(keys, count, multiplicity);
    for (int i = 0; i < count; ++i) {
      int equal = 0;
      for (int j = 0; j < count; ++j) equal += keys[j] == keys[i];
      ASSERT_EQ(multiplicity[i], equal) << "trial " << trial << " column " << first + i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryField, ChildColumnKeys, testing::Values(2, 3, 4, 5, 7));

}  // namespace

}  // namespace tessera
