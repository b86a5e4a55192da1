#include "canonical/refinement.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "canonical/storage.h"

namespace tessera {

namespace {

// Cells this short are sorted by insertion, which beats any table for them.
constexpr int kInsertionSortLength = 24;
// A count range up to twice the cell length (plus this slack) is sorted
// through a histogram; wider ranges go through a comparison sort.
constexpr int kHistogramSlack = 64;
constexpr int kIndexBits = 32;
constexpr unsigned long long kIndexMask = (1ULL << kIndexBits) - 1;

constexpr std::uint32_t kHashSeed = 0x811C9DC5u;
constexpr std::uint32_t kFnvPrime = 0x01000193u;

// A 32-bit finaliser: spreads every input bit over the whole value, so that
// sums of profiles do not cancel.
std::uint32_t spread(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  x *= 0xC2B2AE35u;
  x ^= x >> 16;
  return x;
}

}  // namespace

// One step of FNV-1a per value: the refinement folds in a few values per
// touched cell, and a step that costs a multiplication keeps the hash off
// the profile of the refinement.
void Refiner::mix(std::uint32_t value) { hash_ = (hash_ ^ value) * kFnvPrime; }

namespace {

// Calls visit(c) for every column c in 1..columns where row[c] is 1, eight
// entries at a time: most entries of an incidence matrix are 0.
template <typename Visit>
void forEachOne(const Byte* row, int columns, Visit visit) {
  constexpr int kBytes = 8;
  constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
  int c = 1;
  for (; c + kBytes - 1 <= columns; c += kBytes) {
    std::uint64_t chunk;
    std::memcpy(&chunk, row + c, kBytes);
    chunk &= kLowBits;  // entries are 0 or 1; bit 8i is entry c + i
    while (chunk != 0) {
      visit(c + std::countr_zero(chunk) / kBytes);
      chunk &= chunk - 1;
    }
  }
  for (; c <= columns; ++c)
    if (row[c] == 1) visit(c);
}

}  // namespace

void Refiner::load(const ByteMatrix& matrix) {
  rows_ = matrix.rows;
  columns_ = matrix.n;
  growTo(rowStart_, static_cast<std::size_t>(rows_) + 2);
  growTo(columnStart_, static_cast<std::size_t>(columns_) + 2);
  for (int c = 0; c <= columns_ + 1; ++c) columnStart_[c] = 0;
  // The matrix is read once, into the lists by row; those by column follow
  // from them, which costs the 1-entries only, not another pass over every
  // entry. Room for a whole row is made before it is read, so that the list
  // grows (and stays) at most one row longer than the largest matrix needs.
  int entries = 0;
  for (int r = 1; r <= rows_; ++r) {
    rowStart_[r] = entries;
    growTo(rowEntries_, static_cast<std::size_t>(entries) + columns_ + 1);
    int* list = rowEntries_.data();
    forEachOne(matrix.a[r], columns_, [&](int c) {
      list[entries++] = c;
      ++columnStart_[c + 1];
    });
  }
  rowStart_[rows_ + 1] = entries;
  growTo(columnEntries_, static_cast<std::size_t>(entries) + 1);
  // columnStart_[c + 1] held the count of column c; make them starts, then
  // fill each column's rows in increasing order.
  columnStart_[1] = 0;
  for (int c = 1; c <= columns_; ++c) columnStart_[c + 1] += columnStart_[c];
  std::vector<int>& fill = columnSide_.touched;  // free until the first refinement
  growTo(fill, static_cast<std::size_t>(columns_) + 2);
  for (int c = 1; c <= columns_; ++c) fill[c] = columnStart_[c];
  for (int r = 1; r <= rows_; ++r)
    for (int k = rowStart_[r]; k < rowStart_[r + 1]; ++k)
      columnEntries_[fill[rowEntries_[k]]++] = r;
  prepare(columns_, rows_);
}

void Refiner::prepare(int columnCount, int rowCount) {
  for (auto [side, n] : {std::pair<Side*, int>{&rowSide_, rowCount}, {&columnSide_, columnCount}}) {
    const auto entries = static_cast<std::size_t>(n) + 2;
    growTo(side->count, entries);
    growTo(side->touched, entries);
    growTo(side->cellMark, entries);
    growTo(side->cells, entries);
    growTo(side->queued, entries);
    for (std::size_t i = 0; i < entries; ++i)
      side->count[i] = side->cellMark[i] = side->queued[i] = 0;
  }
  const int larger = std::max(columnCount, rowCount);
  queueCapacity_ = columnCount + rowCount + 2;
  growTo(queue_, static_cast<std::size_t>(queueCapacity_));
  growTo(histogram_, 2 * static_cast<std::size_t>(larger) + kHistogramSlack + 2);
  growTo(sorted_, static_cast<std::size_t>(larger) + 2);
  growTo(keys_, static_cast<std::size_t>(larger) + 2);
}

std::uint32_t Refiner::refineAll(Partition& columns, Partition& rows) {
  hash_ = kHashSeed;
  queueHead_ = queueTail_ = 0;
  for (int cell = 1; cell <= columns.size; cell += columns.cellLength[cell]) {
    columnSide_.queued[cell] = 1;
    queue(cell);
  }
  for (int cell = 1; cell <= rows.size; cell += rows.cellLength[cell]) {
    rowSide_.queued[cell] = 1;
    queue(-cell);
  }
  run(columns, rows);
  return hash_;
}

std::uint32_t Refiner::refineFromColumnCell(Partition& columns, Partition& rows, int singleton) {
  hash_ = kHashSeed;
  queueHead_ = queueTail_ = 0;
  columnSide_.queued[singleton] = 1;
  queue(singleton);
  run(columns, rows);
  return hash_;
}

void Refiner::run(Partition& columns, Partition& rows) {
  while (queueHead_ < queueTail_) {
    const int name = queue_[queueHead_++ % queueCapacity_];
    if (name > 0) {
      columnSide_.queued[name] = 0;
      if (!rows.isDiscrete())
        split(rows, rowSide_, -1, columnStart_, columnEntries_, columns, name);
    } else {
      rowSide_.queued[-name] = 0;
      if (!columns.isDiscrete())
        split(columns, columnSide_, 1, rowStart_, rowEntries_, rows, -name);
    }
  }
}

void Refiner::split(Partition& target, Side& side, int sign, const std::vector<int>& entryStart,
                    const std::vector<int>& entries, const Partition& splitter, int cell) {
  ++splitters_;
  const int length = splitter.cellLength[cell];
  mix(static_cast<std::uint32_t>(-sign * cell));
  mix(static_cast<std::uint32_t>(length));
  // Plain pointers and local counters: the counts are stored through an int
  // pointer, which the compiler must otherwise assume may move any vector's
  // data or the side's counters, and reload them for every 1-entry.
  int* count = side.count.data();
  int* touched = side.touched.data();
  int* cellMark = side.cellMark.data();
  int* cells = side.cells.data();
  const int* cellOf = target.cellOf.data();
  const int* cellLength = target.cellLength.data();
  const int* start = entryStart.data();
  const int* entry = entries.data();
  const int* element = splitter.element.data();
  int touchedCount = 0;
  int cellCount = 0;
  for (int p = cell; p < cell + length; ++p) {
    const int x = element[p];
    const int* const end = entry + start[x + 1];
    for (const int* k = entry + start[x]; k != end; ++k) {
      const int e = *k;
      if (count[e]++ != 0) continue;
      touched[touchedCount++] = e;
      const int t = cellOf[e];
      // A cell of one element cannot split; leaving it out keeps the hash
      // as independent of the numbering as before.
      if (cellMark[t] != 0 || cellLength[t] == 1) continue;
      cellMark[t] = 1;
      cells[cellCount++] = t;
    }
  }
  side.touchedCount = touchedCount;
  side.cellCount = cellCount;
  // Cells in position order, so that the hash and the queue do not depend on
  // the numbering of the elements.
  std::sort(cells, cells + cellCount);
  for (int i = 0; i < cellCount; ++i) splitCell(target, side, sign, cells[i]);
  for (int i = 0; i < touchedCount; ++i) count[touched[i]] = 0;
  for (int i = 0; i < cellCount; ++i) cellMark[cells[i]] = 0;
}

void Refiner::splitCell(Partition& target, Side& side, int sign, int cell) {
  const int* count = side.count.data();
  int* element = target.element.data();
  const int length = target.cellLength[cell];
  const int end = cell + length;
  int low = count[element[cell]];
  int high = low;
  for (int p = cell + 1; p < end; ++p) {
    const int c = count[element[p]];
    low = std::min(low, c);
    high = std::max(high, c);
  }
  mix(static_cast<std::uint32_t>(cell));
  mix(static_cast<std::uint32_t>(low));
  if (low == high) return;
  sortCellByCount(target, side, cell, low, high);

  int* cellOf = target.cellOf.data();
  int* cellLength = target.cellLength.data();
  int* queued = side.queued.data();
  const bool wasQueued = queued[cell] != 0;
  int largest = cell;
  int largestLength = 0;
  int pieceStart = cell;
  int pieceCount = count[element[cell]];
  int pieces = 0;
  for (int p = cell + 1; p <= end; ++p) {
    const int c = p < end ? count[element[p]] : -1;
    if (c == pieceCount) continue;
    const int pieceLength = p - pieceStart;
    cellLength[pieceStart] = pieceLength;
    mix(static_cast<std::uint32_t>(pieceCount));
    mix(static_cast<std::uint32_t>(pieceLength));
    if (pieceStart != cell) {
      for (int q = pieceStart; q < p; ++q) cellOf[element[q]] = pieceStart;
      ++pieces;
    }
    if (pieceLength > largestLength) {
      largest = pieceStart;
      largestLength = pieceLength;
    }
    pieceStart = p;
    pieceCount = c;
  }
  target.cellCount += pieces;
  for (int s = cell; s < end; s += cellLength[s]) {
    if (queued[s] != 0 || (!wasQueued && s == largest)) continue;
    queued[s] = 1;
    queue(sign * s);
  }
}

void Refiner::sortCellByCount(Partition& target, const Side& side, int cell, int low, int high) {
  int* e = target.element.data() + cell;
  const int length = target.cellLength[cell];
  const int* count = side.count.data();
  if (length <= kInsertionSortLength) {
    for (int i = 1; i < length; ++i) {
      const int x = e[i];
      int j = i;
      for (; j > 0 && count[e[j - 1]] > count[x]; --j) e[j] = e[j - 1];
      e[j] = x;
    }
    return;
  }
  if (high - low <= 2 * length + kHistogramSlack) {
    const int range = high - low + 1;
    for (int v = 0; v <= range; ++v) histogram_[v] = 0;
    for (int i = 0; i < length; ++i) ++histogram_[count[e[i]] - low + 1];
    for (int v = 1; v <= range; ++v) histogram_[v] += histogram_[v - 1];
    for (int i = 0; i < length; ++i) sorted_[histogram_[count[e[i]] - low]++] = e[i];
  } else {
    for (int i = 0; i < length; ++i)
      keys_[i] = (static_cast<unsigned long long>(count[e[i]] - low) << kIndexBits) |
                 static_cast<unsigned long long>(i);
    std::sort(keys_.begin(), keys_.begin() + length);
    for (int i = 0; i < length; ++i) sorted_[i] = e[keys_[i] & kIndexMask];
  }
  std::copy_n(sorted_.begin(), length, e);
}

std::uint32_t Refiner::columnProfile(const Partition& rows, int column) const {
  std::uint32_t sum = 0;
  for (int k = columnStart_[column]; k < columnStart_[column + 1]; ++k)
    sum += spread(static_cast<std::uint32_t>(rows.cellOf[columnEntries_[k]]));
  return sum;
}

}  // namespace tessera
