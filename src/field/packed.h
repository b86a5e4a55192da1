// Bit-sliced (packed) vectors for q = 2, 3, 4.
//
// Coordinate c (from 1) lives in word (c-1)/64 + 1 at bit (c-1) mod 64 of
// each plane; words -1 and 0 of a row are per-row slots of the users and are
// never touched by the packers. Encodings (plane a, plane b):
//   q = 2: a = [x == 1]                      nonzero: a
//   q = 3: 0 -> (1,1), 1 -> (1,0), 2 -> (0,1)  nonzero: a xor b
//   q = 4: the 2-bit code of x (bit 0, bit 1)  nonzero: a or b
#pragma once

#include "field/field_tables.h"
#include "records/matrix_records.h"

namespace tessera {

// The word (from 1) of coordinate c in a packed row, and its bit in that word.
inline int wordOfColumn(int c) { return (c - 1) / 64 + 1; }
inline Word bitOfColumn(int c) { return Word{1} << ((c - 1) % 64); }

inline int packedWords(int n) { return wordOfColumn(n); }

inline void setBit(int c, Word* r) { r[wordOfColumn(c)] |= bitOfColumn(c); }

inline bool testBit(int c, const Word* r) { return (r[wordOfColumn(c)] & bitOfColumn(c)) != 0; }

void packRowBinary(PackedMatrix& P, const ByteMatrix& M, int i);
void packMatrixBinary(PackedMatrix& P, const ByteMatrix& M);
void packRowStandard(PackedMatrix& P, const ByteMatrix& M, int i);
void packRowComplement(PackedMatrix& P, const ByteMatrix& M, int i);
void packMatrixComplement(PackedMatrix& P, const ByteMatrix& M);
// Packs M into P in the encoding of M's q (2, 3 or 4; other q write nothing).
void packMatrix(PackedMatrix& P, const ByteMatrix& M);

// ---- plane arithmetic on words 1..W; results may overwrite an operand ----

// q = 2: s = x + y.
inline void addBinary(Word* sa, const Word* xa, const Word* ya, int W) {
  for (int i = 1; i <= W; ++i) sa[i] = xa[i] ^ ya[i];
}

// q = 4: s = x + y.
inline void addQuaternary(Word* sa, Word* sb, const Word* xa, const Word* xb, const Word* ya,
                          const Word* yb, int W) {
  for (int i = 1; i <= W; ++i) {
    sa[i] = xa[i] ^ ya[i];
    sb[i] = xb[i] ^ yb[i];
  }
}

// q = 4: s = x + w*y, w the element 2.
inline void addOmegaQuaternary(Word* sa, Word* sb, const Word* xa, const Word* xb, const Word* ya,
                               const Word* yb, int W) {
  for (int i = 1; i <= W; ++i) {
    const Word na = xa[i] ^ yb[i];
    const Word nb = xb[i] ^ ya[i] ^ yb[i];
    sa[i] = na;
    sb[i] = nb;
  }
}

// q = 3: one word of s = x + y in the complement encoding.
inline void addTernaryWord(Word xa, Word xb, Word ya, Word yb, Word& sa, Word& sb) {
  const Word f = (xa ^ ya) | (xb ^ yb);
  sa = f ^ (xb & yb);
  sb = f ^ (xa & ya);
}

// q = 3: s = x + y in the complement encoding.
inline void addTernary(Word* sa, Word* sb, const Word* xa, const Word* xb, const Word* ya,
                       const Word* yb, int W) {
  for (int i = 1; i <= W; ++i) addTernaryWord(xa[i], xb[i], ya[i], yb[i], sa[i], sb[i]);
}

inline int weightBinary(const Word* a, int W) {
  int w = 0;
  for (int i = 1; i <= W; ++i) w += popCount64(a[i]);
  return w;
}

inline int weightTernary(const Word* a, const Word* b, int W) {
  int w = 0;
  for (int i = 1; i <= W; ++i) w += popCount64(a[i] ^ b[i]);
  return w;
}

inline int weightQuaternary(const Word* a, const Word* b, int W) {
  int w = 0;
  for (int i = 1; i <= W; ++i) w += popCount64(a[i] | b[i]);
  return w;
}

}  // namespace tessera
