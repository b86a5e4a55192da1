/*
 * Checks the GF(q) tables of Field for q = 2, 3, 4, 5 and 7 against the field laws and worked
 * values: the addition and multiplication tables, the inverse and negation columns, the
 * multipleIndex table of exponent indices, the imageBits patterns, conjugation and the primitive
 * element, plus the population-count and bit-mask tables. The FieldAxioms fixture binds references
 * to each table of one Field per parameter. FieldImages reuses that fixture but runs only on the
 * non-binary fields.
 */
#include "field/field_tables.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tessera {

namespace {

// field_ is declared before the table references, so it is built before they bind to its tables;
// reordering these members would bind them to an unbuilt object.
class FieldAxioms : public testing::TestWithParam<int> {
 protected:
  const Field field_{GetParam()};
  const Field::Table& fieldAdd = field_.add();
  const Field::Table& fieldMul = field_.mul();
  const Field::Column& fieldInv = field_.inv();
  const Field::Column& fieldNeg = field_.neg();
  const Field::Table& multipleIndex = field_.multipleIndex();
  const Field::Table& imageBits = field_.imageBits();
};

TEST_P(FieldAxioms, AdditionAndMultiplicationFormAField) {
  const int q = GetParam();
  for (int a = 0; a < q; ++a) {
    EXPECT_EQ(fieldAdd[a][0], a);
    EXPECT_EQ(fieldMul[a][1], a);
    EXPECT_EQ(fieldMul[a][0], 0);
    // neg[a] must be the additive inverse, so a + neg[a] = 0 for every a, including 0.
    EXPECT_EQ(fieldAdd[a][fieldNeg[a]], 0);
    if (a != 0) {
      EXPECT_EQ(fieldMul[a][fieldInv[a]], 1) << "a=" << a;
    }
    for (int b = 0; b < q; ++b) {
      ASSERT_GE(fieldAdd[a][b], 0);
      ASSERT_LT(fieldAdd[a][b], q);
      EXPECT_EQ(fieldAdd[a][b], fieldAdd[b][a]);
      EXPECT_EQ(fieldMul[a][b], fieldMul[b][a]);
      if (a != 0 && b != 0) {
        // No two nonzero elements multiply to zero, which is what makes the tables a field and not
        // just a ring.
        EXPECT_NE(fieldMul[a][b], 0);
      }
      for (int c = 0; c < q; ++c) {
        // Associativity and distributivity over all q^3 triples, 343 of them for q = 7.
        EXPECT_EQ(fieldAdd[fieldAdd[a][b]][c], fieldAdd[a][fieldAdd[b][c]]);
        EXPECT_EQ(fieldMul[fieldMul[a][b]][c], fieldMul[a][fieldMul[b][c]]);
        EXPECT_EQ(fieldMul[a][fieldAdd[b][c]], fieldAdd[fieldMul[a][b]][fieldMul[a][c]]);
      }
    }
  }
  EXPECT_EQ(fieldInv[0], 0);
}

// Row r of multipleIndex walks the exponent indices cyclically from the index
// of r, and the index sequence really is that of r * alpha^j.
// The binary images of field elements exist for q = 3, 4, 5, 7 only.
class FieldImages : public FieldAxioms {};

TEST_P(FieldImages, MultipleIndexRowsAreCyclicExponentSequences) {
  const int q = GetParam();
  // Element with exponent index t: recover from row 1, which lists 1..q-1.
  std::vector<int> elementOfIndex(q, 0);
  // alpha is the first x ≥ 2 whose row of multipleIndex starts at index 2. For GF(7), row 3 is {2,
  // 3, 4, 5, 6, 1}, so alpha = 3.
  int alpha = -1;
  for (int x = 2; x < q && alpha < 0; ++x) {
    if (multipleIndex[x][0] == 2) alpha = x;
  }
  ASSERT_GT(alpha, 0);
  // elementOfIndex[t] = alpha^(t-1). For GF(7) with alpha 3 this gives 1, 3, 2, 6, 4, 5 for t =
  // 1..6, and the seventh power returns to 1.
  int power = 1;
  for (int t = 1; t < q; ++t) {
    elementOfIndex[t] = power;
    power = fieldMul[power][alpha];
  }
  EXPECT_EQ(power, 1) << "alpha is not of order q-1";
  for (int r = 1; r < q; ++r) {
    for (int j = 0; j <= q - 2; ++j) {
      const int t = multipleIndex[r][j];
      ASSERT_GE(t, 1);
      ASSERT_LE(t, q - 1);
      if (j > 0) {
        // Indices step by one and wrap from q-1 back to 1; for q = 7, index 6 is followed by 6 % 6
        // + 1 = 1.
        EXPECT_EQ(t, multipleIndex[r][j - 1] % (q - 1) + 1);
      }
      int rAlphaJ = r;
      // r * alpha^j is built by j repeated multiplications, independently of the table under
      // check.
      for (int s = 0; s < j; ++s) rAlphaJ = fieldMul[rAlphaJ][alpha];
      EXPECT_EQ(elementOfIndex[t], rAlphaJ);
    }
  }
}

// Consecutive exponent indices shift the image pattern by two positions, so
// multiplying a word by alpha rotates the blocks of the incidence matrix.
TEST_P(FieldImages, ImageBitRowsAreRotationsOfEachOther) {
  const int q = GetParam();
  // Each image has 2(q-1) bit positions, 8 for GF(5).
  const int width = 2 * (q - 1);
  for (int p = 0; p < width; ++p) EXPECT_EQ(imageBits[0][p], 0);
  for (int t = 1; t < q; ++t) {
    int ones = 0;
    for (int p = 0; p < width; ++p) ones += imageBits[t][p];
    // A nonzero image has three ones, or five for GF(4); GF(4) row 1 in WorkedValues is {1, 0, 1,
    // 1, 1, 1}.
    EXPECT_EQ(ones, q == 4 ? 5 : 3) << "row " << t;
    const int next = t % (q - 1) + 1;
    for (int p = 0; p < width; ++p)
      EXPECT_EQ(imageBits[next][(p + 2) % width], imageBits[t][p]) << "t=" << t << " p=" << p;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryField, FieldAxioms, testing::Values(2, 3, 4, 5, 7));
// The image check runs only on q = 3, 4, 5 and 7, the fields that have images.
INSTANTIATE_TEST_SUITE_P(NonBinaryFields, FieldImages, testing::Values(3, 4, 5, 7));

// Copies len entries from a table row, so whole rows compare as vectors.
std::vector<int> row(const std::int32_t* r, int len) { return std::vector<int>(r, r + len); }

TEST(FieldTables, WorkedValues) {
  const Field gf4(4);
  // In GF(4), 2·2 = 3, 2·3 = 1 and 3·3 = 2, so 2 and 3 are mutual inverses. Characteristic 2 makes
  // negation the identity and gives 2 + 3 = 1.
  EXPECT_EQ(gf4.mul()[2][2], 3);
  EXPECT_EQ(gf4.mul()[2][3], 1);
  EXPECT_EQ(gf4.mul()[3][3], 2);
  EXPECT_EQ(row(gf4.inv(), 4), (std::vector<int>{0, 1, 3, 2}));
  EXPECT_EQ(gf4.add()[2][3], 1);
  EXPECT_EQ(row(gf4.neg(), 4), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(row(gf4.imageBits()[1], 6), (std::vector<int>{1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(row(gf4.imageBits()[2], 6), (std::vector<int>{1, 1, 1, 0, 1, 1}));
  EXPECT_EQ(row(gf4.imageBits()[3], 6), (std::vector<int>{1, 1, 1, 1, 1, 0}));

  const Field gf7(7);
  // Inverses mod 7: 2·4 = 8 ≡ 1, 3·5 = 15 ≡ 1, 6·6 = 36 ≡ 1.
  EXPECT_EQ(row(gf7.inv(), 7), (std::vector<int>{0, 1, 4, 5, 2, 3, 6}));
  EXPECT_EQ(row(gf7.neg(), 7), (std::vector<int>{0, 6, 5, 4, 3, 2, 1}));
  const int expected7[6][6] = {{1, 2, 3, 4, 5, 6}, {3, 4, 5, 6, 1, 2}, {2, 3, 4, 5, 6, 1},
                               {5, 6, 1, 2, 3, 4}, {6, 1, 2, 3, 4, 5}, {4, 5, 6, 1, 2, 3}};
  for (int r = 1; r <= 6; ++r)
    EXPECT_EQ(row(gf7.multipleIndex()[r], 6), row(expected7[r - 1], 6)) << "row " << r;

  const Field gf5(5);
  EXPECT_EQ(row(gf5.inv(), 5), (std::vector<int>{0, 1, 3, 2, 4}));
  EXPECT_EQ(row(gf5.neg(), 5), (std::vector<int>{0, 4, 3, 2, 1}));
  const int expected5[4][8] = {{1, 0, 1, 1, 0, 0, 0, 0},
                               {0, 0, 1, 0, 1, 1, 0, 0},
                               {0, 0, 0, 0, 1, 0, 1, 1},
                               {1, 1, 0, 0, 0, 0, 1, 0}};
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(row(gf5.imageBits()[t], 8), row(expected5[t - 1], 8));

  const Field gf3(3);
  EXPECT_EQ(row(gf3.imageBits()[1], 4), (std::vector<int>{1, 0, 1, 1}));
  EXPECT_EQ(row(gf3.imageBits()[2], 4), (std::vector<int>{1, 1, 1, 0}));
}

TEST(FieldTables, OnlyTheFiveFieldSizesAreSupported) {
  for (int q : {2, 3, 4, 5, 7}) EXPECT_TRUE(isSupportedField(q)) << "q=" << q;
  for (int q : {0, 1, 6, 8, 9}) EXPECT_FALSE(isSupportedField(q)) << "q=" << q;
}

TEST(FieldTables, BitPlanesExactlyForFieldsOfAtMostFourElements) {
  for (int q : {2, 3, 4, 5, 7}) {
    // Bit planes are used only for q ≤ 4 in the default layout; WordLayout::bytes turns them off
    // for every q.
    EXPECT_EQ(Field(q).bitPlanes(), q <= 4) << "q=" << q;
    EXPECT_FALSE(Field(q, WordLayout::bytes).bitPlanes()) << "q=" << q;
  }
}

// The conjugation is a field automorphism, of order 2 on GF(4) and the
// identity on the prime fields; the primitive element generates every
// nonzero element and is the one of exponent index 2 in the incidence layout.
TEST_P(FieldAxioms, ConjugationIsAnAutomorphismAndThePrimitiveElementGenerates) {
  const int q = GetParam();
  int moved = 0;
  for (int a = 0; a < q; ++a) {
    // Conjugation is an involution. moved counts the elements it changes: 2 in GF(4), none in the
    // prime fields.
    EXPECT_EQ(field_.conjugate(field_.conjugate(a)), a);
    moved += field_.conjugate(a) != a;
    for (int b = 0; b < q; ++b) {
      EXPECT_EQ(field_.conjugate(fieldAdd[a][b]),
                fieldAdd[field_.conjugate(a)][field_.conjugate(b)]);
      EXPECT_EQ(field_.conjugate(fieldMul[a][b]),
                fieldMul[field_.conjugate(a)][field_.conjugate(b)]);
    }
  }
  EXPECT_EQ(moved, q == 4 ? 2 : 0);
  const int alpha = field_.primitiveElement();
  std::vector<int> seen(q, 0);
  int power = 1;
  // seen counts the hits of alpha^0 … alpha^(q-2). A count of exactly one for each nonzero x means
  // alpha generates the multiplicative group.
  for (int e = 0; e < q - 1; ++e) {
    ++seen[power];
    power = fieldMul[power][alpha];
  }
  EXPECT_EQ(seen[0], 0);
  for (int x = 1; x < q; ++x) EXPECT_EQ(seen[x], 1) << "x=" << x;
  if (q > 2) {
    EXPECT_EQ(multipleIndex[alpha][0], 2);
  }
}

TEST(BitTables, PopulationCountAgreesBothWays) {
  EXPECT_EQ(popCount16[65535], 16);
  EXPECT_EQ(popCount16[0], 0);
  EXPECT_EQ(popCountTable(allOnes), 64);
  EXPECT_EQ(__builtin_popcountll(allOnes), 64);
  // The fixed seed 7 gives the same thousand words on every run.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t w = rng();
    int naive = 0;
    for (int b = 0; b < 64; ++b) naive += static_cast<int>((w >> b) & 1);
    ASSERT_EQ(popCountTable(w), naive);
    ASSERT_EQ(popCount64(w), naive);
  }
  EXPECT_EQ(bitMask[0], 0u);
  // bitMask[t] holds only bit t-1: bitMask[1] = 1 and bitMask[64] = 2^63.
  for (int t = 1; t <= 64; ++t) EXPECT_EQ(bitMask[t], std::uint64_t{1} << (t - 1));
}

}  // namespace

}  // namespace tessera
