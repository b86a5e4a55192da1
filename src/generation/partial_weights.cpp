#include "generation/partial_weights.h"

namespace tessera {

namespace {

// A word holds the new coordinate and the parent's last unit position.
constexpr int kUnitsOfEveryWord = 2;
// The counters of one byte hold at most this many zeros.
constexpr int kMostZeros = 0x7F;

// The words with the fewest unit positions may have redundancy + 2 - lightest
// zeros; where that is most of the redundancy positions, hardly a partial
// split has as many, and counting costs more than it spares (binary codes
// of minimum distance 3 and 4, say).
bool mayPrune(int redundancy, int lightest) {
  return 4 * (redundancy + kUnitsOfEveryWord - lightest) <= 3 * redundancy;
}

int nonzeroDigits(int w, int q) {
  int count = 0;
  for (; w > 0; w /= q) count += w % q != 0 ? 1 : 0;
  return count;
}

// The value on class c of every combination w of rows 1..a-1 (row 1 the
// lowest base-q digit of w), read at the class's first position `first`.
void combinationValues(const Field& field, const std::int32_t (*rows)[kMaxPositions], int a,
                       int first, std::vector<int>& valueOf) {
  const int q = field.q();
  for (std::size_t w = 0; w < valueOf.size(); ++w) {
    int u = 0;
    int digits = static_cast<int>(w);
    for (int j = 1; j < a; ++j, digits /= q)
      u = field.add()[u][field.mul()[digits % q][rows[j][first]]];
    valueOf[w] = u;
  }
}

}  // namespace

void PartialWeights::prepare(const SplitTables& t, const std::int32_t (*rows)[kMaxPositions], int a,
                             const Field& field, int lightest) {
  stop();
  const int q = field.q();
  if (counting_ == ZeroCounting::never || a < 1 || lightest <= kUnitsOfEveryWord) return;
  int combinations = 1;
  for (int j = 1; j < a && combinations <= kMaxLanes * kWordsPerLane; ++j) combinations *= q;
  const int words = (q - 1) * combinations;
  if (words > kMaxLanes * kWordsPerLane) return;
  const int classes = t.parentRows;
  int redundancy = 0;
  for (int c = 0; c < classes; ++c)
    for (int i = 0; i < q; ++i) redundancy += t.parentTable[c][0][i];
  if (redundancy > kMostZeros || !mayPrune(redundancy, lightest)) return;
  q_ = q;
  lanes_ = (words + kWordsPerLane - 1) / kWordsPerLane;
  const Field::Table& add = field.add();
  const Field::Table& mul = field.mul();
  // Word (l, w) is byte (l - 1) * combinations + w.
  const auto setByte = [](std::uint64_t* lanes, int word, std::uint64_t value) {
    lanes[word / kWordsPerLane] |= value << (8 * (word % kWordsPerLane));
  };
  zeroAt_.assign(static_cast<std::size_t>(classes) * q * q * kMaxLanes, 0);
  std::vector<int> valueOf(combinations);
  for (int c = 0; c < classes; ++c) {
    for (int i = 0; i < q; ++i) {
      if (t.parentTable[c][0][i] == 0) continue;
      combinationValues(field, rows, a, t.classStart[c][i] + 1, valueOf);
      for (int v = 0; v < q; ++v) {
        std::uint64_t* zero =
            zeroAt_.data() + ((static_cast<std::size_t>(c) * q + v) * q + i) * kMaxLanes;
        for (int l = 1; l < q; ++l)
          for (int w = 0; w < combinations; ++w)
            if (add[add[v][mul[l][i]]][valueOf[w]] == 0)
              setByte(zero, (l - 1) * combinations + w, 1);
      }
    }
  }
  startCounters_.fill(0);
  for (int l = 1; l < q; ++l) {
    for (int w = 0; w < combinations; ++w) {
      const int allowed = redundancy + kUnitsOfEveryWord + nonzeroDigits(w, q) - lightest;
      const int clamped = allowed < -1 ? -1 : (allowed > kMostZeros ? kMostZeros : allowed);
      setByte(startCounters_.data(), (l - 1) * combinations + w,
              static_cast<std::uint64_t>(kMostZeros - clamped));
    }
  }
  // A level per column placed, and the level of none.
  if (levels_.size() < static_cast<std::size_t>(redundancy) + 1)
    levels_.resize(static_cast<std::size_t>(redundancy) + 1);
  following_ = true;
  clear();
}

}  // namespace tessera
