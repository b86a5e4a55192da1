#include "generation/child_records.h"

#include "field/field_size.h"

#include "generation/run_observer.h"
#include "generation/search.h"

namespace tessera {

bool isNewCanonicalForm(Search& search, const CanonicalCode& form) {
  return search.store().lookupOrInsert(form, kFirstHashFile) == 1;
}

void handOverAccepted(Search& search, const std::int32_t (*rows)[kMaxPositions], int m,
                      RunObserver& observer) {
  if (m == search.state().k) observer.fullDimensionCode(rows, search.state());
  observer.acceptedCode(rows, search.state());
}

namespace {

// The record's counts: per nonempty parent class (c, i) of an enumerated
// child the columns given each new value, per sibling class of a forced one
// its value counts. Q is q where known, so that the loop over the values
// unrolls; 0 reads it at run time.
template <int Q>
void fillCounts(const SplitTables& t, ChildKind type, int q, std::uint16_t* counts) {
  const int values = Q > 0 ? Q : q;
  if (type == ChildKind::enumerated) {
    for (int k = 0; k < t.nonemptyCount; ++k) {
      const int c = t.nonempty[k].c;
      const int i = t.nonempty[k].i;
#pragma GCC unroll 8
      for (int v = 0; v < values; ++v)
        *counts++ = static_cast<std::uint16_t>(t.splitTable[c][v][i]);
    }
  } else {
    for (int c = 0; c < t.siblingRows; ++c)
      for (int v = 0; v < values; ++v) *counts++ = static_cast<std::uint16_t>(t.siblingTable[c][v]);
  }
}

}  // namespace

void writeSplitRecord(Search& search, bool accepted, int m, ChildKind type) {
  const SplitTables& t = search.tables();
  ProgressCounters& progress = search.progress();
  ++progress.recordCounter;
  const int flag = accepted ? 1 : 0;
  ++progress.written[m];
  ++progress.pending[m];
  progress.representatives[m] += flag;
  SplitRecordList& list = search.records()[m];
  if (type == ChildKind::enumerated && list.holdsRows()) {
    list.appendRowRecord(progress.recordCounter, flag, search.rows()[m]);
    return;
  }
  const int rows = type == ChildKind::enumerated ? t.nonemptyCount : t.siblingRows;
  std::uint16_t* counts = list.appendRecord(rows, progress.recordCounter, flag);
  const int q = search.state().q;
  withFieldSize(q, [&](auto size) { fillCounts<decltype(size)::value>(t, type, q, counts); });
}

}  // namespace tessera
