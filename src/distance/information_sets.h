// Systematic forms, the information-set matrices and the enumeration over
// them that every question of the distance engine runs.
#pragma once

#include <cstdint>

#include "distance/distance_engine.h"

namespace tessera {

// Reduces the rows of `code` into `dest` (sized to the code) and returns the
// rank: rows 1..rank in reduced row-echelon form with their pivot columns in
// row kPivotRow of engine.pivotColumns, then the dependent rows as given.
int systematicForm(DistanceEngine& engine, ByteMatrix& dest, const ByteMatrix& code);

// Gauss-Jordan on the columns not yet marked in infoSets.pivotMark, over rows
// 1..source.dim; the pivot columns go to the pivot list of `slot`. Rows with
// no free nonzero column are placed from the bottom up. Returns the rank.
int reduceOnFreeColumns(DistanceEngine& engine, int slot, const ByteMatrix& source);

// Up to n/r + 2 matrices on disjoint information sets of the code's row space.
void buildInformationSets(DistanceEngine& engine, const ByteMatrix& code);
// One matrix from the rows of the code itself, depth = its rank.
void buildSingleMatrix(DistanceEngine& engine, const ByteMatrix& code);

// The cost estimate of enumerating t-subsets of x rows (saturating).
std::uint64_t costSum(int x, int t);
// Plans the depths for targetWeight and enumerates (check or collect mode).
void planAndEnumerate(DistanceEngine& engine);
// Enumerates matrix j at depth[j] (with its cosets when of lower rank).
void enumerateMatrix(DistanceEngine& engine, int j);

}  // namespace tessera
