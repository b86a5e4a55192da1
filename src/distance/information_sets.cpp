// Systematic forms and the information-set matrices of the enumeration engine.
#include <algorithm>
#include <utility>

#include "distance/dist.h"
#include "distance/engine_internal.h"
#include "distance/row_ops.h"
#include "field/packed.h"

InfoSetState infsettv;
ByteMatrix systematicMatrix;
IntMatrix pivotColumns;

namespace {

// Mode of ensureInfoSetState for several matrices.
constexpr int kSeveralMatricesMode = 1;

int firstNonzeroColumn(const Byte* row, int n) {
  for (int c = 1; c <= n; ++c)
    if (row[c] != 0) return c;
  return 0;
}

int firstFreeNonzeroColumn(const Byte* row, int n) {
  for (int c = 1; c <= n; ++c)
    if (row[c] != 0 && infsettv.vecrank[c] == 0) return c;
  return 0;
}

// The pivot columns of matrix `slot` as a bit mask in row 0 of its packed
// copy, for the first-finder rule of collect mode.
void writePivotMask(int slot) {
  PackedMatrix& P = mataw[slot];
  for (int w = 1; w <= P.n; ++w) P.a[0][w] = 0;
  for (int s = 1; s <= infsettv.k[slot]; ++s) {
    const int c = infsettv.a[slot][s];
    P.a[0][(c - 1) / 64 + 1] |= Word{1} << ((c - 1) % 64);
  }
}

void makePackedCopy(int slot) {
  if (!usesPackedWords(mata[slot].q)) return;
  packMataSlot(slot);
  writePivotMask(slot);
}

void ensureMatrixSlots(int rows, int n, int q, int count) {
  mata = ensureMata(mata, rows, n, q, count);
  if (usesPackedWords(q)) mataw = ensureMataw(mataw, rows, packedWords(n), q, count);
}

void clearSlotsAndColumns(int n) {
  for (int c = 0; c <= n; ++c) infsettv.vecrank[c] = 0;
  for (int j = 0; j <= infsettv.matricesWanted; ++j) infsettv.k[j] = infsettv.lcv[j] = 0;
  infsettv.matrixCount = 0;
  infsettv.rankSum = 0;
  infsettv.fullRankCount = 0;
  infsettv.length = n;
}

}  // namespace

int systematicForm(ByteMatrix& dest, const ByteMatrix& code, int mode, ByteMatrix* dual) {
  const int n = code.n;
  const int k = code.rows;
  dest = ensureByteMatrix(dest, std::max(k, 1), n, code.q);
  dest.rows = k;
  pivotColumns = ensureIntMatrix(pivotColumns, 2, std::max(k, n), 0);
  int* pivots = pivotColumns.a[kPivotRow];
  int* dependent = pivotColumns.a[kDependentRow];
  int s = 1;
  int dependentCount = 0;
  for (int i = 1; i <= k; ++i) {
    copyRow(dest.a[0], code.a[i], n);
    eliminatePivots(dest.a[0], dest.a, pivots, s - 1, n);
    const int p = firstNonzeroColumn(dest.a[0], n);
    if (p == 0) {
      dependent[++dependentCount] = i;
      continue;
    }
    pivots[s] = p;
    std::swap(dest.a[0], dest.a[s]);
    normaliseAndClearAbove(dest.a, s, p, n);
    ++s;
  }
  const int rank = s - 1;
  for (int t = 1; t <= dependentCount; ++t) copyRow(dest.a[rank + t], code.a[dependent[t]], n);
  dest.dim = rank;
  if (mode == kReduceAndDual && dual != nullptr) writeDualOfSystematic(*dual, dest);
  return rank;
}

int reduceOnFreeColumns(int slot, const ByteMatrix& source) {
  ByteMatrix& M = mata[slot];
  const int n = source.n;
  const int processed = source.dim;
  int* pivots = infsettv.a[slot];
  int s = 1;
  int bottom = processed;
  for (int i = 1; i <= processed; ++i) {
    copyRow(M.a[0], source.a[i], n);
    eliminatePivots(M.a[0], M.a, pivots, s - 1, n);
    const int p = firstFreeNonzeroColumn(M.a[0], n);
    if (p == 0) {
      std::swap(M.a[0], M.a[bottom--]);
      continue;
    }
    infsettv.vecrank[p] = infsettv.rankSum + s;
    pivots[s] = p;
    std::swap(M.a[0], M.a[s]);
    normaliseAndClearAbove(M.a, s, p, n);
    ++s;
  }
  M.dim = s - 1;
  return s - 1;
}

void buildInformationSets(const ByteMatrix& code) {
  const int n = code.n;
  const int q = code.q;
  if (usesPackedWords(q)) ensureBitPosition(n);
  if (infsettv.collectMode && infsettv.storeWords) prepareWordStore(code.rows, n, q);
  const int r = systematicForm(systematicMatrix, code, kReduceOnly);
  const int rows = std::max(r, 1);
  infsettv = ensureInfoSetState(infsettv, rows, n, kSeveralMatricesMode);
  ensureMatrixSlots(rows, n, q, infsettv.matricesWanted);
  clearSlotsAndColumns(n);
  infsettv.dimension = r;
  if (r == 0) return;
  const int r1 = reduceOnFreeColumns(1, systematicMatrix);
  infsettv.k[1] = r1;
  makePackedCopy(1);
  // A rank-1 code has no second information set worth building; the plain
  // enumeration of matrix 1 answers for it (matrixCount stays 0).
  if (r1 <= 1) return;
  infsettv.matrixCount = 1;
  infsettv.rankSum = r1;
  infsettv.fullRankCount = 1;
  while (infsettv.matrixCount < infsettv.matricesWanted - 2) {
    const int j = infsettv.matrixCount + 1;
    const int rj = reduceOnFreeColumns(j, mata[1]);
    if (rj <= 1) break;
    infsettv.matrixCount = j;
    infsettv.k[j] = rj;
    makePackedCopy(j);
    if (rj == r) ++infsettv.fullRankCount;
    infsettv.rankSum += rj;
  }
}

void buildSingleMatrix(const ByteMatrix& code) {
  const int n = code.n;
  const int q = code.q;
  const int k = code.rows;
  if (usesPackedWords(q)) ensureBitPosition(n);
  const int rows = std::max(k, 1);
  infsettv = ensureInfoSetState(infsettv, rows, n, kSingleMatrixMode);
  ensureMatrixSlots(rows, n, q, infsettv.matricesWanted);
  clearSlotsAndColumns(n);
  // Every row of the code takes part, whatever rank the caller expects.
  ByteMatrix everyRow = code;
  everyRow.dim = k;
  const int r1 = k == 0 ? 0 : reduceOnFreeColumns(1, everyRow);
  infsettv.k[1] = infsettv.lcv[1] = r1;
  infsettv.dimension = r1;
  makePackedCopy(1);
  if (infsettv.collectMode && infsettv.storeWords) prepareWordStore(wordsUpToScalars(q, r1), n, q);
}
