#include "generation/extension.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "field/field_size.h"
#include "generation/partial_weights.h"
#include "generation/record_list.h"
#include "generation/restrictions.h"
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
//
// A cell is a class c with a value v the sibling gives some of its columns;
// the enumeration fills the cells class after class, value after value, and
// passes over the values the sibling does not use (nothing to place there).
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
  // The words that hold the new row and the parent's last row: a partial
  // split that gives one of them too many zeros is left.
  PartialWeights& weights;
  // The child's new row, written as the amounts are chosen.
  std::int32_t* newRow;
  // [c]: the first class after c whose split is searched; rows when none.
  // Classes whose split the margins force are placed once, before the
  // search, and skipped by it (brute generation searches every class: it
  // pre-checks the partial child after each one).
  int* nextSearched;
  int firstSearched;
  // The cell that completes the child.
  int lastClass;
  int lastValue;
};

template <int Q>
void enterCell(Enumeration<Q>& e, int c, int v);

template <int Q>
bool isLastCell(const Enumeration<Q>& e, int c, int v) {
  return c == e.lastClass && v == e.lastValue;
}

template <int Q>
void nextCell(Enumeration<Q>& e, int c, int v) {
  if (isLastCell(e, c, v)) return;
  const int next = e.t.nextValue[c][v];
  if (next < e.values()) {
    enterCell(e, c, next);
  } else {
    const int nextClass = e.nextSearched[c];
    enterCell(e, nextClass, e.t.firstValue[nextClass]);
  }
}

// The last searched cell completes the child: the classes after it are
// forced and already placed.
template <int Q>
ChildDecision evaluateChild(Enumeration<Q>& e, bool lastCell) {
  const ChildInHand child{e.a + 1, ChildKind::enumerated, e.placed, lastCell};
  return e.search.candidates().evaluate(e.search, child, e.observer);
}

// The candidate test acts on a complete child; a partial one only meets the
// pre-check of brute generation, which may prune it.
template <int Q>
void cellComplete(Enumeration<Q>& e, int c, int v) {
  const bool last = isLastCell(e, c, v);
  if (last || e.search.parameters().bruteMode == 1) {
    if (evaluateChild(e, last) == ChildDecision::pruned) return;
  }
  nextCell(e, c, v);
}

// x columns of parent class (c, i) take the new value v: the next x
// positions of the class after those given smaller values. (The caller
// counts their zeros in the words.)
template <int Q>
[[gnu::always_inline]] inline void place(Enumeration<Q>& e, int c, int v, int i, int x) {
  e.t.splitTable[c][v][i] = x;
  e.placed += x;
  std::int32_t& remaining = e.t.remaining[c][i];
  const int first = e.t.classStart[c][i] + e.t.parentTable[c][0][i] - remaining;
  remaining -= x;
  for (int p = first + 1; p <= first + x; ++p) e.newRow[p] = v;
}

// Takes back what place wrote in the tables (the new row is overwritten
// by the next placement).
template <int Q>
[[gnu::always_inline]] inline void unplace(Enumeration<Q>& e, int c, int v, int i, int x) {
  e.t.splitTable[c][v][i] = 0;
  e.placed -= x;
  e.t.remaining[c][i] += x;
}

// Distributes `rest` new-value-v columns over the open old values k, k+1,
// ... of the cell: largest amounts first, never more than a value's bound,
// never leaving more than the later ones can take. Amounts of 0 are
// already in the tables; an amount that would give a word too many zeros
// is passed over.
template <int Q>
void distribute(Enumeration<Q>& e, int c, int v, int k, int rest) {
  if (e.search.failure().failed()) return;
  if (rest == 0) {
    cellComplete(e, c, v);
    return;
  }
  const int i = e.t.openValues[c][v][k];
  const int bound = e.t.upperBound[c][v][k];
  if (k == e.t.openCount[c][v] - 1) {
    if (rest > bound) {
      if (v == e.values() - 1) failCheckWithMessage("Error 3", "tarvo", 2177, "true");
      failCheckWithMessage("Error 1", "tarvo", 2144, "true");
    }
    if (!e.weights.pushWith(c, v, i, rest)) return;
    place(e, c, v, i, rest);
    cellComplete(e, c, v);
    unplace(e, c, v, i, rest);
    e.weights.pop();
    return;
  }
  const int later = e.t.suffixBound[c][v][k];
  for (int x = std::min(rest, bound); x > 0; --x) {
    if (rest - x > later) return;  // smaller x leave even more
    if (!e.weights.pushWith(c, v, i, x)) continue;
    place(e, c, v, i, x);
    distribute(e, c, v, k + 1, rest - x);
    unplace(e, c, v, i, x);
    e.weights.pop();
  }
  if (rest <= later) distribute(e, c, v, k + 1, rest);
}

// The old values whose columns of class c are not all taken yet, with the
// most each may give value v (what is left of it, and the limit), and what
// the later ones can give together; false when they cannot give `wanted`.
template <int Q>
bool setUpAmountBounds(Enumeration<Q>& e, int c, int v, int wanted) {
  int* open = e.t.openValues[c][v];
  std::int32_t* upperBound = e.t.upperBound[c][v];
  int count = 0;
  for (int i = 0; i < e.values(); ++i) {
    const int left = e.t.remaining[c][i];
    if (left == 0) continue;
    open[count] = i;
    upperBound[count++] = std::min(left, e.limit);
  }
  e.t.openCount[c][v] = count;
  int suffix = 0;
  for (int k = count - 1; k >= 0; --k) {
    e.t.suffixBound[c][v][k] = suffix;
    suffix += upperBound[k];
  }
  return count > 0 && suffix >= wanted;
}

// The last cell of a class takes every column the smaller values left, when
// those are as many as the sibling wants: the one distribution there is,
// found without the search over amounts (or none, when a class would hold
// more equal columns than the limit). False, with nothing done, otherwise.
template <int Q>
bool takesTheRest(Enumeration<Q>& e, int c, int v, int wanted) {
  std::int32_t capacity[kMaxValues];
  int rest = 0;
  for (int i = 0; i < e.values(); ++i) {
    capacity[i] = e.t.remaining[c][i];
    rest += capacity[i];
  }
  if (rest != wanted) return false;
  for (int i = 0; i < e.values(); ++i)
    if (capacity[i] > e.limit) return true;
  e.weights.push();
  for (int i = 0; i < e.values(); ++i) {
    if (capacity[i] == 0) continue;
    place(e, c, v, i, capacity[i]);
    e.weights.add(c, v, i, capacity[i]);
  }
  if (e.weights.withinBounds()) cellComplete(e, c, v);
  for (int i = 0; i < e.values(); ++i)
    if (capacity[i] > 0) unplace(e, c, v, i, capacity[i]);
  e.weights.pop();
  return true;
}

template <int Q>
void enterCell(Enumeration<Q>& e, int c, int v) {
  if (e.search.failure().failed()) return;
  const int wanted = e.t.siblingTable[c][v];
  if (e.t.nextValue[c][v] == e.values() && takesTheRest(e, c, v, wanted)) return;
  if (!setUpAmountBounds(e, c, v, wanted)) return;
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
  for (int i = 0; i < e.values(); ++i) {
    if (parentCounts[i] > 0) parentValue = parentValue == -1 ? i : kMaxValues;
    if (siblingCounts[i] > 0) siblingValue = siblingValue == -1 ? i : kMaxValues;
    parentColumns += parentCounts[i];
  }
  if (parentValue == kMaxValues && siblingValue == kMaxValues) return false;
  auto& split = e.t.splitTable[c];
  std::int32_t* position = e.newRow + e.t.classStart[c][0] + 1;
  if (parentValue != kMaxValues) {
    // One old value (or none): the new values follow each other in order.
    for (int v = 0; v < e.values(); ++v) {
      const int amount = siblingCounts[v];
      if (amount == 0) continue;
      if (amount > e.limit) fits = false;
      split[v][parentValue] = amount;
      e.weights.add(c, v, parentValue, amount);
      for (int t = 0; t < amount; ++t) *position++ = v;
    }
  } else {
    for (int i = 0; i < e.values(); ++i) {
      if (parentCounts[i] > e.limit) fits = false;
      split[siblingValue][i] = parentCounts[i];
      e.weights.add(c, siblingValue, i, parentCounts[i]);
    }
    for (int t = 0; t < parentColumns; ++t) position[t] = siblingValue;
  }
  e.placed += parentColumns;
  return true;
}

// The columns class c has in the parent and in the sibling; a split exists
// only when they are as many.
template <int Q>
bool marginsAgree(const Enumeration<Q>& e, int c, int& columns) {
  int parentColumns = 0;
  int siblingColumns = 0;
  for (int i = 0; i < e.values(); ++i) {
    parentColumns += e.t.parentTable[c][0][i];
    siblingColumns += e.t.siblingTable[c][i];
  }
  columns = parentColumns;
  return parentColumns == siblingColumns;
}

// A searched class starts with every column free, and its cells are the
// values the sibling gives it, linked in order.
template <int Q>
void openClass(Enumeration<Q>& e, int c) {
  int next = e.values();
  for (int v = e.values() - 1; v >= 0; --v) {
    e.t.nextValue[c][v] = next;
    if (e.t.siblingTable[c][v] > 0) next = v;
    e.t.remaining[c][v] = e.t.parentTable[c][0][v];
  }
  e.t.firstValue[c] = next;
}

// Places every forced class and links the others; false when some class
// has no split, a forced class cannot be placed, or the forced classes give
// a word too many zeros. Every split amount starts at 0.
template <int Q>
bool placeForcedClasses(Enumeration<Q>& e) {
  const bool searchEveryClass = e.search.parameters().bruteMode == 1;
  int next = e.rows;
  bool fits = true;
  e.lastClass = -1;
  e.lastValue = -1;
  for (int c = e.rows - 1; c >= 0; --c) {
    e.nextSearched[c] = next;
    int columns = 0;
    if (!marginsAgree(e, c, columns)) return false;
    auto& split = e.t.splitTable[c];
    for (int v = 0; v < e.values(); ++v)
      for (int i = 0; i < e.values(); ++i) split[v][i] = 0;
    // A class without columns has nothing to place, even in brute generation.
    if (columns == 0 || (!searchEveryClass && placeIfForced(e, c, fits))) continue;
    openClass(e, c);
    if (e.lastClass < 0) {
      e.lastClass = c;
      for (int v = e.t.firstValue[c]; v < e.values(); v = e.t.nextValue[c][v]) e.lastValue = v;
    }
    next = c;
  }
  e.firstSearched = next;
  return fits && e.weights.withinBounds();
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
                   search.partialWeights(),
                   search.rows()[a + 1],
                   search.tables().nextSearchedClass,
                   0,
                   -1,
                   -1};
  if (e.weights.following()) e.weights.clear();
  if (!placeForcedClasses(e)) return;
  if (e.firstSearched == e.rows) {
    evaluateChild(e, true);
    return;
  }
  enterCell(e, e.firstSearched, e.t.firstValue[e.firstSearched]);
}

// Every child of the parent whose new row has, class by class, the
// sibling's value counts.
void enumerateChildren(Search& search, int a, int rows, RunObserver& observer) {
  withFieldSize(search.state().q,
                [&](auto size) { enumerateFor<decltype(size)::value>(search, a, rows, observer); });
}

bool siblingIsForced(const SplitTables& t, int rows, int q) {
  for (int c = 0; c < rows; ++c) {
    int sum = 0;
    for (int v = 0; v < q; ++v) sum += t.siblingTable[c][v];
    if (sum > 1) return false;
  }
  return true;
}

// Brute generation pre-checks every partial child itself and is left as it is.
void followPartialWeights(Search& search, int a) {
  PartialWeights& weights = search.partialWeights();
  const RunParameters& p = search.parameters();
  if (p.bruteMode == 1) {
    weights.stop();
    return;
  }
  weights.prepare(search.tables(), search.rows(), a, search.field(),
                  lightestAcceptableWeight(p, search.state().d));
}

void prepareParent(Search& search, int a, int rows, std::int64_t number) {
  SplitTables& t = search.tables();
  ProgressCounters& progress = search.progress();
  search.partialWeights().stop();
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
  followPartialWeights(search, a);
}

// The children of the last dimension keep their records as their new rows
// (the classes of the parent in the order of a record's rows).
void holdChildRows(const SplitTables& t, SplitRecordList& children) {
  for (int k = 0; k < t.nonemptyCount; ++k) {
    const int c = t.nonempty[k].c;
    const int i = t.nonempty[k].i;
    children.holdRowClass({t.classStart[c][i], t.parentTable[c][0][i]});
  }
}

// Every child of the current parent whose new row has, class by class, the
// value counts of one sibling.
void extendParent(Search& search, int a, const SplitRecordList& siblings, RunObserver& observer) {
  const int q = search.state().q;
  SplitTables& t = search.tables();
  SplitRecordList& children = search.records().restart(a + 1, q);
  if (a + 1 == search.state().k) holdChildRows(t, children);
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
