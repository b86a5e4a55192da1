#include "referee/code_classes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "referee/code_algebra.h"
#include "referee/monomial_brute.h"

namespace tessera {

namespace {

using referee::CodeRecord;
using referee::Equivalence;
using referee::FiniteField;
using referee::Matrix;

CodeRecord recordOf(int q, const Matrix& rows) {
  CodeRecord record;
  record.q = q;
  record.dimension = static_cast<int>(rows.size());
  record.length = static_cast<int>(rows[0].size());
  record.rows = rows;
  return record;
}

referee::CodeClasses grouped(const std::vector<CodeRecord>& records, Equivalence equivalence) {
  std::vector<const CodeRecord*> pointers;
  for (const CodeRecord& r : records) pointers.push_back(&r);
  return referee::groupIntoClasses(pointers, equivalence);
}

bool bruteEquivalent(const FiniteField& field, const Matrix& a, const Matrix& b,
                     Equivalence equivalence) {
  if (a.size() != b.size() || a[0].size() != b[0].size()) return false;
  const Matrix bEchelon = referee::reducedEchelon(field, b);
  if (monomial_brute::equivalent(field, a, bEchelon)) return true;
  return field.order() == 4 && equivalence == Equivalence::Semilinear &&
         monomial_brute::equivalent(field, referee::conjugateRows(field, a), bEchelon);
}

struct TinyCase {
  int q;
  int n;
  Equivalence equivalence;
};

// Tiny codes, some of them images of others, grouped by canonical keys and
// by trying every monomial map on every pair: the two partitions agree,
// and each class's |MAut| is the number of maps that fix its first code.
TEST(CodeClasses, AgreeWithEveryMonomialMapTriedOnTinyCodes) {
  const std::vector<TinyCase> cases = {
      {2, 5, Equivalence::Linear},     {3, 5, Equivalence::Linear}, {4, 5, Equivalence::Linear},
      {4, 5, Equivalence::Semilinear}, {5, 4, Equivalence::Linear}, {7, 4, Equivalence::Linear},
  };
  std::mt19937 random(2026);
  for (const TinyCase& c : cases) {
    SCOPED_TRACE("q = " + std::to_string(c.q) + ", n = " + std::to_string(c.n));
    const FiniteField field(c.q);
    std::vector<Matrix> codes;
    for (int k = 1; k <= 3; ++k) {
      for (int i = 0; i < 3; ++i) {
        const Matrix code = monomial_brute::randomCode(field, c.n, k, random);
        codes.push_back(code);
        codes.push_back(monomial_brute::randomEquivalentBasis(field, code, random));
        if (c.q == 4) codes.push_back(referee::conjugateRows(field, code));
      }
    }
    std::vector<CodeRecord> records;
    for (const Matrix& code : codes) records.push_back(recordOf(c.q, code));
    const referee::CodeClasses classes = grouped(records, c.equivalence);
    ASSERT_TRUE(classes.failures.empty());
    for (std::size_t i = 0; i < codes.size(); ++i)
      for (std::size_t j = i + 1; j < codes.size(); ++j)
        EXPECT_EQ(classes.classOf[i] == classes.classOf[j],
                  bruteEquivalent(field, codes[i], codes[j], c.equivalence))
            << "codes " << i << " and " << j;
    for (const referee::CodeClass& codeClass : classes.classes) {
      const Matrix echelon = referee::reducedEchelon(field, codes[codeClass.representative]);
      EXPECT_EQ(codeClass.monomialGroupOrder, monomial_brute::automorphismCount(field, echelon));
    }
  }
}

// A GF(4) code that is not monomially equivalent to its conjugate: one
// class with x -> x^2, two without; the semilinear group order is then
// |MAut|, the conjugation joining no automorphism. The code's columns are
// the five points of PG(1,4) with the distinct multiplicities 0, 1, 2, 3,
// 4, so only the identity permutes the points and keeps the multiset.
// Monomial maps act on the points as PGL(2,4), which is A5 there, while
// x -> x^2 swaps (1,w) and (1,w^2): an odd permutation, so no monomial map
// joins the code and its conjugate.
TEST(CodeClasses, SemilinearJoinsACodeWithItsConjugateWhereLinearDoesNot) {
  const FiniteField field(4);
  const Matrix code = {{0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 2, 2, 3, 3, 3, 3}};
  const Matrix conjugate = referee::conjugateRows(field, code);
  const std::vector<CodeRecord> records = {recordOf(4, code), recordOf(4, conjugate)};
  const referee::CodeClasses linear = grouped(records, Equivalence::Linear);
  const referee::CodeClasses semilinear = grouped(records, Equivalence::Semilinear);
  EXPECT_EQ(linear.classes.size(), 2u);
  ASSERT_EQ(semilinear.classes.size(), 1u);
  EXPECT_FALSE(linear.classes[0].semilinearGroupOrder.has_value());
  ASSERT_TRUE(semilinear.classes[0].semilinearGroupOrder.has_value());
  EXPECT_EQ(*semilinear.classes[0].semilinearGroupOrder, semilinear.classes[0].monomialGroupOrder);
  // The point stabiliser is trivial: MAut is the scalars and the
  // permutations within each point's columns, 3 * 1! 2! 3! 4!.
  EXPECT_EQ(semilinear.classes[0].monomialGroupOrder, 3 * 2 * 6 * 24);
}

TEST(CodeClasses, KeepsCodesOfOtherShapesOrFieldsApart) {
  // The same rows read over GF(3) and GF(5), and the repetition codes of
  // lengths 3 and 4: four classes although the graphs could coincide.
  const std::vector<CodeRecord> records = {
      recordOf(3, {{1, 1, 1}}),    recordOf(5, {{1, 1, 1}}),    recordOf(2, {{1, 1, 1}}),
      recordOf(2, {{1, 1, 1, 1}}), recordOf(2, {{1, 1, 1, 0}}), recordOf(2, {{1, 0, 1, 1}})};
  const referee::CodeClasses classes = grouped(records, Equivalence::Linear);
  ASSERT_EQ(classes.classes.size(), 5u);
  EXPECT_EQ(classes.classOf[4], classes.classOf[5]);
  EXPECT_EQ(classes.classes[0].minimumDistance, 3);
  EXPECT_EQ(classes.classes[0].monomialGroupOrder, 6 * 2);  // S3 with the common scalar
}

}  // namespace

}  // namespace tessera
