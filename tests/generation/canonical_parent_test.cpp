// The parent test over every field, through the candidate test's stages on
// forced children: a code is accepted with a coordinate as its new one
// exactly when that coordinate lies in one orbit of the code's automorphism
// group, the same orbit however the code is presented. The orbits come from
// every invertible matrix tried on the code's columns, in the checker's own
// field arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "generation/candidate.h"
#include "generation/stage_codes.h"

namespace tessera {

namespace {

using referee::Element;
using referee::FiniteField;
using Column = std::vector<int>;
using Columns = std::vector<Column>;

struct ParentCase {
  std::string name;
  int q;
  int m;        // dimension of the codes
  int n;        // their length
  int points;   // distinct columns drawn from, up to scalars: repeats give symmetry
  bool linear;  // GF(4): linear classes, not semilinear ones
  unsigned seed;
};

std::vector<ParentCase> cases() {
  return {
      {"GF2", 2, 3, 8, 5, false, 1},      {"GF2DimensionFour", 2, 4, 9, 7, false, 2},
      {"GF3", 3, 3, 8, 5, false, 3},      {"GF4Semilinear", 4, 3, 7, 5, false, 4},
      {"GF4Linear", 4, 3, 7, 5, true, 5}, {"GF5", 5, 3, 7, 5, false, 6},
      {"GF7", 7, 2, 7, 4, false, 7},
  };
}

Element el(int x) { return static_cast<Element>(x); }

Column scaled(const FiniteField& f, const Column& x, int s) {
  Column y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = f.mul(el(s), el(x[i]));
  return y;
}

Column conjugated(const FiniteField& f, const Column& x) {
  Column y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = f.conjugate(el(x[i]));
  return y;
}

// The point of a nonzero column: its multiple with first nonzero entry 1.
Column pointOf(const FiniteField& f, const Column& x) {
  const auto first = std::find_if(x.begin(), x.end(), [](int v) { return v != 0; });
  return scaled(f, x, f.inv(el(*first)));
}

// y = M x, M given by its columns.
Column apply(const FiniteField& f, const Columns& matrix, const Column& x) {
  Column y(x.size(), 0);
  for (std::size_t j = 0; j < x.size(); ++j)
    for (std::size_t i = 0; i < y.size(); ++i)
      y[i] = f.add(el(y[i]), f.mul(el(matrix[j][i]), el(x[j])));
  return y;
}

// Gauss-Jordan on the rows [B | X] whose left m x m block B is invertible:
// afterwards B is the identity and X is B^-1 X.
void reduceLeftBlock(const FiniteField& f, stage_codes::Matrix& rows, int m) {
  for (int col = 0; col < m; ++col) {
    int pivot = col;
    while (rows[pivot][col] == 0) ++pivot;
    std::swap(rows[pivot], rows[col]);
    rows[col] = scaled(f, rows[col], f.inv(el(rows[col][col])));
    for (int i = 0; i < m; ++i) {
      if (i == col || rows[i][col] == 0) continue;
      const Column sub = scaled(f, rows[col], rows[i][col]);
      for (std::size_t j = 0; j < rows[i].size(); ++j)
        rows[i][j] = f.sub(el(rows[i][j]), el(sub[j]));
    }
  }
}

// The inverse of the invertible matrix with columns `matrix`, as columns.
Columns inverse(const FiniteField& f, const Columns& matrix) {
  const int m = static_cast<int>(matrix.size());
  // Row i of [M | I].
  stage_codes::Matrix rows(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < m; ++j) rows[i].push_back(matrix[j][i]);
    for (int j = 0; j < m; ++j) rows[i].push_back(i == j ? 1 : 0);
  }
  reduceLeftBlock(f, rows, m);
  Columns result(static_cast<std::size_t>(m), Column(static_cast<std::size_t>(m)));
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) result[j][i] = rows[i][m + j];
  return result;
}

Columns product(const FiniteField& f, const Columns& left, const Columns& right) {
  Columns result;
  for (const Column& x : right) result.push_back(apply(f, left, x));
  return result;
}

// Orbit number of every coordinate under the monomial automorphisms (with
// the field automorphism of GF(4) when `semilinear`): two coordinates lie in
// one orbit when some invertible matrix, after squaring or not, maps the
// multiset of the code's points onto itself and one's point onto the
// other's. Such a matrix takes a basis among the points to multiples of
// points: every choice of those is tried.
std::vector<int> coordinateOrbits(const FiniteField& f, const Columns& code, bool semilinear) {
  const int m = static_cast<int>(code[0].size());
  const int q = f.order();
  std::vector<Column> points;
  for (const Column& x : code) points.push_back(pointOf(f, x));
  const std::multiset<Column> multiset(points.begin(), points.end());
  std::vector<Column> distinct(multiset.begin(), multiset.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  const auto indexOf = [&distinct](const Column& p) {
    return static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), p) -
                            distinct.begin());
  };
  std::vector<int> root(distinct.size());
  std::iota(root.begin(), root.end(), 0);
  const auto find = [&root](int x) {
    while (root[x] != x) x = root[x];
    return x;
  };
  Columns basis;
  for (const Column& p : distinct) {
    basis.push_back(p);
    if (stage_codes::rankOf(f, basis) < static_cast<int>(basis.size())) basis.pop_back();
  }
  const int d = static_cast<int>(distinct.size());
  for (const bool conjugate : {false, true}) {
    if (conjugate && !semilinear) continue;
    Columns source = basis;
    if (conjugate)
      for (Column& b : source) b = conjugated(f, b);
    const Columns sourceInverse = inverse(f, source);
    // Digits: the target point of each basis point, then the scalars of all but the first.
    std::vector<int> choice(static_cast<std::size_t>(2 * m - 1), 0);
    for (;;) {
      Columns target;
      for (int i = 0; i < m; ++i)
        target.push_back(scaled(f, distinct[choice[i]], i == 0 ? 1 : 1 + choice[m + i - 1]));
      if (stage_codes::rankOf(f, target) == m) {
        const Columns g = product(f, target, sourceInverse);
        const auto image = [&](const Column& p) {
          return pointOf(f, apply(f, g, conjugate ? conjugated(f, p) : p));
        };
        std::multiset<Column> moved;
        for (const Column& p : points) moved.insert(image(p));
        if (moved == multiset)
          for (const Column& p : distinct) {
            const int a = find(indexOf(p));
            const int b = find(indexOf(image(p)));
            root[std::max(a, b)] = std::min(a, b);
          }
      }
      std::size_t i = 0;
      while (i < choice.size() && ++choice[i] == (static_cast<int>(i) < m ? d : q - 1))
        choice[i++] = 0;
      if (i == choice.size()) break;
    }
  }
  std::vector<int> orbit;
  for (const Column& p : points) orbit.push_back(find(indexOf(p)));
  return orbit;
}

// The code as [A | I] with coordinate `last` as the new one (the unit column
// of the last row), its other coordinates in a random order: A, and the
// coordinate at every position.
struct Presentation {
  stage_codes::Matrix a;
  std::vector<int> coordinate;
};

Presentation present(const FiniteField& f, const Columns& code, int last, std::mt19937& random) {
  const int m = static_cast<int>(code[0].size());
  const int n = static_cast<int>(code.size());
  std::vector<int> others;
  for (int c = 0; c < n; ++c)
    if (c != last) others.push_back(c);
  std::shuffle(others.begin(), others.end(), random);
  // An information set that holds `last`, first.
  std::vector<int> basis{last};
  for (int c : others) {
    if (static_cast<int>(basis.size()) == m) break;
    Columns chosen;
    for (int b : basis) chosen.push_back(code[b]);
    chosen.push_back(code[c]);
    if (stage_codes::rankOf(f, chosen) == static_cast<int>(chosen.size())) basis.push_back(c);
  }
  // Rows of B^-1 G: Gauss-Jordan on [B | G], B the basis columns.
  stage_codes::Matrix rows(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) {
    for (int b : basis) rows[i].push_back(code[b][i]);
    for (int c = 0; c < n; ++c) rows[i].push_back(code[c][i]);
  }
  reduceLeftBlock(f, rows, m);
  // basis[t] is now the unit column of row t: row 0 (that of `last`) goes last.
  std::rotate(rows.begin(), rows.begin() + 1, rows.end());
  Presentation shown;
  for (int c : others)
    if (std::find(basis.begin(), basis.end(), c) == basis.end()) shown.coordinate.push_back(c);
  for (int t = 1; t < m; ++t) shown.coordinate.push_back(basis[t]);
  shown.coordinate.push_back(last);
  const int r = n - m;
  shown.a.assign(static_cast<std::size_t>(m), std::vector<int>());
  for (int i = 0; i < m; ++i)
    for (int p = 0; p < r; ++p) shown.a[i].push_back(rows[i][m + shown.coordinate[p]]);
  return shown;
}

Columns randomCode(const FiniteField& f, const ParentCase& c, std::mt19937& random) {
  for (;;) {
    Columns pool;
    while (static_cast<int>(pool.size()) < c.points) {
      Column x(static_cast<std::size_t>(c.m));
      for (int& v : x) v = static_cast<int>(random() % static_cast<unsigned>(c.q));
      if (std::any_of(x.begin(), x.end(), [](int v) { return v != 0; })) pool.push_back(x);
    }
    Columns code;
    for (int i = 0; i < c.n; ++i)
      code.push_back(
          scaled(f, pool[random() % pool.size()], 1 + static_cast<int>(random() % (c.q - 1))));
    if (stage_codes::rankOf(f, code) == c.m) {
      stage_codes::Matrix rows(static_cast<std::size_t>(c.m));
      for (int i = 0; i < c.m; ++i)
        for (const Column& x : code) rows[i].push_back(x[i]);
      if (stage_codes::rankOf(f, rows) == c.m) return code;
    }
  }
}

class CanonicalParent : public RunDirectoryTest, public testing::WithParamInterface<ParentCase> {
 protected:
  void start(const ParentCase& c) {
    RunParameters p = stage_codes::openParameters(c.n, c.m, 1, c.q);
    p.linearEquivalence = c.linear ? 1 : 0;
    search_ = stage_codes::makeSearch(p);
  }

  // The coordinates with which the candidate test accepts the code.
  std::set<int> acceptedCoordinates(const FiniteField& f, const Columns& code,
                                    std::mt19937& random) {
    const int m = static_cast<int>(code[0].size());
    std::set<int> accepted;
    for (int last = 0; last < static_cast<int>(code.size()); ++last) {
      const Presentation shown = present(f, code, last, random);
      stage_codes::writeCode(*search_, shown.a);
      EXPECT_TRUE(search_->store().reset());
      search_->records().restart(m, f.order());
      const ChildInHand child{m, ChildKind::forced, static_cast<int>(code.size()) - m, true};
      if (search_->candidates().evaluate(*search_, child, observer_) == ChildDecision::accepted)
        accepted.insert(last);
    }
    return accepted;
  }

  QuietObserver observer_;
  std::unique_ptr<Search> search_;
};

TEST_P(CanonicalParent, AcceptsExactlyOneOrbitOfCoordinatesInEveryPresentation) {
  const ParentCase& c = GetParam();
  start(c);
  const FiniteField f(c.q);
  const bool semilinear = c.q == 4 && !c.linear;
  std::mt19937 random(c.seed);
  constexpr int kCodes = 6;
  int withSeveral = 0;
  int withOthers = 0;
  for (int k = 0; k < kCodes; ++k) {
    SCOPED_TRACE("code " + std::to_string(k));
    const Columns code = randomCode(f, c, random);
    const std::vector<int> orbit = coordinateOrbits(f, code, semilinear);
    const std::set<int> accepted = acceptedCoordinates(f, code, random);
    ASSERT_FALSE(accepted.empty());
    std::set<int> wanted;
    for (int p = 0; p < c.n; ++p)
      if (orbit[p] == orbit[*accepted.begin()]) wanted.insert(p);
    EXPECT_EQ(accepted, wanted);
    withSeveral += accepted.size() > 1;
    withOthers += static_cast<int>(accepted.size()) < c.n;

    // The same code with its coordinates permuted and scaled (and squared,
    // for semilinear classes): the accepted coordinates move with them.
    std::vector<int> moved(static_cast<std::size_t>(c.n));
    std::iota(moved.begin(), moved.end(), 0);
    std::shuffle(moved.begin(), moved.end(), random);
    const bool conjugate = semilinear && random() % 2 == 0;
    Columns image(code.size());
    for (int p = 0; p < c.n; ++p) {
      const Column x = conjugate ? conjugated(f, code[p]) : code[p];
      image[moved[p]] = scaled(f, x, 1 + static_cast<int>(random() % (c.q - 1)));
    }
    std::set<int> movedAccepted;
    for (int p : accepted) movedAccepted.insert(moved[p]);
    EXPECT_EQ(acceptedCoordinates(f, image, random), movedAccepted);
  }
  EXPECT_GT(withSeveral, 0);
  EXPECT_GT(withOthers, 0);
}

INSTANTIATE_TEST_SUITE_P(Fields, CanonicalParent, testing::ValuesIn(cases()),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace

}  // namespace tessera
