#include <cstdint>

#include "field/field_tables.h"
#include "invariants/column_invariants.h"
#include "invariants/incidence.h"

namespace tessera {

namespace {

void openClass(const std::int32_t (*G)[kMaxPositions], int k, int column, std::uint64_t key,
               ClassRepresentatives& classes, ColumnInvariants& invariants) {
  const int opened = ++classes.count;
  for (int row = 1; row <= k; ++row) classes.matrix[row][opened] = G[row][column];
  invariants.multiplicity[opened] = 1;
  classes.member[opened] = column;
  classes.key[opened] = key;
}

// The class whose representative is proportional to the column, 0 if none.
// The last class opened is the usual answer (columns come sorted), so it is
// looked at first.
int classOfKey(const ClassRepresentatives& classes, std::uint64_t key) {
  const int classCount = classes.count;
  if (classCount > 0 && classes.key[classCount] == key) return classCount;
  for (int c = 1; c < classCount; ++c)
    if (classes.key[c] == key) return c;
  return 0;
}

// Row of the only nonzero entry of the class representative, 0 if it has
// none or several.
int unitRowOf(const ClassRepresentatives& classes, int cls, int k) {
  int row = 0;
  for (int r = 1; r <= k; ++r) {
    if (classes.matrix[r][cls] == 0) continue;
    if (row != 0) return 0;
    row = r;
  }
  return row;
}

// Every binary column of a class's block gets the class's multiplicity; the
// designated column becomes the last of its block (a binary block has one).
void expandValues(int q, int classCount, ColumnInvariants& invariants) {
  const int width = incidenceBlockWidth(q);
  invariants.binaryColumnCount = classCount * width;
  for (int c = 1; c <= classCount; ++c)
    for (int b = (c - 1) * width + 1; b <= c * width; ++b)
      invariants.value[b] = invariants.multiplicity[c];
  invariants.designated *= width;
  invariants.value[0] = 0;
}

}  // namespace

std::uint64_t projectiveColumnKey(const std::int32_t (*G)[kMaxPositions], int k, int column,
                                  const Field& field) {
  const int q = field.q();
  const Field::Column& inv = field.inv();
  const Field::Table& mul = field.mul();
  int scale = 0;
  std::uint64_t key = 0;
  for (int row = 1; row <= k; ++row) {
    const int x = G[row][column];
    if (scale == 0 && x != 0) scale = inv[x];
    key = key * static_cast<std::uint64_t>(q) + static_cast<std::uint64_t>(mul[scale][x]);
  }
  return key;
}

void columnClasses(const std::int32_t (*G)[kMaxPositions], int k, int n, const Field& field,
                   ClassRepresentatives& classes, ColumnInvariants& invariants,
                   IntMatrix& colours) {
  const int q = field.q();
  classes.count = 0;
  invariants.designated = 0;
  const int redundancy = n - k;
  int column = 1;
  while (column <= redundancy && projectiveColumnKey(G, k, column, field) == 0)
    ++column;  // leading zeros
  for (; column <= redundancy; ++column) {
    const std::uint64_t key = projectiveColumnKey(G, k, column, field);
    const int cls = classOfKey(classes, key);
    if (cls != 0) {
      ++invariants.multiplicity[cls];
    } else {
      openClass(G, k, column, key, classes, invariants);
    }
  }

  bool covered[kMaxRows] = {};
  const int redundancyClasses = classes.count;
  for (int c = 1; c <= redundancyClasses; ++c) {
    const int row = unitRowOf(classes, c, k);
    if (row == 0) continue;
    ++invariants.multiplicity[c];
    covered[row] = true;
    if (row == k) invariants.designated = c;
  }
  for (int row = 1; row <= k; ++row) {
    if (covered[row]) continue;
    const int unit = ++classes.count;
    for (int r = 1; r <= k; ++r) classes.matrix[r][unit] = r == row ? 1 : 0;
    invariants.multiplicity[unit] = 1;
    classes.member[unit] = redundancy + row;
    classes.key[unit] = 0;  // never looked up again
    if (row == k) invariants.designated = unit;
  }

  expandValues(q, classes.count, invariants);
  invariants.q = q;
  sortIntoCells(invariants, colours);
}

}  // namespace tessera
