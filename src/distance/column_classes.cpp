#include <cstdint>

#include "distance/distw.h"
#include "field/field_tables.h"

std::int32_t classMatrix[kMaxRows][kMaxPositions];
int classCount = 0;

namespace {

// The column scaled so that its first nonzero entry is 1, read as a number
// in base q (7^19 still fits in 64 bits). Proportional columns, and only
// they, share a key; the zero column has key 0.
std::uint64_t projectiveKey(const std::int32_t (*G)[kMaxPositions], int k, int column, int q) {
  int scale = 0;
  std::uint64_t key = 0;
  for (int row = 1; row <= k; ++row) {
    const int x = G[row][column];
    if (scale == 0 && x != 0) scale = fieldInv[x];
    key = key * static_cast<std::uint64_t>(q) + static_cast<std::uint64_t>(fieldMul[scale][x]);
  }
  return key;
}

std::uint64_t classKey[kMaxPositions + kMaxRows];

void openClass(const std::int32_t (*G)[kMaxPositions], int k, int column, std::uint64_t key) {
  ++classCount;
  for (int row = 1; row <= k; ++row) classMatrix[row][classCount] = G[row][column];
  invt.multiplicity[classCount] = 1;
  classKey[classCount] = key;
}

// The class whose representative is proportional to the column, 0 if none.
// The last class opened is the usual answer (columns come sorted), so it is
// looked at first.
int classOfKey(std::uint64_t key) {
  if (classCount > 0 && classKey[classCount] == key) return classCount;
  for (int c = 1; c < classCount; ++c)
    if (classKey[c] == key) return c;
  return 0;
}

// Row of the only nonzero entry of the class representative, 0 if it has
// none or several.
int unitRowOf(int cls, int k) {
  int row = 0;
  for (int r = 1; r <= k; ++r) {
    if (classMatrix[r][cls] == 0) continue;
    if (row != 0) return 0;
    row = r;
  }
  return row;
}

void expandValues(int q) {
  if (q == 2) {
    invt.N = classCount;
    for (int c = 1; c <= classCount; ++c) invt.value[c] = invt.multiplicity[c];
  } else {
    const int width = 2 * (q - 1);
    invt.N = classCount * width;
    for (int c = 1; c <= classCount; ++c)
      for (int b = (c - 1) * width + 1; b <= c * width; ++b) invt.value[b] = invt.multiplicity[c];
    invt.designated *= width;
  }
  invt.value[0] = 0;
}

}  // namespace

void columnClasses(const std::int32_t (*G)[kMaxPositions], int k, int n, int q) {
  classCount = 0;
  invt.designated = 0;
  const int redundancy = n - k;
  int column = 1;
  while (column <= redundancy && projectiveKey(G, k, column, q) == 0) ++column;  // leading zeros
  for (; column <= redundancy; ++column) {
    const std::uint64_t key = projectiveKey(G, k, column, q);
    const int cls = classOfKey(key);
    if (cls != 0) {
      ++invt.multiplicity[cls];
    } else {
      openClass(G, k, column, key);
    }
  }

  bool covered[kMaxRows] = {};
  const int redundancyClasses = classCount;
  for (int c = 1; c <= redundancyClasses; ++c) {
    const int row = unitRowOf(c, k);
    if (row == 0) continue;
    ++invt.multiplicity[c];
    covered[row] = true;
    if (row == k) invt.designated = c;
  }
  for (int row = 1; row <= k; ++row) {
    if (covered[row]) continue;
    ++classCount;
    for (int r = 1; r <= k; ++r) classMatrix[r][classCount] = r == row ? 1 : 0;
    invt.multiplicity[classCount] = 1;
    classKey[classCount] = 0;  // never looked up again
    if (row == k) invt.designated = classCount;
  }

  expandValues(q);
  invt.q = q;
  sortIntoCells();
}
