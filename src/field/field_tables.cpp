/*
 * Builds the GF(q) arithmetic tables of a Field and the bit-counting helpers. A table of 16-bit
 * population counts is made at compile time, and a processor check picks between it and the
 * instruction. The constructor fills addition, multiplication, negation and inverses. For q other
 * than 2 it also fills the exponent-index and image-bit tables, using the fixed list of powers of
 * a primitive element.
 */
#include "field/field_tables.h"

#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tessera {

// Each entry is the count of 1-bits of its index, computed at compile time.
constexpr std::array<std::int32_t, 65536> popCount16 = [] {
  std::array<std::int32_t, 65536> counts{};
  for (unsigned w = 0; w < counts.size(); ++w) counts[w] = std::popcount(w);
  return counts;
}();

namespace {

// Nonzero elements in exponent order of the fixed primitive element: entry
// e is alpha^e. Index 0 of each list is the element 1.
constexpr int kPowers3[] = {1, 2};
constexpr int kPowers4[] = {1, 2, 3};
constexpr int kPowers5[] = {1, 2, 4, 3};
// For q = 7 the list is the powers of 3 modulo 7. For q = 5 it is the powers of 2 modulo 5.
constexpr int kPowers7[] = {1, 3, 2, 6, 4, 5};

// GF(4) multiplication on the codes 0, 1, w = 2, w^2 = 3.
constexpr int kMul4[4][4] = {{0, 0, 0, 0}, {0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}};

const int* powersOf(int q) {
  switch (q) {
    case 3:
      return kPowers3;
    case 4:
      return kPowers4;
    case 5:
      return kPowers5;
    case 7:
      return kPowers7;
    default:
      return nullptr;
  }
}

bool processorHasPopcnt() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // When CPUID leaf 1 cannot be read, the table is used.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  // Bit 23 of ECX from leaf 1 is the POPCNT feature flag.
  return ((ecx >> 23) & 1u) != 0;
#else
  return false;
#endif
}

}  // namespace

const bool hasPopcnt = processorHasPopcnt();

bool isSupportedField(int q) { return q == 2 || q == 3 || q == 4 || q == 5 || q == 7; }

namespace {

// Bit planes exist for the fields whose elements fit two bits.
PlaneEncoding planeEncodingOf(int q) {
  switch (q) {
    case 2:
      return PlaneEncoding::binary;
    case 3:
      return PlaneEncoding::ternary;
    case 4:
      return PlaneEncoding::quaternary;
    default:
      return PlaneEncoding::none;
  }
}

}  // namespace

Field::Field(int q, WordLayout layout)
    : q_(q),
      planes_(planeEncodingOf(q)),
      bitPlanes_(layout == WordLayout::bitPlanes && planes_ != PlaneEncoding::none),
      characteristicTwo_(q == 2 || q == 4),
      frobenius_(q == 4) {
  // For an unsupported q, every table stays zero and the primitive element stays 1.
  if (!isSupportedField(q)) return;
  fillArithmetic();
  // q = 2 has no list of powers, so its multipleIndex and imageBits tables stay zero.
  if (q != 2) fillImages();
  // The first element of exponent order 1 in the fixed list of powers.
  if (const int* powers = powersOf(q)) primitive_ = powers[1];
}

void Field::fillArithmetic() {
  const int q = q_;
  for (int a = 0; a < q; ++a) {
    for (int b = 0; b < q; ++b) {
      add_[a][b] = q == 4 ? (a ^ b) : (a + b) % q;
      mul_[a][b] = q == 4 ? kMul4[a][b] : (a * b) % q;
    }
    // In GF(4) every element is its own negative. (q - a) % q maps 0 to 0.
    neg_[a] = q == 4 ? a : (q - a) % q;
    inv_[a] = 0;
    // The inverse is found by search; 0 has none and keeps 0.
    for (int b = 1; b < q; ++b)
      if (mul_[a][b] == 1) inv_[a] = b;
  }
}

void Field::fillImages() {
  const int q = q_;
  const int* powers = powersOf(q);
  const int order = q - 1;
  const int width = 2 * order;
  int logOf[kFieldTableSize] = {};
  for (int e = 0; e < order; ++e) logOf[powers[e]] = e;

  for (int j = 0; j < order; ++j) multipleIndex_[0][j] = 0;
  for (int r = 1; r < q; ++r)
    for (int j = 0; j < order; ++j) multipleIndex_[r][j] = 1 + (logOf[r] + j) % order;

  for (int p = 0; p < width; ++p) imageBits_[0][p] = 0;
  for (int t = 1; t <= order; ++t) {
    for (int p = 0; p < width; ++p) {
      if (q == 4) {
        // For q = 4 the width is 6. Index t has ones everywhere except position 2t - 1.
        imageBits_[t][p] = p == 2 * t - 1 ? 0 : 1;
      } else {
        // Example for q = 3, width 4: t = 1 sets positions 0, 2 and 3, and t = 2 sets positions 2,
        // 0 and 1.
        const bool one = p == 2 * (t - 1) || p == (2 * t) % width || p == (2 * t + 1) % width;
        imageBits_[t][p] = one ? 1 : 0;
      }
    }
  }
}

}  // namespace tessera
