// Collect mode over all codewords: the weight distribution, the store of all
// words and its order by weight.
#include <algorithm>

#include "distance/dist.h"
#include "distance/engine_internal.h"
#include "distance/representations.h"
#include "field/packed.h"

// The stores of collected words: prepareWordStore sizes them, ensureStoreRowPacked and
// ensureStoreRowBytes grow them, and the sort reorders them.
PackedMatrix packedWordStore;
ByteMatrix byteWordStore;

namespace {

// What one preparation of a store reserves at most; beyond it the store grows.
constexpr std::uint64_t kLargestReservation = 1u << 22;

// Scratch row-pointer lists for the sort, sized again by each sort.
PackedRowList packedSortRows;
ByteRowList byteSortRows;

void collectAll(const ByteMatrix& code, bool store) {
  // Resets the global infsettv for a collect run before enumerating matrix 1. Aspec is zeroed for
  // 0..n, and wordCount 0 makes the first stored word position 1.
  infsettv.collectMode = 1;
  infsettv.storeWords = store ? 1 : 0;
  infsettv.exactWeight = 0;
  infsettv.found = 0;
  infsettv.threshold = 0;
  infsettv.targetWeight = code.n;
  infsettv.wordCount = 0;
  buildSingleMatrix(code);
  for (int w = 0; w <= code.n; ++w) infsettv.Aspec[w] = 0;
  enumerateMatrix(1);
  if (store) closeWordStore(code.q);
}

// Bspec[w]: the number of words lighter than w, for the weights that occur.
void startPositionsByWeight(int n) {
  // Bspec[w] starts at the count of lighter words: 0 and 3 for three words of weight 2 and five of
  // weight 3. The sort pre-increments it, giving rows 1..3 and 4..8 in store order.
  std::uint64_t lighter = 0;
  for (int w = 0; w <= n; ++w) {
    infsettv.Bspec[w] = infsettv.Aspec[w] > 0 ? lighter : 0;
    lighter += infsettv.Aspec[w];
  }
}

void sortPackedStore(int n, int words) {
  PackedMatrix& S = packedWordStore;
  packedSortRows = ensurePackedRowList(packedSortRows, std::max(words, 1), S.nCap, S.q);
  for (int i = 1; i <= words; ++i) {
    // The stored weight is clamped to n before it indexes Bspec.
    const int x = std::min(storedWeightPacked(i), n);
    const auto position = ++infsettv.Bspec[x];
    packedSortRows.a[position] = S.a[i];
    packedSortRows.b[position] = S.b[i];
  }
  for (int i = 1; i <= words; ++i) {
    S.a[i] = packedSortRows.a[i];
    S.b[i] = packedSortRows.b[i];
  }
  S.rows = words;
}

void sortByteStore(int n, int words) {
  ByteMatrix& S = byteWordStore;
  byteSortRows = ensureByteRowList(byteSortRows, std::max(words, 1), S.nCap, S.q);
  for (int i = 1; i <= words; ++i) {
    const int x = std::min(storedWeightBytes(i), n);
    byteSortRows.a[++infsettv.Bspec[x]] = S.a[i];
  }
  for (int i = 1; i <= words; ++i) S.a[i] = byteSortRows.a[i];
}

}  // namespace

// Counts 1 + q + ... + q^(r-1) words up to scalars, capped; q = 2, r = 4 gives 15.
std::uint64_t wordsUpToScalars(int q, int r) {
  std::uint64_t words = 0;
  for (int i = 0; i < r && words < kLargestReservation; ++i) words = words * q + 1;
  return std::min(words, kLargestReservation);
}

void prepareWordStore(std::uint64_t words, int n, int q) {
  const int rows = static_cast<int>(std::clamp<std::uint64_t>(words, 1, kLargestReservation));
  if (usesPackedWords(q)) {
    packedWordStore = ensurePackedMatrix(packedWordStore, rows, packedWords(n), q);
    packedWordStore.q = q;
  } else {
    byteWordStore = ensureByteMatrix(byteWordStore, rows, n, q);
  }
}

void closeWordStore(int q) {
  // Sets the store's row count to the number of words collected, and for the byte store its dim as
  // well.
  const int words = static_cast<int>(infsettv.wordCount);
  if (usesPackedWords(q)) {
    packedWordStore.rows = words;
  } else {
    byteWordStore.rows = words;
    byteWordStore.dim = words;
  }
}

// A collection that finds its store unprepared (or prepared for shorter
// words) prepares it at its first word; later words only grow it.
void ensureStoreRowPacked(std::uint64_t position, int words, int q) {
  PackedMatrix& S = packedWordStore;
  // There is no early return here: every call, even for a row within capacity, goes through
  // growPackedStore.
  if (position == 1 && (S.mem == kNoStorage || S.nCap < words)) {
    S = ensurePackedMatrix(S, 1, words, q);
    S.q = q;
  }
  S = growPackedStore(S, position);
}

void ensureStoreRowBytes(std::uint64_t position, int n, int q) {
  ByteMatrix& S = byteWordStore;
  if (position == 1 && (S.mem == kNoStorage || S.nCap < n)) S = ensureByteMatrix(S, 1, n, q);
  S = growByteStore(S, position);
}

int storedWeightPacked(int i) { return static_cast<int>(packedWordStore.a[i][0]); }

int storedWeightBytes(int i) {
  const Byte* row = byteWordStore.a[i];
  // Two bytes, with the high one in row[-1], so 44 and 1 read as 300.
  return row[0] | (row[-1] << 8);
}

void setStoredWeightBytes(Byte* row, int weight) {
  row[0] = static_cast<Byte>(weight & 0xff);
  row[-1] = static_cast<Byte>((weight >> 8) & 0xff);
}

void weightDistribution(const ByteMatrix& code) { collectAll(code, false); }

void allCodewords(const ByteMatrix& code) { collectAll(code, true); }

void sortByWeight(const ByteMatrix& code) {
  // The positions need the spectrum of this allCodewords run, so the order of these calls is
  // fixed.
  allCodewords(code);
  const int words = static_cast<int>(infsettv.wordCount);
  startPositionsByWeight(code.n);
  if (usesPackedWords(code.q))
    sortPackedStore(code.n, words);
  else
    sortByteStore(code.n, words);
}
