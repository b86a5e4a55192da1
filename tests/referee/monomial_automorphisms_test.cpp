/*
 * Checks the monomial automorphism analysis and the equivalence keys of referee against values
 * known in advance and against monomial_brute, which tries every permutation of the coordinates
 * with every choice of nonzero scalars. Four classical codes must give their fixed group orders.
 * Small random codes must give the same group order and the same verdicts on equivalence as brute
 * force. groupOrder and linearKey reduce their rows to echelon form first, so the unreduced rows
 * from randomMonomialImage can be passed to them. Semilinear keys over GF(4) must join a code with
 * its conjugate, and a code with too many codewords must come back with a failure instead of an
 * order.
 */
#include "referee/monomial_automorphisms.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "referee/code_algebra.h"
#include "referee/known_codes.h"
#include "referee/monomial_brute.h"

namespace tessera {

namespace {

using referee::Element;
using referee::Equivalence;
using referee::FiniteField;
using referee::Matrix;
using referee::Row;

// Draws k rows of n uniform entries and retries until their rank is k, so k must not exceed n or
// the loop never returns. The reduced echelon basis is returned, the form that automorphismCount
// and the second argument of equivalent take.
Matrix randomFullRankCode(const FiniteField& field, int n, int k, std::mt19937& random) {
  std::uniform_int_distribution<int> entry(0, field.order() - 1);
  while (true) {
    Matrix rows(static_cast<std::size_t>(k), Row(static_cast<std::size_t>(n)));
    for (Row& row : rows)
      for (Element& x : row) x = static_cast<Element>(entry(random));
    if (referee::rankOf(field, rows) == k) return referee::reducedEchelon(field, rows);
  }
}

// A random permutation of the coordinates with random nonzero scalars.
Matrix randomMonomialImage(const FiniteField& field, const Matrix& rows, std::mt19937& random) {
  const int n = static_cast<int>(rows[0].size());
  std::vector<int> perm(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) perm[i] = i;
  std::shuffle(perm.begin(), perm.end(), random);
  // Exponents run over 0..q-2, so field.power gives only nonzero scalars. For q = 2 the only
  // exponent is 0, so every scalar is 1 and the map is a pure permutation.
  std::uniform_int_distribution<int> exponent(0, field.order() - 2);
  std::vector<Element> scalar(static_cast<std::size_t>(n));
  for (Element& s : scalar) s = field.power(exponent(random));
  Matrix image;
  // Entry i of each image row is scalar[i] times entry perm[i] of the row. The rows are not
  // reduced, so callers must reduce them before keying.
  for (const Row& row : rows) image.push_back(monomial_brute::image(field, row, perm, scalar));
  return image;
}

// Gives the order of the monomial automorphism group as a decimal string, so orders of any size
// compare exactly. A nonempty failure fails the test here, but the order is still returned.
std::string groupOrder(const FiniteField& field, const Matrix& rows) {
  const Matrix echelon = referee::reducedEchelon(field, rows);
  const referee::MonomialResult result =
      referee::analyseMonomially(field, echelon, static_cast<int>(rows[0].size()));
  EXPECT_EQ(result.failure, "");
  return result.groupOrder.get_str();
}

// Two codes count as linearly equivalent exactly when these keys are equal;
// KeysAgreeExactlyWithEquivalence checks that against brute force.
std::string linearKey(const FiniteField& field, const Matrix& rows) {
  const Matrix echelon = referee::reducedEchelon(field, rows);
  return referee::equivalenceKey(field, echelon, static_cast<int>(rows[0].size()),
                                 Equivalence::Linear)
      .key;
}

// One row of the classical table. It holds the field size, a function returning a generator
// matrix, and the expected order written in decimal as groupOrder returns it; name becomes the
// test's name.
struct KnownGroup {
  const char* name;
  int q;
  Matrix (*code)();
  const char* order;
};

class KnownGroupOrders : public testing::TestWithParam<KnownGroup> {};

TEST_P(KnownGroupOrders, MatchTheClassicalGroups) {
  const KnownGroup& c = GetParam();
  const FiniteField field(c.q);
  EXPECT_EQ(groupOrder(field, c.code()), c.order);
}

// Hamming: GL(3,2); extended Golay: M24; ternary Golay: 2.M12;
// hexacode: 3.A6 (its conjugation makes 3.S6, not counted here).
INSTANTIATE_TEST_SUITE_P(
    Table, KnownGroupOrders,
    testing::Values(KnownGroup{"Hamming7", 2, known_codes::hamming7, "168"},
                    KnownGroup{"Golay24", 2, known_codes::golay24, "244823040"},
                    KnownGroup{"TernaryGolay12", 3, known_codes::ternaryGolay12, "190080"},
                    KnownGroup{"Hexacode", 4, known_codes::hexacode, "1080"}),
    [](const testing::TestParamInfo<KnownGroup>& test) { return test.param.name; });

// Brute force walks n!·(q-1)^n maps for each code. For example, that is 720 maps for q = 2, n = 6,
// and 24·6^4 = 31104 maps for q = 7, n = 4, which keeps every shape in the table small.
struct SmallShape {
  int q;
  int n;
  int k;
};

class MonomialAgainstBruteForce : public testing::TestWithParam<SmallShape> {};

constexpr int kRandomCodes = 6;

// Small random codes have zero and proportional columns often, the cases
// where the scalar fibres of the graph matter.
TEST_P(MonomialAgainstBruteForce, GroupOrderCountsEveryMonomialAutomorphism) {
  const SmallShape s = GetParam();
  const FiniteField field(s.q);
  // The seed is derived from the shape, for example 3052 for q = 3, n = 5, k = 2, so each shape
  // draws its own fixed codes on every run.
  std::mt19937 random(1000 * s.q + 10 * s.n + s.k);
  for (int i = 0; i < kRandomCodes; ++i) {
    const Matrix code = randomFullRankCode(field, s.n, s.k, random);
    EXPECT_EQ(groupOrder(field, code),
              std::to_string(monomial_brute::automorphismCount(field, code)));
  }
}

TEST_P(MonomialAgainstBruteForce, KeysAgreeExactlyWithEquivalence) {
  const SmallShape s = GetParam();
  const FiniteField field(s.q);
  std::mt19937 random(2000 * s.q + 10 * s.n + s.k);
  for (int i = 0; i < kRandomCodes; ++i) {
    const Matrix a = randomFullRankCode(field, s.n, s.k, random);
    const Matrix b = randomFullRankCode(field, s.n, s.k, random);
    // The key must not change when the code is replaced by a random monomial image of it.
    EXPECT_EQ(linearKey(field, a), linearKey(field, randomMonomialImage(field, a, random)));
    // Equal keys must mean that brute force finds a map, and unequal keys that it finds none, so
    // the key neither merges classes nor splits them.
    EXPECT_EQ(linearKey(field, a) == linearKey(field, b), monomial_brute::equivalent(field, a, b));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MonomialAgainstBruteForce,
                         testing::Values(SmallShape{2, 6, 2}, SmallShape{2, 6, 3},
                                         SmallShape{2, 6, 5}, SmallShape{3, 5, 2},
                                         SmallShape{3, 5, 3}, SmallShape{4, 5, 2},
                                         SmallShape{4, 5, 4}, SmallShape{5, 4, 2},
                                         SmallShape{7, 3, 1}, SmallShape{7, 4, 2}),
                         [](const testing::TestParamInfo<SmallShape>& test) {
                           return "q" + std::to_string(test.param.q) + "n" +
                                  std::to_string(test.param.n) + "k" + std::to_string(test.param.k);
                         });

// Small random codes over GF(4): the semilinear key joins each code with
// its conjugate, and says whether the two are monomially equivalent too.
TEST(SemilinearKeys, JoinACodeWithItsConjugate) {
  const FiniteField field(4);
  std::mt19937 random(4);
  for (int i = 0; i < 20; ++i) {
    const Matrix code = randomFullRankCode(field, 5, 2, random);
    // Conjugating every entry of an echelon basis gives a basis of the conjugate code. It is
    // reduced again before keying, because the key function is always given echelon rows here.
    const Matrix conjugate = referee::conjugateRows(field, code);
    const auto own = referee::equivalenceKey(field, code, 5, Equivalence::Semilinear);
    const auto image = referee::equivalenceKey(field, referee::reducedEchelon(field, conjugate), 5,
                                               Equivalence::Semilinear);
    EXPECT_EQ(own.key, image.key);
    // Brute force decides whether the conjugate is monomially equivalent to the code. Both
    // selfConjugate and the equality of the linear keys must agree with that answer.
    const bool linearlyEquivalent = monomial_brute::equivalent(field, conjugate, code);
    EXPECT_EQ(own.selfConjugate, linearlyEquivalent);
    EXPECT_EQ(linearKey(field, code) == linearKey(field, conjugate), linearlyEquivalent);
  }
}

// A [10,2] code over GF(4) is a multiset of points of the projective line,
// on whose five points PGL(2,4) acts as A5 and x -> x^2 as a transposition.
// Multiplicities 1, 2, 3, 4, 0 on (1,0), (0,1), (1,1), (1,w), (1,w^2) are
// all different, so only a map fixing three points and swapping two could
// take the code to its conjugate: no monomial map does, a semilinear one does.
TEST(SemilinearKeys, TellApartACodeFromItsConjugateOnlyUnderLinearEquivalence) {
  const FiniteField field(4);
  // The rows are already in reduced echelon form. Conjugation swaps entries 2 and 3, so the
  // conjugate moves the four columns (1,2) onto (1,3).
  const Matrix code = {{1, 0, 0, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 2, 2, 2, 2}};
  const Matrix conjugate = referee::conjugateRows(field, code);
  std::mt19937 random(10);
  // The linear keys tell the code from its conjugate, yet the conjugate's key stays the same under
  // a random monomial image, so the difference does not come from the choice of basis.
  EXPECT_NE(linearKey(field, code), linearKey(field, conjugate));
  EXPECT_EQ(linearKey(field, conjugate),
            linearKey(field, randomMonomialImage(field, conjugate, random)));
  const auto own = referee::equivalenceKey(field, referee::reducedEchelon(field, code), 10,
                                           Equivalence::Semilinear);
  const auto image = referee::equivalenceKey(field, referee::reducedEchelon(field, conjugate), 10,
                                             Equivalence::Semilinear);
  EXPECT_EQ(own.key, image.key);
  // Both codes share one semilinear key, and selfConjugate is false because no monomial map joins
  // them.
  EXPECT_FALSE(own.selfConjugate);
}

// The generator is [I | I], pairing coordinate i with coordinate 20 + i. Over GF(7) this code has
// 7^20 codewords, about 8·10^16, and analyseMonomially must report a failure containing "too
// large" instead of an order.
TEST(MonomialLimits, RefuseACodeTooLargeToWalk) {
  const FiniteField field(7);
  Matrix rows;
  const int n = 40;
  const int k = 20;
  for (int i = 0; i < k; ++i) {
    Row row(n, 0);
    row[i] = 1;
    row[k + i] = 1;
    rows.push_back(row);
  }
  const auto result = referee::analyseMonomially(field, referee::reducedEchelon(field, rows), n);
  // Prints the failure text when it lacks the phrase.
  EXPECT_NE(result.failure.find("too large"), std::string::npos) << result.failure;
}

}  // namespace

}  // namespace tessera
