// Vectors over GF(3), GF(5) and GF(7) of at most 16 coordinates, a
// coordinate to each 4 bits of one 64-bit word (coordinate c, from 1, in
// bits 4(c - 1) .. 4c - 1): adding two of them, or finding the nonzero
// coordinates, is a few word operations.
#pragma once

#include <cstdint>

namespace tessera {

inline constexpr int kNibbleCoordinates = 16;
inline constexpr int kBitsPerNibble = 4;
inline constexpr std::uint64_t kNibbleOnes = 0x1111111111111111ULL;
inline constexpr std::uint64_t kNibbleTops = 0x8888888888888888ULL;

// True for the prime fields whose sums fit: two coordinates below p add to
// at most 12, and 8 - p more stays below 16, so no carry leaves a nibble.
constexpr bool fitsNibbles(int p, int coordinates) {
  return p >= 3 && p <= 7 && p % 2 == 1 && coordinates <= kNibbleCoordinates;
}

// The top bit of every coordinate that is not 0 (coordinates below 8).
inline std::uint64_t nonzeroNibbles(std::uint64_t word) {
  return (word + kNibbleOnes * 7) & kNibbleTops;
}

// Coordinatewise (a + b) mod p, every coordinate of a and b below p.
inline std::uint64_t addNibblesModulo(std::uint64_t a, std::uint64_t b, int p) {
  const std::uint64_t sum = a + b;
  const std::uint64_t atLeastP =
      ((sum + kNibbleOnes * static_cast<std::uint64_t>(8 - p)) & kNibbleTops) >> 3;
  return sum - atLeastP * static_cast<std::uint64_t>(p);
}

// Coordinate c (from 1) of a word.
inline int nibbleAt(std::uint64_t word, int c) {
  return static_cast<int>((word >> (kBitsPerNibble * (c - 1))) & 0xF);
}

// The word with value v at coordinate c and 0 elsewhere.
inline std::uint64_t nibbleWord(int c, int v) {
  return static_cast<std::uint64_t>(v) << (kBitsPerNibble * (c - 1));
}

// Coordinates 1..n of `row`, each multiplied by a scalar through `times`
// (that scalar's row of the multiplication table), as one word.
inline std::uint64_t scaledNibbleRow(const unsigned char* row, int n, const std::int32_t* times) {
  std::uint64_t word = 0;
  for (int c = 1; c <= n; ++c) word |= nibbleWord(c, times[row[c]]);
  return word;
}

}  // namespace tessera
