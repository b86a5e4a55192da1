// The parameter block that says what to generate, the run copies that the
// generation reads, and the few flags the menu sets for a run.
#pragma once

#include <cstdint>

#include "records/matrix_records.h"

// Table sizes: weights and positions 0..799, dimensions 0..19.
inline constexpr int kWeightTableSize = 800;
inline constexpr int kDimensionTableSize = 20;

// Largest length and dimension the menu accepts.
inline constexpr int kMaxLength = kWeightTableSize - 1;
inline constexpr int kMaxDimension = kDimensionTableSize - 1;

// A proportional-column limit of this size never binds.
inline constexpr int kNoProportionalLimit = 800;

// Field order ceiling the menu accepts (the run supports fewer, see
// isSupportedField).
inline constexpr int kMaxFieldOrder = 8;

struct RunParameters {
  std::int32_t bruteMode = 0;       // 1 while a brute generation is launched
  std::int32_t startDimension = 0;  // first dimension of a brute generation, else 0
  std::int32_t reserved1 = 0;       // kept in the file, read by nothing
  std::int32_t reserved2 = 0;       // kept in the file, read by nothing
  std::int32_t n = 0;
  std::int32_t k = 0;
  std::int32_t d = 0;
  std::int32_t q = 0;
  std::int32_t dw = 1;  // every allowed weight was filled as a multiple of dw
  std::int32_t selfOrthogonal = 0;
  std::int32_t dualDistance = 1;
  // allowedWeight[w] = 1: a nonzero codeword may have weight w (entry 0 unused).
  std::int32_t allowedWeight[kWeightTableSize] = {};
  // maxProportional[i]: most equal columns per class when dimension i is
  // extended to i + 1.
  std::int32_t maxProportional[kDimensionTableSize] = {};
  // GF(4): classes under monomial maps alone (1), or together with the field
  // automorphism x -> x^2 (0, the classes the menu has always counted). Not
  // kept in the settings file.
  std::int32_t linearEquivalence = 0;
};

struct RunState {
  std::int32_t currentLength = 0;
  std::int32_t currentDimension = 0;
  std::int32_t d = 0;
  std::int32_t q = 0;
  std::int32_t n = 0;
  std::int32_t k = 0;
  std::int32_t dualDistance = 0;
  // What the distance tests compare against: d for the code, the required
  // dual distance for its dual.
  std::int32_t distanceThreshold = 0;
};

// The parameters of the search under way: the engine's copy of a request,
// after the launch rules.
extern RunParameters searchParameters;
extern RunState runState;

// 1 when q = 2 and every allowed weight is divisible by 4.
extern std::int32_t doublyEven;

// Copies n, k, d, q and dualDistance of searchParameters into the run state.
void copyParametersToRunState();
