/*
 * Exercises the referee's algebra in three areas. First, FiniteField is checked exhaustively
 * against the field axioms for q = 2, 3, 4, 5 and 7, including conjugation and the table of
 * powers. Second, reduced echelon bases of random rows are checked through CodewordWalk, dualBasis
 * and the MacWilliams transform, each against a direct computation. Third, the Golay weight
 * enumerators are checked, and PermutationGroup's order and membership are compared with a closure
 * built element by element.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <set>
#include <string>

#include "referee/code_algebra.h"
#include "referee/finite_field.h"
#include "referee/known_codes.h"
#include "referee/permutation_group.h"

namespace tessera {

namespace {

using referee::Element;
using referee::FiniteField;
using referee::Matrix;
using referee::Permutation;
using referee::Row;

class RefereeFieldAxioms : public testing::TestWithParam<int> {};

// Checks every single, pair and triple of field elements, which is 343 triples for q = 7.
TEST_P(RefereeFieldAxioms, HoldForEveryTriple) {
  const FiniteField f(GetParam());
  const int q = f.order();
  for (Element a = 0; a < q; ++a) {
    // Every element has an additive inverse, and every nonzero element a multiplicative one.
    EXPECT_EQ(f.add(a, f.neg(a)), 0);
    if (a != 0) {
      EXPECT_EQ(f.mul(a, f.inv(a)), 1);
    }
    for (Element b = 0; b < q; ++b) {
      EXPECT_EQ(f.add(a, b), f.add(b, a));
      EXPECT_EQ(f.mul(a, b), f.mul(b, a));
      // Conjugation must respect both product and sum, so that conjugating a code keeps it a
      // linear code.
      EXPECT_EQ(f.conjugate(f.mul(a, b)), f.mul(f.conjugate(a), f.conjugate(b)));
      EXPECT_EQ(f.conjugate(f.add(a, b)), f.add(f.conjugate(a), f.conjugate(b)));
      for (Element c = 0; c < q; ++c) {
        EXPECT_EQ(f.mul(a, f.add(b, c)), f.add(f.mul(a, b), f.mul(a, c)));
        EXPECT_EQ(f.mul(a, f.mul(b, c)), f.mul(f.mul(a, b), c));
        EXPECT_EQ(f.add(a, f.add(b, c)), f.add(f.add(a, b), c));
      }
    }
  }
}

// Powers 0..q-2 must be q-1 distinct values, each mapped back to its exponent.
TEST_P(RefereeFieldAxioms, PowersOfThePrimitiveElementRunThroughTheNonzeroElements) {
  const FiniteField f(GetParam());
  std::set<int> seen;
  for (int e = 0; e < f.order() - 1; ++e) {
    seen.insert(f.power(e));
    EXPECT_EQ(f.exponent(f.power(e)), e);
    // For q = 2 the only nonzero element is 1, so the step exponent is 1 % 1 = 0 and the product
    // check reduces to 1·1 = 1.
    const int generator = 1 % (f.order() - 1);  // q = 2: alpha = alpha^0 = 1
    // Multiplying by the generator moves the exponent on by one, wrapping at q-1. For example,
    // with q = 5, power(3)·power(1) must equal power(0).
    EXPECT_EQ(f.mul(f.power(e), f.power(generator)), f.power((e + 1) % (f.order() - 1)));
  }
  // q-1 distinct values and no zero among them means the powers are exactly the nonzero elements.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(f.order() - 1));
  EXPECT_EQ(seen.count(0), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryField, RefereeFieldAxioms, testing::Values(2, 3, 4, 5, 7));

// The numbering the result files use: 2 = w, 3 = w^2 = w + 1.
TEST(RefereeFieldNumbering, QuaternaryElementsFollowTheResultFiles) {
  // Under this numbering, 2·2 = 3 and 2 + 1 = 3, and conjugation maps each of 2 and 3 to its
  // square.
  const FiniteField f(4);
  EXPECT_EQ(f.mul(2, 2), 3);
  EXPECT_EQ(f.add(2, 1), 3);
  EXPECT_EQ(f.conjugate(2), f.mul(2, 2));
  EXPECT_EQ(f.conjugate(3), f.mul(3, 3));
}

// Unlike the rejection loop in the monomial tests, these rows may be dependent. The tests below
// therefore take the dimension from basis.size(), not from s.k.
Matrix randomRows(int q, int n, int k, std::mt19937& random) {
  std::uniform_int_distribution<int> entry(0, q - 1);
  Matrix rows(static_cast<std::size_t>(k), Row(static_cast<std::size_t>(n)));
  for (Row& row : rows)
    for (Element& x : row) x = static_cast<Element>(entry(random));
  return rows;
}

// The plain sum of products, with no conjugation, so orthogonality is tested in the same sense
// that dualBasis must meet.
int dot(const FiniteField& f, const Row& a, const Row& b) {
  Element sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum = f.add(sum, f.mul(a[i], b[i]));
  return sum;
}

struct Shape {
  int q;
  int n;
  int k;
};

class RefereeCodeAlgebra : public testing::TestWithParam<Shape> {};

// Every word the walk reports must carry its weight and lie in the row space. Collecting the words
// in a set catches repeats, because the set's size is then compared with codewordCount.
TEST_P(RefereeCodeAlgebra, WalkVisitsEachCodewordOnceWithItsWeight) {
  const Shape s = GetParam();
  const FiniteField f(s.q);
  std::mt19937 random(s.q * 100 + s.n);
  const Matrix basis = referee::reducedEchelon(f, randomRows(s.q, s.n, s.k, random));
  std::set<Row> words;
  referee::CodewordWalk(f, basis, s.n).run([&](const Row& word, int weight) {
    words.insert(word);
    EXPECT_EQ(weight, s.n - std::count(word.begin(), word.end(), 0));
    Matrix extended = basis;
    extended.push_back(word);
    // Appending a codeword must leave the rank unchanged.
    EXPECT_EQ(referee::rankOf(f, extended), static_cast<int>(basis.size()));
  });
  EXPECT_EQ(words.size(), referee::codewordCount(s.q, static_cast<int>(basis.size())));
}

TEST_P(RefereeCodeAlgebra, DualIsOrthogonalOfComplementaryDimension) {
  const Shape s = GetParam();
  const FiniteField f(s.q);
  std::mt19937 random(s.q * 200 + s.n);
  const Matrix basis = referee::reducedEchelon(f, randomRows(s.q, s.n, s.k, random));
  const Matrix dual = referee::dualBasis(f, basis, s.n);
  // The dual must have dimension n minus the code's dimension, and each basis row must be
  // orthogonal to each dual row.
  EXPECT_EQ(referee::rankOf(f, dual), s.n - static_cast<int>(basis.size()));
  for (const Row& a : basis)
    for (const Row& b : dual) EXPECT_EQ(dot(f, a, b), 0);
}

// Both weight enumerators are computed by walking the codewords.
TEST_P(RefereeCodeAlgebra, MacWilliamsGivesTheEnumeratedDualAndBack) {
  const Shape s = GetParam();
  const FiniteField f(s.q);
  std::mt19937 random(s.q * 300 + s.n);
  const Matrix basis = referee::reducedEchelon(f, randomRows(s.q, s.n, s.k, random));
  const int k = static_cast<int>(basis.size());
  const auto code = referee::enumerateWeights(f, basis, s.n);
  const auto dual = referee::enumerateWeights(f, referee::dualBasis(f, basis, s.n), s.n);
  // The transform of the code's enumerator, taken with dimension k, must equal the dual's
  // enumerator. Transforming the dual's enumerator with dimension n - k must give the code's
  // enumerator back.
  EXPECT_EQ(referee::macWilliamsTransform(code, s.q, k), dual);
  EXPECT_EQ(referee::macWilliamsTransform(dual, s.q, s.n - k), code);
}

INSTANTIATE_TEST_SUITE_P(Table, RefereeCodeAlgebra,
                         testing::Values(Shape{2, 9, 4}, Shape{2, 12, 7}, Shape{3, 7, 3},
                                         Shape{4, 6, 3}, Shape{4, 7, 2}, Shape{5, 6, 2},
                                         Shape{7, 5, 3}),
                         [](const testing::TestParamInfo<Shape>& test) {
                           // The test name spells out the shape, for example q4n6k3.
                           return "q" + std::to_string(test.param.q) + "n" +
                                  std::to_string(test.param.n) + "k" + std::to_string(test.param.k);
                         });

// The weight enumerators every text gives.
TEST(RefereeKnownWeights, GolayCodes) {
  // Both Golay codes are taken from known_codes and walked in full.
  const FiniteField binary(2);
  const auto golay = referee::enumerateWeights(binary, known_codes::golay24(), 24);
  EXPECT_EQ(golay[8], 759);
  EXPECT_EQ(golay[12], 2576);
  EXPECT_EQ(golay[16], 759);
  // minimumWeight reads the smallest nonzero weight with a nonzero count from the enumerator.
  EXPECT_EQ(referee::minimumWeight(golay), 8);
  const FiniteField ternary(3);
  const auto golay12 = referee::enumerateWeights(ternary, known_codes::ternaryGolay12(), 12);
  EXPECT_EQ(golay12[6], 264);
  EXPECT_EQ(golay12[9], 440);
  EXPECT_EQ(golay12[12], 24);
}

// ---- permutation groups ------------------------------------------------------

Permutation cycle(int degree, std::vector<int> points) {
  // Maps each listed point to the next one and the last point back to the first. For example,
  // cycle(5, {0, 1, 2}) sends 0→1, 1→2 and 2→0 and fixes points 3 and 4.
  Permutation p(static_cast<std::size_t>(degree));
  std::iota(p.begin(), p.end(), 0);
  for (std::size_t i = 0; i < points.size(); ++i) p[points[i]] = points[(i + 1) % points.size()];
  return p;
}

// Every element, by closing the generators under composition.
std::set<Permutation> closure(int degree, const std::vector<Permutation>& generators) {
  // Starts from the identity and multiplies each new element by every generator until nothing new
  // appears. In a finite group, inverses are positive powers, so this reaches every element of the
  // generated group.
  Permutation identity(static_cast<std::size_t>(degree));
  std::iota(identity.begin(), identity.end(), 0);
  std::set<Permutation> elements{identity};
  std::vector<Permutation> frontier{identity};
  while (!frontier.empty()) {
    const Permutation x = frontier.back();
    frontier.pop_back();
    for (const Permutation& g : generators) {
      Permutation y(x.size());
      // y applies x first and then g.
      for (std::size_t i = 0; i < x.size(); ++i) y[i] = g[x[i]];
      if (elements.insert(y).second) frontier.push_back(y);
    }
  }
  return elements;
}

TEST(RefereePermutationGroups, ClassicalOrders) {
  const int n = 30;
  std::vector<int> all(n);
  std::iota(all.begin(), all.end(), 0);
  mpz_class factorial;
  mpz_fac_ui(factorial.get_mpz_t(), n);
  // A transposition and a 30-cycle give the full symmetric group, so the order must equal 30!,
  // computed with GMP.
  EXPECT_EQ(referee::PermutationGroup(n, {cycle(n, {0, 1}), cycle(n, all)}).order(), factorial);
  // Three overlapping 3-cycles on points 0..4 give a group of order 60.
  EXPECT_EQ(
      referee::PermutationGroup(n, {cycle(n, {0, 1, 2}), cycle(n, {1, 2, 3}), cycle(n, {2, 3, 4})})
          .order(),
      60);
  // With no generators the group holds only the identity.
  EXPECT_EQ(referee::PermutationGroup(n, {}).order(), 1);
  // Two disjoint cycles of coprime lengths: a cyclic group of order 35.
  EXPECT_EQ(
      referee::PermutationGroup(n, {[&] {
                                  // The 7-cycle's entries on points 10..16 are copied into the
                                  // 5-cycle, so one permutation carries both cycles; its order is
                                  // lcm(5, 7) = 35.
                                  Permutation p = cycle(n, {0, 1, 2, 3, 4});
                                  const Permutation q = cycle(n, {10, 11, 12, 13, 14, 15, 16});
                                  for (int i = 10; i <= 16; ++i) p[i] = q[i];
                                  return p;
                                }()})
          .order(),
      35);
}

TEST(RefereePermutationGroups, OrderAndMembershipAgreeWithTheClosure) {
  const int degree = 7;
  std::mt19937 random(7);
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<Permutation> generators;
    // Each trial uses one to three generators, by trial % 3.
    const int count = 1 + trial % 3;
    for (int g = 0; g < count; ++g) {
      Permutation p(degree);
      std::iota(p.begin(), p.end(), 0);
      // Shuffle only part of the points, so that small groups come up too.
      std::shuffle(p.begin(), p.begin() + 2 + trial % (degree - 1), random);
      generators.push_back(p);
    }
    const std::set<Permutation> elements = closure(degree, generators);
    const referee::PermutationGroup group(degree, generators);
    // The closure has at most 7! = 5040 elements, so converting its size to unsigned long is
    // exact.
    EXPECT_EQ(group.order(), static_cast<unsigned long>(elements.size()));
    Permutation probe(degree);
    std::iota(probe.begin(), probe.end(), 0);
    // A uniform random permutation is mostly outside small groups, so both answers of contains get
    // tested.
    std::shuffle(probe.begin(), probe.end(), random);
    EXPECT_EQ(group.contains(probe), elements.count(probe) == 1);
  }
}

}  // namespace

}  // namespace tessera
