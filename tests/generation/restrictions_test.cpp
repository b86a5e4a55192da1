// The restrictions stage of the candidate test against the brute-force
// checker of the test support, on random children over every field: the
// minimum distance, allowed weights, the dual distance and
// self-orthogonality, on codes small enough to walk and on codes that are
// too large for the walk and go to the information-set engine.
#include "generation/restrictions.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "generation/stage_codes.h"
#include "invariants/light_words.h"
#include "support/brute_classifier.h"

namespace tessera {

namespace {

using stage_codes::Matrix;

enum class Restriction {
  distance,        // minimum distance d, every weight from d on allowed
  weights,         // dw = 2 and the list of allowed weights: all but one
  dualDistance,    // the dual code's minimum distance
  selfOrthogonal,  // Euclidean, Hermitian over GF(4), a form over GF(5) and GF(7)
  doublyEven,      // GF(2): self-orthogonal with every weight divisible by 4
};

struct RestrictionCase {
  std::string name;
  int q;
  int m;           // the child's dimension, also the run's k
  int redundancy;  // columns of A in [A | I]
  Restriction restriction;
  int value;  // d; the weight left out; the dual distance
  unsigned seed;
};

std::vector<RestrictionCase> cases() {
  using R = Restriction;
  return {
      {"DistanceGF2", 2, 4, 5, R::distance, 3, 1},
      {"DistanceGF3", 3, 3, 4, R::distance, 3, 2},
      {"DistanceGF4", 4, 3, 3, R::distance, 3, 3},
      {"DistanceGF5", 5, 3, 3, R::distance, 3, 4},
      {"DistanceGF7", 7, 2, 4, R::distance, 4, 5},
      // Too many words for the walk: the engine decides (over GF(2) from 15
      // rows on, which the distance tests cover).
      {"DistanceUnwalkedGF3", 3, 10, 3, R::distance, 2, 7},
      {"DistanceUnwalkedGF4", 4, 8, 4, R::distance, 3, 8},
      {"DistanceUnwalkedGF5", 5, 7, 4, R::distance, 3, 9},
      {"DistanceUnwalkedGF7", 7, 6, 5, R::distance, 4, 10},
      {"WeightsGF2", 2, 3, 5, R::weights, 4, 11},
      {"WeightsGF3", 3, 3, 4, R::weights, 3, 12},
      {"WeightsGF4", 4, 2, 4, R::weights, 4, 13},
      {"WeightsGF5", 5, 2, 4, R::weights, 3, 14},
      {"WeightsGF7", 7, 2, 4, R::weights, 4, 15},
      {"WeightsUnwalkedGF3", 3, 10, 3, R::weights, 1, 16},
      {"WeightsUnwalkedGF7", 7, 6, 4, R::weights, 3, 17},
      // 2: no zero column; 3: no proportional columns; 4 and 5: the dual code.
      {"DualTwoGF2", 2, 3, 4, R::dualDistance, 2, 18},
      {"DualThreeGF2", 2, 4, 4, R::dualDistance, 3, 19},
      {"DualFourGF2", 2, 4, 4, R::dualDistance, 4, 20},
      {"DualThreeGF3", 3, 3, 3, R::dualDistance, 3, 21},
      {"DualFourGF3", 3, 4, 3, R::dualDistance, 4, 22},
      {"DualThreeGF4", 4, 3, 3, R::dualDistance, 3, 23},
      {"DualFourGF4", 4, 3, 3, R::dualDistance, 4, 24},
      {"DualFourGF5", 5, 3, 3, R::dualDistance, 4, 25},
      {"DualFiveGF7", 7, 4, 3, R::dualDistance, 5, 26},
      {"SelfOrthogonalGF2", 2, 3, 7, R::selfOrthogonal, 2, 27},
      {"DoublyEvenGF2", 2, 3, 9, R::doublyEven, 4, 28},
      {"SelfOrthogonalGF3", 3, 3, 6, R::selfOrthogonal, 3, 29},
      {"SelfOrthogonalGF4", 4, 3, 5, R::selfOrthogonal, 2, 30},
      {"SelfOrthogonalGF5", 5, 2, 4, R::selfOrthogonal, 1, 31},
      {"SelfOrthogonalGF7", 7, 2, 4, R::selfOrthogonal, 1, 32},
  };
}

RunParameters parametersOf(const RestrictionCase& c) {
  const int n = c.redundancy + c.m;
  const int d = c.restriction == Restriction::distance ||
                        c.restriction == Restriction::selfOrthogonal ||
                        c.restriction == Restriction::doublyEven
                    ? c.value
                    : 1;
  RunParameters p = stage_codes::openParameters(n, c.m, d, c.q);
  switch (c.restriction) {
    case Restriction::weights:
      p.dw = 2;
      p.allowedWeight[c.value] = 0;
      break;
    case Restriction::dualDistance:
      p.dualDistance = c.value;
      break;
    case Restriction::selfOrthogonal:
    case Restriction::doublyEven:
      p.selfOrthogonal = 1;
      break;
    case Restriction::distance:
      break;
  }
  return p;
}

BruteRestrictions bruteOf(const RestrictionCase& c, const RunParameters& p) {
  BruteRestrictions r;
  r.n = p.n;
  r.k = p.k;
  r.d = p.d;
  r.q = p.q;
  r.allowed.assign(static_cast<std::size_t>(p.n) + 1, 0);
  for (int w = 1; w <= p.n; ++w) r.allowed[w] = p.allowedWeight[w];
  r.checkWeights = c.restriction == Restriction::weights;
  r.selfOrthogonal = p.selfOrthogonal == 1;
  r.doublyEven = c.restriction == Restriction::doublyEven;
  r.dualDistance = p.dualDistance;
  return r;
}

// What the search guarantees before the restrictions see a child of a
// self-orthogonal run over GF(2), GF(3) and GF(4): each row is orthogonal
// to itself (the sibling's value counts, the seeds' weights), the parent's
// rows to each other, and the new row to every row but the one before it,
// whose product is the stage's own step. Doubly-even: every row's weight
// divisible by 4 and those products even.
bool hasEverythingButTheStep(const referee::FiniteField& f, const Matrix& g, bool doublyEven) {
  const int m = static_cast<int>(g.size());
  for (int i = 0; i < m; ++i) {
    if (doublyEven && stage_codes::weightOf(g[i]) % 4 != 0) return false;
    for (int j = i; j < m; ++j)
      if (!(i == m - 2 && j == m - 1) && stage_codes::innerProduct(f, g[i], g[j]) != 0)
        return false;
  }
  return true;
}

bool isSelfOrthogonalAsGiven(const referee::FiniteField& f, const Matrix& g) {
  for (const auto& x : g)
    for (const auto& y : g)
      if (stage_codes::innerProduct(f, x, y) != 0) return false;
  return true;
}

// A whose columns, with those of I, have every `independent` of them
// independent as far as random tries find such columns: codes whose dual
// distance is often above `independent`, which random codes seldom are.
Matrix spreadColumns(const referee::FiniteField& f, int m, int r, int independent,
                     std::mt19937& random) {
  Matrix columns;
  for (int i = 0; i < m; ++i) {
    columns.emplace_back(static_cast<std::size_t>(m), 0);
    columns.back()[static_cast<std::size_t>(i)] = 1;
  }
  // Every independent - 1 of the columns so far, with x, are independent.
  const auto keepsIndependence = [&](const std::vector<int>& x) {
    std::vector<int> pick;
    const std::function<bool(int)> choose = [&](int from) {
      if (static_cast<int>(pick.size()) == independent - 1) {
        Matrix chosen{x};
        for (int i : pick) chosen.push_back(columns[static_cast<std::size_t>(i)]);
        return stage_codes::rankOf(f, chosen) == independent;
      }
      for (int i = from; i < static_cast<int>(columns.size()); ++i) {
        pick.push_back(i);
        const bool all = choose(i + 1);
        pick.pop_back();
        if (!all) return false;
      }
      return true;
    };
    return choose(0);
  };
  Matrix a(static_cast<std::size_t>(m));
  for (int c = 0; c < r; ++c) {
    std::vector<int> x;
    for (int tries = 0; tries < 200; ++tries) {
      x = stage_codes::randomMatrix(1, m, f.order(), random)[0];
      if (keepsIndependence(x)) break;
    }
    columns.push_back(x);
    for (int i = 0; i < m; ++i) a[i].push_back(x[i]);
  }
  return a;
}

class RestrictionsStage : public RunDirectoryTest,
                          public testing::WithParamInterface<RestrictionCase> {};

// Every child is decided twice: walked whole, and from the counts of its
// parent (rows 1..m-1) as the search walks children; both must be the brute
// answer. Both answers occur in every case, so no case passes by accepting
// or refusing everything.
TEST_P(RestrictionsStage, DecidesEveryChildAsTheBruteCheckerDoes) {
  const RestrictionCase& c = GetParam();
  const RunParameters p = parametersOf(c);
  const bool doublyEven = c.restriction == Restriction::doublyEven;
  const bool stepTested = p.selfOrthogonal == 1 && c.q <= 4;
  auto search = stage_codes::makeSearch(p, doublyEven ? 1 : 0);
  const Field& field = search->field();
  DistanceEngine engine(field);
  ChildRestrictions restrictions(field, engine);
  const referee::FiniteField f(c.q);
  const BruteRestrictions brute = bruteOf(c, p);
  std::mt19937 random(c.seed);

  // The brute checker lists every point of the space: the codes too large
  // to walk cost it most.
  const int children = isWalkable(c.q, c.m, c.redundancy + c.m) ? 40 : 12;
  int accepted = 0;
  int refused = 0;
  int acceptedNotOrthogonalAsGiven = 0;
  for (int child = 0; child < children; ++child) {
    Matrix a = stage_codes::randomMatrix(c.m, c.redundancy, c.q, random);
    if (c.restriction == Restriction::dualDistance && child % 2 == 0)
      a = spreadColumns(f, c.m, c.redundancy, c.value - 1, random);
    if (stepTested) {
      for (int tries = 0; !hasEverythingButTheStep(f, stage_codes::withIdentity(a), doublyEven);
           ++tries) {
        ASSERT_LT(tries, 1'000'000) << "no child found";
        a = stage_codes::randomMatrix(c.m, c.redundancy, c.q, random);
      }
    }
    const Matrix g = stage_codes::withIdentity(a);
    const bool expected = meetsRestrictions(g, brute);
    (expected ? accepted : refused) += 1;
    if (expected && p.selfOrthogonal == 1 && !isSelfOrthogonalAsGiven(f, g))
      ++acceptedNotOrthogonalAsGiven;

    stage_codes::writeCode(*search, a);
    restrictions.forgetParent();
    EXPECT_EQ(restrictions.passes(*search, c.m, ChildKind::forced), expected)
        << "child " << child << " walked whole";

    search->setCodeUnderTest(c.m - 1, c.redundancy + c.m - 1);
    restrictions.walkParent(*search, c.m - 1);
    search->setCodeUnderTest(c.m, c.redundancy + c.m);
    EXPECT_EQ(restrictions.passes(*search, c.m, ChildKind::forced), expected)
        << "child " << child << " after its parent";
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
  // Over GF(5) and GF(7) the class decides, not the rows in hand: some
  // accepted codes are self-orthogonal only after a scaling.
  if (p.selfOrthogonal == 1 && c.q > 4) {
    EXPECT_GT(acceptedNotOrthogonalAsGiven, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, RestrictionsStage, testing::ValuesIn(cases()),
                         [](const auto& testCase) { return testCase.param.name; });

std::vector<int> columnOf(const Matrix& g, int c) {
  std::vector<int> column;
  for (const auto& row : g) column.push_back(row[c]);
  return column;
}

// x = s * y for some nonzero s.
bool isNonzeroMultiple(const referee::FiniteField& f, const std::vector<int>& x,
                       const std::vector<int>& y) {
  for (int s = 1; s < f.order(); ++s) {
    bool all = true;
    for (std::size_t i = 0; i < x.size(); ++i)
      all = all &&
            x[i] == f.mul(static_cast<referee::Element>(s), static_cast<referee::Element>(y[i]));
    if (all) return true;
  }
  return false;
}

class WrittenMember : public RunDirectoryTest {};

// An accepted code of a self-orthogonal run over GF(5) and GF(7) is written
// as the member the form makes self-orthogonal, each column a multiple of
// the code's; elsewhere as it stands.
TEST_F(WrittenMember, IsTheSelfOrthogonalMemberOverGF5AndGF7) {
  for (const int q : {3, 5, 7}) {
    SCOPED_TRACE(q);
    RunParameters p = stage_codes::openParameters(6, 2, 1, q);
    p.selfOrthogonal = 1;
    auto search = stage_codes::makeSearch(p);
    DistanceEngine engine(search->field());
    ChildRestrictions restrictions(search->field(), engine);
    const referee::FiniteField f(q);
    std::mt19937 random(static_cast<unsigned>(q));
    int written = 0;
    for (int child = 0; child < 400 && written < 5; ++child) {
      const Matrix a = stage_codes::randomMatrix(2, 4, q, random);
      const Matrix g = stage_codes::withIdentity(a);
      if (q == 3 && !isSelfOrthogonalAsGiven(f, g)) continue;
      stage_codes::writeCode(*search, a);
      if (!restrictions.passes(*search, 2, ChildKind::forced)) continue;
      ++written;
      const auto rows = restrictions.rowsToWrite(*search, 2);
      Matrix out(2, std::vector<int>(6));
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c) out[r][c] = rows[r + 1][c + 1];
      EXPECT_TRUE(isSelfOrthogonalAsGiven(f, out));
      for (int c = 0; c < 6; ++c)
        EXPECT_TRUE(isNonzeroMultiple(f, columnOf(out, c), columnOf(g, c))) << "column " << c;
      if (q == 3) {
        EXPECT_EQ(out, g);
      }
    }
    EXPECT_EQ(written, 5);
  }
}

}  // namespace

}  // namespace tessera
