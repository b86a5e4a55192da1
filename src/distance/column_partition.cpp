/*
 * Splits columns 1..invt.N into cells of equal invt.value. Columns are ordered by value, with ties
 * kept in column order, and each run of equal values becomes one cell. The first nonzero cell
 * value becomes invt.mainval, and each column's cell number goes into row 0 of colourMatrix.
 * partitionColumns runs this on the columns of canonInput when q is at most 4, and can first fold
 * input colours into the values.
 */
#include <algorithm>

#include "canonical/canon_input.h"
#include "distance/distw.h"
#include "records/checks.h"

InvariantRecord invt;
InputColours invcolv;

namespace {

constexpr const char* kModule = "distw";

void sortOrderByValue() {
  const int N = invt.N;
  for (int i = 1; i <= N; ++i) invt.order[i] = i;
  // Ties broken by column number: the order of a stable sort, without the
  // buffer a stable sort would allocate.
  std::sort(invt.order + 1, invt.order + N + 1, [](int x, int y) {
    return invt.value[x] != invt.value[y] ? invt.value[x] < invt.value[y] : x < y;
  });
}

void formCells() {
  invt.cellCount = 0;
  for (int j = 1; j <= invt.N; ++j) {
    const int column = invt.order[j];
    // The order is sorted, so cells are numbered in rising value.
    if (j == 1 || invt.value[column] != invt.value[invt.order[j - 1]]) {
      ++invt.cellCount;
      invt.cellSize[invt.cellCount] = 0;
      invt.cellValue[invt.cellCount] = invt.value[column];
    }
    ++invt.cellSize[invt.cellCount];
    invt.cellOf[column] = invt.cellCount;
  }
}

void chooseMainValue() {
  for (int cell = 1; cell <= invt.cellCount; ++cell) {
    if (invt.cellValue[cell] != 0) {
      invt.mainval = invt.cellValue[cell];
      return;
    }
  }
  // Reached when every cell value is zero or there are no columns.
  failCheck(kModule, 1132, "-1==invt.mainval");
}

void writeColourMatrix() {
  colourMatrix = ensureIntMatrix(colourMatrix, 0, invt.N, invt.q);
  for (int i = 1; i <= invt.N; ++i) colourMatrix.a[0][i] = invt.cellOf[i];
}

void combineWithInputColours() {
  std::int64_t largest = 0;
  for (int i = 1; i <= invt.N; ++i) largest = std::max(largest, invt.value[i]);
  for (int i = 1; i <= invt.N; ++i) {
    if (invcolv.INPinvcolval[i] < 0) failCheck(kModule, 1153, "(invcolv.INPinvcolval[i]-1)<(-1)");
    // A column's value gains (colour − 1) times the largest value. With largest 5, value 3 with
    // colour 1 stays 3 and value 3 with colour 2 becomes 8.
    invt.value[i] += static_cast<std::int64_t>(invcolv.INPinvcolval[i] - 1) * largest;
  }
}

}  // namespace

void sortIntoCells() {
  sortOrderByValue();
  formCells();
  chooseMainValue();
  writeColourMatrix();
}

void partitionColumns() {
  const int q = canonInput.q;
  // For fields above 4 the partition is left as it was and useColumnColours is not set here.
  if (q > 4) return;
  invt.N = canonInput.n;
  invt.q = q;
  if (invt.combineInput == 1 && invt.N > 0) combineWithInputColours();
  sortIntoCells();
  useColumnColours = 1;
}
