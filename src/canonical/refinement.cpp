#include "canonical/refinement.h"

#include <algorithm>
#include <atomic>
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
  std::vector<int>& rowStart = byRow_.start;
  std::vector<int>& rowEntries = byRow_.entry;
  std::vector<int>& columnStart = byColumn_.start;
  growTo(rowStart, static_cast<std::size_t>(rows_) + 2);
  growTo(columnStart, static_cast<std::size_t>(columns_) + 2);
  for (int c = 0; c <= columns_ + 1; ++c) columnStart[c] = 0;
  // The matrix is read once, into the lists by row; those by column follow
  // from them, which costs the 1-entries only, not another pass over every
  // entry. Room for a whole row is made before it is read, so that the list
  // grows (and stays) at most one row longer than the largest matrix needs.
  int entries = 0;
  for (int r = 1; r <= rows_; ++r) {
    rowStart[r] = entries;
    growTo(rowEntries, static_cast<std::size_t>(entries) + columns_ + 1);
    int* list = rowEntries.data();
    forEachOne(matrix.a[r], columns_, [&](int c) {
      list[entries++] = c;
      ++columnStart[c + 1];
    });
  }
  rowStart[rows_ + 1] = entries;
  listByColumn<false>(byRow_, rows_, columns_, byColumn_);
  prepare(columns_, rows_);
}

// byColumn.start[c + 1] holds the count of column c: makes the counts starts,
// then fills each column's rows in increasing order, with their
// multiplicities when kWithMultiplicities.
template <bool kWithMultiplicities>
void Refiner::listByColumn(const Lists& byRow, int rows, int columns, Lists& byColumn) {
  const int entries = byRow.start[rows + 1];
  growTo(byColumn.entry, static_cast<std::size_t>(entries) + 1);
  if (kWithMultiplicities) growTo(byColumn.multiplicity, static_cast<std::size_t>(entries) + 1);
  std::vector<int>& start = byColumn.start;
  start[1] = 0;
  for (int c = 1; c <= columns; ++c) start[c + 1] += start[c];
  std::vector<int>& fill = columnSide_.touched;  // free until the first refinement
  growTo(fill, static_cast<std::size_t>(columns) + 2);
  for (int c = 1; c <= columns; ++c) fill[c] = start[c];
  for (int r = 1; r <= rows; ++r) {
    for (int k = byRow.start[r]; k < byRow.start[r + 1]; ++k) {
      const int place = fill[byRow.entry[k]]++;
      byColumn.entry[place] = r;
      if constexpr (kWithMultiplicities) byColumn.multiplicity[place] = byRow.multiplicity[k];
    }
  }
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
  return refineFromEveryCell<false>(columns, rows);
}

template <bool kOrbits>
std::uint32_t Refiner::refineFromEveryCell(Partition& columns, Partition& rows) {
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
  startWatch<kOrbits>(columns);
  run<kOrbits>(columns, rows);
  watchedPosition_ = 0;
  watchedCell_ = 0;
  return hash_;
}

void Refiner::watchColumnCell(int position, int firstColumn, int lastColumn) {
  watchedPosition_ = position;
  watchedFirst_ = firstColumn;
  watchedLast_ = lastColumn;
}

template <bool kOrbits>
void Refiner::startWatch(const Partition& columns) {
  stoppedEarly_ = false;
  watchedCell_ = 0;
  const int positions = kOrbits ? columnSizes_.total : columns.size;
  if (watchedPosition_ < 1 || watchedPosition_ > positions) return;
  watchedItems_.clear();
  for (int c = std::max(watchedFirst_, 1); c <= std::min(watchedLast_, columns_); ++c)
    watchedItems_.push_back(kOrbits ? columnOrbitOf_[c] : c);
  followWatchedCell<kOrbits>(columns, 1, columns.size + 1);
}

// After `cell` (ending before `end`) split, or at the start with the whole
// range: the piece now holding the watched position, and whether it still
// holds a watched column.
template <bool kOrbits>
void Refiner::followWatchedCell(const Partition& columns, int cell, int end) {
  for (int s = cell; s < end; s += columns.cellLength[s]) {
    const int first = kOrbits ? columnSizes_.position[s] : s;
    const int length = kOrbits ? columnSizes_.length[s] : columns.cellLength[s];
    if (watchedPosition_ < first || watchedPosition_ >= first + length) continue;
    watchedCell_ = s;
    break;
  }
  for (const int item : watchedItems_)
    if (columns.cellOf[item] == watchedCell_) return;
  stoppedEarly_ = true;
}

// Clears the queue flags of the splitters left when a refinement stops early.
void Refiner::dropQueue() {
  while (queueHead_ < queueTail_) {
    const int name = queue_[queueHead_++ % queueCapacity_];
    if (name > 0)
      columnSide_.queued[name] = 0;
    else
      rowSide_.queued[-name] = 0;
  }
}

std::uint32_t Refiner::refineFromColumnCell(Partition& columns, Partition& rows, int singleton) {
  hash_ = kHashSeed;
  stoppedEarly_ = false;
  queueHead_ = queueTail_ = 0;
  columnSide_.queued[singleton] = 1;
  queue(singleton);
  run<false>(columns, rows);
  return hash_;
}

namespace {

// A partition of orbits is discrete for the matrix when each of its cells
// holds a single member.
template <bool kOrbits, typename Sizes>
bool isDiscrete(const Partition& p, const Sizes& sizes) {
  if constexpr (kOrbits) return p.cellCount == sizes.total;
  return p.isDiscrete();
}

}  // namespace

template <bool kOrbits>
void Refiner::run(Partition& columns, Partition& rows) {
  const Lists& byColumn = kOrbits ? orbitsByColumn_ : byColumn_;
  const Lists& byRow = kOrbits ? orbitsByRow_ : byRow_;
  while (queueHead_ < queueTail_) {
    if (stoppedEarly_) return dropQueue();
    const int name = queue_[queueHead_++ % queueCapacity_];
    if (name > 0) {
      columnSide_.queued[name] = 0;
      if (!isDiscrete<kOrbits>(rows, rowSizes_))
        split<kOrbits>(rows, rowSide_, rowSizes_, -1, byColumn, columns, columnSizes_, name);
    } else {
      rowSide_.queued[-name] = 0;
      if (!isDiscrete<kOrbits>(columns, columnSizes_))
        split<kOrbits>(columns, columnSide_, columnSizes_, 1, byRow, rows, rowSizes_, -name);
    }
  }
}

template <bool kOrbits>
void Refiner::split(Partition& target, Side& side, MemberSizes& targetSizes, int sign,
                    const Lists& lists, const Partition& splitter, const MemberSizes& splitterSizes,
                    int cell) {
  ++splitters_;
  const int length = splitter.cellLength[cell];
  // The hash names cells and lengths as the matrix's own partition has them.
  if constexpr (kOrbits) {
    mix(static_cast<std::uint32_t>(-sign * splitterSizes.position[cell]));
    mix(static_cast<std::uint32_t>(splitterSizes.length[cell]));
  } else {
    mix(static_cast<std::uint32_t>(-sign * cell));
    mix(static_cast<std::uint32_t>(length));
  }
  // Plain pointers and local counters: the counts are stored through an int
  // pointer, which the compiler must otherwise assume may move any vector's
  // data or the side's counters, and reload them for every 1-entry.
  int* count = side.count.data();
  int* touched = side.touched.data();
  int* cellMark = side.cellMark.data();
  int* cells = side.cells.data();
  const int* cellOf = target.cellOf.data();
  const int* cellLength = kOrbits ? targetSizes.length.data() : target.cellLength.data();
  const int* start = lists.start.data();
  const int* entry = lists.entry.data();
  const int* multiplicity = lists.multiplicity.data();
  const int* element = splitter.element.data();
  int touchedCount = 0;
  int cellCount = 0;
  for (int p = cell; p < cell + length; ++p) {
    const int x = element[p];
    const int* const end = entry + start[x + 1];
    for (const int* k = entry + start[x]; k != end; ++k) {
      const int e = *k;
      const int before = count[e];
      if constexpr (kOrbits)
        count[e] = before + multiplicity[k - entry];
      else
        count[e] = before + 1;
      if (before != 0) continue;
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
  for (int i = 0; i < cellCount; ++i) splitCell<kOrbits>(target, side, targetSizes, sign, cells[i]);
  for (int i = 0; i < touchedCount; ++i) count[touched[i]] = 0;
  for (int i = 0; i < cellCount; ++i) cellMark[cells[i]] = 0;
}

template <bool kOrbits>
void Refiner::splitCell(Partition& target, Side& side, MemberSizes& sizes, int sign, int cell) {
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
  mix(static_cast<std::uint32_t>(kOrbits ? sizes.position[cell] : cell));
  mix(static_cast<std::uint32_t>(low));
  if (low == high) return;
  sortCellByCount(target, side, cell, low, high);

  int* cellOf = target.cellOf.data();
  int* cellLength = target.cellLength.data();
  int* queued = side.queued.data();
  const int* weight = sizes.weight.data();
  const bool wasQueued = queued[cell] != 0;
  int largest = cell;
  int largestLength = 0;
  int pieceStart = cell;
  int pieceCount = count[element[cell]];
  int pieceMembers = 0;
  int memberPosition = kOrbits ? sizes.position[cell] : 0;
  int pieces = 0;
  for (int p = cell + 1; p <= end; ++p) {
    if constexpr (kOrbits) pieceMembers += weight[element[p - 1]];
    const int c = p < end ? count[element[p]] : -1;
    if (c == pieceCount) continue;
    const int pieceLength = p - pieceStart;
    cellLength[pieceStart] = pieceLength;
    // The length the matrix's own partition gives the piece.
    const int measured = kOrbits ? pieceMembers : pieceLength;
    if constexpr (kOrbits) {
      sizes.position[pieceStart] = memberPosition;
      sizes.length[pieceStart] = pieceMembers;
      memberPosition += pieceMembers;
      pieceMembers = 0;
    }
    mix(static_cast<std::uint32_t>(pieceCount));
    mix(static_cast<std::uint32_t>(measured));
    if (pieceStart != cell) {
      for (int q = pieceStart; q < p; ++q) cellOf[element[q]] = pieceStart;
      ++pieces;
    }
    if (measured > largestLength) {
      largest = pieceStart;
      largestLength = measured;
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
  if (sign > 0 && cell == watchedCell_) followWatchedCell<kOrbits>(target, cell, end);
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

// ---- the root through orbits -------------------------------------------------

std::uint64_t KnownOrbits::newStamp() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

namespace {

// Numbers every element by its orbit: memberStart[o] .. memberStart[o + 1]
// index the members of orbit o (1..orbits) in `members`, in increasing
// order. False when an element's orbit is out of range or an orbit is empty.
bool listMembers(const int* orbitOf, int elements, int orbits, std::vector<int>& memberStart,
                 std::vector<int>& members) {
  growTo(memberStart, static_cast<std::size_t>(orbits) + 2);
  growTo(members, static_cast<std::size_t>(elements) + 1);
  for (int o = 0; o <= orbits + 1; ++o) memberStart[o] = 0;
  for (int x = 1; x <= elements; ++x) {
    const int o = orbitOf[x];
    if (o < 1 || o > orbits) return false;
    ++memberStart[o + 1];
  }
  for (int o = 1; o <= orbits; ++o) {
    if (memberStart[o + 1] == 0) return false;
    memberStart[o + 1] += memberStart[o];
  }
  memberStart[1] = 0;
  // memberStart[o] advances while the members are placed, then steps back.
  for (int x = 1; x <= elements; ++x) members[memberStart[orbitOf[x]]++] = x;
  for (int o = orbits; o >= 1; --o) memberStart[o] = memberStart[o - 1];
  memberStart[1] = 0;
  return true;
}

}  // namespace

// The 1-entries between orbits, read from one member of every row orbit:
// each member of a row orbit R has as many 1-entries in a column orbit C as
// any other, m say, and each member of C then m |R| / |C| in R.
bool Refiner::loadOrbitLists(const ByteMatrix& matrix, const KnownOrbits& orbits) {
  const int columnOrbits = orbits.columnOrbits;
  const int rowOrbits = orbits.rowOrbits;
  const int* columnOrbit = orbits.columnOrbit;
  const ListedShape shape{orbits.stamp, columnOrbits, rowOrbits, matrix.n, matrix.rows};
  if (shape.stamp == 0 || !(shape == listed_)) {
    listed_ = ListedShape{};
    if (!listMembers(columnOrbit, matrix.n, columnOrbits, columnMemberStart_, columnMembers_) ||
        !listMembers(orbits.rowOrbit, matrix.rows, rowOrbits, rowMemberStart_, rowMembers_))
      return false;
    listed_ = shape;
  }
  Lists& byRow = orbitsByRow_;
  Lists& byColumn = orbitsByColumn_;
  growTo(byRow.start, static_cast<std::size_t>(rowOrbits) + 2);
  growTo(byColumn.start, static_cast<std::size_t>(columnOrbits) + 2);
  for (int c = 0; c <= columnOrbits + 1; ++c) byColumn.start[c] = 0;
  // Scratch: the 1-entries of one row in every column orbit.
  std::vector<int>& inOrbit = columnSide_.count;
  growTo(inOrbit, static_cast<std::size_t>(columnOrbits) + 2);
  for (int c = 0; c <= columnOrbits + 1; ++c) inOrbit[c] = 0;
  int entries = 0;
  for (int r = 1; r <= rowOrbits; ++r) {
    byRow.start[r] = entries;
    growTo(byRow.entry, static_cast<std::size_t>(entries) + columnOrbits + 1);
    growTo(byRow.multiplicity, static_cast<std::size_t>(entries) + columnOrbits + 1);
    const int representative = rowMembers_[rowMemberStart_[r]];
    forEachOne(matrix.a[representative], matrix.n, [&](int c) {
      const int o = columnOrbit[c];
      if (inOrbit[o]++ != 0) return;
      byRow.entry[entries++] = o;
      ++byColumn.start[o + 1];
    });
    for (int k = byRow.start[r]; k < entries; ++k) {
      byRow.multiplicity[k] = inOrbit[byRow.entry[k]];
      inOrbit[byRow.entry[k]] = 0;
    }
  }
  byRow.start[rowOrbits + 1] = entries;
  // A splitter counts, for each element of the other side, its 1-entries
  // in the splitter's members: the lists of a column orbit carry what each
  // row has in it (as read), and those of a row orbit what each column has
  // in it.
  listByColumn<true>(byRow, rowOrbits, columnOrbits, byColumn);
  for (int r = 1; r <= rowOrbits; ++r) {
    const long long rowMembers = rowMemberStart_[r + 1] - rowMemberStart_[r];
    for (int k = byRow.start[r]; k < byRow.start[r + 1]; ++k) {
      const int c = byRow.entry[k];
      const long long columnMembers = columnMemberStart_[c + 1] - columnMemberStart_[c];
      const long long shared = rowMembers * byRow.multiplicity[k];
      if (shared % columnMembers != 0) return false;
      byRow.multiplicity[k] = static_cast<int>(shared / columnMembers);
    }
  }
  return true;
}

// The column orbits in the cells of `columns`, each orbit in the cell of its
// members; false when an orbit's members lie in two cells.
bool Refiner::startOrbitColumns(const KnownOrbits& orbits, const Partition& columns) {
  Partition& cells = orbitColumns_;
  MemberSizes& sizes = columnSizes_;
  const int count = orbits.columnOrbits;
  cells.reserve(count);
  for (auto* v : {&sizes.position, &sizes.length, &sizes.weight})
    growTo(*v, static_cast<std::size_t>(count) + 2);
  for (int o = 1; o <= count; ++o) {
    const int first = columnMemberStart_[o];
    const int last = columnMemberStart_[o + 1];
    const int cell = columns.cellOf[columnMembers_[first]];
    for (int k = first + 1; k < last; ++k)
      if (columns.cellOf[columnMembers_[k]] != cell) return false;
    sizes.weight[o] = last - first;
  }
  // Orbits follow the cells in position order, each where its first member
  // in that order comes.
  std::vector<int>& placed = columnSide_.cellMark;
  growTo(placed, static_cast<std::size_t>(count) + 2);
  for (int o = 1; o <= count; ++o) placed[o] = 0;
  int position = 0;
  cells.cellCount = 0;
  for (int start = 1; start <= columns.size; start += columns.cellLength[start]) {
    const int first = position + 1;
    for (int p = start; p < start + columns.cellLength[start]; ++p) {
      const int o = orbits.columnOrbit[columns.element[p]];
      if (placed[o] != 0) continue;
      placed[o] = 1;
      cells.element[++position] = o;
      cells.cellOf[o] = first;
    }
    cells.cellLength[first] = position - first + 1;
    sizes.position[first] = start;
    sizes.length[first] = columns.cellLength[start];
    ++cells.cellCount;
  }
  cells.size = count;
  sizes.total = columns.size;
  for (int o = 1; o <= count; ++o) placed[o] = 0;
  return true;
}

void Refiner::startOrbitRows(const KnownOrbits& orbits) {
  Partition& cells = orbitRows_;
  MemberSizes& sizes = rowSizes_;
  const int count = orbits.rowOrbits;
  cells.reserve(count);
  cells.makeUnit(count);
  for (auto* v : {&sizes.position, &sizes.length, &sizes.weight})
    growTo(*v, static_cast<std::size_t>(count) + 2);
  for (int o = 1; o <= count; ++o) sizes.weight[o] = rowMemberStart_[o + 1] - rowMemberStart_[o];
  sizes.total = rowMemberStart_[count + 1];
  sizes.position[1] = 1;
  sizes.length[1] = sizes.total;
}

// The matrix's partition the orbits' partition stands for: each cell at its
// member position, holding the members of its orbits.
void Refiner::expandOrbits(const Partition& orbitCells, const MemberSizes& sizes,
                           const std::vector<int>& memberStart, const std::vector<int>& members,
                           Partition& cells) const {
  cells.size = sizes.total;
  cells.cellCount = orbitCells.cellCount;
  for (int start = 1; start <= orbitCells.size; start += orbitCells.cellLength[start]) {
    const int first = sizes.position[start];
    cells.cellLength[first] = sizes.length[start];
    int position = first;
    for (int p = start; p < start + orbitCells.cellLength[start]; ++p) {
      const int o = orbitCells.element[p];
      for (int k = memberStart[o]; k < memberStart[o + 1]; ++k) {
        cells.element[position++] = members[k];
        cells.cellOf[members[k]] = first;
      }
    }
  }
}

bool Refiner::refineAllThroughOrbits(const ByteMatrix& matrix, const KnownOrbits& orbits,
                                     Partition& columns, Partition& rows, std::uint32_t& hash) {
  if (rows.cellCount > 1 || !loadOrbitLists(matrix, orbits) || !startOrbitColumns(orbits, columns))
    return false;
  startOrbitRows(orbits);
  rows_ = matrix.rows;
  columns_ = matrix.n;
  columnOrbitOf_ = orbits.columnOrbit;
  prepare(orbits.columnOrbits, orbits.rowOrbits);
  hash = refineFromEveryCell<true>(orbitColumns_, orbitRows_);
  expandOrbits(orbitColumns_, columnSizes_, columnMemberStart_, columnMembers_, columns);
  expandOrbits(orbitRows_, rowSizes_, rowMemberStart_, rowMembers_, rows);
  return true;
}

std::uint32_t Refiner::columnProfile(const Partition& rows, int column) const {
  std::uint32_t sum = 0;
  for (int k = byColumn_.start[column]; k < byColumn_.start[column + 1]; ++k)
    sum += spread(static_cast<std::uint32_t>(rows.cellOf[byColumn_.entry[k]]));
  return sum;
}

}  // namespace tessera
