// Canonical labelling of a 0/1 matrix under row and column permutations,
// with an optional colouring of the columns that the labelling must keep,
// the column orbits of the matrix's automorphism group and a certificate.
//
// The labeller knows nothing of what the matrix describes: any two inputs
// that differ by a permutation of the rows and a permutation of the columns
// (mapping every column to one of the same colour) get the same relabelled
// matrix and the same certificate, and inputs that do not are relabelled
// differently.
//
// The method is a depth-first search over ordered partitions of the columns:
// at each node one column of the target cell (chooseTargetCells) is split
// off, then both partitions are refined (refinement.h). Leaves (discrete
// column partitions) relabel the matrix; the greatest leaf (node signatures
// first, then the relabelled matrix) is the canonical one. Leaves that
// relabel the matrix equally reveal automorphisms, which prune the rest of
// the search.
//
// The labeller owns all its memory; it grows to the largest matrix it has
// seen and is reused, so labelling allocates nothing once it has grown.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "canonical/orbits.h"
#include "canonical/partition.h"
#include "canonical/refinement.h"
#include "records/matrix_records.h"

namespace tessera {

// What a labeller did since its counts were last cleared.
struct LabellerCounts {
  std::uint64_t labellings = 0;  // calls of label
  std::uint64_t nodes = 0;       // search nodes refined, the roots included
  std::uint64_t leaves = 0;
  std::uint64_t automorphisms = 0;  // stored generators
  std::uint64_t splitters = 0;
};

class CanonicalLabeller {
 public:
  // The cell a search node branches on: the first largest, or the first
  // smallest of two or more columns. Either is a canonical choice (it reads
  // only cell lengths in position order); which gives the smaller search
  // depends on the input, and the forms of the two differ.
  enum class TargetCell { firstLargest, firstSmallest };
  void chooseTargetCells(TargetCell rule) { targetRule_ = rule; }

  // Labels `matrix` (rows 1..rows, columns 1..n, every entry 0 or 1). With
  // `colours` (entries 1..n, each in 1..n) a column only ever goes where a
  // column of its colour could go, and columns of smaller colour come first.
  void label(const ByteMatrix& matrix, const int* colours = nullptr);

  // The same in two steps, so that a caller can look at the refined root
  // partition (which every canonical order keeps: the columns of a root cell
  // fill exactly its positions) before it pays for the search: refineRoot,
  // then finishLabel, or abandonLabel when the root already told enough.
  void refineRoot(const ByteMatrix& matrix, const int* colours = nullptr);
  // The same through `orbits` of automorphisms the caller knows (keeping
  // the colours): the root is refined on the orbits, in fewer steps, to the
  // same partition, and the matrix is read whole only if the search goes on.
  // Orbits no automorphisms could have are passed over (refinement.h).
  void refineRoot(const ByteMatrix& matrix, const int* colours, const KnownOrbits& orbits);
  // Between refineRoot and finishLabel: a column map the caller knows to be
  // an automorphism of the coloured matrix (image[c] for c in 1..columns),
  // such as the scaling of every coordinate of a code by one scalar. Any
  // number may be given. The search need not find them: each prunes the
  // candidates of the first path's nodes whose columns split off above it
  // fixes, from the time the search comes back to the deepest such node,
  // and is kept among the generators if it joins orbits then. They change
  // no result (see joinAssumedFixing), only the work.
  void assumeAutomorphism(const int* image);
  // Before refineRoot: the caller wants the search only if the root cell at
  // column position `position` holds one of the columns firstColumn ..
  // lastColumn. The refinement may then stop as soon as it cannot, and
  // rootCellMissed() says so (abandonLabel follows, never finishLabel).
  void requireInRootCell(int position, int firstColumn, int lastColumn) {
    refiner_.watchColumnCell(position, firstColumn, lastColumn);
  }
  bool rootCellMissed() const { return refiner_.stoppedEarly(); }
  void finishLabel();
  void abandonLabel();
  // After refineRoot: the input column at root position 1..columns, and the
  // first position of the root cell that holds `column`.
  int rootColumnAt(int position) const { return levels_[1].columns.element[position]; }
  int rootCellOf(int column) const { return levels_[1].columns.cellOf[column]; }

  // Results of the last label call.
  // The input column at canonical position 1..columns, the input row at 1..rows.
  int canonicalColumn(int position) const { return best_.columns[position]; }
  int canonicalRow(int position) const { return best_.rows[position]; }
  const int* columnOrder() const { return best_.columns.data(); }
  const int* rowOrder() const { return best_.rows.data(); }
  std::uint32_t certificate() const { return certificate_; }
  // The relabelled matrix, row by row: canonical row r (1..rows) is
  // canonicalRowWords() words from canonicalRowBits(r) on, bit (p - 1) % 64
  // of word (p - 1) / 64 set where it has a 1 at canonical column p.
  const unsigned long long* canonicalRowBits(int position) const {
    return best_.image.data() + static_cast<std::size_t>(position) * words_;
  }
  int canonicalRowWords() const { return words_; }
  // Orbit numbers 1, 2, ... in increasing order of the smallest column of
  // each orbit; two columns share an orbit exactly when an automorphism (that
  // keeps the colours) maps one onto the other.
  int columnOrbit(int column) const { return orbitNumber_[column]; }
  // Automorphisms the last search kept (those that joined orbits): they
  // generate the group whose column orbits are those above. automorphism(g)[c]
  // is the image of column c, for g in 0 .. automorphismCount() - 1.
  int automorphismCount() const { return orbits_.generatorCount(); }
  const int* automorphism(int g) const { return orbits_.generator(g); }
  // Number of columns split off on the way to the canonical leaf.
  int canonicalDepth() const { return best_.depth; }

  const LabellerCounts& counts() const { return counts_; }
  void clearCounts() { counts_ = LabellerCounts{}; }

 private:
  // The state of one level of the search path.
  struct Level {
    Partition columns, rows;
    std::vector<int> candidates;  // the eligible columns of the target cell, increasing
    int candidateCount = 0;
    int target = 0;  // first position of the cell to branch on
    int tried = 0;
    int path = 0;  // the column split off at this level
    int invariant = 0;
    int hash = 0;
    int compareBest = 0;  // -1, 0, +1: this path's signature against the best leaf's
    bool equalsBest = false, equalsFirst = false;
  };
  // A reference leaf: its signature, its orders and its relabelled matrix.
  struct Leaf {
    int depth = 0;
    std::vector<int> path, invariant, hash;
    std::vector<int> columns, rows;
    std::vector<unsigned long long> image;  // row by row, bit p - 1 for column position p
  };

  void prepare(const ByteMatrix& matrix, const int* colours);
  void startRoot();
  void readWholeMatrix();
  void reserveLeaf(Leaf& leaf);
  Level& levelAt(int level);
  void search();
  int followFirstPath();
  void recordFirstLeaf(int depth);
  void loadCandidates(int level, bool filter);
  void descend(int level, int column);
  bool judgeBeforeRefinement(int level);
  bool judgeAfterRefinement(int level);
  bool worthExploring(int level) const;
  void tryNextCandidate(int& level);
  int processLeaf(int depth);
  void becomeBest(int depth);
  void learnAutomorphism();
  void learnAutomorphism(const int* image);
  void measureAssumed();
  void joinAssumedFixing(int level);
  int firstDifferingLevel(int depth) const;

  void startLeafImage(int leafLevel);
  const unsigned long long* leafRow(int position);
  int compareWithLeaf(const Leaf& reference);
  void copyLeafTo(Leaf& reference, int depth);
  std::uint32_t computeCertificate() const;

  TargetCell targetRule_ = TargetCell::firstLargest;
  int columns_ = 0;
  int rows_ = 0;
  int words_ = 0;  // 64-bit words of a relabelled row
  const int* colours_ = nullptr;
  // The matrix under labelling, and whether the refiner has read it whole.
  const ByteMatrix* matrix_ = nullptr;
  bool matrixRead_ = false;
  Refiner refiner_;
  ColumnOrbits orbits_;
  std::deque<Level> levels_;  // levels_[0] is the sentinel before the root
  std::vector<int> path_;     // [level]: the column split off there
  Leaf first_, best_;
  int firstPathLevel_ = 0;
  std::uint32_t rootHash_ = 0;
  std::uint32_t certificate_ = 0;
  // The leaf under comparison: its column positions and the rows of its
  // relabelled matrix built so far.
  int leafLevel_ = 0;
  int leafRowsBuilt_ = 0;
  std::vector<int> leafPosition_;
  std::vector<unsigned long long> leafImage_;
  std::vector<int> columnMap_;  // an automorphism: current leaf column -> reference column
  // The automorphisms assumeAutomorphism gave, one after the other (columns
  // + 1 entries each), and for each how many of the first path's columns it
  // fixes from the root on. Those before assumedJoined_ have been joined.
  std::vector<int> assumed_;
  std::vector<int> assumedFixedPrefix_;
  int assumedCount_ = 0;
  int assumedJoined_ = 0;
  std::vector<int> orbitNumber_;
  std::vector<int> colourFill_;
  LabellerCounts counts_;
};

}  // namespace tessera
