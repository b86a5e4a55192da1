#include "invariants/light_words.h"

#include <algorithm>

#include "field/field_tables.h"
#include "field/nibbles.h"
#include "field/packed.h"

namespace tessera {

namespace {

constexpr int kBitsPerWord = 64;
constexpr int kBytesPerLane = 8;
constexpr int kColumnCapacity = kMaxPositions - 1;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
// Words a byte counter takes before it must be flushed.
constexpr int kMaxByteCount = 255;
// Parents with more words are walked through the rows (a walkable child
// has fewer new words than this).
constexpr std::uint64_t kParentWordLimit = std::uint64_t{1} << 14;

void clearProfile(LightWordProfile& profile, int columns) {
  for (int c = 0; c <= columns; ++c)
    for (int i = 0; i < kProfileWeights; ++i) profile.count[c][i] = 0;
}

bool refuses(const unsigned char* acceptable, int weight) {
  return acceptable != nullptr && acceptable[weight] == 0;
}

// (q^m - 1) / (q - 1), saturating.
std::uint64_t projectiveWords(int q, int m) {
  const std::uint64_t all = power(q, m);
  return all == UINT64_MAX ? all : (all - 1) / static_cast<std::uint64_t>(q - 1);
}

// The high bit of every byte that is not 0 (bytes below 128).
std::uint64_t nonzeroBytes(std::uint64_t lane) { return (lane + kLowBits) & kHighBits; }

// Bytewise (a + b) mod p, every byte of a and b below p (p at most 7).
std::uint64_t addModulo(std::uint64_t a, std::uint64_t b, int p) {
  const std::uint64_t sum = a + b;
  const std::uint64_t atLeastP =
      ((sum + kOnes * static_cast<std::uint64_t>(0x80 - p)) & kHighBits) >> 7;
  return sum - atLeastP * static_cast<std::uint64_t>(p);
}

}  // namespace

bool isWalkable(int q, int m, int n) {
  return q >= 2 && q <= kBytesPerLane && m >= 1 && m < kMaxRows && n >= 0 && n <= kColumnCapacity &&
         projectiveWords(q, m) <= kProfileWordLimit;
}

CodeWalker::WalkForm CodeWalker::walkFormFor(int n) const {
  switch (field_.planeEncoding()) {
    case PlaneEncoding::binary:
      return WalkForm::bits;
    case PlaneEncoding::ternary:
      return n <= kBitsPerWord ? WalkForm::ternaryPlanes : WalkForm::modularLanes;
    default:
      return field_.hasCharacteristicTwo() ? WalkForm::xorLanes : WalkForm::modularLanes;
  }
}

void CodeWalker::startWalk(int q, int n) {
  q_ = q;
  form_ = walkFormFor(n);
}

template <typename Entry>
void CodeWalker::loadRows(int first, int last, int n, Entry entry) {
  if (form_ == WalkForm::bits) {
    const int words = (n + kBitsPerWord - 1) / kBitsPerWord;
    for (int r = first; r <= last; ++r) {
      std::uint64_t* bits = multiple_[r][1];
      for (int w = 0; w < words; ++w) bits[w] = 0;
      // Without a branch: the entries of a new row are as good as random.
      for (int c = 1; c <= n; ++c)
        bits[(c - 1) / kBitsPerWord] |= static_cast<std::uint64_t>(entry(r, c) != 0)
                                        << ((c - 1) % kBitsPerWord);
    }
    return;
  }
  // Every multiple s * row r, one coordinate per byte: byte i of lane l
  // holds column 8l + i + 1.
  lanes_ = (n + kBytesPerLane - 1) / kBytesPerLane;
  columns_ = n;
  if (form_ == WalkForm::ternaryPlanes) {
    // Zero is both planes set, so every column beyond n is zero as well.
    for (int r = first; r <= last; ++r) {
      std::uint64_t ones = 0;
      std::uint64_t twos = 0;
      for (int c = 1; c <= n; ++c) {
        const int value = entry(r, c);
        ones |= static_cast<std::uint64_t>(value == 1) << (c - 1);
        twos |= static_cast<std::uint64_t>(value == 2) << (c - 1);
      }
      ternaryA_[r] = ~twos;
      ternaryB_[r] = ~ones;
    }
  }
  const Field::Table& mul = field_.mul();
  for (int r = first; r <= last; ++r) {
    for (int s = 0; s < q_; ++s) {
      std::uint64_t* lane = multiple_[r][s];
      for (int l = 0; l < lanes_; ++l) lane[l] = 0;
      for (int c = 1; c <= n; ++c) {
        const auto value = static_cast<std::uint64_t>(mul[s][entry(r, c)]);
        lane[(c - 1) / kBytesPerLane] |= value << (8 * ((c - 1) % kBytesPerLane));
      }
    }
  }
}

template <typename Entry>
CodeWalk CodeWalker::walkWhole(int m, int n, int q, const unsigned char* acceptable,
                               int firstWeight, Entry entry) {
  loadedRows_ = 0;
  wholeRows_ = 0;
  if (!isWalkable(q, m, n)) return CodeWalk::notWalked;
  clearProfile(profile_, n);
  startWalk(q, n);
  loadRows(1, m, n, entry);
  wholeRows_ = m;
  const bool passed = form_ == WalkForm::bits ? walkBinary(m, n, acceptable, firstWeight, 1)
                                              : walkBytes(m, acceptable, firstWeight, 1);
  return passed ? CodeWalk::walked : CodeWalk::refused;
}

CodeWalk CodeWalker::walk(const ByteMatrix& code, const unsigned char* acceptable,
                          int firstWeight) {
  countedWeights_ = kProfileWeights;
  return walkWhole(code.dim, code.n, code.q, acceptable, firstWeight,
                   [&code](int r, int c) { return static_cast<int>(code.a[r][c]); });
}

void CodeWalker::keepAsParent(const ByteMatrix& code, const unsigned char* acceptable,
                              int firstWeight) {
  parentRows_ = code.dim;
  parentColumns_ = code.n;
  parentQ_ = code.q;
  parentFirstWeight_ = firstWeight;
  parentAcceptable_ = acceptable;
  loadedRows_ = wholeRows_ == code.dim ? code.dim : 0;
  for (int c = 1; c <= code.n; ++c)
    for (int i = 0; i < kProfileWeights; ++i) parentProfile_.count[c][i] = profile_.count[c][i];
  listParentWords(code);
}

// A child's new words are its new row plus each word of the parent: listed
// once here, a child walk is one addition per word instead of the
// odometer's steps through the rows.
void CodeWalker::listParentWords(const ByteMatrix& code) {
  parentWords_.clear();
  const int q = code.q;
  if (walkFormFor(code.n + 1) != WalkForm::modularLanes || !fitsNibbles(q, code.n + 1) ||
      power(q, code.dim) > kParentWordLimit)
    return;
  const Field::Table& mul = field_.mul();
  parentWords_.assign(power(q, code.dim), 0);
  std::size_t listed = 1;
  for (int r = 1; r <= code.dim; ++r) {
    for (int s = 1; s < q; ++s) {
      const std::uint64_t multiple = scaledNibbleRow(code.a[r], code.n, mul[s]);
      for (std::size_t t = 0; t < listed; ++t)
        parentWords_[s * listed + t] = addNibblesModulo(parentWords_[t], multiple, q);
    }
    listed *= static_cast<std::size_t>(q);
  }
}

// A parent walked without a table of acceptable weights has not been
// checked against the child's.
bool CodeWalker::isChildOfParent(int m, int n, int q, const unsigned char* acceptable,
                                 int firstWeight) const {
  return parentRows_ == m - 1 && parentColumns_ == n - 1 && parentQ_ == q &&
         parentFirstWeight_ == firstWeight &&
         (acceptable == nullptr || parentAcceptable_ == acceptable);
}

template <typename Entry>
CodeWalk CodeWalker::walkFromParent(int m, int n, int q, const unsigned char* acceptable,
                                    int firstWeight, Entry entry) {
  if (!isWalkable(q, m, n) || !isChildOfParent(m, n, q, acceptable, firstWeight))
    return walkWhole(m, n, q, acceptable, firstWeight, entry);
  for (int c = 1; c < n; ++c)
    for (int i = 0; i < kProfileWeights; ++i) profile_.count[c][i] = parentProfile_.count[c][i];
  for (int i = 0; i < kProfileWeights; ++i) profile_.count[n][i] = 0;
  if (!parentWords_.empty())
    return walkNewRowNibbles(m, n, acceptable, firstWeight, entry) ? CodeWalk::walked
                                                                   : CodeWalk::refused;
  startWalk(q, n);
  if (loadedRows_ != m - 1) {
    loadRows(1, m, n, entry);
  } else {
    // The parent's rows are loaded; the new column, zero in them, may open
    // a new machine word.
    loadRows(m, m, n, entry);
    const int bitsPerWord = form_ == WalkForm::bits ? kBitsPerWord : kBytesPerLane;
    if ((n - 1) % bitsPerWord == 0)
      for (int r = 1; r < m; ++r)
        for (int s = 0; s < q; ++s) multiple_[r][s][(n - 1) / bitsPerWord] = 0;
  }
  loadedRows_ = m - 1;
  const bool passed = form_ == WalkForm::bits ? walkBinary(m, n, acceptable, firstWeight, m)
                                              : walkBytes(m, acceptable, firstWeight, m);
  return passed ? CodeWalk::walked : CodeWalk::refused;
}

CodeWalk CodeWalker::walkChild(const ByteMatrix& code, const unsigned char* acceptable,
                               int firstWeight) {
  countedWeights_ = kProfileWeights;
  return walkFromParent(code.dim, code.n, code.q, acceptable, firstWeight,
                        [&code](int r, int c) { return static_cast<int>(code.a[r][c]); });
}

CodeWalk CodeWalker::walkChild(const std::int32_t (*rows)[kMaxPositions], int m, int n, int q,
                               const unsigned char* acceptable, int firstWeight,
                               int countedWeights) {
  countedWeights_ = std::clamp(countedWeights, 0, kProfileWeights);
  return walkFromParent(m, n, q, acceptable, firstWeight,
                        [rows](int r, int c) { return static_cast<int>(rows[r][c]); });
}

// Binary: one bit per column, the words visited in Gray-code order, so that
// each differs from the one before by a single row. From row f on, the words
// are row j plus every combination of the rows before it, for j = f..m.
bool CodeWalker::walkBinary(int m, int n, const unsigned char* acceptable, int firstWeight,
                            int fromRow) {
  const int words = (n + kBitsPerWord - 1) / kBitsPerWord;
  const auto visit = [&]() {
    int weight = 0;
    for (int w = 0; w < words; ++w) weight += popCount64(word_[w]);
    if (refuses(acceptable, weight)) return false;
    const int slot = weight - firstWeight;
    if (slot < 0 || slot >= countedWeights_) return true;
    for (int w = 0; w < words; ++w)
      for (std::uint64_t bits = word_[w]; bits != 0; bits &= bits - 1)
        ++profile_.count[w * kBitsPerWord + __builtin_ctzll(bits) + 1][slot];
    return true;
  };
  if (words == 1) return walkBinaryWord(m, acceptable, firstWeight, fromRow);
  for (int j = fromRow; j <= m; ++j) {
    for (int w = 0; w < words; ++w) word_[w] = multiple_[j][1][w];
    if (!visit()) return false;
    const std::uint64_t combinations = std::uint64_t{1} << (j - 1);
    for (std::uint64_t i = 1; i < combinations; ++i) {
      const std::uint64_t* row = multiple_[__builtin_ctzll(i) + 1][1];
      for (int w = 0; w < words; ++w) word_[w] ^= row[w];
      if (!visit()) return false;
    }
  }
  return true;
}

// A word of at most 64 columns, given by its support: false when its weight
// is refused, else counted in the columns of the support when it is light.
inline bool CodeWalker::visitSupport(std::uint64_t support, const unsigned char* acceptable,
                                     int firstWeight) {
  const int weight = popCount64(support);
  if (refuses(acceptable, weight)) return false;
  const auto slot = static_cast<unsigned>(weight - firstWeight);
  if (slot >= static_cast<unsigned>(countedWeights_)) return true;
  for (std::uint64_t bits = support; bits != 0; bits &= bits - 1)
    ++profile_.count[__builtin_ctzll(bits) + 1][slot];
  return true;
}

// The same for codes of at most 64 columns, the usual binary case: the word
// stays in a register.
bool CodeWalker::walkBinaryWord(int m, const unsigned char* acceptable, int firstWeight,
                                int fromRow) {
  for (int j = fromRow; j <= m; ++j) {
    std::uint64_t word = multiple_[j][1][0];
    const std::uint64_t combinations = std::uint64_t{1} << (j - 1);
    for (std::uint64_t i = 0; i < combinations; ++i) {
      if (i > 0) word ^= multiple_[__builtin_ctzll(i) + 1][1][0];
      if (!visitSupport(word, acceptable, firstWeight)) return false;
    }
  }
  return true;
}

// Adds s times row r to the word: exclusive or for GF(4), whose addition it
// is, and bytewise addition modulo q for the prime fields.
void CodeWalker::addMultiple(int row, int scalar) {
  const std::uint64_t* lane = multiple_[row][scalar];
  if (form_ == WalkForm::xorLanes) {
    for (int l = 0; l < lanes_; ++l) word_[l] ^= lane[l];
  } else {
    for (int l = 0; l < lanes_; ++l) word_[l] = addModulo(word_[l], lane[l], q_);
  }
}

void CodeWalker::flushByteCounts() {
  for (int i = 0; i < kProfileWeights; ++i) {
    for (int l = 0; l < lanes_; ++l) {
      const std::uint64_t counts = byteCounts_[i][l];
      byteCounts_[i][l] = 0;
      for (int b = 0; b < kBytesPerLane && counts != 0; ++b) {
        const int column = l * kBytesPerLane + b + 1;
        if (column < kMaxPositions) profile_.count[column][i] += (counts >> (8 * b)) & 0xFF;
      }
    }
  }
  pendingWords_ = 0;
}

bool CodeWalker::visitBytes(const unsigned char* acceptable, int firstWeight) {
  int weight = 0;
  for (int l = 0; l < lanes_; ++l) weight += popCount64(nonzeroBytes(word_[l]));
  if (refuses(acceptable, weight)) return false;
  const int slot = weight - firstWeight;
  if (slot < 0 || slot >= countedWeights_) return true;
  if (pendingWords_ == kMaxByteCount) flushByteCounts();
  ++pendingWords_;
  std::uint64_t* counts = byteCounts_[slot];
  for (int l = 0; l < lanes_; ++l) counts[l] += nonzeroBytes(word_[l]) >> 7;
  return true;
}

void CodeWalker::flushNibbleCounts() {
  for (int i = 0; i < kProfileWeights; ++i) {
    for (int half = 0; half < 2; ++half) {
      const std::uint64_t counts = nibbleCounts_[i][half];
      nibbleCounts_[i][half] = 0;
      for (int b = 0; b < kBytesPerLane && counts != 0; ++b)
        profile_.count[2 * b + 1 + half][i] += (counts >> (8 * b)) & 0xFF;
    }
  }
  pendingWords_ = 0;
}

// The words with a 1 on the new row m, from the listed words of the parent:
// each the new row plus one of them, in a register.
template <typename Entry>
bool CodeWalker::walkNewRowNibbles(int m, int n, const unsigned char* acceptable, int firstWeight,
                                   Entry entry) {
  std::uint64_t newRow = 0;
  for (int c = 1; c <= n; ++c) newRow |= nibbleWord(c, entry(m, c));
  for (auto& counts : nibbleCounts_) counts[0] = counts[1] = 0;
  pendingWords_ = 0;
  const int q = parentQ_;
  const auto counted = static_cast<unsigned>(countedWeights_);
  for (const std::uint64_t word : parentWords_) {
    const std::uint64_t nonzero = nonzeroNibbles(addNibblesModulo(newRow, word, q));
    const int weight = popCount64(nonzero);
    if (refuses(acceptable, weight)) return false;
    const auto slot = static_cast<unsigned>(weight - firstWeight);
    if (slot >= counted) continue;
    if (pendingWords_ == kMaxByteCount) flushNibbleCounts();
    ++pendingWords_;
    // Column 2b + 1 has its top bit at 8b + 3, column 2b + 2 at 8b + 7.
    nibbleCounts_[slot][0] += (nonzero >> 3) & kOnes;
    nibbleCounts_[slot][1] += (nonzero >> 7) & kOnes;
  }
  flushNibbleCounts();
  return true;
}

// Other fields: for each row j, the words whose last nonzero coefficient is
// a 1 on row j, the coefficients of the rows before it counted like an
// odometer; a digit that moves from a to b adds (b - a) times its row.
bool CodeWalker::walkBytes(int m, const unsigned char* acceptable, int firstWeight, int fromRow) {
  if (form_ == WalkForm::ternaryPlanes) return walkTernaryWord(m, acceptable, firstWeight, fromRow);
  for (int i = 0; i < kProfileWeights; ++i)
    for (int l = 0; l < lanes_; ++l) byteCounts_[i][l] = 0;
  pendingWords_ = 0;
  const Field::Table& add = field_.add();
  const Field::Column& neg = field_.neg();
  for (int j = fromRow; j <= m; ++j) {
    for (int l = 0; l < lanes_; ++l) word_[l] = multiple_[j][1][l];
    for (int r = 1; r < j; ++r) digit_[r] = 0;
    const std::uint64_t count = power(q_, j - 1);
    for (std::uint64_t i = 0; i < count; ++i) {
      if (i > 0) {
        int r = 1;
        for (; digit_[r] == q_ - 1; ++r) {
          addMultiple(r, neg[digit_[r]]);
          digit_[r] = 0;
        }
        addMultiple(r, add[digit_[r] + 1][neg[digit_[r]]]);
        ++digit_[r];
      }
      if (!visitBytes(acceptable, firstWeight)) return false;
    }
  }
  flushByteCounts();
  return true;
}

// GF(3) codes of at most 64 columns, the usual ternary case: the same words
// in the same odometer order, the word in two registers. Every digit that
// moves (0 to 1, 1 to 2 or 2 to 0) adds its row once.
bool CodeWalker::walkTernaryWord(int m, const unsigned char* acceptable, int firstWeight,
                                 int fromRow) {
  for (int j = fromRow; j <= m; ++j) {
    std::uint64_t a = ternaryA_[j];
    std::uint64_t b = ternaryB_[j];
    for (int r = 1; r < j; ++r) digit_[r] = 0;
    const std::uint64_t count = power(3, j - 1);
    for (std::uint64_t i = 0; i < count; ++i) {
      if (i > 0) {
        int r = 1;
        for (;; ++r) {
          addTernaryWord(a, b, ternaryA_[r], ternaryB_[r], a, b);
          if (digit_[r] != 2) break;
          digit_[r] = 0;
        }
        ++digit_[r];
      }
      if (!visitSupport(a ^ b, acceptable, firstWeight)) return false;
    }
  }
  return true;
}

}  // namespace tessera
