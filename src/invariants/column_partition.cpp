#include <algorithm>

#include "invariants/column_invariants.h"
#include "invariants/incidence.h"
#include "records/checks.h"

namespace tessera {

namespace {

constexpr const char* kModule = "distw";

// Values in a range this much wider than the columns are sorted by counting
// (the colours of GF(5) and GF(7) come from a few key ranks); wider ones by
// comparison.
constexpr std::int64_t kCountingRangeFactor = 4;
constexpr std::int64_t kCountingRangeSlack = 64;

// A counting sort by value, in column order inside a value; false, with
// nothing done, when the values span too wide a range. The cell sizes are
// its histogram (formCells writes them afresh).
bool countOrderByValue(ColumnInvariants& inv) {
  const int N = inv.binaryColumnCount;
  const std::int64_t* value = inv.value;
  std::int64_t low = value[1];
  std::int64_t high = value[1];
  for (int i = 2; i <= N; ++i) {
    low = std::min(low, value[i]);
    high = std::max(high, value[i]);
  }
  // Unsigned, so that no spread of values can overflow.
  const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  if (span >= static_cast<std::uint64_t>(kCountingRangeFactor * N + kCountingRangeSlack) ||
      span + 1 >= static_cast<std::uint64_t>(kInvariantCapacity))
    return false;
  const auto range = static_cast<std::int64_t>(span) + 1;
  int* start = inv.cellSize;
  for (std::int64_t v = 0; v <= range; ++v) start[v] = 0;
  for (int i = 1; i <= N; ++i) ++start[value[i] - low + 1];
  for (std::int64_t v = 1; v <= range; ++v) start[v] += start[v - 1];
  for (int i = 1; i <= N; ++i) inv.order[1 + start[value[i] - low]++] = i;
  return true;
}

void sortOrderByValue(ColumnInvariants& inv) {
  const int N = inv.binaryColumnCount;
  if (N > 0 && countOrderByValue(inv)) return;
  for (int i = 1; i <= N; ++i) inv.order[i] = i;
  // Ties broken by column number: the order of a stable sort, without the
  // buffer a stable sort would allocate.
  const std::int64_t* value = inv.value;
  std::sort(inv.order + 1, inv.order + N + 1,
            [value](int x, int y) { return value[x] != value[y] ? value[x] < value[y] : x < y; });
}

void formCells(ColumnInvariants& inv) {
  inv.cellCount = 0;
  for (int j = 1; j <= inv.binaryColumnCount; ++j) {
    const int column = inv.order[j];
    if (j == 1 || inv.value[column] != inv.value[inv.order[j - 1]]) {
      ++inv.cellCount;
      inv.cellSize[inv.cellCount] = 0;
      inv.cellValue[inv.cellCount] = inv.value[column];
    }
    ++inv.cellSize[inv.cellCount];
    inv.cellOf[column] = inv.cellCount;
  }
}

void chooseFirstNonzeroValue(ColumnInvariants& inv) {
  for (int cell = 1; cell <= inv.cellCount; ++cell) {
    if (inv.cellValue[cell] != 0) {
      inv.firstNonzeroValue = inv.cellValue[cell];
      return;
    }
  }
  failCheck(kModule, 1132, "-1==invt.mainval");
}

void writeColourMatrix(const ColumnInvariants& inv, IntMatrix& colours) {
  colours = ensureIntMatrix(colours, 0, inv.binaryColumnCount, inv.q);
  for (int i = 1; i <= inv.binaryColumnCount; ++i) colours.a[0][i] = inv.cellOf[i];
}

void combineWithInputColours(ColumnInvariants& inv) {
  std::int64_t largest = 0;
  for (int i = 1; i <= inv.binaryColumnCount; ++i) largest = std::max(largest, inv.value[i]);
  for (int i = 1; i <= inv.binaryColumnCount; ++i) {
    if (inv.inputColour[i] < 0) failCheck(kModule, 1153, "(invcolv.INPinvcolval[i]-1)<(-1)");
    inv.value[i] += static_cast<std::int64_t>(inv.inputColour[i] - 1) * largest;
  }
}

}  // namespace

void sortIntoCells(ColumnInvariants& invariants, IntMatrix& colours) {
  sortOrderByValue(invariants);
  formCells(invariants);
  chooseFirstNonzeroValue(invariants);
  writeColourMatrix(invariants, colours);
}

void partitionColumns(IncidenceTarget& target) {
  ColumnInvariants& inv = target.invariants;
  inv.binaryColumnCount = target.matrix.n;
  inv.q = target.matrix.q;
  if (inv.combinesInputColours && inv.binaryColumnCount > 0) combineWithInputColours(inv);
  sortIntoCells(inv, target.colours);
  target.useColours = 1;
}

}  // namespace tessera
