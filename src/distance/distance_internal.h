// Helpers shared by the files of the distance engine; not for other callers.
#pragma once

#include <cstdint>

#include "distance/distance_engine.h"

namespace tessera::detail {

// Rows of pivotColumns: the pivots of the systematic form, its dependent
// source rows, and a per-column mark.
inline constexpr int kPivotRow = 0;
inline constexpr int kDependentRow = 1;
inline constexpr int kColumnMarkRow = 2;

// Sizes the word store of the representation of q for `words` words of length n.
void prepareWordStore(DistanceEngine& engine, std::uint64_t words, int n, int q);
// Row count of the store once collection has ended.
void closeWordStore(DistanceEngine& engine);
// (q^r - 1) / (q - 1): the number of scalar classes of nonzero words of a
// rank-r code, saturated at what a store may reserve at once.
std::uint64_t wordsUpToScalars(int q, int r);
// Enumerates every word of matrix 1 once up to scalars: the answer for codes
// whose rank is too small for information sets.
void enumerateEveryWord(DistanceEngine& engine);
// A collection that finds its store unprepared (or prepared for shorter
// words) prepares it at its first word; later words only grow it.
void ensureStoreRowPacked(DistanceEngine& engine, std::uint64_t position, int words, int q);
void ensureStoreRowBytes(DistanceEngine& engine, std::uint64_t position, int n, int q);

}  // namespace tessera::detail
