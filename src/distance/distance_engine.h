// The distance engine: minimum distance, weight distribution, the dual code
// and the collection of light codewords, all answered by one enumeration over
// information sets.
//
// The generator matrix is put in systematic form on a sequence of pairwise
// disjoint information sets (one matrix per set). Matrix j is enumerated as
// combinations of at most depth[j] of its rows; a codeword not met so far has
// at least depth[j] + 1 nonzeros on the pivot columns of every enumerated
// matrix, and these contributions add up to a lower bound on every unseen word.
//
// Check mode stops at the first word of weight <= threshold; collect mode
// counts (and on request stores) every word up to targetWeight exactly once
// up to scalar multiples, each by the first matrix that meets it.
//
// Vectors are packed bit planes when the field's layout says so (q = 2, 3, 4),
// and byte rows otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "distance/info_set_state.h"
#include "field/field_tables.h"
#include "records/matrix_records.h"

namespace tessera {

// Word class numbers (word_classes.h) are pairwise invariants modulo this
// prime, plus one; the span keeps a rank per class number.
inline constexpr int kInvariantModulus = 101;
inline constexpr int kClassRankSize = kInvariantModulus + 1;

// Scratch of the word classes of the packed word store: the store's rows in
// their new order, the pair sums of a batch. Owned by the engine beside the
// store it works on.
struct WordClassScratch {
  PackedRowList reorderedRows;
  std::vector<Word> pairSums;
  std::vector<Word> columnCounts;  // binary batches: the words with a 1 at each position
};

// Everything the engine keeps between calls. Its records are sized on first
// use and only grow, so a run in its steady state allocates nothing.
struct DistanceEngine {
  explicit DistanceEngine(const Field& runField) : field(runField) {}
  DistanceEngine(const DistanceEngine&) = delete;
  DistanceEngine& operator=(const DistanceEngine&) = delete;
  ~DistanceEngine();

  // The field of every code the engine is given, and the layout of its words.
  const Field& field;

  // Counters, flags, depths and pivot lists of the enumeration.
  InfoSetState infoSets;
  // Matrix j of the information sets in slot j, and its packed copy (whose
  // row 0 of plane a is the mask of its pivot columns).
  ByteMatrixArray matrices;
  PackedMatrixArray packedMatrices;

  // The code in reduced row-echelon form (dim = its rank), dependent rows
  // after the pivot rows; the pivot columns are in pivotColumns row 0,
  // entries 1..dim.
  ByteMatrix systematicMatrix;
  IntMatrix pivotColumns;

  // Word stores of collect mode. Packed store, word i in row i of both planes:
  //   plane a: [0] weight, [1..W] first plane, [-1] pairwise invariant;
  //   plane b: [1..W] second plane, [0] class number, [-1] selection flag.
  // Byte store, word i in row i: [1..n] coordinates, [0] low byte and [-1]
  // high byte of the weight; rows and dim are the number of words.
  // Row 0 of either store is scratch.
  PackedMatrix packedWordStore;
  ByteMatrix byteWordStore;

  // Span basis of addToSpan, packed or bytes as the store: row 0 is the
  // column mask (set everywhere except on the pivot columns of matrix 1),
  // rows 1..dim an echelon basis of the words added, restricted to those
  // pivot columns. Each basis row keeps its own pivot column in its per-row slot.
  PackedMatrix packedSpanBasis;
  ByteMatrix byteSpanBasis;
  // Per class number, the rank reached when a word of that class last raised
  // the rank; -1 if none.
  int classRank[kClassRankSize] = {};

  // Scratch, sized on first use: the running words of the enumeration
  // (packed or bytes), the nonzero multiples of every matrix row (bytes), the
  // row order of a sort by weight, the reduced form behind the dual code.
  PackedMatrix runningWords;
  ByteMatrix runningBytes;
  ByteMatrix scaledRows;
  // The same as nibble words (field/nibbles.h), for short codes over GF(5) and GF(7).
  std::vector<std::uint64_t> runningNibbles;
  std::vector<std::uint64_t> scaledNibbles;
  PackedRowList packedSortRows;
  ByteRowList byteSortRows;
  ByteMatrix dualScratch;
  WordClassScratch wordClasses;
};

// True when the engine holds its words as bit planes.
inline bool usesPackedWords(const DistanceEngine& engine) { return engine.field.bitPlanes(); }

}  // namespace tessera
