#include "field/field_tables.h"

#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

std::int32_t fieldAdd[kFieldTableSize][kFieldTableSize];
std::int32_t fieldMul[kFieldTableSize][kFieldTableSize];
std::int32_t fieldInv[kFieldTableSize];
std::int32_t fieldNeg[kFieldTableSize];
std::int32_t multipleIndex[kFieldTableSize][kFieldTableSize];
std::int32_t imageBits[kFieldTableSize][kFieldTableSize];
constexpr std::array<std::int32_t, 65536> popCount16 = [] {
  std::array<std::int32_t, 65536> counts{};
  for (unsigned w = 0; w < counts.size(); ++w) counts[w] = std::popcount(w);
  return counts;
}();
std::uint64_t bitMask[65];
std::uint64_t allOnes;
std::int32_t hasPopcnt;
unsigned char packedMode;
unsigned char packedInvariants;

namespace {

// Nonzero elements in exponent order of the fixed primitive element: entry
// e is alpha^e. Index 0 of each list is the element 1.
constexpr int kPowers3[] = {1, 2};
constexpr int kPowers4[] = {1, 2, 3};
constexpr int kPowers5[] = {1, 2, 4, 3};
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

void fillArithmetic(int q) {
  for (int a = 0; a < q; ++a) {
    for (int b = 0; b < q; ++b) {
      fieldAdd[a][b] = q == 4 ? (a ^ b) : (a + b) % q;
      fieldMul[a][b] = q == 4 ? kMul4[a][b] : (a * b) % q;
    }
    fieldNeg[a] = q == 4 ? a : (q - a) % q;
    fieldInv[a] = 0;
    for (int b = 1; b < q; ++b)
      if (fieldMul[a][b] == 1) fieldInv[a] = b;
  }
}

void fillImages(int q) {
  const int* powers = powersOf(q);
  const int order = q - 1;
  const int width = 2 * order;
  int logOf[kFieldTableSize] = {};
  for (int e = 0; e < order; ++e) logOf[powers[e]] = e;

  for (int j = 0; j < order; ++j) multipleIndex[0][j] = 0;
  for (int r = 1; r < q; ++r)
    for (int j = 0; j < order; ++j) multipleIndex[r][j] = 1 + (logOf[r] + j) % order;

  for (int p = 0; p < width; ++p) imageBits[0][p] = 0;
  for (int t = 1; t <= order; ++t) {
    for (int p = 0; p < width; ++p) {
      if (q == 4) {
        imageBits[t][p] = p == 2 * t - 1 ? 0 : 1;
      } else {
        const bool one = p == 2 * (t - 1) || p == (2 * t) % width || p == (2 * t + 1) % width;
        imageBits[t][p] = one ? 1 : 0;
      }
    }
  }
}

int processorHasPopcnt() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
  return static_cast<int>((ecx >> 23) & 1u);
#else
  return 0;
#endif
}

}  // namespace

bool isSupportedField(int q) { return q == 2 || q == 3 || q == 4 || q == 5 || q == 7; }

void initFieldTables(int q) {
  if (!isSupportedField(q)) return;
  fillArithmetic(q);
  if (q != 2) fillImages(q);
}

void selectField(int q) {
  if (q > 4) {
    packedMode = 0;
    packedInvariants = 0;
  }
  initFieldTables(q);
}

void initStartupTables() {
  hasPopcnt = processorHasPopcnt();
  initFieldTables(2);
  allOnes = 0;
  for (int t = 0; t < 64; ++t) allOnes |= std::uint64_t{1} << t;
  bitMask[0] = 0;
  for (int t = 1; t <= 64; ++t) bitMask[t] = std::uint64_t{1} << (t - 1);
  packedMode = 0;
  packedInvariants = 0;
}
