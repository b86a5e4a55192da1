#include "canonical/refinement.h"

#include <bit>
#include <utility>

#include "canonical/canon_input.h"
#include "field/packed.h"
#include "records/matrix_records.h"

namespace {

// Pieces of a row cell fold into the hash by 3 mod 11, pieces of a column
// cell by 5 mod 33.
constexpr std::uint64_t kRowFactor = 3;
constexpr std::uint64_t kRowModulus = 11;
constexpr std::uint64_t kColumnFactor = 5;
constexpr std::uint64_t kColumnModulus = 33;
constexpr int kInvariantModulus = 11111;

// Bit-packed copies of canonInput, by rows and by columns, so that the count
// of a row in a column cell (or of a column in a row cell) is a few
// population counts against a mask of the cell instead of a walk over it.
PackedMatrix rowBits;     // row x: bit y - 1 set where entry (x, y) is 1
PackedMatrix columnBits;  // column y: bit x - 1 set where entry (x, y) is 1
PackedMatrix cellMask;    // row 0: the elements of the splitting cell
bool bitsReady = false;

// The packed layout without the start-up bit tables, which a canonical form
// computed on its own (as the tests do) need not have.
void markElement(Word* row, int element) {
  row[(element - 1) / 64 + 1] |= Word{1} << ((element - 1) % 64);
}

// Builds the mask of a cell of `size` elements; false when counting directly
// is cheaper (cells smaller than the words of a row).
bool buildMask(const int* elements, int size, int words) {
  if (!bitsReady || size <= words) return false;
  Word* mask = cellMask.a[0];
  for (int w = 1; w <= words; ++w) mask[w] = 0;
  for (int k = 0; k < size; ++k) markElement(mask, elements[k]);
  return true;
}

int maskedCount(const Word* bits, int words) {
  const Word* mask = cellMask.a[0];
  int count = 0;
  for (int w = 1; w <= words; ++w) count += std::popcount(bits[w] & mask[w]);
  return count;
}

struct RowsAgainstColumnCell {
  const int* columns;
  int size;
  bool masked;
  int operator()(int row) const {
    if (masked) return maskedCount(rowBits.a[row], rowBits.n);
    const Byte* entries = canonInput.a[row];
    int count = 0;
    for (int k = 0; k < size; ++k) count += entries[columns[k]] == 1;
    return count;
  }
};

struct ColumnsAgainstRowCell {
  const int* rows;
  int size;
  bool masked;
  int operator()(int column) const {
    if (masked) return maskedCount(columnBits.a[column], columnBits.n);
    int count = 0;
    for (int k = 0; k < size; ++k) count += canonInput.a[rows[k]][column] == 1;
    return count;
  }
};

// Splits every cell of `work` by the counts that countOf gives its elements
// (a stable counting sort, pieces in increasing count) and replaces `work` by
// the result, built in `build`. Each cell of two or more elements folds its
// pieces into the hash; singletons pass through and empty cells disappear.
template <typename CountOf>
void splitEveryCell(OrderedPartition& work, OrderedPartition& build, CountOf countOf,
                    std::uint64_t factor, std::uint64_t modulus) {
  CanonWorkspace& w = canonWorkspace;
  int* counts = w.elementCounts;
  int* histogram = w.countHistogram;
  int* start = w.countStart;
  int cells = 0;
  for (int t = 1; t <= work.cellCount; ++t) {
    const int first = work.cellStart[t];
    const int size = work.cellSize[t];
    if (size == 1) {
      build.elements[first] = work.elements[first];
      ++cells;
      build.cellStart[cells] = first;
      build.cellSize[cells] = 1;
      continue;
    }
    if (size == 0) continue;  // an unused colour: the cell disappears
    int low = countOf(work.elements[first]);
    int top = low;
    counts[0] = low;
    for (int i = 1; i < size; ++i) {
      counts[i] = countOf(work.elements[first + i]);
      if (counts[i] > top) top = counts[i];
      if (counts[i] < low) low = counts[i];
    }
    if (low == top) {  // the usual case: the cell does not split
      ++cells;
      build.cellStart[cells] = first;
      build.cellSize[cells] = size;
      w.refinementHash = (w.refinementHash + static_cast<std::uint64_t>(size) * factor) % modulus;
      for (int i = 0; i < size; ++i) build.elements[first + i] = work.elements[first + i];
      continue;
    }
    for (int v = low; v <= top; ++v) histogram[v - low] = 0;
    for (int i = 0; i < size; ++i) ++histogram[counts[i] - low];
    int offset = 0;
    for (int v = low; v <= top; ++v) {
      const int pieceSize = histogram[v - low];
      if (pieceSize == 0) continue;
      start[v - low] = offset;
      ++cells;
      build.cellStart[cells] = first + offset;
      build.cellSize[cells] = pieceSize;
      const auto relStart = static_cast<std::uint64_t>(offset + 1);
      w.refinementHash =
          (w.refinementHash + relStart * static_cast<std::uint64_t>(pieceSize) * factor) % modulus;
      offset += pieceSize;
    }
    for (int i = 0; i < size; ++i)
      build.elements[first + start[counts[i] - low]++] = work.elements[first + i];
  }
  build.cellCount = cells;
  build.elementCount = work.elementCount;
  std::swap(work, build);
}

// After a pass that split cells of `before` into those of `after`: every
// piece becomes active except one per cell of `before`, its largest (the
// first of equal largest ones, or the last when preferLast).
void activateSmallerPieces(const OrderedPartition& before, const OrderedPartition& after,
                           int* largest, int* active, int& activeCount, bool preferLast) {
  for (int u = 1; u <= after.cellCount; ++u) largest[u] = 0;
  int u = 1;
  for (int t = 1; t <= before.cellCount; ++t) {
    const int end = before.cellStart[t] + before.cellSize[t];
    int chosen = 0;
    int chosenSize = -1;
    for (; u <= after.cellCount && after.cellStart[u] < end; ++u) {
      const int size = after.cellSize[u];
      if (size > chosenSize || (preferLast && size == chosenSize)) {
        chosen = u;
        chosenSize = size;
      }
    }
    if (chosen != 0) largest[chosen] = 1;
  }
  activeCount = 0;
  for (int v = 1; v <= after.cellCount; ++v)
    if (largest[v] == 0) active[++activeCount] = v;
}

void activateAll(int* active, int& activeCount, int cellCount) {
  for (int v = 1; v <= cellCount; ++v) active[v] = v;
  activeCount = cellCount;
}

}  // namespace

void rowPass(const OrderedPartition& p, OrderedPartition& q) {
  CanonWorkspace& w = canonWorkspace;
  OrderedPartition& work = w.rowWork;
  w.activeRowCount = 0;
  copyPartition(work, q);
  for (int k = 1; k <= w.activeColumnCount; ++k) {
    const int c = w.activeColumnCells[k];
    const int* columns = p.elements + p.cellStart[c];
    const bool masked = buildMask(columns, p.cellSize[c], rowBits.n);
    RowsAgainstColumnCell countOf{columns, p.cellSize[c], masked};
    splitEveryCell(work, w.rowBuild, countOf, kRowFactor, kRowModulus);
  }
  if (w.firstPass == 1) {
    w.firstPass = 0;
    activateAll(w.activeRowCells, w.activeRowCount, work.cellCount);
  } else if (work.cellCount == q.cellCount) {
    return;
  } else {
    activateSmallerPieces(q, work, w.rowLargest, w.activeRowCells, w.activeRowCount, false);
  }
  copyPartition(q, work);
}

void columnPass(OrderedPartition& p, const OrderedPartition& q) {
  CanonWorkspace& w = canonWorkspace;
  OrderedPartition& work = w.columnWork;
  w.activeColumnCount = 0;
  copyPartition(work, p);
  for (int k = 1; k <= w.activeRowCount; ++k) {
    const int r = w.activeRowCells[k];
    const int* rows = q.elements + q.cellStart[r];
    const bool masked = buildMask(rows, q.cellSize[r], columnBits.n);
    ColumnsAgainstRowCell countOf{rows, q.cellSize[r], masked};
    splitEveryCell(work, w.columnBuild, countOf, kColumnFactor, kColumnModulus);
  }
  if (w.firstPass == 1) {
    w.firstPass = 0;
    activateAll(w.activeColumnCells, w.activeColumnCount, work.cellCount);
  } else if (work.cellCount == p.cellCount) {
    return;
  } else {
    activateSmallerPieces(p, work, w.columnLargest, w.activeColumnCells, w.activeColumnCount, true);
  }
  copyPartition(p, work);
}

void prepareRefinementBits() {
  const int rows = canonInput.rows;
  const int columns = canonInput.n;
  const int rowWords = packedWords(columns);
  const int columnWords = packedWords(rows);
  rowBits = ensurePackedMatrix(rowBits, rows, rowWords, 2);
  columnBits = ensurePackedMatrix(columnBits, columns, columnWords, 2);
  cellMask = ensurePackedMatrix(cellMask, 0, rowWords > columnWords ? rowWords : columnWords, 2);
  for (int y = 1; y <= columns; ++y)
    for (int w = 1; w <= columnWords; ++w) columnBits.a[y][w] = 0;
  for (int x = 1; x <= rows; ++x) {
    packRowBinary(rowBits, canonInput, x);
    const Byte* entries = canonInput.a[x];
    for (int y = 1; y <= columns; ++y)
      if (entries[y] == 1) markElement(columnBits.a[y], x);
  }
  bitsReady = true;
}

void forgetRefinementBits() { bitsReady = false; }

void refinePartitions(OrderedPartition& p, OrderedPartition& q, int mode) {
  CanonWorkspace& w = canonWorkspace;
  w.refinementHash = 0;
  if (mode == kInitialRefinement) {
    activateAll(w.activeColumnCells, w.activeColumnCount, p.cellCount);
    w.firstPass = 1;
    rowPass(p, q);
    w.firstPass = 1;
    columnPass(p, q);
  } else {
    w.firstPass = 0;
    rowPass(p, q);
    columnPass(p, q);
  }
  for (;;) {
    if (w.activeColumnCount == 0) return;
    const int rowCells = q.cellCount;
    rowPass(p, q);
    if (q.cellCount == rowCells) {
      w.activeRowCount = 0;
      w.activeColumnCount = 0;
      return;
    }
    if (w.activeRowCount == 0) {
      w.activeColumnCount = 0;
      return;
    }
    const int columnCells = p.cellCount;
    columnPass(p, q);
    if (p.cellCount == columnCells) {
      w.activeColumnCount = 0;
      return;
    }
  }
}

std::uint64_t refinementHash() { return canonWorkspace.refinementHash; }

int nodeInvariant(int level) {
  if (level <= 0) return 1;
  CanonWorkspace& w = canonWorkspace;
  computeCellIndex(w.colPart[level]);
  computeCellIndex(w.rowPart[level]);
  int value = 0;
  for (int x = 1; x <= canonInput.rows; ++x) {
    const Byte* entries = canonInput.a[x];
    for (int j = 1; j <= level; ++j) {
      const int column = w.path[j];
      if (entries[column] == 1)
        value = (value + w.columnCellIndex[column] * w.rowCellIndex[x]) % kInvariantModulus;
    }
  }
  return value;
}
