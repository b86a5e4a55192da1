// Collect mode over all codewords: the weight spectrum, the store of every
// word and its order by weight; and the rank of the stored words.
#pragma once

#include <cstdint>

#include "distance/distance_engine.h"

namespace tessera {

// infoSets.weightSpectrum[w] = number of nonzero words of weight w up to
// scalar multiples.
void weightDistribution(DistanceEngine& engine, const ByteMatrix& code);
// As weightDistribution, and stores every word (one per scalar class).
void allCodewords(DistanceEngine& engine, const ByteMatrix& code);
// allCodewords, then reorders the store by weight (stable).
void sortByWeight(DistanceEngine& engine, const ByteMatrix& code);

// Adds stored words first..wordCount to the span basis (first = 1 starts a
// new one) and returns the rank reached.
int addToSpan(DistanceEngine& engine, std::uint64_t first);

// The weight kept with stored word i.
int storedWeightPacked(const PackedMatrix& store, int i);
int storedWeightBytes(const ByteMatrix& store, int i);
void setStoredWeightBytes(Byte* row, int weight);

}  // namespace tessera
