/*
 * Checks packing of byte rows into bit-plane words for q = 2, 3 and 4, and the arithmetic on them:
 * the packer and weight for each q, the plane formulas for x + y and x + w·y, the place of each
 * column in the words, and worked rows. Matrices come from createByteMatrix and createPackedMatrix
 * and go back through the release calls, whose results are assigned back. Rows, columns and words
 * are indexed from 1; words -1 and 0 of each packed row exist and must be left untouched.
 */
#include "field/packed.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tessera {

namespace {

// This pattern goes into words -1 and 0 before packing; finding it unchanged afterwards shows no
// packer writes before word 1.
constexpr Word kSentinel = 0x5a5a5a5a5a5a5a5aULL;

struct PackedRows {
  ByteMatrix bytes;
  PackedMatrix packed;
};

void packRow(int q, PackedMatrix& P, const ByteMatrix& M, int i) {
  switch (q) {
    case 2:
      packRowBinary(P, M, i);
      break;
    case 3:
      packRowComplement(P, M, i);
      break;
    default:
      packRowStandard(P, M, i);
      break;
  }
}

int packedWeight(int q, const PackedMatrix& P, int i) {
  switch (q) {
    case 2:
      return weightBinary(P.a[i], P.n);
    case 3:
      return weightTernary(P.a[i], P.b[i], P.n);
    default:
      return weightQuaternary(P.a[i], P.b[i], P.n);
  }
}

// Byte matrix of `rows` rows and length n, with packed room for them.
PackedRows makeRows(int q, int rows, int n) {
  PackedRows r;
  // Each create call receives an empty matrix to fill and returns it.
  r.bytes = createByteMatrix(ByteMatrix{}, rows, n, q);
  r.packed = createPackedMatrix(PackedMatrix{}, rows, packedWords(n), q);
  return r;
}

void release(PackedRows& r) {
  r.bytes = releaseByteMatrix(r.bytes);
  r.packed = releasePackedMatrix(r.packed);
}

struct LengthCase {
  int q;
  int n;
};

class PackedArithmetic : public testing::TestWithParam<LengthCase> {};

// Packing, combining with the plane formulas and weighing agree with the
// byte-wise field arithmetic, for every operation the engine uses.
TEST_P(PackedArithmetic, PlaneFormulasMatchByteArithmetic) {
  // The seed 1000q + n gives each case its own reproducible random stream.
  const auto [q, n] = GetParam();
  const Field field(q);
  PackedRows r = makeRows(q, 4, n);
  const int W = packedWords(n);
  std::mt19937 rng(1000 * q + n);
  for (int trial = 0; trial < 50; ++trial) {
    // Rows 1 and 2 hold random x and y, row 3 their combination computed byte by byte, and row 4
    // receives the packed sum.
    for (int i = 1; i <= 2; ++i)
      for (int c = 1; c <= n; ++c) r.bytes.a[i][c] = static_cast<Byte>(rng() % q);
    for (int i = 1; i <= 4; ++i) {
      r.packed.a[i][-1] = r.packed.a[i][0] = r.packed.b[i][-1] = r.packed.b[i][0] = kSentinel;
      // Dirty words so that packing must clear what it uses.
      for (int w = 1; w <= W; ++w) r.packed.a[i][w] = r.packed.b[i][w] = rng();
    }
    packRow(q, r.packed, r.bytes, 1);
    packRow(q, r.packed, r.bytes, 2);

    const int multipliers = q == 4 ? 2 : 1;  // q = 4 also checks x + w*y
    for (int m = 0; m < multipliers; ++m) {
      // factor 2 is the element written w, so the second pass computes x + w·y.
      const int factor = m == 0 ? 1 : 2;
      for (int c = 1; c <= n; ++c)
        r.bytes.a[3][c] =
            static_cast<Byte>(field.add()[r.bytes.a[1][c]][field.mul()[factor][r.bytes.a[2][c]]]);
      packRow(q, r.packed, r.bytes, 3);

      Word* sa = r.packed.a[4];
      Word* sb = r.packed.b[4];
      const Word *xa = r.packed.a[1], *xb = r.packed.b[1], *ya = r.packed.a[2], *yb = r.packed.b[2];
      // The sum is written into row 4 from packed rows 1 and 2; binary uses plane a only.
      if (q == 2) addBinary(sa, xa, ya, W);
      if (q == 3) addTernary(sa, sb, xa, xb, ya, yb, W);
      if (q == 4 && factor == 1) addQuaternary(sa, sb, xa, xb, ya, yb, W);
      if (q == 4 && factor == 2) addOmegaQuaternary(sa, sb, xa, xb, ya, yb, W);

      int byteWeight = 0;
      for (int c = 1; c <= n; ++c) byteWeight += r.bytes.a[3][c] != 0;
      // The weight of the packed sum must equal the number of nonzero bytes in the byte-wise
      // result, as must the weight of its packed copy in row 3.
      ASSERT_EQ(packedWeight(q, r.packed, 4), byteWeight) << "trial " << trial;
      ASSERT_EQ(packedWeight(q, r.packed, 3), byteWeight);
      for (int w = 1; w <= W; ++w) {
        ASSERT_EQ(sa[w], r.packed.a[3][w]) << "word " << w;
        // Binary rows have no plane b, so only plane a is compared.
        if (q != 2) {
          ASSERT_EQ(sb[w], r.packed.b[3][w]) << "word " << w;
        }
      }
    }
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(r.packed.a[i][-1], kSentinel);
      EXPECT_EQ(r.packed.a[i][0], kSentinel);
      EXPECT_EQ(r.packed.b[i][-1], kSentinel);
      EXPECT_EQ(r.packed.b[i][0], kSentinel);
    }
  }
  release(r);
}

// The lengths sit around the 64-bit word boundary: 63, 64 and 65, 128 on a boundary, 1 as a single
// coordinate, and 200 ending partway into a fourth word.
std::vector<LengthCase> lengthCases() {
  std::vector<LengthCase> cases;
  for (int q : {2, 3, 4})
    for (int n : {1, 63, 64, 65, 128, 200}) cases.push_back({q, n});
  return cases;
}

// Cases are named like "q3_n65".
INSTANTIATE_TEST_SUITE_P(ShortAndWordBoundaryLengths, PackedArithmetic,
                         testing::ValuesIn(lengthCases()), [](const auto& testInfo) {
                           return "q" + std::to_string(testInfo.param.q) + "_n" +
                                  std::to_string(testInfo.param.n);
                         });

// Expands words 1..W to 64 bits each, lowest bit first, so index c-1 is column c.
std::vector<Byte> bits(const Word* row, int W) {
  std::vector<Byte> out;
  for (int w = 1; w <= W; ++w)
    for (int b = 0; b < 64; ++b) out.push_back(static_cast<Byte>((row[w] >> b) & 1));
  return out;
}

// Columns 1..64 are bits 0..63 of word 1, and column 65 is bit 0 of word 2.
TEST(PackedLayout, CoordinateSixtyFiveStartsTheSecondWord) {
  EXPECT_EQ(packedWords(64), 1);
  EXPECT_EQ(packedWords(65), 2);
  PackedRows r = makeRows(2, 1, 65);
  for (int c = 1; c <= 65; ++c) r.bytes.a[1][c] = c == 65;
  packRowBinary(r.packed, r.bytes, 1);
  EXPECT_EQ(r.packed.a[1][1], 0u);
  EXPECT_EQ(r.packed.a[1][2], 1u);
  EXPECT_EQ(wordOfColumn(65), 2);
  EXPECT_EQ(bitOfColumn(65), Word{1});
  EXPECT_EQ(wordOfColumn(64), 1);
  EXPECT_EQ(bitOfColumn(64), Word{1} << 63);
  release(r);
}

TEST(PackedLayout, TernaryZeroRowIsBothPlanesUpToTheLengthOnly) {
  // In the complement encoding zero sets both planes, but only for columns 1..70; bits 71..128
  // stay 0 and the weight is 0.
  PackedRows r = makeRows(3, 1, 70);
  for (int c = 1; c <= 70; ++c) r.bytes.a[1][c] = 0;
  packRowComplement(r.packed, r.bytes, 1);
  const auto a = bits(r.packed.a[1], 2);
  const auto b = bits(r.packed.b[1], 2);
  for (int c = 1; c <= 128; ++c) {
    EXPECT_EQ(a[c - 1], c <= 70 ? 1 : 0) << c;
    EXPECT_EQ(b[c - 1], c <= 70 ? 1 : 0) << c;
  }
  EXPECT_EQ(weightTernary(r.packed.a[1], r.packed.b[1], 2), 0);
  release(r);
}

TEST(PackedLayout, WorkedRows) {
  struct Case {
    int q;
    std::vector<int> entries;
    Word a;
    Word b;
  };
  // Column c is bit c-1. For q = 3, the entries 1, 2, 0 pack to (a,b) = (1,0), (0,1), (1,1). For q
  // = 4 the same pairs encode 1, 2, 3, the value a + 2b.
  const Case cases[] = {{3, {1, 2, 0}, 0b101, 0b110}, {4, {1, 2, 3}, 0b101, 0b110}};
  for (const Case& k : cases) {
    PackedRows r = makeRows(k.q, 1, 3);
    for (int c = 1; c <= 3; ++c) r.bytes.a[1][c] = static_cast<Byte>(k.entries[c - 1]);
    packRow(k.q, r.packed, r.bytes, 1);
    EXPECT_EQ(r.packed.a[1][1], k.a) << "q=" << k.q;
    EXPECT_EQ(r.packed.b[1][1], k.b) << "q=" << k.q;
    release(r);
  }
}

TEST(PackedLayout, TernarySumOfWorkedRows) {
  PackedRows r = makeRows(3, 3, 3);
  // (1,2,0) + (2,2,1) mod 3 = (0,1,1), whose weight is 2.
  const int x[] = {1, 2, 0}, y[] = {2, 2, 1}, s[] = {0, 1, 1};
  for (int c = 1; c <= 3; ++c) {
    r.bytes.a[1][c] = static_cast<Byte>(x[c - 1]);
    r.bytes.a[2][c] = static_cast<Byte>(y[c - 1]);
    r.bytes.a[3][c] = static_cast<Byte>(s[c - 1]);
  }
  for (int i = 1; i <= 3; ++i) packRowComplement(r.packed, r.bytes, i);
  // The output planes are the x planes themselves, so adding in place is covered too.
  addTernary(r.packed.a[1], r.packed.b[1], r.packed.a[1], r.packed.b[1], r.packed.a[2],
             r.packed.b[2], 1);
  EXPECT_EQ(r.packed.a[1][1], r.packed.a[3][1]);
  EXPECT_EQ(r.packed.b[1][1], r.packed.b[3][1]);
  EXPECT_EQ(weightTernary(r.packed.a[1], r.packed.b[1], 1), 2);
  release(r);
}

TEST(PackedLayout, OmegaTimesElementsOverGF4) {
  // 0 + w*y for y = 1, 2, 3 gives w, w^2, 1.
  const int expected[] = {0, 2, 3, 1};
  for (int y = 1; y <= 3; ++y) {
    const Word xa[2] = {0, 0}, xb[2] = {0, 0};
    // Word 1 holds column 1. The low bit of y goes to plane a and the high bit to plane b, read
    // back as a + 2b.
    const Word ya[2] = {0, static_cast<Word>(y & 1)}, yb[2] = {0, static_cast<Word>(y >> 1)};
    Word sa[2] = {0, 0}, sb[2] = {0, 0};
    addOmegaQuaternary(sa, sb, xa, xb, ya, yb, 1);
    EXPECT_EQ(static_cast<int>(sa[1] | (sb[1] << 1)), expected[y]) << "y=" << y;
  }
}

TEST(PackedLayout, PackingTwiceGivesTheSameWordsAndDispatchFollowsQ) {
  for (int q : {2, 3, 4}) {
    ByteMatrix bytes = createByteMatrix(ByteMatrix{}, 2, 100, q);
    PackedMatrix packed = createPackedMatrix(PackedMatrix{}, 2, packedWords(100), q);
    std::mt19937 rng(q);
    for (int i = 1; i <= 2; ++i)
      for (int c = 1; c <= 100; ++c) bytes.a[i][c] = static_cast<Byte>(rng() % q);
    // packMatrix picks the packer from the matrix's q. Packing over already filled words must give
    // the same words, so no bits may linger from before.
    packMatrix(packed, bytes);
    // Word 2 of row 2 holds columns 65..100, the partly used last word.
    const Word first = packed.a[2][2];
    const Word firstB = packed.b[2][2];
    packMatrix(packed, bytes);
    EXPECT_EQ(packed.a[2][2], first);
    EXPECT_EQ(packed.b[2][2], firstB);
    int byteWeight = 0;
    for (int c = 1; c <= 100; ++c) byteWeight += bytes.a[2][c] != 0;
    EXPECT_EQ(packedWeight(q, packed, 2), byteWeight) << "q=" << q;
    releasePackedMatrix(packed);
    releaseByteMatrix(bytes);
  }
}

}  // namespace

}  // namespace tessera
