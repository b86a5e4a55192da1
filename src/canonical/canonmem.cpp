/*
 * Allocates, regrows and releases the single workspace of the canonical search, and supplies the
 * ordered-partition operations it uses. One template walk visits every array in a fixed order:
 * Obtain gives each zeroed storage and Release frees it, so both handle the same set of arrays.
 * ensureCanonWorkspace allocates on first use and, once the input or a request no longer fits,
 * releases everything and allocates again with larger capacities, losing all contents. The
 * partition helpers share columnPresent, columnCellIndex and the active-cell list of the
 * workspace.
 */
#include "canonical/canonmem.h"

#include <cstdlib>
#include <initializer_list>

#include "canonical/canon_input.h"
#include "records/checks.h"
#include "records/matrix_records.h"

// Its capacities survive a release, so the next allocation grows from them.
CanonWorkspace canonWorkspace;

namespace {

constexpr const char* kMemModule = "canonmem";
constexpr const char* kSearchModule = "canon";
constexpr int kFirstAllocationLine = 595;
constexpr int kReleaseLine = 608;
constexpr int kRegrowLine = 617;
constexpr int kMissingColumnLine = 104;
constexpr int kMissingRowLine = 123;
constexpr int kNoTargetLine = 590;
// Levels and automorphism slots grow by this much per regrow; columns and rows grow to the matrix
// size plus this.
constexpr int kCapacityStep = 3;

// ---- one walk over every array, shared by allocation and release ---------
//
// The order of the groups is the allocation order: per-level column
// partitions, per-level row partitions, per-column arrays (with the candidate
// lists and the column images of the store), per-level arrays, per-row arrays
// (with the row images of the store), single column partitions, single row
// partitions, refinement scratch. A record array is obtained before its
// members' arrays and released after them.

template <typename Op>
void walkPartition(Op& op, OrderedPartition& p, int capacity, int kind) {
  // All three arrays share one capacity; kind is set on both walks and later decides which index
  // arrays computeCellIndex fills.
  op.ints(p.elements, capacity);
  op.ints(p.cellStart, capacity);
  op.ints(p.cellSize, capacity);
  p.kind = kind;
}

template <typename Op>
void walkWorkspace(Op& op, CanonWorkspace& w) {
  const int levels = w.levelCapacity;
  const int columns = w.columnCapacity;
  const int rows = w.rowCapacity;
  const int slots = w.autoCapacity;

  // records(p, n) provides n + 1 records, hence the loops to levels inclusive; member arrays are
  // walked between records and recordsDone, so Release frees a record array only after its
  // members.
  op.records(w.colPart, levels);
  for (int l = 0; l <= levels; ++l) walkPartition(op, w.colPart[l], columns, kColumnPartition);
  op.recordsDone(w.colPart);
  op.records(w.rowPart, levels);
  for (int l = 0; l <= levels; ++l) walkPartition(op, w.rowPart[l], rows, kRowPartition);
  op.recordsDone(w.rowPart);

  op.records(w.cand, levels);
  for (int l = 0; l <= levels; ++l) op.ints(w.cand[l].items, columns);
  op.recordsDone(w.cand);
  // The store's record array stays open across groups: column images come with the per-column
  // arrays, row images after the per-row arrays, and only then is it closed.
  op.records(w.automorphismStore, slots);
  for (int s = 0; s <= slots; ++s) op.ints(w.automorphismStore[s].columnImage, columns);
  for (int** p : {&w.colours, &w.activeColumnCells, &w.columnLargest, &w.colMap, &w.orbitIndex,
                        &w.orbitRepresentative, &w.columnCellIndex, &w.columnPresent, &w.stabSeen,
                        &w.stabMinimum, &w.stabQueue, &w.mergeVisited})
    op.ints(*p, columns);

  for (int** p : {&w.path, &w.firstPath, &w.bestPath, &w.tried, &w.invCur, &w.hashCur,
                        &w.invFirst, &w.hashFirst, &w.invBest, &w.hashBest, &w.cmpBest, &w.eqFirst,
                        &w.eqBest})
    op.ints(*p, levels);

  for (int** p :
       {&w.rowMap, &w.activeRowCells, &w.rowLargest, &w.rowCellIndex, &w.rowPresent})
    op.ints(*p, rows);
  for (int s = 0; s <= slots; ++s) op.ints(w.automorphismStore[s].rowImage, rows);
  op.recordsDone(w.automorphismStore);

  for (OrderedPartition* p : {&w.firstColPart, &w.bestColPart, &w.orbitPartition, &w.mergeBuild,
                              &w.columnWork, &w.columnBuild})
    walkPartition(op, *p, columns, kColumnPartition);
  for (OrderedPartition* p : {&w.firstRowPart, &w.bestRowPart, &w.rowWork, &w.rowBuild})
    walkPartition(op, *p, rows, kRowPartition);

  for (int** p : {&w.elementCounts, &w.countHistogram, &w.countStart})
    op.ints(*p, columns + rows);
}

// Zeroed storage for capacity + 1 entries, tried twice; a failure halts with
// the line of the allocation that needed it.
void* obtainTwice(int capacity, std::size_t size) {
  // The + 1 covers the unused entry 0; calloc zeroes the storage, which is what the int arrays
  // start from.
  void* p = std::calloc(static_cast<std::size_t>(capacity) + 1, size);
  if (p == nullptr) p = std::calloc(static_cast<std::size_t>(capacity) + 1, size);
  return p;
}

struct Obtain {
  int failLine;
  void ints(int*& p, int capacity) {
    p = static_cast<int*>(obtainTwice(capacity, sizeof(int)));
    if (p == nullptr) failCheck(kMemModule, failLine, "true");
  }
  template <typename T>
  void records(T*& p, int capacity) {
    p = static_cast<T*>(obtainTwice(capacity, sizeof(T)));
    if (p == nullptr) failCheck(kMemModule, failLine, "true");
    // Each record gets null pointers and zero counts before its member arrays are obtained.
    for (int i = 0; i <= capacity; ++i) p[i] = T{};
  }
  template <typename T>
  void recordsDone(T*&) {}
};

struct Release {
  int ok = 1;
  void ints(int*& p, int) {
    releaseIntRow(p);  // the shared release check reports a missing array
    p = nullptr;
  }
  template <typename T>
  void records(T*& p, int) {
    if (p == nullptr) ok = 0;
  }
  template <typename T>
  void recordsDone(T*& p) {
    // Runs after every member array of the records is released, so no member is reached through
    // freed memory.
    std::free(p);
    p = nullptr;
  }
};

void allocateWorkspace(int failLine) {
  Obtain obtain{failLine};
  walkWorkspace(obtain, canonWorkspace);
  canonWorkspace.allocated = 1;
}

int grownCapacity(int capacity, int request) {
  // Grows by one step, not to the request: capacity 8 and request 9 give 11, while request 5 keeps
  // 8.
  return request >= capacity ? capacity + kCapacityStep : capacity;
}

int grownMatrixCapacity(int capacity, int size) {
  // Jumps past the size instead: capacity 8 and 12 columns give 15, so C < capacity holds after
  // one call.
  return size >= capacity ? size + kCapacityStep : capacity;
}

int* cellIndexOf(const OrderedPartition& p) {
  return p.kind == kRowPartition ? canonWorkspace.rowCellIndex : canonWorkspace.columnCellIndex;
}

int* presenceOf(const OrderedPartition& p) {
  return p.kind == kRowPartition ? canonWorkspace.rowPresent : canonWorkspace.columnPresent;
}

// Cells 1..t-1 stay, cell t keeps only its first position, the rest of it
// becomes cell t+1, later cells move up one number.
void splitTargetCell(const OrderedPartition& from, OrderedPartition& to) {
  // Example: cell sizes 1,3,2 with t = 2 become 1,1,2,2; the new cell 3 starts at position 3 and
  // the old third cell, now cell 4, starts at 5.
  const int t = from.targetCell;
  for (int i = 1; i <= from.elementCount; ++i) to.elements[i] = from.elements[i];
  for (int c = 1; c < t; ++c) {
    to.cellStart[c] = from.cellStart[c];
    to.cellSize[c] = from.cellSize[c];
  }
  to.cellStart[t] = from.cellStart[t];
  to.cellSize[t] = 1;
  to.cellStart[t + 1] = from.cellStart[t] + 1;
  to.cellSize[t + 1] = from.cellSize[t] - 1;
  for (int c = t + 1; c <= from.cellCount; ++c) {
    to.cellStart[c + 1] = from.cellStart[c];
    to.cellSize[c + 1] = from.cellSize[c];
  }
  to.cellCount = from.cellCount + 1;
  to.elementCount = from.elementCount;
  // The active column list is replaced, not extended.
  canonWorkspace.activeColumnCells[1] = t;
  canonWorkspace.activeColumnCount = 1;
}

}  // namespace

void ensureCanonWorkspace(int levels, int autos) {
  CanonWorkspace& w = canonWorkspace;
  const int columns = canonInput.n;
  const int rows = canonInput.rows;
  if (w.allocated == 0) {
    // Each capacity is one above its request, so the strict comparisons below pass at once.
    w.levelCapacity = levels + 1;
    w.autoCapacity = autos + 1;
    w.columnCapacity = columns + 1;
    w.rowCapacity = rows + 1;
    allocateWorkspace(kFirstAllocationLine);
  }
  // Every size must stay strictly below its capacity; one that reaches it forces a full release
  // and reallocation, discarding all contents.
  if (columns < w.columnCapacity && rows < w.rowCapacity && levels < w.levelCapacity &&
      autos < w.autoCapacity)
    return;
  if (releaseCanonWorkspace() == 0) failCheck(kMemModule, kReleaseLine, "true");
  w.levelCapacity = grownCapacity(w.levelCapacity, levels);
  w.autoCapacity = grownCapacity(w.autoCapacity, autos);
  w.columnCapacity = grownMatrixCapacity(w.columnCapacity, columns);
  w.rowCapacity = grownMatrixCapacity(w.rowCapacity, rows);
  allocateWorkspace(kRegrowLine);
}

int releaseCanonWorkspace() {
  CanonWorkspace& w = canonWorkspace;
  if (w.allocated == 0) return 0;
  Release release;
  walkWorkspace(release, w);
  w.allocated = 0;
  return release.ok;
}

void unitPartition(OrderedPartition& p, int m) {
  // m = 0 leaves no cell, though cell 1's entries are still written.
  for (int i = 1; i <= m; ++i) p.elements[i] = i;
  p.cellStart[1] = 1;
  p.cellSize[1] = m;
  p.cellCount = m > 0 ? 1 : 0;
  p.elementCount = m;
}

void colourPartition(OrderedPartition& p, const int* colours) {
  const int columns = p.elementCount;
  int* fill = canonWorkspace.columnPresent;
  int greatest = 0;
  // Counting by colour value needs colours in 1..elementCount. Example: colours 2,1,2 give sizes
  // 1,2, starts 1,2 and elements 2,1,3.
  for (int v = 1; v <= columns; ++v) p.cellSize[v] = 0;
  for (int i = 1; i <= columns; ++i) {
    ++p.cellSize[colours[i]];
    if (colours[i] > greatest) greatest = colours[i];
  }
  p.cellCount = greatest;
  p.cellStart[1] = 1;
  for (int v = 2; v <= greatest; ++v) p.cellStart[v] = p.cellStart[v - 1] + p.cellSize[v - 1];
  // columnPresent is the fill counter per colour, overwriting whatever computeCellIndex left
  // there.
  for (int v = 1; v <= greatest; ++v) fill[v] = 0;
  for (int i = 1; i <= columns; ++i) {
    const int v = colours[i];
    p.elements[p.cellStart[v] + fill[v]] = i;
    ++fill[v];
  }
}

void discretePartition(OrderedPartition& p, int m) {
  for (int i = 1; i <= m; ++i) {
    p.elements[i] = i;
    p.cellStart[i] = i;
    p.cellSize[i] = 1;
  }
  p.cellCount = m;
  p.elementCount = m;
}

void copyPartition(OrderedPartition& to, const OrderedPartition& from) {
  // targetCell and kind of `to` stay as they were.
  to.cellCount = from.cellCount;
  to.elementCount = from.elementCount;
  for (int c = 1; c <= from.cellCount; ++c) {
    to.cellStart[c] = from.cellStart[c];
    to.cellSize[c] = from.cellSize[c];
  }
  for (int i = 1; i <= from.elementCount; ++i) to.elements[i] = from.elements[i];
}

bool isDiscrete(const OrderedPartition& p) { return p.cellCount == p.elementCount; }

void chooseTargetCell(OrderedPartition& p) {
  int chosen = 0;
  int largest = 0;
  for (int c = 1; c <= p.cellCount; ++c) {
    // Strict > keeps the first cell of greatest size on ties; chosen stays 0 only when there are
    // no cells or all are empty.
    if (p.cellSize[c] > largest) {
      largest = p.cellSize[c];
      chosen = c;
    }
  }
  if (chosen == 0) failCheckWithMessage("ERROR1", kSearchModule, kNoTargetLine, "1");
  p.targetCell = chosen;
}

void loadCandidates(CandidateList& list, const OrderedPartition& p) {
  const int t = p.targetCell;
  // Candidates follow the cell's positions, not increasing column number.
  list.count = p.cellSize[t];
  for (int i = 1; i <= list.count; ++i) list.items[i] = p.elements[p.cellStart[t] + i - 1];
}

int individualiseFirst(const OrderedPartition& from, OrderedPartition& to) {
  splitTargetCell(from, to);
  return to.elements[to.cellStart[from.targetCell]];
}

void individualise(const OrderedPartition& from, OrderedPartition& to, int key) {
  splitTargetCell(from, to);
  const int t = from.targetCell;
  const int front = from.cellStart[t];
  const int end = front + from.cellSize[t];
  // When key is found it trades places in `to` with the cell's first element. Example: target cell
  // 4,7,9 and key 9 give singleton 9, then cell 7,4.
  for (int i = front; i < end; ++i) {
    if (from.elements[i] == key) {
      to.elements[i] = from.elements[front];
      to.elements[front] = key;
      return;
    }
  }
}

void computeCellIndex(const OrderedPartition& p) {
  int* index = cellIndexOf(p);
  int* present = presenceOf(p);
  // m comes from canonInput, not from p, so p must list every row or column of the current input.
  const int m = p.kind == kRowPartition ? canonInput.rows : canonInput.n;
  for (int e = 1; e <= m; ++e) present[e] = 0;
  for (int c = 1; c <= p.cellCount; ++c) {
    const int end = p.cellStart[c] + p.cellSize[c];
    for (int i = p.cellStart[c]; i < end; ++i) {
      index[p.elements[i]] = c;
      present[p.elements[i]] = 1;
    }
  }
  for (int e = 1; e <= m; ++e) {
    if (present[e] != 0) continue;
    if (p.kind == kRowPartition) failCheckWithMessage("ERROR row", kSearchModule, kMissingRowLine, "1");
    failCheckWithMessage("ERROR col", kSearchModule, kMissingColumnLine, "1");
  }
}
