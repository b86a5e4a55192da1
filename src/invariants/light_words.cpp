#include "invariants/light_words.h"

#include "field/field_tables.h"

namespace {

constexpr int kBitsPerWord = 64;
constexpr int kColumnCapacity = kMaxPositions - 1;
constexpr int kPackedWords = (kColumnCapacity + kBitsPerWord - 1) / kBitsPerWord;

void clearProfile(LightWordProfile& profile, int columns) {
  for (int c = 0; c <= columns; ++c)
    for (int i = 0; i < kProfileWeights; ++i) profile.count[c][i] = 0;
}

// Counts the word for every column where it is nonzero, when its weight is
// one of the profile's.
template <typename Nonzero>
void countWord(LightWordProfile& profile, int slot, int columns, Nonzero nonzero) {
  if (slot < 0 || slot >= kProfileWeights) return;
  for (int c = 1; c <= columns; ++c)
    if (nonzero(c)) ++profile.count[c][slot];
}

// Binary: the rows packed one bit per column, the words visited in Gray-code
// order, so that each differs from the one before by a single row. With
// `acceptable`, the walk stops (false) at the first weight it refuses.
template <typename Entry>
bool walkBinary(Entry entry, int m, int columns, int firstWeight, const unsigned char* acceptable,
                LightWordProfile& profile) {
  const int words = (columns + kBitsPerWord - 1) / kBitsPerWord;
  std::uint64_t rowBits[kMaxRows][kPackedWords] = {};
  for (int r = 1; r <= m; ++r)
    for (int c = 1; c <= columns; ++c)
      if (entry(r, c) != 0) rowBits[r][(c - 1) / kBitsPerWord] |= 1ULL << ((c - 1) % kBitsPerWord);
  std::uint64_t word[kPackedWords] = {};
  const std::uint64_t total = std::uint64_t{1} << m;
  for (std::uint64_t i = 1; i < total; ++i) {
    const int row = __builtin_ctzll(i) + 1;
    int weight = 0;
    for (int w = 0; w < words; ++w) {
      word[w] ^= rowBits[row][w];
      weight += popCount64(word[w]);
    }
    if (acceptable != nullptr && acceptable[weight] == 0) return false;
    const int slot = weight - firstWeight;
    if (slot < 0 || slot >= kProfileWeights) continue;
    for (int w = 0; w < words; ++w)
      for (std::uint64_t bits = word[w]; bits != 0; bits &= bits - 1)
        ++profile.count[w * kBitsPerWord + __builtin_ctzll(bits) + 1][slot];
  }
  return true;
}

// Other fields: the coefficient vectors counted like an odometer; a digit
// that moves from a to b adds (b - a) times its row.
void walkGeneral(const std::int32_t (*matrix)[kMaxPositions], int m, int columns, int q,
                 int firstWeight, LightWordProfile& profile) {
  int digit[kMaxRows] = {};
  std::int32_t word[kColumnCapacity + 1] = {};
  auto move = [&](int r, int to) {
    const int delta = fieldAdd[to][fieldNeg[digit[r]]];
    digit[r] = to;
    for (int c = 1; c <= columns; ++c) word[c] = fieldAdd[word[c]][fieldMul[delta][matrix[r][c]]];
  };
  const std::uint64_t total = power(q, m);
  for (std::uint64_t i = 1; i < total; ++i) {
    int r = 1;
    while (digit[r] == q - 1) move(r++, 0);
    move(r, digit[r] + 1);
    int weight = 0;
    for (int c = 1; c <= columns; ++c) weight += word[c] != 0;
    countWord(profile, weight - firstWeight, columns, [&word](int c) { return word[c] != 0; });
  }
}

}  // namespace

bool countLightWords(const std::int32_t (*matrix)[kMaxPositions], int m, int columns, int q,
                     int firstWeight, LightWordProfile& profile) {
  if (columns < 0 || columns > kColumnCapacity) return false;
  clearProfile(profile, columns);
  if (m < 1 || m >= kMaxRows || power(q, m) > kProfileWordLimit) return false;
  if (q == 2) {
    walkBinary([matrix](int r, int c) { return matrix[r][c]; }, m, columns, firstWeight, nullptr,
               profile);
  } else {
    walkGeneral(matrix, m, columns, q, firstWeight, profile);
  }
  return true;
}

BinaryWalk walkBinaryCode(const ByteMatrix& code, const unsigned char* acceptable, int firstWeight,
                          LightWordProfile& profile) {
  const int m = code.dim;
  if (code.n < 0 || code.n > kColumnCapacity || m < 1 || m >= kMaxRows ||
      power(2, m) > kProfileWordLimit)
    return BinaryWalk::notWalked;
  clearProfile(profile, code.n);
  const bool passed = walkBinary([&code](int r, int c) { return code.a[r][c]; }, m, code.n,
                                 firstWeight, acceptable, profile);
  return passed ? BinaryWalk::walked : BinaryWalk::refused;
}
