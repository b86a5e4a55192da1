#include "field/plane_kernels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessera {

namespace {

// Every pair of elements (x, y) in one coordinate each of a packed word pair:
// coordinate i holds x = i % q, y = i / q % q. Packing goes through the
// packers of field/packed.h, so the kernels are checked against the encoding
// the engine's words really have.
struct PairWords {
  ByteMatrix bytes;
  PackedMatrix packed;
  int count = 0;
};

PairWords everyPair(int q) {
  PairWords p;
  p.count = q * q;
  p.bytes = createByteMatrix(ByteMatrix{}, 2, p.count, q);
  p.packed = createPackedMatrix(PackedMatrix{}, 2, packedWords(p.count), q);
  for (int i = 0; i < p.count; ++i) {
    p.bytes.a[1][i + 1] = static_cast<Byte>(i % q);
    p.bytes.a[2][i + 1] = static_cast<Byte>(i / q % q);
  }
  p.bytes.rows = 2;
  packMatrix(p.packed, p.bytes);
  return p;
}

void release(PairWords& p) {
  p.bytes = releaseByteMatrix(p.bytes);
  p.packed = releasePackedMatrix(p.packed);
}

// Reads coordinate c of the planes (a, b) through the kernel.
template <class Kernel>
int elementAt(Word a, Word b, int c) {
  const Word bit = bitOfColumn(c);
  return Kernel::element((a & bit) != 0, (b & bit) != 0);
}

// x + E y and E y, coordinate by coordinate, against the field's tables.
template <class Kernel, int E>
void expectScaledSumsMatchTheTables(const Field& field, const PairWords& p) {
  const Word xa = p.packed.a[1][1], xb = p.packed.b[1][1];
  const Word ya = p.packed.a[2][1], yb = p.packed.b[2][1];
  Word sa, sb, ta, tb;
  Kernel::template addScaled<E>(xa, xb, ya, yb, sa, sb);
  Kernel::template scaled<E>(ya, yb, ta, tb);
  const Word nonzero = Kernel::nonzero(sa, sb);
  for (int c = 1; c <= p.count; ++c) {
    const int x = p.bytes.a[1][c];
    const int y = p.bytes.a[2][c];
    const int product = field.mul()[E][y];
    const int sum = field.add()[x][product];
    const std::string where = "x=" + std::to_string(x) + " y=" + std::to_string(y);
    EXPECT_EQ(elementAt<Kernel>(sa, sb, c), sum) << where << " E=" << E;
    EXPECT_EQ(elementAt<Kernel>(ta, tb, c), product) << where << " E=" << E;
    EXPECT_EQ((nonzero & bitOfColumn(c)) != 0, sum != 0) << where << " E=" << E;
  }
}

template <class Kernel>
void expectKernelMatchesTheField(const Field& field) {
  ASSERT_EQ(Kernel::q, field.q());
  ASSERT_EQ(Kernel::nonzeroScalars, field.q() - 1);
  PairWords p = everyPair(field.q());
  expectScaledSumsMatchTheTables<Kernel, 1>(field, p);
  if constexpr (Kernel::nonzeroScalars >= 2) expectScaledSumsMatchTheTables<Kernel, 2>(field, p);
  if constexpr (Kernel::nonzeroScalars >= 3) expectScaledSumsMatchTheTables<Kernel, 3>(field, p);

  // The zero word reads as zero everywhere; clearing outside a mask keeps
  // the coordinates inside and zeroes the others; scaledBy follows E.
  const Word keep = 0x0f0fULL;
  Word a = p.packed.a[1][1];
  Word b = p.packed.b[1][1];
  Kernel::clearOutside(keep, a, b);
  for (int c = 1; c <= p.count; ++c) {
    EXPECT_EQ(elementAt<Kernel>(Kernel::zeroWord, Kernel::zeroWord, c), 0);
    const bool inside = (keep & bitOfColumn(c)) != 0;
    EXPECT_EQ(elementAt<Kernel>(a, b, c), inside ? p.bytes.a[1][c] : 0) << "c=" << c;
  }
  for (int e = 1; e <= Kernel::nonzeroScalars; ++e) {
    Word sa, sb;
    scaledBy<Kernel>(e, p.packed.a[2][1], p.packed.b[2][1], sa, sb);
    for (int c = 1; c <= p.count; ++c)
      EXPECT_EQ(elementAt<Kernel>(sa, sb, c), field.mul()[e][p.bytes.a[2][c]]) << "e=" << e;
  }
  release(p);
}

TEST(PlaneKernels, ArithmeticOfEveryKernelMatchesTheFieldTables) {
  for (int q : {2, 3, 4}) {
    SCOPED_TRACE("q=" + std::to_string(q));
    const Field field(q);
    int visits = 0;
    withPlaneKernel(field, [&](auto kernel) {
      expectKernelMatchesTheField<decltype(kernel)>(field);
      ++visits;
    });
    EXPECT_EQ(visits, 1);
  }
}

// The named questions of the field that the layers above ask instead of q.
TEST(PlaneKernels, TheFieldAnswersItsNamedQuestions) {
  struct Case {
    int q;
    PlaneEncoding encoding;
    bool characteristicTwo;
    bool frobenius;
  };
  const std::vector<Case> cases = {
      {2, PlaneEncoding::binary, true, false},    {3, PlaneEncoding::ternary, false, false},
      {4, PlaneEncoding::quaternary, true, true}, {5, PlaneEncoding::none, false, false},
      {7, PlaneEncoding::none, false, false},
  };
  for (const Case& c : cases) {
    const Field field(c.q);
    EXPECT_EQ(field.planeEncoding(), c.encoding) << "q=" << c.q;
    EXPECT_EQ(field.hasCharacteristicTwo(), field.add()[1][1] == 0) << "q=" << c.q;
    EXPECT_EQ(field.hasCharacteristicTwo(), c.characteristicTwo) << "q=" << c.q;
    EXPECT_EQ(field.hasFrobenius(), c.frobenius) << "q=" << c.q;
    bool conjugationMoves = false;
    for (int x = 0; x < c.q; ++x) conjugationMoves |= field.conjugate(x) != x;
    EXPECT_EQ(field.hasFrobenius(), conjugationMoves) << "q=" << c.q;
    // Words in bytes keep the encoding of the elements: code that packs
    // values of its own still asks it.
    EXPECT_EQ(Field(c.q, WordLayout::bytes).planeEncoding(), c.encoding) << "q=" << c.q;
  }
}

}  // namespace

}  // namespace tessera
