#include "generation/extension.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "generation/record_list.h"
#include "generation/run_observer.h"
#include "generation/search.h"
#include "records/checks.h"

namespace tessera {

namespace {

constexpr int kParentFlag = 1;

std::string recordPath(const Search& search, const char* stem, int dimension) {
  return search.dataDirectory() + stem + std::to_string(dimension);
}

// Writes value v counts(c, v) times, class after class, from position 1 of
// generator row `row`; returns the number of positions written.
template <typename Counts>
int expandIntoRow(Search& search, int row, int classes, Counts counts) {
  const int q = search.state().q;
  std::int32_t* target = search.rows()[row];
  int position = 0;
  for (int c = 0; c < classes; ++c)
    for (int v = 0; v < q; ++v)
      for (int t = counts(c, v); t > 0 && position + 1 < kMaxPositions; --t) target[++position] = v;
  return position;
}

// ---- split enumeration ----------------------------------------------------

// Q is q when the enumeration is made for one field (the loops over values
// then unroll), 0 when it reads q at run time.
template <int Q>
struct Enumeration {
  int values() const { return Q > 0 ? Q : q; }

  Search& search;
  SplitTables& t;
  int a;  // parent dimension
  int q;
  int rows;  // classes of the sibling
  int limit;
  int placed;
  RunObserver& observer;
  // The child's new row, written as the amounts are chosen.
  std::int32_t* newRow;
  // [c]: the first class after c whose split is searched; rows when none.
  // Classes whose split the margins force are placed once, before the
  // search, and skipped by it (brute generation searches every class: it
  // pre-checks the partial child after each one).
  int* nextSearched;
  int firstSearched;
};

template <int Q>
void enterCell(Enumeration<Q>& e, int c, int v);

template <int Q>
bool isLastCell(const Enumeration<Q>& e, int c, int v) {
  return e.nextSearched[c] == e.rows && v == e.values() - 1;
}

template <int Q>
void nextCell(Enumeration<Q>& e, int c, int v) {
  if (isLastCell(e, c, v)) return;
  if (v + 1 < e.values()) {
    enterCell(e, c, v + 1);
  } else {
    enterCell(e, e.nextSearched[c], 0);
  }
}

// The last searched cell completes the child: the classes after it are
// forced and already placed.
template <int Q>
ChildDecision evaluateChild(Enumeration<Q>& e, int c, int v) {
  const ChildInHand child{e.a + 1, ChildKind::enumerated, e.placed, isLastCell(e, c, v)};
  return e.search.candidates().evaluate(e.search, child, e.observer);
}

// The candidate test acts on a complete child; a partial one only meets the
// pre-check of brute generation, which may prune it.
template <int Q>
void cellComplete(Enumeration<Q>& e, int c, int v) {
  if (isLastCell(e, c, v) || e.search.parameters().bruteMode == 1) {
    if (evaluateChild(e, c, v) == ChildDecision::pruned) return;
  }
  nextCell(e, c, v);
}

// x columns of parent class (c, i) take the new value v: the next x
// positions of the class after those given smaller values.
template <int Q>
void place(Enumeration<Q>& e, int c, int v, int i, int x) {
  e.t.splitTable[c][v][i] = x;
  e.placed += x;
  const int first = e.t.classStart[c][i] + e.t.parentTable[c][0][i] - e.t.parentTable[c][v][i];
  for (int p = first + 1; p <= first + x; ++p) e.newRow[p] = v;
}

// Distributes `rest` new-value-v columns over the old values i, i+1, ...:
// largest amounts first, never more than a position's bound, never leaving
// more than the later positions can take.
template <int Q>
void distribute(Enumeration<Q>& e, int c, int v, int i, int rest) {
  if (e.search.failure().failed()) return;
  auto& upperBound = e.t.upperBound;
  auto& splitTable = e.t.splitTable;
  if (i == e.values() - 1) {
    if (rest > upperBound[c][v][i]) {
      if (v == e.values() - 1) failCheckWithMessage("Error 3", "tarvo", 2177, "true");
      failCheckWithMessage("Error 1", "tarvo", 2144, "true");
    }
    place(e, c, v, i, rest);
    cellComplete(e, c, v);
    e.placed -= rest;
    splitTable[c][v][i] = 0;
    return;
  }
  for (int x = std::min(rest, upperBound[c][v][i]); x >= 0; --x) {
    if (rest - x > e.t.suffixBound[c][v][i]) break;  // smaller x leave even more
    place(e, c, v, i, x);
    distribute(e, c, v, i + 1, rest - x);
    e.placed -= x;
  }
  splitTable[c][v][i] = 0;
}

// The columns of each parent class (c, i) left for the values v, v + 1, ...
template <int Q>
void setUpCapacities(Enumeration<Q>& e, int c, int v) {
  auto& parentTable = e.t.parentTable;
  auto& splitTable = e.t.splitTable;
  for (int i = 0; i < e.values(); ++i) {
    if (v > 0) parentTable[c][v][i] = parentTable[c][v - 1][i] - splitTable[c][v - 1][i];
    splitTable[c][v][i] = 0;
  }
}

// The most columns of value v each parent class may take (its capacity, and
// the limit), and what the later classes can take together.
template <int Q>
void setUpAmountBounds(Enumeration<Q>& e, int c, int v) {
  auto& upperBound = e.t.upperBound;
  for (int i = 0; i < e.values(); ++i)
    upperBound[c][v][i] = std::min(e.t.parentTable[c][v][i], e.limit);
  int suffix = 0;
  for (int i = e.values() - 1; i >= 0; --i) {
    e.t.suffixBound[c][v][i] = suffix;
    suffix += upperBound[c][v][i];
  }
}

// The last value of a class takes every column the smaller values left, when
// those are as many as the sibling wants: the one distribution there is,
// found without the search over amounts (or none, when a class would hold
// more equal columns than the limit). False, with nothing done, otherwise.
template <int Q>
bool takesTheRest(Enumeration<Q>& e, int c, int v, int wanted) {
  const auto& capacity = e.t.parentTable[c][v];
  int rest = 0;
  for (int i = 0; i < e.values(); ++i) rest += capacity[i];
  if (rest != wanted) return false;
  for (int i = 0; i < e.values(); ++i)
    if (capacity[i] > e.limit) return true;
  for (int i = 0; i < e.values(); ++i) place(e, c, v, i, capacity[i]);
  cellComplete(e, c, v);
  for (int i = 0; i < e.values(); ++i) {
    e.placed -= capacity[i];
    e.t.splitTable[c][v][i] = 0;
  }
  return true;
}

template <int Q>
void enterCell(Enumeration<Q>& e, int c, int v) {
  if (e.search.failure().failed()) return;
  setUpCapacities(e, c, v);
  const int wanted = e.t.siblingTable[c][v];
  if (wanted == 0) {
    if (isLastCell(e, c, v)) {
      evaluateChild(e, c, v);
    } else {
      nextCell(e, c, v);
    }
    return;
  }
  if (v == e.values() - 1 && takesTheRest(e, c, v, wanted)) return;
  setUpAmountBounds(e, c, v);
  distribute(e, c, v, 0, wanted);
}

// A class has one split only when the parent's columns of it, or the
// sibling's, all share one value: then every amount is a margin. Places
// that split (amounts and new row) and returns true, or returns false with
// nothing placed when the class has a choice. `fits` turns false when an
// amount exceeds the limit on equal columns (then the sibling has no child).
template <int Q>
bool placeIfForced(Enumeration<Q>& e, int c, bool& fits) {
  const auto& parentCounts = e.t.parentTable[c][0];
  const auto& siblingCounts = e.t.siblingTable[c];
  int parentValue = -1;
  int siblingValue = -1;
  int parentColumns = 0;
  int siblingColumns = 0;
  for (int i = 0; i < e.values(); ++i) {
    if (parentCounts[i] > 0) parentValue = parentValue == -1 ? i : kMaxValues;
    if (siblingCounts[i] > 0) siblingValue = siblingValue == -1 ? i : kMaxValues;
    parentColumns += parentCounts[i];
    siblingColumns += siblingCounts[i];
  }
  if (parentColumns != siblingColumns || (parentValue == kMaxValues && siblingValue == kMaxValues))
    return false;
  auto& split = e.t.splitTable[c];
  for (int v = 0; v < e.values(); ++v)
    for (int i = 0; i < e.values(); ++i) split[v][i] = 0;
  std::int32_t* position = e.newRow + e.t.classStart[c][0] + 1;
  if (parentValue != kMaxValues) {
    // One old value (or none): the new values follow each other in order.
    for (int v = 0; v < e.values(); ++v) {
      const int amount = siblingCounts[v];
      if (amount == 0) continue;
      if (amount > e.limit) fits = false;
      split[v][parentValue] = amount;
      for (int t = 0; t < amount; ++t) *position++ = v;
    }
  } else {
    for (int i = 0; i < e.values(); ++i) {
      if (parentCounts[i] > e.limit) fits = false;
      split[siblingValue][i] = parentCounts[i];
    }
    for (int t = 0; t < parentColumns; ++t) position[t] = siblingValue;
  }
  e.placed += parentColumns;
  return true;
}

// Places every forced class and links the others; false when a forced
// class cannot be placed.
template <int Q>
bool placeForcedClasses(Enumeration<Q>& e) {
  const bool searchEveryClass = e.search.parameters().bruteMode == 1;
  int next = e.rows;
  bool fits = true;
  for (int c = e.rows - 1; c >= 0; --c) {
    e.nextSearched[c] = next;
    if (searchEveryClass || !placeIfForced(e, c, fits)) next = c;
  }
  e.firstSearched = next;
  return fits;
}

template <int Q>
void enumerateFor(Search& search, int a, int rows, RunObserver& observer) {
  Enumeration<Q> e{search,
                   search.tables(),
                   a,
                   search.state().q,
                   rows,
                   search.parameters().maxProportional[a],
                   0,
                   observer,
                   search.rows()[a + 1],
                   search.tables().nextSearchedClass,
                   0};
  if (!placeForcedClasses(e)) return;
  if (e.firstSearched == e.rows) {
    evaluateChild(e, e.rows - 1, e.values() - 1);
    return;
  }
  enterCell(e, e.firstSearched, 0);
}

// Every child of the parent whose new row has, class by class, the
// sibling's value counts.
void enumerateChildren(Search& search, int a, int rows, RunObserver& observer) {
  switch (search.state().q) {
    case 2:
      return enumerateFor<2>(search, a, rows, observer);
    case 3:
      return enumerateFor<3>(search, a, rows, observer);
    case 4:
      return enumerateFor<4>(search, a, rows, observer);
    case 5:
      return enumerateFor<5>(search, a, rows, observer);
    case 7:
      return enumerateFor<7>(search, a, rows, observer);
    default:
      return enumerateFor<0>(search, a, rows, observer);
  }
}

bool siblingIsForced(const SplitTables& t, int rows, int q) {
  for (int c = 0; c < rows; ++c) {
    int sum = 0;
    for (int v = 0; v < q; ++v) sum += t.siblingTable[c][v];
    if (sum > 1) return false;
  }
  return true;
}

void prepareParent(Search& search, int a, int rows, std::int64_t number) {
  SplitTables& t = search.tables();
  ProgressCounters& progress = search.progress();
  t.parentRows = rows;
  t.nonemptyCount = 0;
  int start = 0;
  for (int c = 0; c < rows; ++c) {
    for (int i = 0; i < search.state().q; ++i) {
      t.classStart[c][i] = start;
      start += t.parentTable[c][0][i];
      if (t.parentTable[c][0][i] > 0) t.nonempty[t.nonemptyCount++] = {c, i};
    }
  }
  progress.recordCounter = 0;
  --progress.representatives[a];
  progress.written[a + 1] = 0;
  progress.pending[a + 1] = 0;
  progress.pending[a] = progress.written[a];
  if (!search.store().reset()) return;
  const int positions =
      expandIntoRow(search, a, t.parentRows, [&t](int c, int i) { return t.parentTable[c][0][i]; });
  search.setCodeUnderTest(a, a + positions);
  search.candidates().learnParentSymmetry(search, a, number);
}

// Every child of the current parent whose new row has, class by class, the
// value counts of one sibling.
void extendParent(Search& search, int a, const SplitRecordList& siblings, RunObserver& observer) {
  const int q = search.state().q;
  SplitTables& t = search.tables();
  search.records().restart(a + 1, q);
  for (std::size_t s = 0; s < siblings.size() && !search.failure().failed(); ++s) {
    --search.progress().pending[a];
    const SplitRecordList::Record& sibling = siblings[s];
    for (int c = 0; c < sibling.rows; ++c)
      for (int v = 0; v < q; ++v) t.siblingTable[c][v] = siblings.count(sibling, c, v);
    t.siblingRows = sibling.rows;
    if (siblingIsForced(t, sibling.rows, q)) {
      const int positions = expandIntoRow(search, a + 1, sibling.rows,
                                          [&t](int c, int v) { return t.siblingTable[c][v]; });
      search.setCodeUnderTest(a + 1, a + 1 + positions);
      search.candidates().evaluate(search, {a + 1, ChildKind::forced, positions, true}, observer);
    } else {
      enumerateChildren(search, a, sibling.rows, observer);
    }
  }
}

}  // namespace

void extendDimension(Search& search, int a, RunObserver& observer) {
  RunFailure& failure = search.failure();
  if (a >= search.state().k || failure.failed()) return;
  const int q = search.state().q;
  SplitTables& t = search.tables();
  RecordLevels& levels = search.records();
  SplitRecordList& siblings = levels[a];
  // Below the first level the children of the last parent are the parents
  // and the siblings both; a search that starts here reads the two files,
  // which need not agree.
  SplitRecordList parentsRead;
  const SplitRecordList* parents = &siblings;
  if (!levels.present(a)) {
    if (!readRecordFile(failure, recordPath(search, "real_sol.", a), q, parentsRead) ||
        !readRecordFile(failure, recordPath(search, "sol.", a), q, siblings))
      return;
    levels.markSaved(a);
    parents = &parentsRead;
  }
  ProgressCounters& progress = search.progress();
  progress.parentsTotal[a] = 0;
  progress.parentsTaken[a] = 0;
  for (std::size_t p = 0; p < parents->size(); ++p)
    progress.parentsTotal[a] += (*parents)[p].flag == kParentFlag ? 1 : 0;
  for (std::size_t p = 0; p < parents->size() && !failure.failed(); ++p) {
    const SplitRecordList::Record& parent = (*parents)[p];
    if (parent.flag != kParentFlag) continue;
    // A parent left to another part of a split run counts as walked.
    ++progress.parentsTaken[a];
    if (!observer.takesParent(a)) continue;
    for (int c = 0; c < parent.rows; ++c)
      for (int i = 0; i < q; ++i) t.parentTable[c][0][i] = parents->count(parent, c, i);
    prepareParent(search, a, parent.rows, parent.number);
    extendParent(search, a, siblings, observer);
    if (failure.failed()) break;
    observer.childrenListed(a + 1, search.records()[a + 1], search.rows());
    extendDimension(search, a + 1, observer);
  }
}

}  // namespace tessera
