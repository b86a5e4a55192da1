// Reading the word stores back, and plain linear algebra on rows, for the
// distance tests.
#pragma once

#include <algorithm>
#include <vector>

#include "code_fixtures.h"
#include "distance/dual_code.h"
#include "distance/information_sets.h"
#include "distance/minimum_distance.h"
#include "distance/weight_distribution.h"
#include "field/packed.h"

namespace tessera::fixtures {

// Reads column c from the two bit planes a and b: GF(2) uses a alone; GF(3) gives 0 when the bits
// agree, 1 when only a is set and 2 when only b is set; any other q gives a + 2b.
inline int packedCoordinate(const Word* a, const Word* b, int c, int q) {
  const int w = wordOfColumn(c);
  const int x = (a[w] & bitOfColumn(c)) != 0 ? 1 : 0;
  const int y = (b[w] & bitOfColumn(c)) != 0 ? 1 : 0;
  if (q == 2) return x;
  if (q == 3) return x == y ? 0 : (x ? 1 : 2);
  return x | (y << 1);
}

// Stored word i as a row of n field elements.
inline Row storedWord(int i, int n, int q) {
  Row w(n, 0);
  if (usesPackedWords(engine)) {
    for (int c = 1; c <= n; ++c)
      w[c - 1] = packedCoordinate(engine.packedWordStore.a[i], engine.packedWordStore.b[i], c, q);
  } else {
    for (int c = 1; c <= n; ++c) w[c - 1] = engine.byteWordStore.a[i][c];
  }
  return w;
}

// Picks the store by the same usesPackedWords test as storedWord, so the weight and the word come
// from the same store.
inline int storedWeight(int i) {
  return usesPackedWords(engine) ? storedWeightPacked(engine.packedWordStore, i)
                                 : storedWeightBytes(engine.byteWordStore, i);
}

// The multiple of w whose first nonzero entry is 1.
inline Row normalised(Row w) {
  int lead = 0;
  for (int x : w)
    if (x != 0) {
      lead = x;
      break;
    }
  // An all-zero row has no entry to scale by and is returned unchanged.
  if (lead == 0) return w;
  const int inverse = testField.inv()[lead];
  for (int& x : w) x = testField.mul()[inverse][x];
  return w;
}

// Gauss-Jordan elimination on a copy: each column with a nonzero entry at or below row `rank`
// gives a pivot, which is scaled to 1 and cleared from every other row. The arithmetic uses
// testField, so useField must already match q.
inline int rankOf(Rows rows, int q) {
  (void)q;
  int rank = 0;
  const int n = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  for (int c = 0; c < n && rank < static_cast<int>(rows.size()); ++c) {
    int pivot = -1;
    for (int i = rank; i < static_cast<int>(rows.size()); ++i)
      if (rows[i][c] != 0) {
        pivot = i;
        break;
      }
    if (pivot < 0) continue;
    std::swap(rows[pivot], rows[rank]);
    const int inverse = testField.inv()[rows[rank][c]];
    for (int& x : rows[rank]) x = testField.mul()[inverse][x];
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      if (i == rank || rows[i][c] == 0) continue;
      // Adding the negated entry times the pivot row sets column c of row i to zero.
      const int factor = testField.neg()[rows[i][c]];
      for (int t = 0; t < n; ++t)
        rows[i][t] = testField.add()[rows[i][t]][testField.mul()[factor][rows[rank][t]]];
    }
    ++rank;
  }
  return rank;
}

// Sums x[c] y[c] in the field over the length of x, so y needs at least that many entries.
inline int innerProduct(const Row& x, const Row& y) {
  int s = 0;
  for (std::size_t c = 0; c < x.size(); ++c) s = testField.add()[s][testField.mul()[x[c]][y[c]]];
  return s;
}

// Copies the first M.rows rows of the 1-based matrix into 0-based rows.
inline Rows rowsOf(const ByteMatrix& M) {
  Rows rows;
  for (int i = 1; i <= M.rows; ++i) {
    Row r(M.n);
    for (int c = 1; c <= M.n; ++c) r[c - 1] = M.a[i][c];
    rows.push_back(r);
  }
  return rows;
}

}  // namespace tessera::fixtures
