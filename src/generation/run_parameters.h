// The parameter block that says what to generate, and the state of the
// code under test that the search reports with every accepted code.
#pragma once

#include <cstdint>

#include "records/matrix_records.h"

namespace tessera {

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
  // Two values of the settings file that nothing reads: kept so that the
  // file keeps its layout (and what an older program wrote there).
  std::int32_t unreadSlot1 = 0;
  std::int32_t unreadSlot2 = 0;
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
};

// n, k, d, q and dualDistance of `p`; the current length is n, the current
// dimension 0.
RunState runStateOf(const RunParameters& p);

}  // namespace tessera
