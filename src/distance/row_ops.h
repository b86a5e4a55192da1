// Row arithmetic over GF(q) shared by the reductions of the distance code:
// byte rows by table look-up, packed rows by plane arithmetic.
#pragma once

#include "field/field_tables.h"
#include "field/packed.h"
#include "field/plane_kernels.h"
#include "records/matrix_records.h"

namespace tessera {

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

// ---- packed rows, words 1..W, templates on the run's plane kernel ----------

// x += E * y.
template <class Kernel, int E>
void addScaledPackedBy(Word* xa, Word* xb, const Word* ya, const Word* yb, int W) {
  for (int i = 1; i <= W; ++i) {
    Word sa;
    Word sb;
    addScaledWordAt<Kernel, E>(xa, xb, ya, yb, i, sa, sb);
    xa[i] = sa;
    if constexpr (Kernel::twoPlanes) xb[i] = sb;
  }
}

// x += e * y for a nonzero element e.
template <class Kernel>
void addScaledPacked(Word* xa, Word* xb, const Word* ya, const Word* yb, int e, int W) {
  if constexpr (Kernel::nonzeroScalars >= 3)
    if (e == 3) return addScaledPackedBy<Kernel, 3>(xa, xb, ya, yb, W);
  if constexpr (Kernel::nonzeroScalars >= 2)
    if (e == 2) return addScaledPackedBy<Kernel, 2>(xa, xb, ya, yb, W);
  addScaledPackedBy<Kernel, 1>(xa, xb, ya, yb, W);
}

// x = e * x for a nonzero element e.
template <class Kernel>
void scalePacked(Word* xa, Word* xb, int e, int W) {
  for (int i = 1; i <= W; ++i) {
    Word sa;
    Word sb;
    scaledBy<Kernel>(e, xa[i], Kernel::twoPlanes ? xb[i] : 0, sa, sb);
    xa[i] = sa;
    if constexpr (Kernel::twoPlanes) xb[i] = sb;
  }
}

// Element at coordinate c of a packed vector.
template <class Kernel>
int packedElement(const Word* a, const Word* b, int c) {
  const int w = wordOfColumn(c);
  const Word bit = bitOfColumn(c);
  return Kernel::element((a[w] & bit) != 0, Kernel::twoPlanes && (b[w] & bit) != 0);
}

}  // namespace tessera
