// Minimum distance, weight distribution, codeword sets and the dual code.
//
// One enumeration engine serves every question. The generator matrix is put
// in systematic form on a sequence of pairwise disjoint information sets
// (one matrix of `mata` per set). Matrix j is enumerated as combinations of
// at most lcv[j] of its rows; a codeword not met so far has at least
// lcv[j] + 1 nonzeros on the pivot columns of every enumerated matrix, and
// these contributions add up to a lower bound on every unseen word.
//
// Check mode stops at the first word of weight <= threshold; collect mode
// counts (and on request stores) every word up to targetWeight exactly once
// up to scalar multiples, each by the first matrix that meets it.
//
// Vectors are packed bit planes for q = 2, 3, 4 when `packedMode` is on, and
// byte rows otherwise.
#pragma once

#include <cstdint>

#include "field/field_tables.h"
#include "records/cons_str.h"

// ---- engine state ---------------------------------------------------------

extern InfoSetState infsettv;

// The code in reduced row-echelon form (dim = its rank), dependent rows after
// the pivot rows; the pivot columns are in pivotColumns row 0, entries 1..dim.
extern ByteMatrix systematicMatrix;
extern IntMatrix pivotColumns;

// ---- word stores (collect mode) -------------------------------------------
//
// Packed store, word i in row i of both planes:
//   plane a: [0] weight, [1..W] first plane, [-1] pairwise invariant;
//   plane b: [1..W] second plane, [0] class number, [-1] selection flag.
// Byte store, word i in row i: [1..n] coordinates, [0] low byte and [-1]
// high byte of the weight; rows and dim are the number of words.
// Row 0 of either store is scratch.
extern PackedMatrix packedWordStore;
extern ByteMatrix byteWordStore;

// Span basis of addToSpan, packed or bytes as the store: row 0 is the column
// mask (set everywhere except on the pivot columns of matrix 1), rows
// 1..dim an echelon basis of the words added, restricted to those pivot
// columns. Each basis row keeps its own pivot column in its per-row slot.
extern PackedMatrix packedSpanBasis;
extern ByteMatrix byteSpanBasis;

inline constexpr int kClassRankSize = 102;
// Per class number, the rank reached when a word of that class last raised
// the rank; -1 if none.
extern int classRank[kClassRankSize];

// ---- weights of stored words --------------------------------------------

int storedWeightPacked(int i);
int storedWeightBytes(int i);
void setStoredWeightBytes(Byte* row, int weight);

// ---- information sets -------------------------------------------------------

// Systematic form modes.
inline constexpr int kReduceOnly = 0;
inline constexpr int kReduceAndDual = 3;

// Reduces the rows of `code` into `dest` (sized to the code) and returns the
// rank. With kReduceAndDual and a `dual` record, also writes a generator
// matrix of the dual code into it.
int systematicForm(ByteMatrix& dest, const ByteMatrix& code, int mode,
                   ByteMatrix* dual = nullptr);

// Gauss-Jordan on the columns still free in infsettv.vecrank, over rows
// 1..source.dim; the pivot columns go to the pivot list of `slot`. Rows with no
// free nonzero column are placed from the bottom up. Returns the rank.
int reduceOnFreeColumns(int slot, const ByteMatrix& source);

// Up to n/r + 2 matrices on disjoint information sets of the code's row space.
void buildInformationSets(const ByteMatrix& code);
// One matrix from the rows of the code itself, depth = its rank.
void buildSingleMatrix(const ByteMatrix& code);

// ---- enumeration -------------------------------------------------------------

// The cost estimate of enumerating t-subsets of x rows (saturating).
std::uint64_t costSum(int x, int t);
// Plans the depths for targetWeight and enumerates (check or collect mode).
void planAndEnumerate();
// Enumerates matrix j at depth lcv[j] (with its cosets when of lower rank).
void enumerateMatrix(int j);

// ---- distance -------------------------------------------------------------------

// 1 if the code has no nonzero word of weight <= code.d - 1, else 0.
int checkDistanceLarge(const ByteMatrix& code);
// 0 if the rank of the code's rows is below code.dim; else as checkDistanceLarge.
int checkDistanceSmall(const ByteMatrix& code);
// Leaves the minimum distance in infsettv.minWeightFound (n for the zero code).
void computeMinimumDistance(const ByteMatrix& code);

// ---- weights, codeword sets, dual ----------------------------------------------

// Aspec[w] = number of nonzero words of weight w up to scalar multiples.
void weightDistribution(const ByteMatrix& code);
// As weightDistribution, and stores every word (one per scalar class).
void allCodewords(const ByteMatrix& code);
// allCodewords, then reorders the store by weight (stable).
void sortByWeight(const ByteMatrix& code);
// A generator matrix of the dual code; dual.dim = n - rank.
void dualCode(ByteMatrix& dual, const ByteMatrix& code);
// Adds stored words first..wordCount to the span basis (first = 1 starts a
// new one) and returns the rank reached.
int addToSpan(std::uint64_t first);

// True when the word-parallel representation is in use for field size q.
inline bool usesPackedWords(int q) { return packedMode != 0 && q >= 2 && q <= 4; }
