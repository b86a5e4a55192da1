#include "generation/parent_symmetry.h"

#include <algorithm>

namespace {

constexpr int kRowBits = 64;
// An orbit is traced no further than this many rows; the rest of it is met
// again as orbits of its own, which costs tests but changes no result.
constexpr std::size_t kTraceLimit = 4096;
constexpr std::size_t kInitialSlots = 256;
constexpr std::uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ULL;

}  // namespace

void ParentSymmetry::forget() {
  permutations_.clear();
  for (int slot : usedSlots_) slotOrbit_[slot] = -1;
  usedSlots_.clear();
  status_.clear();
}

void ParentSymmetry::learn(const std::int32_t (*rows)[kMaxPositions], int dimension, int length,
                           const std::vector<int>& runLengths,
                           const std::vector<ColumnMap>& columnMaps) {
  forget();
  const int redundancy = length - dimension;
  if (dimension < 1 || dimension > 32 || redundancy < 1 || redundancy > kRowBits) return;
  dimension_ = dimension;
  redundancy_ = redundancy;
  length_ = length;
  columnBits_.assign(length + 1, 0);
  rowRedundancy_.assign(dimension + 1, 0);
  for (int j = 1; j <= dimension; ++j)
    for (int p = 1; p <= length; ++p) {
      if (rows[j][p] == 0) continue;
      columnBits_[p] |= 1U << (j - 1);
      if (p <= redundancy) rowRedundancy_[j] |= Row{1} << (p - 1);
    }
  runMask_.clear();
  int first = 1;
  for (int run : runLengths) {
    Row mask = 0;
    for (int p = first; p < first + run && p <= redundancy; ++p) mask |= Row{1} << (p - 1);
    runMask_.push_back(mask);
    first += run;
  }
  if (first != redundancy + 1) return;  // the runs do not tile the redundancy positions
  groupPositionsByColumn();
  std::vector<int> permutation;
  for (const ColumnMap& map : columnMaps)
    if (lift(map, permutation) && isAutomorphism(permutation)) permutations_.push_back(permutation);
  if (permutations_.empty()) return;
  addUnitExchanges();
  if (slotRow_.empty()) {
    slotRow_.assign(kInitialSlots, 0);
    slotOrbit_.assign(kInitialSlots, -1);
  }
}

void ParentSymmetry::groupPositionsByColumn() {
  byColumn_.resize(static_cast<std::size_t>(length_));
  for (int p = 1; p <= length_; ++p) byColumn_[p - 1] = p;
  std::sort(byColumn_.begin(), byColumn_.end(), [this](int x, int y) {
    return columnBits_[x] != columnBits_[y] ? columnBits_[x] < columnBits_[y] : x < y;
  });
}

// Index in byColumn_ of the first position whose column has `bits`; length_
// when there is none.
int ParentSymmetry::firstWithBits(std::uint32_t bits) const {
  const auto at = std::lower_bound(byColumn_.begin(), byColumn_.end(), bits,
                                   [this](int p, std::uint32_t b) { return columnBits_[p] < b; });
  if (at == byColumn_.end() || columnBits_[*at] != bits) return length_;
  return static_cast<int>(at - byColumn_.begin());
}

// The positions of each column go, in increasing order, to the positions of
// its image; zero columns stay. False when the map does not fit the columns.
bool ParentSymmetry::lift(const ColumnMap& map, std::vector<int>& permutation) const {
  permutation.resize(static_cast<std::size_t>(length_) + 1);
  for (int p = 0; p <= length_; ++p) permutation[p] = p;
  if (map.from.size() != map.to.size()) return false;
  for (std::size_t i = 0; i < map.from.size(); ++i) {
    int from = firstWithBits(map.from[i]);
    int onto = firstWithBits(map.to[i]);
    if (map.from[i] == 0 || from == length_ || onto == length_) return false;
    for (; from < length_ && columnBits_[byColumn_[from]] == map.from[i]; ++from, ++onto) {
      if (onto == length_ || columnBits_[byColumn_[onto]] != map.to[i]) return false;
      permutation[byColumn_[from]] = byColumn_[onto];
    }
    if (onto < length_ && columnBits_[byColumn_[onto]] == map.to[i]) return false;
  }
  return true;
}

// Equal columns are interchangeable. Within a run the order of values takes
// care of that; a unit position equal to a run is exchanged with the run's
// last position, which holds a 1 of a new row if any position of the run
// does (a 0 moved onto the unit position changes nothing).
void ParentSymmetry::addUnitExchanges() {
  for (int i = 0; i + 1 < length_; ++i) {
    const int lastOfRun = byColumn_[i];
    const int unit = byColumn_[i + 1];
    if (columnBits_[lastOfRun] != columnBits_[unit] || columnBits_[unit] == 0) continue;
    if (lastOfRun > redundancy_ || unit <= redundancy_) continue;
    std::vector<int> exchange(static_cast<std::size_t>(length_) + 1);
    for (int p = 0; p <= length_; ++p) exchange[p] = p;
    std::swap(exchange[lastOfRun], exchange[unit]);
    permutations_.push_back(std::move(exchange));
  }
}

// The permuted generator matrix G' (column sigma(p) of G' is column p of G)
// generates the same code exactly when G' = T G, and T can only be the part
// of G' on the unit positions, since G has the identity there.
bool ParentSymmetry::isAutomorphism(const std::vector<int>& permutation) const {
  if (static_cast<int>(permutation.size()) != length_ + 1) return false;
  std::vector<std::uint32_t> permuted(length_ + 1, 0);
  std::vector<bool> hit(length_ + 1, false);
  for (int p = 1; p <= length_; ++p) {
    const int to = permutation[p];
    if (to < 1 || to > length_ || hit[to]) return false;
    hit[to] = true;
    permuted[to] = columnBits_[p];
  }
  for (int p = 1; p <= length_; ++p) {
    std::uint32_t combined = 0;
    for (int j = 1; j <= dimension_; ++j)
      if ((columnBits_[p] >> (j - 1)) & 1U) combined ^= permuted[redundancy_ + j];
    if (combined != permuted[p]) return false;
  }
  return true;
}

// Within each run the ones go to the end, as the enumeration writes them.
ParentSymmetry::Row ParentSymmetry::normalised(Row row) const {
  for (Row mask : runMask_) {
    const int ones = __builtin_popcountll(row & mask);
    const int size = __builtin_popcountll(mask);
    if (ones == 0 || ones == size) continue;
    const int low = __builtin_ctzll(mask);
    row &= ~mask;
    row |= mask & ~((Row{1} << (low + size - ones)) - 1);
  }
  return row;
}

ParentSymmetry::Row ParentSymmetry::image(Row row, const std::vector<int>& permutation) const {
  Row moved = 0;
  std::uint32_t unitPart = 0;
  for (Row bits = row; bits != 0; bits &= bits - 1) {
    const int to = permutation[__builtin_ctzll(bits) + 1];
    if (to <= redundancy_) {
      moved |= Row{1} << (to - 1);
    } else {
      unitPart |= 1U << (to - redundancy_ - 1);
    }
  }
  for (std::uint32_t bits = unitPart; bits != 0; bits &= bits - 1)
    moved ^= rowRedundancy_[__builtin_ctz(bits) + 1];
  return moved;
}

int ParentSymmetry::find(Row row) const {
  const std::size_t mask = slotRow_.size() - 1;
  for (std::size_t slot = (row * kHashMultiplier) >> 40 & mask;; slot = (slot + 1) & mask) {
    if (slotOrbit_[slot] < 0) return -1;
    if (slotRow_[slot] == row) return slotOrbit_[slot];
  }
}

int ParentSymmetry::insert(Row row, int orbit) {
  if (2 * (usedSlots_.size() + 1) > slotRow_.size()) {
    // Grow: every stored row goes into a table twice the size.
    std::vector<std::pair<Row, int>> kept;
    kept.reserve(usedSlots_.size());
    for (int slot : usedSlots_) kept.emplace_back(slotRow_[slot], slotOrbit_[slot]);
    slotRow_.assign(2 * slotRow_.size(), 0);
    slotOrbit_.assign(slotRow_.size(), -1);
    usedSlots_.clear();
    for (const auto& [keptRow, keptOrbit] : kept) insert(keptRow, keptOrbit);
  }
  const std::size_t mask = slotRow_.size() - 1;
  std::size_t slot = (row * kHashMultiplier) >> 40 & mask;
  while (slotOrbit_[slot] >= 0) slot = (slot + 1) & mask;
  slotRow_[slot] = row;
  slotOrbit_[slot] = orbit;
  usedSlots_.push_back(static_cast<int>(slot));
  return orbit;
}

void ParentSymmetry::trace(Row start, int orbit) {
  ++orbitsTraced_;
  queue_.clear();
  queue_.push_back(start);
  insert(start, orbit);
  for (std::size_t next = 0; next < queue_.size() && queue_.size() < kTraceLimit; ++next) {
    for (const std::vector<int>& permutation : permutations_) {
      const Row reached = normalised(image(queue_[next], permutation));
      if (find(reached) >= 0) continue;
      insert(reached, orbit);
      queue_.push_back(reached);
    }
  }
}

OrbitStatus& ParentSymmetry::statusOf(const std::int32_t* row) {
  Row bits = 0;
  for (int p = 1; p <= redundancy_; ++p)
    if (row[p] != 0) bits |= Row{1} << (p - 1);
  bits = normalised(bits);
  int orbit = find(bits);
  if (orbit < 0) {
    orbit = static_cast<int>(status_.size());
    status_.push_back(OrbitStatus::unknown);
    trace(bits, orbit);
  }
  return status_[orbit];
}
