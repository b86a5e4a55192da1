// The storage and scalars of the information-set enumeration, which the
// distance engine owns for all its calls.
#pragma once

#include <cstdint>

#include "records/matrix_records.h"

namespace tessera {

// What an enumeration of the information sets is for: to find out whether a
// word lighter than a threshold exists (and stop at the first), or to
// collect the words up to a target weight (counting or storing them).
enum class EnumerationMode { check, collect };

// Storage and scalars of the information-set enumeration engine, which owns
// one for all its calls.
struct InfoSetState {
  // Scalars of the engine.
  EnumerationMode mode = EnumerationMode::check;
  bool found = false;        // a light enough word was met (check mode)
  bool storeWords = false;   // collect mode: keep the words
  bool exactWeight = false;  // collect mode: only weight targetWeight
  int matrixCount = 0;
  int rankSum = 0;
  int length = 0;
  int dimension = 0;
  int fullRankCount = 0;
  int minWeightFound = 0;
  int threshold = 0;
  int targetWeight = 0;
  std::uint64_t wordCount = 0;

  // Sizes and storage.
  int n = 0;
  int dim = 0;
  StorageState mem = kNoStorage;
  int matricesWanted = 0;
  int nCap = 0;
  int dimCap = 0;
  int rowsCap = 0;
  int** pivots = nullptr;                     // per slot, its pivot columns 1..dimCap
  int* rank = nullptr;                        // per slot, its rank
  int* depth = nullptr;                       // per slot, how many rows are combined at most
  int* pivotMark = nullptr;                   // per column, nonzero once a pivot of some slot
  std::uint64_t* weightSpectrum = nullptr;    // per weight 0..n, words of that weight
  std::uint64_t* spectrumPosition = nullptr;  // per weight 0..n, sort positions by weight
};

// How many information-set matrices an InfoSetState is made for.
enum class MatrixPlan {
  single,   // one matrix, every row of the code (and room for 3 slots)
  several,  // disjoint information sets, n/dim + 4 slots
};

InfoSetState createInfoSetState(InfoSetState c, int dim, int n, MatrixPlan plan);
InfoSetState ensureInfoSetState(InfoSetState c, int dim, int n, MatrixPlan plan);
InfoSetState releaseInfoSetState(InfoSetState c);

}  // namespace tessera
