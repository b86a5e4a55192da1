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

bool refuses(const unsigned char* acceptable, int weight) {
  return acceptable != nullptr && acceptable[weight] == 0;
}

// Binary: the rows packed one bit per column, the words visited in Gray-code
// order, so that each differs from the one before by a single row.
bool walkBinary(const ByteMatrix& code, const unsigned char* acceptable, int firstWeight,
                LightWordProfile& profile) {
  const int m = code.dim;
  const int words = (code.n + kBitsPerWord - 1) / kBitsPerWord;
  std::uint64_t rowBits[kMaxRows][kPackedWords] = {};
  for (int r = 1; r <= m; ++r)
    for (int c = 1; c <= code.n; ++c)
      if (code.a[r][c] != 0) rowBits[r][(c - 1) / kBitsPerWord] |= 1ULL << ((c - 1) % kBitsPerWord);
  std::uint64_t word[kPackedWords] = {};
  const std::uint64_t total = std::uint64_t{1} << m;
  for (std::uint64_t i = 1; i < total; ++i) {
    const int row = __builtin_ctzll(i) + 1;
    int weight = 0;
    for (int w = 0; w < words; ++w) {
      word[w] ^= rowBits[row][w];
      weight += popCount64(word[w]);
    }
    if (refuses(acceptable, weight)) return false;
    const int slot = weight - firstWeight;
    if (slot < 0 || slot >= kProfileWeights) continue;
    for (int w = 0; w < words; ++w)
      for (std::uint64_t bits = word[w]; bits != 0; bits &= bits - 1)
        ++profile.count[w * kBitsPerWord + __builtin_ctzll(bits) + 1][slot];
  }
  return true;
}

// Other fields: for each row j, the words whose last nonzero coefficient is
// a 1 on row j, the coefficients of the rows before it counted like an
// odometer; a digit that moves from a to b adds (b - a) times its row.
class ProjectiveWalk {
 public:
  ProjectiveWalk(const ByteMatrix& code, const unsigned char* acceptable, int firstWeight,
                 LightWordProfile& profile)
      : code_(code), acceptable_(acceptable), firstWeight_(firstWeight), profile_(profile) {}

  bool run() {
    for (int j = 1; j <= code_.dim; ++j) {
      for (int c = 1; c <= code_.n; ++c) word_[c] = code_.a[j][c];
      for (int r = 1; r < j; ++r) digit_[r] = 0;
      const std::uint64_t count = power(code_.q, j - 1);
      for (std::uint64_t i = 0; i < count; ++i) {
        if (i > 0) advance();
        if (!visit()) return false;
      }
    }
    return true;
  }

 private:
  void move(int r, int to) {
    const int delta = fieldAdd[to][fieldNeg[digit_[r]]];
    digit_[r] = to;
    const Byte* row = code_.a[r];
    for (int c = 1; c <= code_.n; ++c) word_[c] = fieldAdd[word_[c]][fieldMul[delta][row[c]]];
  }

  void advance() {
    int r = 1;
    while (digit_[r] == code_.q - 1) move(r++, 0);
    move(r, digit_[r] + 1);
  }

  bool visit() {
    int weight = 0;
    for (int c = 1; c <= code_.n; ++c) weight += word_[c] != 0;
    if (refuses(acceptable_, weight)) return false;
    const int slot = weight - firstWeight_;
    if (slot < 0 || slot >= kProfileWeights) return true;
    for (int c = 1; c <= code_.n; ++c)
      if (word_[c] != 0) ++profile_.count[c][slot];
    return true;
  }

  const ByteMatrix& code_;
  const unsigned char* acceptable_;
  int firstWeight_;
  LightWordProfile& profile_;
  int digit_[kMaxRows] = {};
  std::int32_t word_[kColumnCapacity + 1] = {};
};

// (q^m - 1) / (q - 1), saturating.
std::uint64_t projectiveWords(int q, int m) {
  const std::uint64_t all = power(q, m);
  return all == UINT64_MAX ? all : (all - 1) / static_cast<std::uint64_t>(q - 1);
}

}  // namespace

bool isWalkable(int q, int m, int n) {
  return q >= 2 && m >= 1 && m < kMaxRows && n >= 0 && n <= kColumnCapacity &&
         projectiveWords(q, m) <= kProfileWordLimit;
}

CodeWalk walkCode(const ByteMatrix& code, const unsigned char* acceptable, int firstWeight,
                  LightWordProfile& profile) {
  if (!isWalkable(code.q, code.dim, code.n)) return CodeWalk::notWalked;
  clearProfile(profile, code.n);
  const bool passed = code.q == 2 ? walkBinary(code, acceptable, firstWeight, profile)
                                  : ProjectiveWalk(code, acceptable, firstWeight, profile).run();
  return passed ? CodeWalk::walked : CodeWalk::refused;
}
