#include "referee/mass_formula.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tessera {

namespace {

using referee::Element;
using referee::FiniteField;
using referee::Matrix;
using referee::Row;
using referee::SelfDualFamily;

bool selfOrthogonal(const FiniteField& field, const Matrix& rows) {
  for (const Row& x : rows) {
    for (const Row& y : rows) {
      Element sum = 0;
      for (std::size_t p = 0; p < x.size(); ++p) sum = field.add(sum, field.mul(x[p], y[p]));
      if (sum != 0) return false;
    }
  }
  return true;
}

// Every subspace of dimension n/2 of GF(q)^n once, as its reduced echelon
// basis: pivot columns, then every entry right of a pivot outside the
// pivot columns. Counts the self-dual ones.
long bruteSelfDualCount(int q, int n) {
  const FiniteField field(q);
  const int k = n / 2;
  long count = 0;
  std::vector<int> pivots;
  std::function<void(int)> choosePivots = [&](int from) {
    if (static_cast<int>(pivots.size()) == k) {
      Matrix rows(static_cast<std::size_t>(k), Row(static_cast<std::size_t>(n), 0));
      std::vector<std::pair<int, int>> open;
      for (int r = 0; r < k; ++r) {
        rows[r][pivots[r]] = 1;
        for (int c = pivots[r] + 1; c < n; ++c)
          if (std::find(pivots.begin(), pivots.end(), c) == pivots.end()) open.emplace_back(r, c);
      }
      std::function<void(std::size_t)> fill = [&](std::size_t at) {
        if (at == open.size()) {
          count += selfOrthogonal(field, rows) ? 1 : 0;
          return;
        }
        for (int x = 0; x < q; ++x) {
          rows[open[at].first][open[at].second] = static_cast<Element>(x);
          fill(at + 1);
        }
      };
      fill(0);
      return;
    }
    for (int c = from; c < n; ++c) {
      pivots.push_back(c);
      choosePivots(c + 1);
      pivots.pop_back();
    }
  };
  choosePivots(0);
  return count;
}

struct FamilyLength {
  SelfDualFamily family;
  int q;
  int n;
};

class SelfDualCodeCount : public testing::TestWithParam<FamilyLength> {};

TEST_P(SelfDualCodeCount, IsTheNumberOfSelfDualSubspaces) {
  const FamilyLength& c = GetParam();
  EXPECT_EQ(referee::selfDualCodeCount(c.family, c.n), bruteSelfDualCount(c.q, c.n));
}

INSTANTIATE_TEST_SUITE_P(SmallLengths, SelfDualCodeCount,
                         testing::Values(FamilyLength{SelfDualFamily::Quinary, 5, 2},
                                         FamilyLength{SelfDualFamily::Quinary, 5, 4},
                                         FamilyLength{SelfDualFamily::Quinary, 5, 6},
                                         FamilyLength{SelfDualFamily::Septenary, 7, 4},
                                         FamilyLength{SelfDualFamily::Ternary, 3, 4}),
                         [](const testing::TestParamInfo<FamilyLength>& test) {
                           return "q" + std::to_string(test.param.q) + "n" +
                                  std::to_string(test.param.n);
                         });

// Odd lengths, and GF(7) lengths 2 mod 4 ((-1)^(n/2) = -1 is no square
// there), have no self-dual code at all.
TEST(SelfDualCodeCount, LengthsWithoutSelfDualCodesAreRefused) {
  EXPECT_EQ(bruteSelfDualCount(7, 2), 0);
  EXPECT_NE(referee::lengthRefusal(SelfDualFamily::Septenary, 6), "");
  EXPECT_NE(referee::lengthRefusal(SelfDualFamily::Quinary, 5), "");
  EXPECT_EQ(referee::lengthRefusal(SelfDualFamily::Quinary, 6), "");
  EXPECT_EQ(referee::lengthRefusal(SelfDualFamily::Septenary, 8), "");
}

// The forms counted against every choice of one nonzero square per coordinate.
long bruteSquareForms(const FiniteField& field, const Matrix& rows) {
  const int n = static_cast<int>(rows[0].size());
  std::vector<Element> squares;
  for (int a = 1; a < field.order(); ++a) {
    const Element s = field.mul(static_cast<Element>(a), static_cast<Element>(a));
    if (std::find(squares.begin(), squares.end(), s) == squares.end()) squares.push_back(s);
  }
  long count = 0;
  Matrix scaled = rows;
  std::function<void(int)> choose = [&](int p) {
    if (p == n) {
      // x diag(s) y^T for every pair of rows.
      bool orthogonal = true;
      for (const Row& x : rows)
        for (const Row& y : scaled) {
          Element sum = 0;
          for (int i = 0; i < n; ++i) sum = field.add(sum, field.mul(x[i], y[i]));
          orthogonal = orthogonal && sum == 0;
        }
      count += orthogonal ? 1 : 0;
      return;
    }
    for (Element s : squares) {
      for (std::size_t r = 0; r < rows.size(); ++r) scaled[r][p] = field.mul(s, rows[r][p]);
      choose(p + 1);
    }
  };
  choose(0);
  return count;
}

TEST(SquareFormCount, CountsEveryFormOfNonzeroSquares) {
  const std::vector<std::pair<int, Matrix>> codes = {
      {5, {{1, 2}}},
      {5, {{1, 2, 0, 0}, {0, 0, 1, 2}}},  // two blocks: a square for each
      {5, {{1, 0, 1, 2, 2, 0}, {0, 1, 2, 2, 0, 1}}},
      {5, {{1, 1, 1, 1, 1, 0}, {0, 1, 2, 3, 4, 0}}},
      {5, {{1, 0, 2, 3}, {0, 1, 3, 3}}},  // no form at all
      {7, {{1, 0, 2, 3}, {0, 1, 3, 5}}},
      {7, {{1, 1, 1, 0, 0}, {0, 1, 2, 3, 4}}},
      {7, {{1, 2, 3, 4, 5, 6, 1}}},
  };
  for (const auto& [q, rows] : codes) {
    const FiniteField field(q);
    EXPECT_EQ(referee::squareFormCount(field, rows, static_cast<int>(rows[0].size())),
              bruteSquareForms(field, rows))
        << "q = " << q << ", first row of length " << rows[0].size();
  }
}

// Over GF(5) the code spanned by (1, 2) (|MAut| = 8) has four equivalent
// codes, the spans of (1, c), and two of them, c = 2 and 3, are self-dual.
// Over GF(3) every code equivalent to the tetracode (|MAut| = 48) is.
TEST(SelfDualCodesInClass, CountsOnlyTheSelfDualMembers) {
  const FiniteField gf5(5);
  EXPECT_EQ(referee::selfDualCodesInClass(gf5, {{1, 2}}, 2, 8), 2);
  const FiniteField gf3(3);
  EXPECT_EQ(referee::selfDualCodesInClass(gf3, {{1, 1, 1, 0}, {0, 1, 2, 1}}, 4, 48), 8);
}

}  // namespace

}  // namespace tessera
