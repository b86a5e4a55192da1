// The dual code from the reduced row-echelon form: for every non-pivot column
// l, the word with 1 at l and minus the reduced entries of column l on the
// pivot columns is orthogonal to every reduced row.
#include "distance/dual_code.h"

#include "distance/distance_internal.h"
#include "distance/information_sets.h"
#include "field/field_tables.h"

namespace tessera {

namespace {

void writeDualOfSystematic(DistanceEngine& engine, ByteMatrix& dual, const ByteMatrix& reduced) {
  const int n = reduced.n;
  const int r = reduced.dim;
  const int* pivots = engine.pivotColumns.a[detail::kPivotRow];
  int* isPivot = engine.pivotColumns.a[detail::kColumnMarkRow];
  for (int c = 1; c <= n; ++c) isPivot[c] = 0;
  for (int j = 1; j <= r; ++j) isPivot[pivots[j]] = 1;
  dual = ensureByteMatrix(dual, n - r, n, reduced.q);
  const Field::Column& neg = engine.field.neg();
  int t = 0;
  for (int l = 1; l <= n; ++l) {
    if (isPivot[l]) continue;
    Byte* row = dual.a[++t];
    for (int c = 1; c <= n; ++c) row[c] = 0;
    row[l] = 1;
    for (int j = 1; j <= r; ++j) row[pivots[j]] = static_cast<Byte>(neg[reduced.a[j][l]]);
  }
  dual.dim = n - r;
}

}  // namespace

void dualCode(DistanceEngine& engine, ByteMatrix& dual, const ByteMatrix& code) {
  systematicForm(engine, engine.dualScratch, code);
  writeDualOfSystematic(engine, dual, engine.dualScratch);
}

}  // namespace tessera
