// The codeword set of an accepted candidate: the lightest codewords that
// together span the code, chosen so that the choice does not depend on the
// generator matrix. Both entries end by building the incidence matrix.
#pragma once

#include <cstdint>
#include <vector>

#include "distance/distance_engine.h"
#include "invariants/incidence.h"

namespace tessera {

// Every word (up to scalars) of weight <= x, x the smallest weight at which
// these words span the code; byte store (the field's layout is bytes).
void generatingSetByWeight(DistanceEngine& engine, const ByteMatrix& code);
// The same weight bound on the packed store, weight batch by weight batch,
// with word classes and selection flags (the field's layout is bit planes).
void classedGeneratingSetFromAll(DistanceEngine& engine, const ByteMatrix& code);
// Words of weight d, d + 1, ... up to the first weight at which they span the
// code, collected weight by weight without enumerating all codewords.
void lowWeightGeneratingSet(DistanceEngine& engine, const ByteMatrix& code, int d);

// Codes with q^k < kFewWordsFactor * q take their codeword set from every
// codeword, larger ones from the light codewords only.
inline constexpr std::uint64_t kFewWordsFactor = 1000;
bool hasFewWords(int q, int rows);
// For codes with few words: from all codewords.
void selectCodewordsAll(DistanceEngine& engine, const ByteMatrix& code, IncidenceTarget& target);
// For larger codes: from the light codewords only.
void selectCodewordsLowWeight(DistanceEngine& engine, const ByteMatrix& code,
                              IncidenceTarget& target);

// Binary codes of at most 64 columns and at most kMaxWalkedRows rows, and
// codes over GF(3), GF(5), GF(7) in bytes of at most 16 columns with few
// words: every word is cheaper to visit by a walk through the code, one
// register each, than to find by information sets. The same codeword set
// (the same words in the same classes and the same selection) as the two
// entries above; only the order of the words inside a class may differ,
// which the incidence matrix's labelling does not see (in bytes there are no
// classes, and the order inside a weight differs).
inline constexpr int kMaxWalkedRows = 14;
bool isWalkedForWords(const Field& field, int rows, int columns);

// The walk's buffers, kept from one code to the next.
struct WalkedWords {
  std::vector<Word> all;       // every nonzero word, in walk order
  std::vector<Word> byWeight;  // the same words, lightest first
  std::vector<char> raised;    // per class of a batch: it raised the rank
};
void selectCodewordsByWalk(DistanceEngine& engine, const ByteMatrix& code, WalkedWords& scratch,
                           IncidenceTarget& target);

}  // namespace tessera
