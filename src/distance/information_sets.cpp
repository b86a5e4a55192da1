// Systematic forms and the information-set matrices of the enumeration engine.
#include <algorithm>
#include <utility>

#include "distance/information_sets.h"

#include "distance/distance_internal.h"
#include "distance/row_ops.h"
#include "field/packed.h"

namespace tessera {

// The two packed stores are released only when they hold storage; every other record is released
// unconditionally.
DistanceEngine::~DistanceEngine() {
  infoSets = releaseInfoSetState(infoSets);
  releaseRecordArray(matrices);
  releaseRecordArray(packedMatrices);
  systematicMatrix = releaseByteMatrix(systematicMatrix);
  pivotColumns = releaseIntMatrix(pivotColumns);
  if (packedWordStore.mem != kNoStorage) packedWordStore = releasePackedMatrix(packedWordStore);
  byteWordStore = releaseByteMatrix(byteWordStore);
  if (packedSpanBasis.mem != kNoStorage) packedSpanBasis = releasePackedMatrix(packedSpanBasis);
  byteSpanBasis = releaseByteMatrix(byteSpanBasis);
  runningWords = releasePackedMatrix(runningWords);
  runningBytes = releaseByteMatrix(runningBytes);
  scaledRows = releaseByteMatrix(scaledRows);
  packedSortRows = releasePackedRowList(packedSortRows);
  byteSortRows = releaseByteRowList(byteSortRows);
  dualScratch = releaseByteMatrix(dualScratch);
  wordClasses.reorderedRows = releasePackedRowList(wordClasses.reorderedRows);
}

namespace {

// Columns are 1-based, so 0 can only mean a zero row.
int firstNonzeroColumn(const Byte* row, int n) {
  for (int c = 1; c <= n; ++c)
    if (row[c] != 0) return c;
  return 0;
}

// Skipping columns already marked as pivots of earlier slots keeps the pivot sets of the slots
// disjoint.
int firstFreeNonzeroColumn(const Byte* row, const int* pivotMark, int n) {
  for (int c = 1; c <= n; ++c)
    if (row[c] != 0 && pivotMark[c] == 0) return c;
  return 0;
}

// The pivot columns of matrix `slot` as a bit mask in row 0 of its packed
// copy, for the first-finder rule of collect mode.
void writePivotMask(DistanceEngine& engine, int slot) {
  PackedMatrix& P = engine.packedMatrices[slot];
  for (int w = 1; w <= P.n; ++w) P.a[0][w] = 0;
  for (int s = 1; s <= engine.infoSets.rank[slot]; ++s) {
    const int c = engine.infoSets.pivots[slot][s];
    P.a[0][wordOfColumn(c)] |= bitOfColumn(c);
  }
}

void makePackedCopy(DistanceEngine& engine, int slot) {
  // Only engines that use packed words keep a packed copy with a pivot mask; otherwise the byte
  // matrix alone serves.
  if (!usesPackedWords(engine)) return;
  packMatrix(engine.packedMatrices[slot], engine.matrices[slot]);
  writePivotMask(engine, slot);
}

void ensureMatrixSlots(DistanceEngine& engine, int rows, int n, int q, int count) {
  ensureRecordArray(engine.matrices, rows, n, q, count);
  if (usesPackedWords(engine))
    ensureRecordArray(engine.packedMatrices, rows, packedWords(n), q, count);
}

void clearSlotsAndColumns(InfoSetState& s, int n) {
  // Columns 0..n and slots 0..matricesWanted are cleared, so marks and ranks from an earlier code
  // cannot leak in.
  for (int c = 0; c <= n; ++c) s.pivotMark[c] = 0;
  for (int j = 0; j <= s.matricesWanted; ++j) s.rank[j] = s.depth[j] = 0;
  s.matrixCount = 0;
  s.rankSum = 0;
  s.fullRankCount = 0;
  s.length = n;
}

}  // namespace

int systematicForm(DistanceEngine& engine, ByteMatrix& dest, const ByteMatrix& code) {
  IntMatrix& pivotColumns = engine.pivotColumns;
  const int n = code.n;
  const int k = code.rows;
  // At least one row is requested even for k = 0, because row 0 serves as the scratch row.
  dest = ensureByteMatrix(dest, std::max(k, 1), n, code.q);
  dest.rows = k;
  pivotColumns = ensureIntMatrix(pivotColumns, 2, std::max(k, n), 0);
  int* pivots = pivotColumns.a[detail::kPivotRow];
  int* dependent = pivotColumns.a[detail::kDependentRow];
  int s = 1;
  int dependentCount = 0;
  for (int i = 1; i <= k; ++i) {
    // Each code row is reduced in scratch row 0 against the pivots found so far before its own
    // pivot is sought.
    copyRow(dest.a[0], code.a[i], n);
    eliminatePivots(engine.field, dest.a[0], dest.a, pivots, s - 1, n);
    const int p = firstNonzeroColumn(dest.a[0], n);
    if (p == 0) {
      dependent[++dependentCount] = i;
      continue;
    }
    pivots[s] = p;
    // Swapping the row pointers moves the reduced row into place s without copying and hands its
    // old buffer to row 0 as the next scratch row.
    std::swap(dest.a[0], dest.a[s]);
    normaliseAndClearAbove(engine.field, dest.a, s, p, n);
    ++s;
  }
  const int rank = s - 1;
  // Example: for rows r1, r2, r1 + r2, r4, the rank is 3 and dest row 4 is code row 3 copied
  // unreduced.
  for (int t = 1; t <= dependentCount; ++t) copyRow(dest.a[rank + t], code.a[dependent[t]], n);
  dest.dim = rank;
  return rank;
}

int reduceOnFreeColumns(DistanceEngine& engine, int slot, const ByteMatrix& source) {
  InfoSetState& state = engine.infoSets;
  ByteMatrix& M = engine.matrices[slot];
  const int n = source.n;
  const int processed = source.dim;
  int* pivots = state.pivots[slot];
  int s = 1;
  int bottom = processed;
  for (int i = 1; i <= processed; ++i) {
    copyRow(M.a[0], source.a[i], n);
    eliminatePivots(engine.field, M.a[0], M.a, pivots, s - 1, n);
    const int p = firstFreeNonzeroColumn(M.a[0], state.pivotMark, n);
    if (p == 0) {
      // Dependent rows fill the matrix from row `processed` downward; after step i, s - 1 +
      // (processed - bottom) = i, so they never overwrite a pivot row still in use.
      std::swap(M.a[0], M.a[bottom--]);
      continue;
    }
    // The mark is the pivot's position in the joined pivot lists of all slots; it is nonzero,
    // which is what firstFreeNonzeroColumn tests.
    state.pivotMark[p] = state.rankSum + s;
    pivots[s] = p;
    std::swap(M.a[0], M.a[s]);
    normaliseAndClearAbove(engine.field, M.a, s, p, n);
    ++s;
  }
  M.dim = s - 1;
  return s - 1;
}

void buildInformationSets(DistanceEngine& engine, const ByteMatrix& code) {
  InfoSetState& s = engine.infoSets;
  const int n = code.n;
  const int q = code.q;
  if (s.mode == EnumerationMode::collect && s.storeWords)
    detail::prepareWordStore(engine, code.rows, n, q);
  // The systematic form puts the r independent rows first, so slot 1 sees only rows 1..r.
  const int r = systematicForm(engine, engine.systematicMatrix, code);
  const int rows = std::max(r, 1);
  s = ensureInfoSetState(s, rows, n, MatrixPlan::several);
  ensureMatrixSlots(engine, rows, n, q, s.matricesWanted);
  clearSlotsAndColumns(s, n);
  s.dimension = r;
  // The zero code leaves matrixCount at 0 and dimension at 0.
  if (r == 0) return;
  const int r1 = reduceOnFreeColumns(engine, 1, engine.systematicMatrix);
  s.rank[1] = r1;
  makePackedCopy(engine, 1);
  // A rank-1 code has no second information set worth building; the plain
  // enumeration of matrix 1 answers for it (matrixCount stays 0).
  if (r1 <= 1) return;
  s.matrixCount = 1;
  s.rankSum = r1;
  s.fullRankCount = 1;
  // Under the several plan this allows at most n/r + 2 matrices; for n = 20 and r = 5 there are 8
  // slots and at most 6 matrices.
  while (s.matrixCount < s.matricesWanted - 2) {
    const int j = s.matrixCount + 1;
    // Every later slot reduces the rows of matrix 1 on the columns still free, so its information
    // set is disjoint from all earlier ones.
    const int rj = reduceOnFreeColumns(engine, j, engine.matrices[1]);
    if (rj <= 1) break;
    s.matrixCount = j;
    s.rank[j] = rj;
    makePackedCopy(engine, j);
    // Only matrices whose rank equals the code's rank r count as full rank.
    if (rj == r) ++s.fullRankCount;
    s.rankSum += rj;
  }
}

void buildSingleMatrix(DistanceEngine& engine, const ByteMatrix& code) {
  InfoSetState& s = engine.infoSets;
  const int n = code.n;
  const int q = code.q;
  const int k = code.rows;
  const int rows = std::max(k, 1);
  s = ensureInfoSetState(s, rows, n, MatrixPlan::single);
  ensureMatrixSlots(engine, rows, n, q, s.matricesWanted);
  clearSlotsAndColumns(s, n);
  // Every row of the code takes part, whatever rank the caller expects.
  ByteMatrix everyRow = code;
  // everyRow differs from code only in dim, so all k rows are reduced even when code.dim is
  // smaller.
  everyRow.dim = k;
  const int r1 = k == 0 ? 0 : reduceOnFreeColumns(engine, 1, everyRow);
  // With depth equal to the rank, every combination of the rows is enumerated.
  s.rank[1] = s.depth[1] = r1;
  s.dimension = r1;
  makePackedCopy(engine, 1);
  // The word store is sized only here, because its size wordsUpToScalars(q, r1) depends on the
  // rank just found.
  if (s.mode == EnumerationMode::collect && s.storeWords)
    detail::prepareWordStore(engine, detail::wordsUpToScalars(q, r1), n, q);
}

}  // namespace tessera
