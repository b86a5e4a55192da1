// The word arithmetic of bit-plane vectors (field/packed.h), one kernel per
// field that has planes, chosen once per run from the Field.
//
// A kernel is a type with static members only, so that a routine written as
// a template on it compiles to the plain plane arithmetic of its field:
//   twoPlanes           plane b carries information (GF(3), GF(4));
//   nonzeroScalars      the nonzero elements e = 1..nonzeroScalars;
//   zeroWord            the plane word of 64 zero coordinates (both planes);
//   nonzero(a, b)       the coordinates of a word that are not zero;
//   scaled<E>(a, b)     the planes of E * x;
//   addScaled<E>(x, y)  the planes of x + E * y;
//   element(x, y)       the element whose bits on the two planes are x, y;
//   clearOutside(...)   the planes with the coordinates outside a mask zero.
// Callers reach the kernel of their run through withPlaneKernel; every other
// question of the field goes to the Field itself.
#pragma once

#include "field/field_tables.h"
#include "field/packed.h"
#include "records/matrix_records.h"

namespace tessera {

template <int Q>
struct PlaneKernel;

// GF(2): one plane, a = [x == 1]; plane b stays unread.
template <>
struct PlaneKernel<2> {
  static constexpr int q = 2;
  static constexpr bool twoPlanes = false;
  static constexpr int nonzeroScalars = 1;
  static constexpr Word zeroWord = 0;

  static Word nonzero(Word a, Word /*b*/) { return a; }
  template <int E>
  static void scaled(Word a, Word /*b*/, Word& sa, Word& sb) {
    sa = a;
    sb = 0;
  }
  template <int E>
  static void addScaled(Word xa, Word /*xb*/, Word ya, Word /*yb*/, Word& sa, Word& sb) {
    sa = xa ^ ya;
    sb = 0;
  }
  static int element(bool x, bool /*y*/) { return x ? 1 : 0; }
  static void clearOutside(Word mask, Word& a, Word& b) {
    a &= mask;
    b = 0;
  }
};

// GF(3) in the complement code: 0 -> (1,1), 1 -> (1,0), 2 -> (0,1). Twice a
// word is the word with its planes swapped.
template <>
struct PlaneKernel<3> {
  static constexpr int q = 3;
  static constexpr bool twoPlanes = true;
  static constexpr int nonzeroScalars = 2;
  static constexpr Word zeroWord = allOnes;

  static Word nonzero(Word a, Word b) { return a ^ b; }
  template <int E>
  static void scaled(Word a, Word b, Word& sa, Word& sb) {
    sa = E == 2 ? b : a;
    sb = E == 2 ? a : b;
  }
  template <int E>
  static void addScaled(Word xa, Word xb, Word ya, Word yb, Word& sa, Word& sb) {
    Word ta;
    Word tb;
    scaled<E>(ya, yb, ta, tb);
    addTernaryWord(xa, xb, ta, tb, sa, sb);
  }
  static int element(bool x, bool y) { return x == y ? 0 : (x ? 1 : 2); }
  static void clearOutside(Word mask, Word& a, Word& b) {
    a |= ~mask;
    b |= ~mask;
  }
};

// GF(4): the 2-bit code of x on the planes (bit 0 on a, bit 1 on b); times w
// maps (a, b) to (b, a ^ b), times w^2 = w + 1 to (a ^ b, a).
template <>
struct PlaneKernel<4> {
  static constexpr int q = 4;
  static constexpr bool twoPlanes = true;
  static constexpr int nonzeroScalars = 3;
  static constexpr Word zeroWord = 0;

  static Word nonzero(Word a, Word b) { return a | b; }
  template <int E>
  static void scaled(Word a, Word b, Word& sa, Word& sb) {
    if constexpr (E == 2) {
      sa = b;
      sb = a ^ b;
    } else if constexpr (E == 3) {
      sa = a ^ b;
      sb = a;
    } else {
      sa = a;
      sb = b;
    }
  }
  template <int E>
  static void addScaled(Word xa, Word xb, Word ya, Word yb, Word& sa, Word& sb) {
    Word ta;
    Word tb;
    scaled<E>(ya, yb, ta, tb);
    sa = xa ^ ta;
    sb = xb ^ tb;
  }
  static int element(bool x, bool y) { return (x ? 1 : 0) | (y ? 2 : 0); }
  static void clearOutside(Word mask, Word& a, Word& b) {
    a &= mask;
    b &= mask;
  }
};

// Word w of x + E * y, for rows held as planes. Plane b is read only where
// the field has one: a binary run may never allocate it.
template <class Kernel, int E>
inline void addScaledWordAt(const Word* xa, const Word* xb, const Word* ya, const Word* yb, int w,
                            Word& sa, Word& sb) {
  if constexpr (Kernel::twoPlanes)
    Kernel::template addScaled<E>(xa[w], xb[w], ya[w], yb[w], sa, sb);
  else
    Kernel::template addScaled<E>(xa[w], 0, ya[w], 0, sa, sb);
}

// Calls `visit` with the plane kernel of the field (an empty object whose
// type is the kernel) and returns what it returns. Called once at the entry
// of a routine, so that its loops are compiled for one field. The field must
// have a plane encoding; code whose words may be bytes asks bitPlanes() first.
template <class Visitor>
decltype(auto) withPlaneKernel(const Field& field, Visitor&& visit) {
  switch (field.planeEncoding()) {
    case PlaneEncoding::binary:
      return visit(PlaneKernel<2>{});
    case PlaneEncoding::ternary:
      return visit(PlaneKernel<3>{});
    default:
      return visit(PlaneKernel<4>{});
  }
}

// Calls kernel.template scaled<e> for a nonzero element e known only at run time.
template <class Kernel>
void scaledBy(int e, Word a, Word b, Word& sa, Word& sb) {
  if constexpr (Kernel::nonzeroScalars >= 3)
    if (e == 3) return Kernel::template scaled<3>(a, b, sa, sb);
  if constexpr (Kernel::nonzeroScalars >= 2)
    if (e == 2) return Kernel::template scaled<2>(a, b, sa, sb);
  Kernel::template scaled<1>(a, b, sa, sb);
}

}  // namespace tessera
