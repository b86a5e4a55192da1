#include "generation/extension.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "generation/data_directory.h"
#include "generation/checked_files.h"
#include "generation/run_failure.h"
#include "generation/run_parameters.h"
#include "generation/candidate.h"
#include "generation/code_store.h"
#include "generation/generator_rows.h"
#include "generation/split_record.h"
#include "generation/split_tables.h"
#include "records/checks.h"

std::int32_t parentTable[kMaxClasses][kMaxValues][kMaxValues];
std::int32_t siblingTable[kMaxClasses][kMaxValues];
int siblingRows = 0;
int parentRows = 0;
std::int32_t splitTable[kMaxClasses][kMaxValues][kMaxValues];
std::int32_t upperBound[kMaxClasses][kMaxValues][kMaxValues];
std::int32_t suffixBound[kMaxClasses][kMaxValues][kMaxValues];
unsigned char pruneFlag = 0;
std::int64_t recordCounter = 0;

namespace {

constexpr int kParentFlag = 1;

std::string recordPath(const char* stem, int dimension) {
  return dataDirectory + stem + std::to_string(dimension);
}

// Writes value v counts(c, v) times, class after class, from position 1 of
// generator row `row`; returns the number of positions written.
template <typename Counts>
int expandIntoRow(int row, int classes, Counts counts) {
  const int q = runState.q;
  int position = 0;
  for (int c = 0; c < classes; ++c)
    for (int v = 0; v < q; ++v)
      for (int t = counts(c, v); t > 0 && position + 1 < kMaxPositions; --t)
        generatorRows[row][++position] = v;
  return position;
}

// ---- split enumeration ----------------------------------------------------

struct Enumeration {
  int a;  // parent dimension
  int q;
  int rows;  // classes of the sibling
  int limit;
  std::FILE* out;
  int placed;
  RunObserver& observer;
};

void enterCell(Enumeration& e, int c, int v);

bool isLastCell(const Enumeration& e, int c, int v) { return c == e.rows - 1 && v == e.q - 1; }

void nextCell(Enumeration& e, int c, int v) {
  if (isLastCell(e, c, v)) return;
  if (v + 1 < e.q) {
    enterCell(e, c, v + 1);
  } else {
    enterCell(e, c + 1, 0);
  }
}

void cellComplete(Enumeration& e, int c, int v) {
  evaluateCandidate(e.q - 1, e.q, v, c, e.rows - 1, e.out, e.a + 1, e.placed, kEnumeratedChild,
                    e.observer);
  if (pruneFlag) {
    pruneFlag = 0;
    return;
  }
  nextCell(e, c, v);
}

// Distributes `rest` new-value-v columns over the old values i, i+1, ...:
// largest amounts first, never more than a position's bound, never leaving
// more than the later positions can take.
void distribute(Enumeration& e, int c, int v, int i, int rest) {
  if (runFailed()) return;
  if (i == e.q - 1) {
    if (rest > upperBound[c][v][i]) {
      if (v == e.q - 1) failCheckWithMessage("Error 3", "tarvo", 2177, "true");
      failCheckWithMessage("Error 1", "tarvo", 2144, "true");
    }
    splitTable[c][v][i] = rest;
    e.placed += rest;
    cellComplete(e, c, v);
    e.placed -= rest;
    splitTable[c][v][i] = 0;
    return;
  }
  for (int x = std::min(rest, upperBound[c][v][i]); x >= 0; --x) {
    if (rest - x > suffixBound[c][v][i]) break;  // smaller x leave even more
    splitTable[c][v][i] = x;
    e.placed += x;
    distribute(e, c, v, i + 1, rest - x);
    e.placed -= x;
  }
  splitTable[c][v][i] = 0;
}

void setUpBounds(const Enumeration& e, int c, int v) {
  for (int i = 0; i < e.q; ++i) {
    if (v > 0) parentTable[c][v][i] = parentTable[c][v - 1][i] - splitTable[c][v - 1][i];
    upperBound[c][v][i] = std::min(parentTable[c][v][i], e.limit);
    splitTable[c][v][i] = 0;
  }
  int suffix = 0;
  for (int i = e.q - 1; i >= 0; --i) {
    suffixBound[c][v][i] = suffix;
    suffix += upperBound[c][v][i];
  }
}

void enterCell(Enumeration& e, int c, int v) {
  if (runFailed()) return;
  setUpBounds(e, c, v);
  const int wanted = siblingTable[c][v];
  if (wanted == 0) {
    if (isLastCell(e, c, v)) {
      evaluateCandidate(e.q - 1, e.q, v, c, e.rows - 1, e.out, e.a + 1, e.placed, kEnumeratedChild,
                    e.observer);
      pruneFlag = 0;
    } else {
      nextCell(e, c, v);
    }
    return;
  }
  distribute(e, c, v, 0, wanted);
}

bool siblingIsForced(int rows, int q) {
  for (int c = 0; c < rows; ++c) {
    int sum = 0;
    for (int v = 0; v < q; ++v) sum += siblingTable[c][v];
    if (sum > 1) return false;
  }
  return true;
}

void prepareParent(int a, int rows) {
  parentRows = rows;
  recordCounter = 0;
  --representatives[a];
  written[a + 1] = 0;
  pending[a + 1] = 0;
  pending[a] = written[a];
  if (!resetStore()) return;
  const int positions =
      expandIntoRow(a, parentRows, [](int c, int i) { return parentTable[c][0][i]; });
  runState.currentDimension = a;
  runState.currentLength = a + positions;
}

// Every child of the current parent whose new row has, class by class, the
// value counts of one sibling.
void extendParent(int a, RunObserver& observer) {
  const int q = runState.q;
  const std::string siblings = recordPath("sol.", a);
  const std::string children = recordPath("sol.", a + 1);
  std::FILE* in = openFileChecked(siblings, "r");
  if (in == nullptr) return;
  std::FILE* out = openFileChecked(children, "w");
  if (out == nullptr) {
    closeFileChecked(in, siblings);
    return;
  }
  SplitRecordReader records(in);
  while (!runFailed() && records.next()) {
    --pending[a];
    SplitRecordText record(records.text());
    SplitRecordHeader h;
    if (!record.readHeader(q, h) ||
        !record.readCounts(h, [](int c, int v, int x) { siblingTable[c][v] = x; })) {
      reportFileFailure(siblings, "holds a malformed record");
      break;
    }
    siblingRows = h.rows;
    if (siblingIsForced(h.rows, q)) {
      const int positions = expandIntoRow(a + 1, h.rows, [](int c, int v) { return siblingTable[c][v]; });
      runState.currentDimension = a + 1;
      runState.currentLength = a + 1 + positions;
      evaluateCandidate(q - 1, q, q - 1, h.rows - 1, h.rows - 1, out, a + 1, positions, kForcedChild,
                        observer);
      pruneFlag = 0;
    } else {
      Enumeration e{a, q, h.rows, searchParameters.maxProportional[a], out, 0, observer};
      enterCell(e, 0, 0);
    }
  }
  closeFileChecked(in, siblings);
  closeFileChecked(out, children);
}

}  // namespace

void extendDimension(int a, RunObserver& observer) {
  if (a >= runState.k || runFailed()) return;
  const std::string parents = recordPath("real_sol.", a);
  std::FILE* in = openFileChecked(parents, "r");
  if (in == nullptr) return;
  SplitRecordReader records(in);
  while (!runFailed() && records.next()) {
    SplitRecordText record(records.text());
    SplitRecordHeader h;
    if (!record.readHeader(runState.q, h)) {
      reportFileFailure(parents, "holds a malformed record");
      break;
    }
    if (h.flag == 0) continue;
    if (!record.readCounts(h, [](int c, int i, int x) { parentTable[c][0][i] = x; })) {
      reportFileFailure(parents, "holds a malformed record");
      break;
    }
    if (h.flag != kParentFlag) continue;
    prepareParent(a, h.rows);
    extendParent(a, observer);
    if (runFailed()) break;
    if (!copyFileChecked(recordPath("sol.", a + 1), recordPath("real_sol.", a + 1))) break;
    extendDimension(a + 1, observer);
  }
  closeFileChecked(in, parents);
}
