#include "canonical/labeller.h"

#include <algorithm>
#include <cstdio>

#include "canonical/storage.h"
#include "records/checks.h"

namespace tessera {

namespace {

constexpr const char* kSearchModule = "canon";
constexpr int kNoDifferenceLine = 931;
constexpr int kUndecided = -1;
constexpr int kWordBits = 64;

int compare(int a, int b) { return (a > b) - (a < b); }

std::uint32_t combine(std::uint32_t h, std::uint32_t value) {
  return h ^ (value + 0x9E3779B9u + (h << 6) + (h >> 2));
}

}  // namespace

void CanonicalLabeller::label(const ByteMatrix& matrix, const int* colours) {
  refineRoot(matrix, colours);
  finishLabel();
}

void CanonicalLabeller::refineRoot(const ByteMatrix& matrix, const int* colours) {
  prepare(matrix, colours);
  startRoot();
  readWholeMatrix();
  Level& root = levels_[1];
  rootHash_ = refiner_.refineAll(root.columns, root.rows);
}

void CanonicalLabeller::refineRoot(const ByteMatrix& matrix, const int* colours,
                                   const KnownOrbits& orbits) {
  prepare(matrix, colours);
  startRoot();
  Level& root = levels_[1];
  if (refiner_.refineAllThroughOrbits(matrix, orbits, root.columns, root.rows, rootHash_)) return;
  readWholeMatrix();
  rootHash_ = refiner_.refineAll(root.columns, root.rows);
}

void CanonicalLabeller::startRoot() {
  Level& sentinel = levelAt(0);
  sentinel.compareBest = 0;
  sentinel.equalsBest = sentinel.equalsFirst = true;
  Level& root = levelAt(1);
  if (colours_ != nullptr)
    root.columns.makeColoured(columns_, colours_, colourFill_);
  else
    root.columns.makeUnit(columns_);
  root.rows.makeUnit(rows_);
  ++counts_.nodes;
}

void CanonicalLabeller::readWholeMatrix() {
  if (matrixRead_) return;
  refiner_.load(*matrix_);
  matrixRead_ = true;
}

void CanonicalLabeller::assumeAutomorphism(const int* image) {
  const auto stride = static_cast<std::size_t>(columns_) + 1;
  growTo(assumed_, stride * (static_cast<std::size_t>(assumedCount_) + 1));
  std::copy_n(image, stride,
              assumed_.begin() + static_cast<std::ptrdiff_t>(stride * assumedCount_));
  ++assumedCount_;
}

void CanonicalLabeller::abandonLabel() {
  assumedCount_ = 0;
  counts_.splitters += refiner_.splitterCount();
  refiner_.clearCounts();
}

void CanonicalLabeller::finishLabel() {
  readWholeMatrix();
  ++counts_.labellings;
  search();
  assumedCount_ = 0;
  orbits_.numberOrbits(orbitNumber_);
  certificate_ = computeCertificate();
  counts_.splitters += refiner_.splitterCount();
  refiner_.clearCounts();
}

void CanonicalLabeller::prepare(const ByteMatrix& matrix, const int* colours) {
  columns_ = matrix.n;
  rows_ = matrix.rows;
  words_ = (columns_ + kWordBits - 1) / kWordBits;
  colours_ = colours;
  matrix_ = &matrix;
  matrixRead_ = false;
  orbits_.reset(columns_);
  const auto columnEntries = static_cast<std::size_t>(columns_) + 2;
  growTo(leafPosition_, columnEntries);
  growTo(columnMap_, columnEntries);
  growTo(colourFill_, columnEntries);
  growTo(path_, columnEntries + 1);
  leafImage_.resize(std::max(leafImage_.size(), (static_cast<std::size_t>(rows_) + 1) * words_));
  reserveLeaf(first_);
  reserveLeaf(best_);
  columnMap_[0] = 0;
}

void CanonicalLabeller::reserveLeaf(Leaf& leaf) {
  const auto columnEntries = static_cast<std::size_t>(columns_) + 2;
  growTo(leaf.path, columnEntries);
  growTo(leaf.invariant, columnEntries);
  growTo(leaf.hash, columnEntries);
  growTo(leaf.columns, columnEntries);
  growTo(leaf.rows, static_cast<std::size_t>(rows_) + 2);
  leaf.image.resize(std::max(leaf.image.size(), (static_cast<std::size_t>(rows_) + 1) * words_));
}

CanonicalLabeller::Level& CanonicalLabeller::levelAt(int level) {
  while (static_cast<int>(levels_.size()) <= level) levels_.emplace_back();
  Level& l = levels_[level];
  l.columns.reserve(columns_);
  l.rows.reserve(rows_);
  growTo(l.candidates, static_cast<std::size_t>(columns_) + 1);
  return l;
}

// ---- the search -------------------------------------------------------------

void CanonicalLabeller::search() {
  const int depth = followFirstPath() - 1;
  recordFirstLeaf(depth);
  measureAssumed();
  joinAssumedFixing(firstPathLevel_);
  int level = depth;
  while (level > 0) {
    const Level& l = levels_[level];
    if (l.tried >= l.candidateCount) {
      --level;
      firstPathLevel_ = std::min(firstPathLevel_, level);
      joinAssumedFixing(firstPathLevel_);
      continue;
    }
    tryNextCandidate(level);
  }
}

// The candidates of a node: its first largest column cell in increasing
// column number, without those that a known automorphism fixing the path
// maps onto a smaller one when `filter` is set.
void CanonicalLabeller::loadCandidates(int level, bool filter) {
  Level& l = levels_[level];
  l.target = targetRule_ == TargetCell::firstLargest ? l.columns.firstLargestCell()
                                                     : l.columns.firstSmallestCell();
  const int length = l.columns.cellLength[l.target];
  int* items = l.candidates.data();
  std::copy_n(l.columns.element.begin() + l.target, length, items);
  std::sort(items, items + length);
  l.candidateCount = filter ? orbits_.filter(items, length, path_.data(), level - 1) : length;
  l.tried = 0;
}

// The child of the node at `level` that splits off `column`.
void CanonicalLabeller::descend(int level, int column) {
  Level& next = levelAt(level + 1);
  Level& l = levels_[level];
  next.columns.copyFrom(l.columns);
  next.rows.copyFrom(l.rows);
  next.columns.individualise(l.target, column);
  l.hash = static_cast<int>(refiner_.refineFromColumnCell(next.columns, next.rows, l.target));
  ++counts_.nodes;
}

// Follows the smallest candidate of every node down to a leaf; returns the
// leaf's level.
int CanonicalLabeller::followFirstPath() {
  int level = 1;
  while (!levels_[level].columns.isDiscrete()) {
    loadCandidates(level, false);
    Level& l = levels_[level];
    l.tried = 1;
    path_[level] = l.candidates[0];
    l.invariant = static_cast<int>(refiner_.columnProfile(l.rows, path_[level]));
    descend(level, path_[level]);
    ++level;
  }
  return level;
}

void CanonicalLabeller::recordFirstLeaf(int depth) {
  for (int j = 1; j <= depth; ++j) {
    Level& l = levels_[j];
    first_.path[j] = best_.path[j] = path_[j];
    first_.invariant[j] = best_.invariant[j] = l.invariant;
    first_.hash[j] = best_.hash[j] = l.hash;
    l.compareBest = 0;
    l.equalsBest = l.equalsFirst = true;
  }
  startLeafImage(depth + 1);
  ++counts_.leaves;
  copyLeafTo(first_, depth);
  copyLeafTo(best_, depth);
  firstPathLevel_ = depth;
}

bool CanonicalLabeller::worthExploring(int level) const {
  const Level& l = levels_[level];
  return l.compareBest == 1 || l.equalsFirst || l.equalsBest;
}

// The signature of a node: before refinement, where the split-off column
// has its 1-entries; after it, the refinement hash. A node is explored while
// its signature is above the best leaf's or still equal to a reference's.
bool CanonicalLabeller::judgeBeforeRefinement(int level) {
  Level& l = levels_[level];
  const Level& up = levels_[level - 1];
  l.invariant = static_cast<int>(refiner_.columnProfile(l.rows, path_[level]));
  l.equalsBest = up.equalsBest && level <= best_.depth && l.invariant == best_.invariant[level];
  l.equalsFirst = up.equalsFirst && level <= first_.depth && l.invariant == first_.invariant[level];
  if (up.compareBest != 0)
    l.compareBest = up.compareBest;
  else if (level > best_.depth)
    l.compareBest = 1;
  else
    l.compareBest = compare(l.invariant, best_.invariant[level]);
  return worthExploring(level);
}

bool CanonicalLabeller::judgeAfterRefinement(int level) {
  Level& l = levels_[level];
  if (l.equalsBest) l.equalsBest = level <= best_.depth && l.hash == best_.hash[level];
  if (l.equalsFirst) l.equalsFirst = level <= first_.depth && l.hash == first_.hash[level];
  if (l.compareBest == 0)
    l.compareBest = level > best_.depth ? 1 : compare(l.hash, best_.hash[level]);
  return worthExploring(level);
}

void CanonicalLabeller::tryNextCandidate(int& level) {
  Level& l = levels_[level];
  const int column = l.candidates[l.tried++];
  path_[level] = column;
  if (level == firstPathLevel_ && !orbits_.isRepresentative(column)) return;
  if (!judgeBeforeRefinement(level)) return;
  descend(level, column);
  if (!judgeAfterRefinement(level)) return;
  if (!levels_[level + 1].columns.isDiscrete()) {
    loadCandidates(level + 1, true);
    ++level;
    return;
  }
  level = processLeaf(level);
}

// Compares the leaf below level `depth` with both reference leaves; returns
// the level at which the search goes on.
int CanonicalLabeller::processLeaf(int depth) {
  startLeafImage(depth + 1);
  ++counts_.leaves;
  int resume = kUndecided;
  const int againstBest = compareWithLeaf(best_);
  if (againstBest == 0) {
    learnAutomorphism();
    if (!orbits_.isRepresentative(path_[firstPathLevel_])) resume = firstPathLevel_;
    if (resume == kUndecided) resume = firstDifferingLevel(depth);
  }
  const Level& l = levels_[depth];
  if (l.compareBest == 1 || (againstBest == 1 && l.equalsBest && best_.depth == depth))
    becomeBest(depth);
  if (compareWithLeaf(first_) == 0) {
    learnAutomorphism();
    return firstPathLevel_;
  }
  return resume == kUndecided ? depth : resume;
}

// How many of the first path's columns, from the root on, each assumed
// automorphism fixes.
void CanonicalLabeller::measureAssumed() {
  growTo(assumedFixedPrefix_, static_cast<std::size_t>(assumedCount_) + 1);
  const auto stride = static_cast<std::size_t>(columns_) + 1;
  for (int a = 0; a < assumedCount_; ++a) {
    const int* image = assumed_.data() + stride * static_cast<std::size_t>(a);
    int fixed = 0;
    while (fixed < first_.depth && image[first_.path[fixed + 1]] == first_.path[fixed + 1]) ++fixed;
    assumedFixedPrefix_[a] = fixed;
  }
  assumedJoined_ = 0;
}

// Joins the assumed automorphisms that fix the first path's columns above
// `level`, once the search is back at that level of the first path.
//
// Why this leaves every result as it was: the orbits used at the first
// path's node of `level` are those of automorphisms fixing the columns split
// off above it, and an assumed one that fixes them is such an automorphism,
// whether the search would have found it or not. It maps the subtree of a
// candidate onto the subtree of the candidate's image, leaf for leaf, with
// the same signatures and the same relabelled matrix, so a candidate skipped
// because a smaller one of its orbit was tried hides no leaf of a value the
// tried one lacks: the greatest leaf value is still met, and with it the
// relabelled matrix and the certificate. The orbits at the end are those of
// the group all the automorphisms met or assumed generate, which is the
// whole group either way. Only which of several leaves of the greatest
// value comes first can change, and those differ by an automorphism, so the
// column orders they give relabel the matrix (and its colours) alike.
void CanonicalLabeller::joinAssumedFixing(int level) {
  const auto stride = static_cast<std::size_t>(columns_) + 1;
  for (int a = assumedJoined_; a < assumedCount_; ++a) {
    if (assumedFixedPrefix_[a] < level - 1) continue;
    const int* image = assumed_.data() + stride * static_cast<std::size_t>(a);
    learnAutomorphism(image);
    // Keep the joined ones before assumedJoined_, in any order.
    if (a != assumedJoined_) {
      std::swap_ranges(assumed_.begin() + static_cast<std::ptrdiff_t>(stride * a),
                       assumed_.begin() + static_cast<std::ptrdiff_t>(stride * (a + 1)),
                       assumed_.begin() + static_cast<std::ptrdiff_t>(stride * assumedJoined_));
      std::swap(assumedFixedPrefix_[a], assumedFixedPrefix_[assumedJoined_]);
    }
    ++assumedJoined_;
  }
}

void CanonicalLabeller::learnAutomorphism() { learnAutomorphism(columnMap_.data()); }

void CanonicalLabeller::learnAutomorphism(const int* image) {
  if (!orbits_.join(image)) return;
  orbits_.store(image);
  ++counts_.automorphisms;
}

void CanonicalLabeller::becomeBest(int depth) {
  copyLeafTo(best_, depth);
  for (int j = 1; j <= depth; ++j) {
    Level& l = levels_[j];
    best_.path[j] = path_[j];
    best_.invariant[j] = l.invariant;
    best_.hash[j] = l.hash;
    l.compareBest = 0;
    l.equalsBest = true;
  }
  const int common = std::min(depth, first_.depth);
  const int last = std::max(depth, first_.depth);
  int j = 1;
  for (; j <= common && levels_[j].invariant == first_.invariant[j] &&
         levels_[j].hash == first_.hash[j];
       ++j)
    levels_[j].equalsFirst = true;
  for (; j <= last; ++j) levels_[j].equalsFirst = false;
}

int CanonicalLabeller::firstDifferingLevel(int depth) const {
  for (int j = 1; j <= depth; ++j)
    if (path_[j] != best_.path[j]) return j;
  char message[32];
  std::snprintf(message, sizeof message, "ERROT GCD%d", depth);
  failCheckWithMessage(message, kSearchModule, kNoDifferenceLine, "1");
}

// ---- leaves -----------------------------------------------------------------
//
// A leaf relabels the matrix: row position j holds the input row at position
// j of the leaf's row partition, column position p the input column at
// position p. The relabelled rows are bit strings (bit p - 1 for column
// position p), built only as far as a comparison needs them; matrices are
// ordered by their rows from the first, each row as a sequence of words.

void CanonicalLabeller::startLeafImage(int leafLevel) {
  leafLevel_ = leafLevel;
  leafRowsBuilt_ = 0;
  const Partition& columns = levels_[leafLevel].columns;
  for (int p = 1; p <= columns_; ++p) leafPosition_[columns.element[p]] = p;
}

const unsigned long long* CanonicalLabeller::leafRow(int position) {
  const Partition& rows = levels_[leafLevel_].rows;
  const int* leafPosition = leafPosition_.data();
  while (leafRowsBuilt_ < position) {
    ++leafRowsBuilt_;
    unsigned long long* image =
        leafImage_.data() + static_cast<std::size_t>(leafRowsBuilt_) * words_;
    const int row = rows.element[leafRowsBuilt_];
    const int* const begin = refiner_.rowBegin(row);
    const int* const end = refiner_.rowEnd(row);
    if (words_ == 1) {
      // The usual case: the row gathers in a register instead of through a
      // store and a reload of the same word for every 1-entry.
      unsigned long long bits = 0;
      for (const int* c = begin; c != end; ++c) bits |= 1ULL << (leafPosition[*c] - 1);
      image[0] = bits;
      continue;
    }
    for (int w = 0; w < words_; ++w) image[w] = 0;
    for (const int* c = begin; c != end; ++c) {
      const auto p = static_cast<unsigned>(leafPosition[*c] - 1);
      image[p / kWordBits] |= 1ULL << (p % kWordBits);
    }
  }
  return leafImage_.data() + static_cast<std::size_t>(position) * words_;
}

// 0 when the current leaf relabels the matrix as `reference` does (columnMap_
// then takes the current leaf's columns to the reference's), 1 when its
// relabelled matrix is greater, 2 when smaller.
int CanonicalLabeller::compareWithLeaf(const Leaf& reference) {
  for (int j = 1; j <= rows_; ++j) {
    const unsigned long long* a = leafRow(j);
    const unsigned long long* b = reference.image.data() + static_cast<std::size_t>(j) * words_;
    for (int w = 0; w < words_; ++w)
      if (a[w] != b[w]) return a[w] > b[w] ? 1 : 2;
  }
  const Partition& columns = levels_[leafLevel_].columns;
  for (int p = 1; p <= columns_; ++p) columnMap_[columns.element[p]] = reference.columns[p];
  return 0;
}

void CanonicalLabeller::copyLeafTo(Leaf& reference, int depth) {
  reference.depth = depth;
  const Level& leaf = levels_[leafLevel_];
  std::copy_n(leaf.columns.element.begin() + 1, columns_, reference.columns.begin() + 1);
  std::copy_n(leaf.rows.element.begin() + 1, rows_, reference.rows.begin() + 1);
  leafRow(rows_);
  const auto words = static_cast<std::size_t>(rows_ + 1) * words_;
  std::copy_n(leafImage_.begin(), words, reference.image.begin());
}

std::uint32_t CanonicalLabeller::computeCertificate() const {
  std::uint32_t value = combine(rootHash_, static_cast<std::uint32_t>(best_.depth));
  for (int j = 1; j <= best_.depth; ++j) {
    value = combine(value, static_cast<std::uint32_t>(best_.invariant[j]));
    value = combine(value, static_cast<std::uint32_t>(best_.hash[j]));
  }
  return value;
}

}  // namespace tessera
