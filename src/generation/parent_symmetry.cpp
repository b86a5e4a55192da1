#include "generation/parent_symmetry.h"

#include <algorithm>
#include <array>

#include "field/nibbles.h"

namespace tessera {

namespace {

// An orbit is traced no further than this many rows; the rest of it is met
// again as orbits of its own, which costs tests but changes no result.
constexpr std::size_t kTraceLimit = 4096;
// Tracing is paid for by the rows it spares: each parent starts with this
// many images to compute and earns more with every row it is asked about, so
// that orbits made mostly of rows the enumeration never writes cannot cost
// more than the tests they would save.
constexpr std::int64_t kInitialTraceBudget = std::int64_t{1} << 16;
constexpr std::int64_t kTraceBudgetPerRow = 256;
constexpr std::size_t kInitialSlots = 256;
constexpr std::uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ULL;
constexpr int kMaxDimension = 20;
// Packed GF(3) rows: the 2s start at this bit.
constexpr int kTernaryHalf = 32;
constexpr int kBytePatterns = 256;
// Rows in 4-bit lanes with at most this many possible values are numbered
// instead of hashed (4 bytes each).
constexpr std::uint64_t kDenseRowLimit = std::uint64_t{1} << 21;

// Two 4-bit lanes in ascending order, for every byte: runs of two sorted by
// one look-up.
constexpr std::array<std::uint8_t, kBytePatterns> kSortedLanePairs = [] {
  std::array<std::uint8_t, kBytePatterns> sorted{};
  for (int x = 0; x < kBytePatterns; ++x) {
    const int low = x & 15, high = x >> 4;
    sorted[x] = static_cast<std::uint8_t>(low < high ? low | (high << 4) : high | (low << 4));
  }
  return sorted;
}();

std::size_t slotOf(std::uint64_t row, std::size_t mask) {
  return static_cast<std::size_t>((row * kHashMultiplier) >> 40) & mask;
}

}  // namespace

void ParentSymmetry::forget() {
  tracking_ = false;
  generators_.clear();
  if (denseRows_) {
    for (int place : usedSlots_) denseOrbit_[static_cast<std::size_t>(place)] = -1;
  } else {
    for (int slot : usedSlots_) slots_[slot].orbit = -1;
  }
  usedSlots_.clear();
  denseRows_ = false;
  status_.clear();
}

void ParentSymmetry::learn(const std::int32_t (*rows)[kMaxPositions], int dimension, int length,
                           const std::vector<int>& runLengths,
                           const std::vector<ColumnMap>& columnMaps) {
  forget();
  const int q = field_.q();
  const Field::Table& mul = field_.mul();
  const Field::Column& neg = field_.neg();
  const int redundancy = length - dimension;
  if (dimension < 1 || dimension > kMaxDimension || redundancy < 1) return;
  if (power(q, redundancy) == UINT64_MAX || power(q, dimension) == UINT64_MAX) return;
  q_ = q;
  rowForm_ = rowFormFor(redundancy);
  dimension_ = dimension;
  redundancy_ = redundancy;
  length_ = length;
  column_.assign(length + 1, std::vector<std::int32_t>(dimension, 0));
  for (int j = 1; j <= dimension; ++j)
    for (int p = 1; p <= length; ++p) column_[p][j - 1] = rows[j][p];
  runLengths_ = runLengths;
  unitMultiples_.assign(static_cast<std::size_t>(dimension + 1) * q * (redundancy + 1), 0);
  if (rowForm_ == RowForm::ternaryHalves || rowForm_ == RowForm::nibbles ||
      rowForm_ == RowForm::digits)
    for (int j = 1; j <= dimension; ++j)
      for (int c = 1; c < q; ++c)
        for (int p = 1; p <= redundancy; ++p)
          unitMultiples_[(static_cast<std::size_t>(j) * q + c) * (redundancy + 1) + p] =
              mul[neg[c]][rows[j][p]];
  scaledRows_.assign(static_cast<std::size_t>(dimension + 1) * 4, 0);
  if (rowForm_ == RowForm::quaternaryCodes)
    for (int j = 1; j <= dimension; ++j)
      for (int c = 1; c < q; ++c)
        for (int p = 1; p <= redundancy; ++p)
          scaledRows_[static_cast<std::size_t>(j) * 4 + c] |= static_cast<Row>(mul[c][rows[j][p]])
                                                              << (2 * (p - 1));
  rowBits_.assign(dimension + 1, 0);
  if (rowForm_ == RowForm::bits)
    for (int j = 1; j <= dimension; ++j)
      for (int p = 1; p <= redundancy; ++p)
        if (rows[j][p] != 0) rowBits_[j] |= Row{1} << (p - 1);
  runMasks_.clear();
  longRuns_.clear();
  pairShifts_.clear();
  runsOfThreeOrMore_.clear();
  const bool sortsRunsByMasks = rowForm_ == RowForm::bits || rowForm_ == RowForm::ternaryHalves;
  int first = 1;
  for (int run : runLengths) {
    // A run of one is always in order.
    if (run > 1) longRuns_.emplace_back(first, run);
    if (run == 2) pairShifts_.push_back(4 * (first - 1));
    if (run > 2) runsOfThreeOrMore_.emplace_back(first, run);
    Row mask = 0;
    for (int p = first; p < first + run && p <= redundancy; ++p) mask |= Row{1} << (p - 1);
    if (sortsRunsByMasks && run > 1) runMasks_.push_back({mask, first - 1 + run});
    first += run;
  }
  if (first != redundancy + 1) return;  // the runs do not tile the redundancy positions
  groupPositions();
  if (rowForm_ == RowForm::bits) packBinaryColumns();
  Monomial g;
  for (const ColumnMap& map : columnMaps)
    if (lift(map, g) && isAutomorphism(g)) generators_.push_back(g);
  addScaling();
  addUnitExchanges();
  if (generators_.empty()) return;
  findUnreachedPositions();
  traceBudget_ = kInitialTraceBudget;
  scratch_.assign(length + 1, 0);
  moved_.assign(length + 1, 0);
  if (slots_.empty()) slots_.assign(kInitialSlots, Slot{});
  denseRows_ = rowForm_ == RowForm::nibbles && power(q, redundancy) <= kDenseRowLimit;
  if (denseRows_) prepareDenseIndex();
  tracking_ = true;
}

void ParentSymmetry::prepareDenseIndex() {
  const std::uint64_t rows = power(q_, redundancy_);
  if (denseOrbit_.size() < rows) denseOrbit_.assign(rows, -1);
  // Position p is digit redundancy - p.
  std::array<std::uint32_t, kNibbleCoordinates + 2> weight{};
  std::uint32_t w = 1;
  for (int p = redundancy_; p >= 1; --p, w *= static_cast<std::uint32_t>(q_)) weight[p] = w;
  const int pairs = (redundancy_ + 1) / 2;
  pairIndex_.assign(static_cast<std::size_t>(pairs) * kBytePatterns, 0);
  for (int c = 0; c < pairs; ++c)
    for (int a = 0; a < q_; ++a)
      for (int b = 0; b < q_; ++b)
        pairIndex_[static_cast<std::size_t>(c) * kBytePatterns + (b << 4) + a] =
            static_cast<std::uint32_t>(a) * weight[2 * c + 1] +
            static_cast<std::uint32_t>(b) * weight[2 * c + 2];
}

std::size_t ParentSymmetry::denseIndex(Row row) const {
  std::size_t index = 0;
  const std::uint32_t* adds = pairIndex_.data();
  for (Row rest = row; rest != 0; rest >>= 8, adds += kBytePatterns) index += adds[rest & 0xFF];
  return index;
}

std::uint64_t ParentSymmetry::columnKey(int p, int factor) const {
  const Field::Column& times = field_.mul()[factor];
  std::uint64_t key = 0;
  for (int j = dimension_; j >= 1; --j)
    key =
        key * static_cast<std::uint64_t>(q_) + static_cast<std::uint64_t>(times[column_[p][j - 1]]);
  return key;
}

// The key of the column scaled so that its first nonzero value (lowest row)
// is 1; `leading` receives that value.
std::uint64_t ParentSymmetry::projectiveKey(std::uint64_t key, int& leading) const {
  const Field::Table& mul = field_.mul();
  const Field::Column& inv = field_.inv();
  std::int32_t digits[kMaxDimension] = {};
  leading = 0;
  for (int j = 0; j < dimension_; ++j) {
    digits[j] = static_cast<std::int32_t>(key % static_cast<std::uint64_t>(q_));
    key /= static_cast<std::uint64_t>(q_);
    if (leading == 0) leading = digits[j];
  }
  if (leading == 0) return 0;
  const int inverse = inv[leading];
  std::uint64_t scaled = 0;
  for (int j = dimension_ - 1; j >= 0; --j)
    scaled = scaled * static_cast<std::uint64_t>(q_) +
             static_cast<std::uint64_t>(mul[inverse][digits[j]]);
  return scaled;
}

void ParentSymmetry::groupPositions() {
  classOf_.assign(length_ + 1, 0);
  multiple_.assign(length_ + 1, 0);
  for (int p = 1; p <= length_; ++p) classOf_[p] = projectiveKey(columnKey(p), multiple_[p]);
  byClass_.resize(static_cast<std::size_t>(length_));
  for (int p = 1; p <= length_; ++p) byClass_[p - 1] = p;
  std::sort(byClass_.begin(), byClass_.end(), [this](int x, int y) {
    return classOf_[x] != classOf_[y] ? classOf_[x] < classOf_[y] : x < y;
  });
  listClassKeys();
}

// Class maps name a class by any multiple of a column in it; listing every
// multiple once per parent spares lift the division into digits and the
// search of byClass_ for every class of every map.
void ParentSymmetry::listClassKeys() {
  const Field::Table& mul = field_.mul();
  const Field::Column& inv = field_.inv();
  classKeys_.clear();
  for (int start = 0; start < length_;) {
    const int p = byClass_[start];
    int end = start + 1;
    while (end < length_ && classOf_[byClass_[end]] == classOf_[p]) ++end;
    if (classOf_[p] != 0) {
      const int toLeadingOne = inv[multiple_[p]];
      for (int c = 1; c < q_; ++c) {
        classKeys_.push_back({columnKey(p, mul[c][toLeadingOne]), start, end - start, c});
      }
    }
    start = end;
  }
  std::sort(classKeys_.begin(), classKeys_.end(),
            [](const ClassEntry& x, const ClassEntry& y) { return x.key < y.key; });
}

const ParentSymmetry::ClassEntry* ParentSymmetry::classEntry(std::uint64_t key) const {
  const auto found =
      std::lower_bound(classKeys_.begin(), classKeys_.end(), key,
                       [](const ClassEntry& entry, std::uint64_t k) { return entry.key < k; });
  return found != classKeys_.end() && found->key == key ? &*found : nullptr;
}

void ParentSymmetry::packBinaryColumns() {
  columnBits_.assign(static_cast<std::size_t>(length_) + 1, 0);
  for (int p = 1; p <= length_; ++p)
    for (int j = 0; j < dimension_; ++j)
      if (column_[p][j] != 0) columnBits_[p] |= std::uint64_t{1} << j;
}

// Every position stays, its value multiplied by `scale`.
ParentSymmetry::Monomial ParentSymmetry::scaledIdentity(int scale) const {
  Monomial g;
  setScaledIdentity(g, scale);
  return g;
}

// The same in place, keeping g's storage.
void ParentSymmetry::setScaledIdentity(Monomial& g, int scale) const {
  g.to.resize(static_cast<std::size_t>(length_) + 1);
  for (int p = 0; p <= length_; ++p) g.to[p] = p;
  g.scale.assign(static_cast<std::size_t>(length_) + 1, scale);
  g.conjugate = false;
  g.unreached.clear();
  g.binaryImage.clear();
  g.ternaryImage.clear();
  g.nibblePairImage.clear();
}

// The positions of each class go, in increasing order, to the positions of
// its image, each value scaled so that the class map holds: a position whose
// column is u times its class's representative, going to one whose column is
// u' times the image's, is multiplied by u' * scale / u (by u' * scale /
// u^2 when the values are squared). Zero columns stay.
bool ParentSymmetry::lift(const ColumnMap& map, Monomial& g) const {
  const Field::Table& mul = field_.mul();
  const Field::Column& inv = field_.inv();
  setScaledIdentity(g, 1);
  g.conjugate = map.conjugate;
  if (map.from.size() != map.to.size() || map.from.size() != map.scale.size()) return false;
  for (std::size_t i = 0; i < map.from.size(); ++i) {
    if (map.from[i] == 0 || map.to[i] == 0 || map.scale[i] <= 0 || map.scale[i] >= q_) return false;
    const ClassEntry* from = classEntry(map.from[i]);
    const ClassEntry* onto = classEntry(map.to[i]);
    // A class the parent lacks may only go to another it lacks.
    if (from == nullptr) {
      if (onto != nullptr) return false;
      continue;
    }
    if (onto == nullptr || onto->count != from->count) return false;
    const int fromInverse = inv[from->leading], ontoInverse = inv[onto->leading];
    for (int t = 0; t < from->count; ++t) {
      const int p = byClass_[from->start + t], target = byClass_[onto->start + t];
      int u = mul[multiple_[p]][fromInverse];
      if (g.conjugate) u = mul[u][u];
      const int image = mul[multiple_[target]][ontoInverse];
      g.to[p] = target;
      g.scale[p] = mul[mul[image][map.scale[i]]][inv[u]];
    }
  }
  return true;
}

// x and a multiple of it give equivalent children (the new coordinate
// scaled): every position multiplied by a generator of the field's group
// (none over GF(2), whose group is trivial).
void ParentSymmetry::addScaling() {
  const int generator = field_.primitiveElement();
  if (generator != 1) generators_.push_back(scaledIdentity(generator));
}

// Equal columns are interchangeable. Within a run the order of values takes
// care of that; a unit position equal to a run is exchanged with the run's
// last position, which holds the run's greatest value (a 0 moved onto the
// unit position changes nothing).
void ParentSymmetry::addUnitExchanges() {
  int last = 0;
  for (int run : runLengths_) {
    last += run;
    const std::uint64_t key = columnKey(last);
    for (int j = 1; j <= dimension_; ++j) {
      if (key != power(q_, j - 1)) continue;
      Monomial g = scaledIdentity(1);
      std::swap(g.to[last], g.to[redundancy_ + j]);
      generators_.push_back(g);
    }
  }
}

// The mapped generator matrix G' (column to[p] of G' is scale[p] times
// column p of G, squared entry by entry first when conjugating) generates
// the same code exactly when G' = T G, and T can only be the part of G' on
// the unit positions, since G has the identity there. (A semilinear map
// carries the span of the rows onto the span of their images.)
bool ParentSymmetry::isAutomorphism(const Monomial& g) const {
  if (rowForm_ == RowForm::bits) return isBinaryAutomorphism(g);
  const Field::Table& mul = field_.mul();
  const Field::Table& add = field_.add();
  // mapped[to * dimension + j]: entry j of column `to` of G'.
  std::vector<std::int32_t>& mapped = mapped_;
  std::vector<char>& hit = hit_;
  mapped.assign(static_cast<std::size_t>(length_ + 1) * dimension_, 0);
  hit.assign(length_ + 1, 0);
  const auto at = [this](int column, int j) {
    return static_cast<std::size_t>(column) * dimension_ + j;
  };
  for (int p = 1; p <= length_; ++p) {
    const int to = g.to[p];
    if (to < 1 || to > length_ || hit[to] || g.scale[p] <= 0 || g.scale[p] >= q_) return false;
    hit[to] = 1;
    for (int j = 0; j < dimension_; ++j) {
      const int x = column_[p][j];
      mapped[at(to, j)] = mul[g.scale[p]][g.conjugate ? mul[x][x] : x];
    }
  }
  for (int p = 1; p <= length_; ++p) {
    for (int i = 0; i < dimension_; ++i) {
      int combined = 0;
      for (int j = 0; j < dimension_; ++j)
        combined = add[combined][mul[column_[p][j]][mapped[at(redundancy_ + 1 + j, i)]]];
      if (combined != mapped[at(p, i)]) return false;
    }
  }
  return true;
}

// Over GF(2) a column is a mask of k bits and an entry of T G the parity of
// a column of G and a row of T: column p of T G is the sum of T's columns
// at the ones of column p of G.
bool ParentSymmetry::isBinaryAutomorphism(const Monomial& g) const {
  std::vector<std::uint64_t>& mapped = mappedBits_;
  std::vector<char>& hit = hit_;
  mapped.assign(static_cast<std::size_t>(length_) + 1, 0);
  hit.assign(static_cast<std::size_t>(length_) + 1, 0);
  for (int p = 1; p <= length_; ++p) {
    const int to = g.to[p];
    if (to < 1 || to > length_ || hit[to] || g.scale[p] != 1) return false;
    hit[to] = 1;
    mapped[to] = columnBits_[p];
  }
  const std::uint64_t* unitColumns = mapped.data() + redundancy_ + 1;
  for (int p = 1; p <= length_; ++p) {
    std::uint64_t combined = 0;
    for (std::uint64_t bits = columnBits_[p]; bits != 0; bits &= bits - 1)
      combined ^= unitColumns[__builtin_ctzll(bits)];
    if (combined != mapped[p]) return false;
  }
  return true;
}

ParentSymmetry::Row ParentSymmetry::encode(const std::int32_t* values) const {
  Row row = 0;
  for (int p = redundancy_; p >= 1; --p)
    row = row * static_cast<Row>(q_) + static_cast<Row>(values[p]);
  return row;
}

namespace {

// Base-q digits with q a constant, so that the division is a multiplication.
template <int Q>
void decodeDigits(std::uint64_t row, int count, std::int32_t* values) {
  for (int p = 1; p <= count; ++p) {
    values[p] = static_cast<std::int32_t>(row % Q);
    row /= Q;
  }
}

}  // namespace

// Rows held as digits only (GF(3) rows too long to pack, GF(5), GF(7)).
void ParentSymmetry::decode(Row row, std::int32_t* values) const {
  switch (q_) {
    case 3:
      return decodeDigits<3>(row, redundancy_, values);
    case 5:
      return decodeDigits<5>(row, redundancy_, values);
    default:
      return decodeDigits<7>(row, redundancy_, values);
  }
}

// A binary row with the bits of each run moved up, as the enumeration writes
// the values (ascending within each run).
ParentSymmetry::Row ParentSymmetry::normalisedBits(Row row) const {
  // Without a branch: the ones of a run go to its top positions, from bit
  // end - ones on (a run ends below bit 63).
  for (const RunMask& run : runMasks_) {
    const int ones = __builtin_popcountll(row & run.mask);
    row = (row & ~run.mask) | (run.mask & (~Row{0} << (run.end - ones)));
  }
  return row;
}

// Runs are short: insertion sort.
ParentSymmetry::Row ParentSymmetry::normalisedValues(std::int32_t* values) const {
  for (const auto& [first, run] : longRuns_) {
    std::int32_t* v = values + first;
    for (int i = 1; i < run; ++i) {
      const std::int32_t x = v[i];
      int j = i;
      for (; j > 0 && v[j - 1] > x; --j) v[j] = v[j - 1];
      v[j] = x;
    }
  }
  return encode(values);
}

void ParentSymmetry::findUnreachedPositions() {
  const Field::Table& mul = field_.mul();
  std::vector<char> reached(static_cast<std::size_t>(length_) + 1);
  for (Monomial& g : generators_) {
    std::fill(reached.begin(), reached.end(), 0);
    for (int p = 1; p <= redundancy_; ++p) reached[static_cast<std::size_t>(g.to[p])] = 1;
    g.unreached.clear();
    for (int p = 1; p <= length_; ++p)
      if (reached[static_cast<std::size_t>(p)] == 0) g.unreached.push_back(p);
    if (rowForm_ == RowForm::ternaryHalves) {
      g.ternaryImage.assign(2 * (static_cast<std::size_t>(redundancy_) + 1), 0);
      for (int p = 1; p <= redundancy_; ++p)
        for (int v = 1; v <= 2; ++v)
          g.ternaryImage[2 * static_cast<std::size_t>(p) + v - 1] =
              packedTernary(g.to[p], mul[g.scale[p]][v]);
    }
    if (rowForm_ == RowForm::nibbles) tabulateNibblePairs(g);
    if (rowForm_ != RowForm::bits) continue;
    g.binaryImage.assign(static_cast<std::size_t>(redundancy_) + 1, 0);
    for (int p = 1; p <= redundancy_; ++p) {
      const int to = g.to[p];
      g.binaryImage[static_cast<std::size_t>(p)] =
          to <= redundancy_ ? Row{1} << (to - 1)
                            : rowBits_[static_cast<std::size_t>(to - redundancy_)];
    }
  }
}

// The image of a row under g, brought back to the form of a new row (the
// parent's row j subtracted times the value that landed on unit position j)
// and normalised.
// GF(4): the base-4 digits of a row are the codes of its entries, and the
// sum of two entries is the exclusive or of their codes, so the row is worked
// on as it is stored.
ParentSymmetry::Row ParentSymmetry::imageOverGf4(Row row, const Monomial& g) const {
  const Field::Table& mul = field_.mul();
  constexpr Row kDigit = 3;
  Row moved = 0;
  for (int p = 1; p <= redundancy_; ++p) {
    int x = static_cast<int>((row >> (2 * (p - 1))) & kDigit);
    if (x == 0) continue;
    if (g.conjugate) x = mul[x][x];
    const int y = mul[g.scale[p]][x];
    const int to = g.to[p];
    // Sums throughout: a unit position's row may have been added already.
    if (to <= redundancy_) {
      moved ^= static_cast<Row>(y) << (2 * (to - 1));
    } else {
      // y landed on unit position j: subtracting y times row j adds it.
      moved ^= scaledRows_[static_cast<std::size_t>(to - redundancy_) * 4 + y];
    }
  }
  // Within each run the codes ascend.
  for (const auto& [first, run] : longRuns_) {
    int count[4] = {};
    for (int p = first; p < first + run; ++p) ++count[(moved >> (2 * (p - 1))) & kDigit];
    int p = first;
    for (Row value = 0; value <= kDigit; ++value) {
      for (int t = 0; t < count[value]; ++t, ++p) {
        moved &= ~(kDigit << (2 * (p - 1)));
        moved |= value << (2 * (p - 1));
      }
    }
  }
  return moved;
}

// GF(2): positions go to distinct places, so the bits they set and the
// unit rows they add combine by exclusive or.
ParentSymmetry::Row ParentSymmetry::imageOverGf2(Row row, const Monomial& g) const {
  Row moved = 0;
  const Row* adds = g.binaryImage.data() + 1;
  for (Row bits = row; bits != 0; bits &= bits - 1) moved ^= adds[__builtin_ctzll(bits)];
  return normalisedBits(moved);
}

void ParentSymmetry::generatorsKeeping(const std::int32_t* row,
                                       std::vector<KeptChildMap>& kept) const {
  kept.clear();
  if (rowForm_ != RowForm::bits) return;
  const Row start = normalisedBits(encode(row));
  for (const Monomial& g : generators_) {
    Row moved = 0;
    const Row* adds = g.binaryImage.data() + 1;
    for (Row bits = start; bits != 0; bits &= bits - 1) moved ^= adds[__builtin_ctzll(bits)];
    if (normalisedBits(moved) == start) kept.push_back({g.to.data(), moved});
  }
}

ParentSymmetry::RowForm ParentSymmetry::rowFormFor(int redundancy) const {
  switch (field_.planeEncoding()) {
    case PlaneEncoding::binary:
      return RowForm::bits;
    case PlaneEncoding::ternary:
      return redundancy <= kTernaryHalf ? RowForm::ternaryHalves : RowForm::digits;
    case PlaneEncoding::quaternary:
      return RowForm::quaternaryCodes;
    default:
      return redundancy <= kNibbleCoordinates && packing_ == RowPacking::whereItFits
                 ? RowForm::nibbles
                 : RowForm::digits;
  }
}

// A packed GF(3) row that holds `values` (1..redundancy).
ParentSymmetry::Row ParentSymmetry::packedTernaryRow(const std::int32_t* values) const {
  Row packed = 0;
  for (int p = 1; p <= redundancy_; ++p)
    if (values[p] != 0) packed |= Row{1} << (p - 1 + (values[p] == 2 ? kTernaryHalf : 0));
  return packed;
}

// What a value y that lands on position `to` adds to an image: y itself on
// a redundancy position, -y times the parent's row j on unit position j.
ParentSymmetry::Row ParentSymmetry::packedTernary(int to, int y) const {
  if (to <= redundancy_) return Row{1} << (to - 1 + (y == 2 ? kTernaryHalf : 0));
  return packedTernaryRow(unitMultiples_.data() +
                          (static_cast<std::size_t>(to - redundancy_) * q_ + y) *
                              (redundancy_ + 1));
}

// Within each run the values ascend: zeros, then ones, then twos.
ParentSymmetry::Row ParentSymmetry::normalisedTernary(Row row) const {
  for (const RunMask& run : runMasks_) {
    const Row both = run.mask | (run.mask << kTernaryHalf);
    const int oneCount = __builtin_popcountll(row & run.mask);
    const int twoCount = __builtin_popcountll(row & both) - oneCount;
    const int firstOne = run.end - oneCount - twoCount;
    row &= ~both;
    row |= ((Row{1} << oneCount) - 1) << firstOne;
    row |= ((Row{1} << twoCount) - 1) << (firstOne + oneCount + kTernaryHalf);
  }
  return row;
}

// GF(3) addition on packed rows, both halves at once: a position is 1 (or 2)
// in the sum when it is so in one summand and 0 in the other, or when it is
// 2 (or 1) in both.
ParentSymmetry::Row ParentSymmetry::imageOverGf3(Row row, const Monomial& g) const {
  const auto swapHalves = [](Row x) { return (x << kTernaryHalf) | (x >> kTernaryHalf); };
  const Row* adds = g.ternaryImage.data();
  Row moved = 0;
  Row movedSwapped = 0;
  const Row lowHalf = (Row{1} << kTernaryHalf) - 1;
  for (Row nonzero = (row | (row >> kTernaryHalf)) & lowHalf; nonzero != 0;
       nonzero &= nonzero - 1) {
    const int bit = __builtin_ctzll(nonzero);
    const Row add = adds[2 * (bit + 1) + ((row >> bit) & 1 ? 0 : 1)];
    const Row addSwapped = swapHalves(add);
    const Row sum = (moved & ~(add | addSwapped)) | (add & ~(moved | movedSwapped)) |
                    (movedSwapped & addSwapped);
    moved = sum;
    movedSwapped = swapHalves(sum);
  }
  return normalisedTernary(moved);
}

// The same for a row over GF(3), GF(5) or GF(7) given by its values
// 1..redundancy. These fields are the integers modulo q (and have no field
// automorphism), so a sum is an addition and one subtraction.
ParentSymmetry::Row ParentSymmetry::imageOfValues(const std::int32_t* values,
                                                  const Monomial& g) const {
  const Field::Table& mul = field_.mul();
  std::int32_t* moved = moved_.data();
  for (const int p : g.unreached) moved[p] = 0;
  const int* to = g.to.data();
  const int* scale = g.scale.data();
  for (int p = 1; p <= redundancy_; ++p) moved[to[p]] = mul[scale[p]][values[p]];
  const int q = q_;
  for (int j = 1; j <= dimension_; ++j) {
    const int c = moved[redundancy_ + j];
    if (c == 0) continue;
    const std::int32_t* added =
        unitMultiples_.data() + (static_cast<std::size_t>(j) * q + c) * (redundancy_ + 1);
    for (int p = 1; p <= redundancy_; ++p) {
      const int sum = moved[p] + added[p];
      moved[p] = sum >= q ? sum - q : sum;
    }
  }
  return normalisedValues(moved);
}

// A row in 4-bit lanes that holds `values` (1..redundancy).
ParentSymmetry::Row ParentSymmetry::packedNibbleRow(const std::int32_t* values) const {
  Row packed = 0;
  for (int p = redundancy_; p >= 1; --p) packed = (packed << 4) | static_cast<Row>(values[p]);
  return packed;
}

// What a value y that lands on position `to` adds to an image, as
// packedTernary does for GF(3).
ParentSymmetry::Row ParentSymmetry::packedNibbles(int to, int y) const {
  if (to <= redundancy_) return static_cast<Row>(y) << (4 * (to - 1));
  return packedNibbleRow(unitMultiples_.data() +
                         (static_cast<std::size_t>(to - redundancy_) * q_ + y) * (redundancy_ + 1));
}

// Lane by lane modulo q: a lane's sum is at most 2q - 2, and adding 8 - q
// to it sets the lane's top bit exactly when the sum reaches q (the largest,
// q + 6, stays below 16, so no lane carries into the next).
ParentSymmetry::Row ParentSymmetry::sumOfNibbles(Row a, Row b) const {
  return addNibblesModulo(a, b, q_);
}

// What g does to every value pair of positions 2c + 1, 2c + 2 (the second
// missing when the redundancy is odd); bytes with a lane of q or more never
// occur and stay 0.
void ParentSymmetry::tabulateNibblePairs(Monomial& g) const {
  const Field::Table& mul = field_.mul();
  const int pairs = (redundancy_ + 1) / 2;
  g.nibblePairImage.assign(static_cast<std::size_t>(pairs) * kBytePatterns, 0);
  const auto added = [&](int p, int v) {
    return p > redundancy_ || v == 0 ? Row{0} : packedNibbles(g.to[p], mul[g.scale[p]][v]);
  };
  for (int c = 0; c < pairs; ++c)
    for (int a = 0; a < q_; ++a)
      for (int b = 0; b < q_; ++b)
        g.nibblePairImage[static_cast<std::size_t>(c) * kBytePatterns + (b << 4) + a] =
            sumOfNibbles(added(2 * c + 1, a), added(2 * c + 2, b));
}

// Within each run the values ascend; runs are short: a look-up for two,
// insertion sort for more.
[[gnu::always_inline]] inline ParentSymmetry::Row ParentSymmetry::normalisedNibbles(Row row) const {
  constexpr Row kLane = 15;
  for (const int shift : pairShifts_) {
    const Row pair = kSortedLanePairs[(row >> shift) & 0xFF];
    row = (row & ~(Row{0xFF} << shift)) | (pair << shift);
  }
  for (const auto& [first, run] : runsOfThreeOrMore_) {
    const int shift = 4 * (first - 1);
    Row lanes = row >> shift;
    Row v[kNibbleCoordinates];
    for (int i = 0; i < run; ++i, lanes >>= 4) {
      const Row x = lanes & kLane;
      int j = i;
      for (; j > 0 && v[j - 1] > x; --j) v[j] = v[j - 1];
      v[j] = x;
    }
    Row sorted = 0;
    for (int i = run - 1; i >= 0; --i) sorted = (sorted << 4) | v[i];
    const Row mask = (run == kNibbleCoordinates ? ~Row{0} : (Row{1} << (4 * run)) - 1) << shift;
    row = (row & ~mask) | (sorted << shift);
  }
  return row;
}

[[gnu::always_inline]] inline ParentSymmetry::Row ParentSymmetry::imageOverNibbles(
    Row row, const Monomial& g) const {
  const Row* adds = g.nibblePairImage.data();
  Row moved = 0;
  for (Row rest = row; rest != 0; rest >>= 8, adds += kBytePatterns)
    moved = sumOfNibbles(moved, adds[rest & 0xFF]);
  return normalisedNibbles(moved);
}

template <bool kDense>
int ParentSymmetry::find(Row row) const {
  if constexpr (kDense) return denseOrbit_[denseIndex(row)];
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = slotOf(row, mask);; slot = (slot + 1) & mask) {
    const Slot& s = slots_[slot];
    if (s.orbit < 0) return -1;
    if (s.row == row) return s.orbit;
  }
}

template <bool kDense>
[[gnu::always_inline]] inline bool ParentSymmetry::insertIfNew(Row row, int orbit) {
  if constexpr (kDense) {
    const std::size_t place = denseIndex(row);
    if (denseOrbit_[place] >= 0) return false;
    denseOrbit_[place] = orbit;
    usedSlots_.push_back(static_cast<int>(place));
    return true;
  }
  if (2 * (usedSlots_.size() + 1) > slots_.size()) growSlots();
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = slotOf(row, mask);
  for (; slots_[slot].orbit >= 0; slot = (slot + 1) & mask)
    if (slots_[slot].row == row) return false;
  slots_[slot] = Slot{row, orbit};
  usedSlots_.push_back(static_cast<int>(slot));
  return true;
}

// Every stored row goes into a table twice the size.
void ParentSymmetry::growSlots() {
  std::vector<Slot> kept;
  kept.reserve(usedSlots_.size());
  for (int slot : usedSlots_) kept.push_back(slots_[slot]);
  slots_.assign(2 * slots_.size(), Slot{});
  usedSlots_.clear();
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& k : kept) {
    std::size_t slot = slotOf(k.row, mask);
    while (slots_[slot].orbit >= 0) slot = (slot + 1) & mask;
    slots_[slot] = k;
    usedSlots_.push_back(static_cast<int>(slot));
  }
}

// Breadth first from `start`, every generator applied to every row reached;
// `image` is the form's image of a row.
template <bool kDense, typename Image>
void ParentSymmetry::traceWith(Row start, int orbit, Image image) {
  queue_.clear();
  queue_.push_back(start);
  insertIfNew<kDense>(start, orbit);
  for (std::size_t next = 0;
       next < queue_.size() && queue_.size() < kTraceLimit && traceBudget_ > 0; ++next) {
    const Row row = queue_[next];
    traceBudget_ -= static_cast<std::int64_t>(generators_.size());
    for (const Monomial& g : generators_) {
      const Row reached = image(row, g);
      if (insertIfNew<kDense>(reached, orbit)) queue_.push_back(reached);
    }
  }
}

template <bool kDense>
void ParentSymmetry::trace(Row start, int orbit) {
  switch (rowForm_) {
    case RowForm::bits:
      return traceWith<kDense>(start, orbit,
                               [this](Row row, const Monomial& g) { return imageOverGf2(row, g); });
    case RowForm::ternaryHalves:
      return traceWith<kDense>(start, orbit,
                               [this](Row row, const Monomial& g) { return imageOverGf3(row, g); });
    case RowForm::quaternaryCodes:
      return traceWith<kDense>(start, orbit,
                               [this](Row row, const Monomial& g) { return imageOverGf4(row, g); });
    case RowForm::nibbles:
      return traceWith<kDense>(
          start, orbit, [this](Row row, const Monomial& g) { return imageOverNibbles(row, g); });
    case RowForm::digits:
      // A row over GF(5), GF(7), or GF(3) too long to pack, is decoded once
      // for all the generators.
      return traceWith<kDense>(
          start, orbit, [this, last = Row{0}, decoded = false](Row row, const Monomial& g) mutable {
            if (!decoded || row != last) {
              decode(row, scratch_.data());
              last = row;
              decoded = true;
            }
            return imageOfValues(scratch_.data(), g);
          });
  }
}

OrbitStatus& ParentSymmetry::statusOf(const std::int32_t* row) {
  traceBudget_ += kTraceBudgetPerRow;
  Row start;
  if (rowForm_ == RowForm::bits) {
    start = normalisedBits(encode(row));
  } else if (rowForm_ == RowForm::ternaryHalves) {
    start = normalisedTernary(packedTernaryRow(row));
  } else if (rowForm_ == RowForm::nibbles) {
    start = normalisedNibbles(packedNibbleRow(row));
  } else {
    std::copy_n(row + 1, redundancy_, scratch_.data() + 1);
    start = normalisedValues(scratch_.data());
  }
  int orbit = denseRows_ ? find<true>(start) : find<false>(start);
  if (orbit < 0) {
    orbit = static_cast<int>(status_.size());
    status_.push_back(OrbitStatus::unknown);
    if (denseRows_)
      trace<true>(start, orbit);
    else
      trace<false>(start, orbit);
  }
  return status_[orbit];
}

}  // namespace tessera
