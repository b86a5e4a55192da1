#include "generation/child_records.h"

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

void writeSplitRecord(Search& search, bool accepted, int m, ChildKind type) {
  const int q = search.state().q;
  const SplitTables& t = search.tables();
  ProgressCounters& progress = search.progress();
  ++progress.recordCounter;
  const int flag = accepted ? 1 : 0;
  const int rows = type == ChildKind::enumerated ? t.nonemptyCount : t.siblingRows;
  std::uint16_t* counts = search.records()[m].appendRecord(rows, progress.recordCounter, flag);
  if (type == ChildKind::enumerated) {
    for (int k = 0; k < t.nonemptyCount; ++k) {
      const int c = t.nonempty[k].c;
      const int i = t.nonempty[k].i;
      for (int v = 0; v < q; ++v) *counts++ = static_cast<std::uint16_t>(t.splitTable[c][v][i]);
    }
  } else {
    for (int c = 0; c < t.siblingRows; ++c)
      for (int v = 0; v < q; ++v) *counts++ = static_cast<std::uint16_t>(t.siblingTable[c][v]);
  }
  ++progress.written[m];
  ++progress.pending[m];
  progress.representatives[m] += flag;
}

}  // namespace tessera
