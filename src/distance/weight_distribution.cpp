// Collect mode over all codewords: the weight distribution, the store of all
// words and its order by weight.
#include <algorithm>

#include "distance/distance_internal.h"
#include "distance/information_sets.h"
#include "distance/weight_distribution.h"
#include "field/packed.h"

namespace tessera {

namespace {

// What one preparation of a store reserves at most; beyond it the store grows.
constexpr std::uint64_t kLargestReservation = 1u << 22;

// Sets every field the enumeration reads for a collect run: no threshold, target weight n and a
// zeroed spectrum 0..n. A word count of 0 makes the first stored word land at position 1, which
// prepares the store. closeWordStore then fixes the store's rows to the count.
void collectAll(DistanceEngine& engine, const ByteMatrix& code, bool store) {
  InfoSetState& s = engine.infoSets;
  s.mode = EnumerationMode::collect;
  s.storeWords = store;
  s.exactWeight = false;
  s.found = false;
  s.threshold = 0;
  s.targetWeight = code.n;
  s.wordCount = 0;
  buildSingleMatrix(engine, code);
  for (int w = 0; w <= code.n; ++w) s.weightSpectrum[w] = 0;
  enumerateMatrix(engine, 1);
  if (store) detail::closeWordStore(engine);
}

// spectrumPosition[w]: the number of words lighter than w, for the weights
// that occur.
void startPositionsByWeight(InfoSetState& s, int n) {
  // A prefix sum over the spectrum. With three words of weight 2 and five of weight 3, position[2]
  // = 0 and position[3] = 3. The sort's pre-increment then puts them in rows 1..3 and 4..8 in
  // store order, which keeps the sort stable.
  std::uint64_t lighter = 0;
  for (int w = 0; w <= n; ++w) {
    s.spectrumPosition[w] = s.weightSpectrum[w] > 0 ? lighter : 0;
    lighter += s.weightSpectrum[w];
  }
}

// A counting sort that moves row pointers, not words. Weights above n are clamped to n, and the
// list has at least one entry, so an empty store still gets one.
void sortPackedStore(DistanceEngine& engine, int n, int words) {
  PackedMatrix& S = engine.packedWordStore;
  PackedRowList& packedSortRows = engine.packedSortRows;
  packedSortRows = ensurePackedRowList(packedSortRows, std::max(words, 1), S.nCap, S.q);
  for (int i = 1; i <= words; ++i) {
    const int x = std::min(storedWeightPacked(S, i), n);
    const auto position = ++engine.infoSets.spectrumPosition[x];
    packedSortRows.a[position] = S.a[i];
    packedSortRows.b[position] = S.b[i];
  }
  for (int i = 1; i <= words; ++i) {
    S.a[i] = packedSortRows.a[i];
    S.b[i] = packedSortRows.b[i];
  }
  S.rows = words;
}

void sortByteStore(DistanceEngine& engine, int n, int words) {
  ByteMatrix& S = engine.byteWordStore;
  ByteRowList& byteSortRows = engine.byteSortRows;
  byteSortRows = ensureByteRowList(byteSortRows, std::max(words, 1), S.nCap, S.q);
  for (int i = 1; i <= words; ++i) {
    const int x = std::min(storedWeightBytes(S, i), n);
    byteSortRows.a[++engine.infoSets.spectrumPosition[x]] = S.a[i];
  }
  for (int i = 1; i <= words; ++i) S.a[i] = byteSortRows.a[i];
}

}  // namespace

// Sums 1 + q + ... + q^(r-1), the words up to scalars of an r-dimensional code, stopping at the
// cap. For q = 3, r = 3 the sum runs 1, 4, 13; r <= 0 gives 0.
std::uint64_t detail::wordsUpToScalars(int q, int r) {
  std::uint64_t words = 0;
  for (int i = 0; i < r && words < kLargestReservation; ++i) words = words * q + 1;
  return std::min(words, kLargestReservation);
}

void detail::prepareWordStore(DistanceEngine& engine, std::uint64_t words, int n, int q) {
  // The reservation is clamped to 1..kLargestReservation rows; a larger collection grows the store
  // through ensureStoreRowPacked or ensureStoreRowBytes.
  const int rows = static_cast<int>(std::clamp<std::uint64_t>(words, 1, kLargestReservation));
  if (usesPackedWords(engine)) {
    PackedMatrix& S = engine.packedWordStore;
    S = ensurePackedMatrix(S, rows, packedWords(n), q);
    S.q = q;
  } else {
    engine.byteWordStore = ensureByteMatrix(engine.byteWordStore, rows, n, q);
  }
}

void detail::closeWordStore(DistanceEngine& engine) {
  const int words = static_cast<int>(engine.infoSets.wordCount);
  if (usesPackedWords(engine)) {
    engine.packedWordStore.rows = words;
  } else {
    engine.byteWordStore.rows = words;
    engine.byteWordStore.dim = words;
  }
}

void detail::ensureStoreRowPacked(DistanceEngine& engine, std::uint64_t position, int words,
                                  int q) {
  PackedMatrix& S = engine.packedWordStore;
  // The usual case, once per stored word: the row is there already.
  if (position > 1 && position <= static_cast<std::uint64_t>(S.rowsCap)) return;
  if (position == 1 && (S.mem == kNoStorage || S.nCap < words)) {
    S = ensurePackedMatrix(S, 1, words, q);
    S.q = q;
  }
  S = growPackedStore(S, position);
}

void detail::ensureStoreRowBytes(DistanceEngine& engine, std::uint64_t position, int n, int q) {
  ByteMatrix& S = engine.byteWordStore;
  if (position > 1 && position <= static_cast<std::uint64_t>(S.rowsCap)) return;
  if (position == 1 && (S.mem == kNoStorage || S.nCap < n)) S = ensureByteMatrix(S, 1, n, q);
  S = growByteStore(S, position);
}

int storedWeightPacked(const PackedMatrix& store, int i) { return static_cast<int>(store.a[i][0]); }

// The weight is kept in two bytes, low in row[0] and high in row[-1]. Weight 300 is stored as 44
// and 1, so weights up to 65535 fit.
int storedWeightBytes(const ByteMatrix& store, int i) {
  const Byte* row = store.a[i];
  return row[0] | (row[-1] << 8);
}

void setStoredWeightBytes(Byte* row, int weight) {
  row[0] = static_cast<Byte>(weight & 0xff);
  row[-1] = static_cast<Byte>((weight >> 8) & 0xff);
}

void weightDistribution(DistanceEngine& engine, const ByteMatrix& code) {
  collectAll(engine, code, false);
}

void allCodewords(DistanceEngine& engine, const ByteMatrix& code) {
  collectAll(engine, code, true);
}

void sortByWeight(DistanceEngine& engine, const ByteMatrix& code) {
  allCodewords(engine, code);
  const int words = static_cast<int>(engine.infoSets.wordCount);
  // The positions come from the spectrum of the allCodewords run just made, so these calls keep
  // this order.
  startPositionsByWeight(engine.infoSets, code.n);
  if (usesPackedWords(engine))
    sortPackedStore(engine, code.n, words);
  else
    sortByteStore(engine, code.n, words);
}

}  // namespace tessera
