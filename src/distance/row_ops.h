// Row arithmetic over GF(q) shared by the reductions of the distance code:
// byte rows by table look-up, packed rows by plane arithmetic.
#pragma once

#include "field/field_tables.h"
#include "field/packed.h"
#include "records/matrix_records.h"

// row[c] += e * src[c] for c = 1..n.
inline void addScaledRow(const Field& field, Byte* row, const Byte* src, int e, int n) {
  const Field::Table& add = field.add();
  const std::int32_t* times = field.mul()[e];
  for (int c = 1; c <= n; ++c) row[c] = static_cast<Byte>(add[row[c]][times[src[c]]]);
}

inline void scaleRow(const Field& field, Byte* row, int e, int n) {
  const std::int32_t* times = field.mul()[e];
  for (int c = 1; c <= n; ++c) row[c] = static_cast<Byte>(times[row[c]]);
}

inline void copyRow(Byte* dst, const Byte* src, int n) {
  for (int c = 1; c <= n; ++c) dst[c] = src[c];
}

// Eliminates from `row` the pivots of the first `count` rows of `pivotRows`,
// whose pivot columns are pivots[1..count].
inline void eliminatePivots(const Field& field, Byte* row, Byte* const* pivotRows,
                            const int* pivots, int count, int n) {
  for (int i = 1; i <= count; ++i) {
    const int b = row[pivots[i]];
    if (b != 0) addScaledRow(field, row, pivotRows[i], field.neg()[b], n);
  }
}

// Makes rows[s] monic at column p and clears column p from rows 1..s-1.
inline void normaliseAndClearAbove(const Field& field, Byte* const* rows, int s, int p, int n) {
  scaleRow(field, rows[s], field.inv()[rows[s][p]], n);
  for (int i = 1; i < s; ++i) {
    const int c = rows[i][p];
    if (c != 0) addScaledRow(field, rows[i], rows[s], field.neg()[c], n);
  }
}

// ---- packed rows (q = 2, 3, 4), words 1..W -----------------------------------

// Plane words of e * (a, b) for a nonzero element e.
inline void scaledPlanes(int q, int e, Word a, Word b, Word& sa, Word& sb) {
  sa = a;
  sb = b;
  if (q == 3 && e == 2) {  // negation swaps the planes of the complement code
    sa = b;
    sb = a;
  } else if (q == 4 && e == 2) {  // times w
    sa = b;
    sb = a ^ b;
  } else if (q == 4 && e == 3) {  // times w^2 = w + 1
    sa = a ^ b;
    sb = a;
  }
}

// x += e * y.
inline void addScaledPacked(int q, Word* xa, Word* xb, const Word* ya, const Word* yb, int e,
                            int W) {
  for (int i = 1; i <= W; ++i) {
    Word sa;
    Word sb;
    scaledPlanes(q, e, ya[i], q == 2 ? 0 : yb[i], sa, sb);
    if (q == 3) {
      const Word f = (xa[i] ^ sa) | (xb[i] ^ sb);
      const Word na = f ^ (xb[i] & sb);
      const Word nb = f ^ (xa[i] & sa);
      xa[i] = na;
      xb[i] = nb;
    } else {
      xa[i] ^= sa;
      if (q == 4) xb[i] ^= sb;
    }
  }
}

// x = e * x.
inline void scalePacked(int q, Word* xa, Word* xb, int e, int W) {
  for (int i = 1; i <= W; ++i) {
    Word sa;
    Word sb;
    scaledPlanes(q, e, xa[i], q == 2 ? 0 : xb[i], sa, sb);
    xa[i] = sa;
    if (q != 2) xb[i] = sb;
  }
}

// Nonzero positions of one word of a packed vector.
inline Word nonzeroBits(int q, Word a, Word b) {
  if (q == 3) return a ^ b;
  if (q == 4) return a | b;
  return a;
}

// Element at coordinate c of a packed vector.
inline int packedElement(int q, const Word* a, const Word* b, int c) {
  const int w = wordOfColumn(c);
  const Word bit = bitOfColumn(c);
  const int x = (a[w] & bit) != 0 ? 1 : 0;
  const int y = q == 2 ? 0 : ((b[w] & bit) != 0 ? 1 : 0);
  if (q == 3) return x == y ? 0 : (x ? 1 : 2);
  return x | (y << 1);
}
