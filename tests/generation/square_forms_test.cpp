// The search for a form of nonzero squares that makes a code over GF(5) or
// GF(7) orthogonal to itself, against every such form tried one by one.
#include "generation/square_forms.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "field/field_tables.h"

namespace tessera {

namespace {

using Rows = std::int32_t[kMaxRows][kMaxPositions];
// The two kMaxRows x kMaxPositions tables are held together so that the test can put both on the
// heap with a single make_unique.
struct RowTables {
  Rows code;
  Rows scaled;
};

struct FormCase {
  int q;
  int m;
  int length;
  // With repeats below length, at least two positions share a base column, and their scalings make
  // them equal or proportional.
  int repeats;  // columns drawn from this many distinct ones, so classes repeat
  unsigned seed;
};

class SquareFormSearch : public ::testing::TestWithParam<FormCase> {};

// Collects a*a for a = 1..q-1, each value once, in order of first appearance. Over GF(5) this
// gives {1, 4}, and over GF(7) it gives {1, 4, 2}.
std::vector<int> nonzeroSquares(const Field& field) {
  const int q = field.q();
  std::vector<int> squares;
  for (int a = 1; a < q; ++a)
    if (std::find(squares.begin(), squares.end(), field.mul()[a][a]) == squares.end())
      squares.push_back(field.mul()[a][a]);
  return squares;
}

// Rows and positions are 1-based, and index 0 is unused. Every pair i <= j is checked, each row
// with itself included, and the sum of form[p]*x_ip*x_jp must be 0 in the field.
bool orthogonalUnder(const Field& field, const Rows& rows, int m, int length,
                     const std::vector<int>& form) {
  for (int i = 1; i <= m; ++i)
    for (int j = i; j <= m; ++j) {
      int sum = 0;
      for (int p = 1; p <= length; ++p)
        sum = field.add()[sum][field.mul()[form[p]][field.mul()[rows[i][p]][rows[j][p]]]];
      if (sum != 0) return false;
    }
  return true;
}

// Tries every assignment of a nonzero square to each position, which is |squares|^length forms:
// 2^10 = 1024 for q=5 with length 10, and 3^9 = 19683 for q=7 with length 9.
bool bruteHasForm(const Field& field, const Rows& rows, int m, int length) {
  const std::vector<int> squares = nonzeroSquares(field);
  std::vector<int> form(static_cast<std::size_t>(length) + 1, 1);
  std::vector<std::size_t> choice(static_cast<std::size_t>(length) + 1, 0);
  while (true) {
    for (int p = 1; p <= length; ++p) form[p] = squares[choice[p]];
    if (orthogonalUnder(field, rows, m, length, form)) return true;
    int p = 1;
    while (p <= length && ++choice[p] == squares.size()) choice[p++] = 0;
    if (p > length) return false;
  }
}

// Random codes with some repeated and proportional columns; many have a
// self-orthogonal member, many do not. The found scaling must give one.
TEST_P(SquareFormSearch, AgreesWithEveryFormAndScalesToASelfOrthogonalCode) {
  const FormCase& c = GetParam();
  std::mt19937 random(c.seed);
  auto tables = std::make_unique<RowTables>();
  Rows& rows = tables->code;
  const Field field(c.q);
  SquareForms forms(field);
  int withForm = 0;
  constexpr int kCodes = 300;
  for (int trial = 0; trial < kCodes; ++trial) {
    std::vector<std::vector<int>> columns(static_cast<std::size_t>(c.repeats),
                                          std::vector<int>(static_cast<std::size_t>(c.m) + 1));
    for (auto& column : columns)
      for (int r = 1; r <= c.m; ++r) column[r] = static_cast<int>(random() % c.q);
    for (int p = 1; p <= c.length; ++p) {
      const auto& column = columns[random() % columns.size()];
      const int scale = 1 + static_cast<int>(random() % (c.q - 1));
      for (int r = 1; r <= c.m; ++r) rows[r][p] = field.mul()[scale][column[r]];
    }
    // The exhaustive search is the reference answer for findForm on the same rows.
    const bool expected = bruteHasForm(field, rows, c.m, c.length);
    ASSERT_EQ(forms.findForm(rows, c.m, c.length, c.q), expected) << "trial " << trial;
    if (!expected) continue;
    ++withForm;
    // The result is copied into the second heap table so it can go through the same
    // orthogonalUnder check as the code rows. With the all-ones form, that check is the plain
    // Euclidean product.
    const auto scaled = forms.scaledRows(rows, c.m, c.length);
    Rows& copy = tables->scaled;
    for (int r = 1; r <= c.m; ++r)
      for (int p = 1; p <= c.length; ++p) {
        copy[r][p] = scaled[r][p];
        // Each position is scaled by a nonzero element: the same code up to equivalence.
        ASSERT_EQ(copy[r][p] == 0, rows[r][p] == 0);
      }
    const std::vector<int> identity(static_cast<std::size_t>(c.length) + 1, 1);
    EXPECT_TRUE(orthogonalUnder(field, copy, c.m, c.length, identity)) << "trial " << trial;
  }
  // Both outcomes must occur across the 300 codes, or the comparison with the exhaustive search
  // would test only one answer.
  EXPECT_GT(withForm, 0);
  EXPECT_LT(withForm, kCodes);
}

INSTANTIATE_TEST_SUITE_P(SmallCodes, SquareFormSearch,
                         testing::Values(FormCase{5, 1, 6, 6, 1}, FormCase{5, 2, 8, 3, 2},
                                         FormCase{5, 2, 10, 10, 3}, FormCase{5, 3, 9, 4, 4},
                                         FormCase{7, 1, 5, 5, 5}, FormCase{7, 2, 8, 3, 6},
                                         FormCase{7, 2, 9, 9, 7}, FormCase{7, 3, 8, 4, 8}),
                         [](const testing::TestParamInfo<FormCase>& test) {
                           // Each case has its own seed, and the seed is part of the name, which
                           // keeps the test names distinct.
                           return "q" + std::to_string(test.param.q) + "m" +
                                  std::to_string(test.param.m) + "length" +
                                  std::to_string(test.param.length) + "seed" +
                                  std::to_string(test.param.seed);
                         });

}  // namespace

}  // namespace tessera
