// The combination enumeration of one information-set matrix, once per
// representation of vectors and per mode.
//
// Depth t keeps its own running word (word of depth t - 1 plus e times one
// row), so each new word costs one vector addition fused with its weight.
// The running words live in one record: depth t in row t, and for the coset
// part of a matrix of lower rank, coset depth u in row cosetBase + u.
#include <algorithm>

#include "distance/distance_internal.h"
#include "distance/information_sets.h"
#include "distance/representations.h"

namespace tessera {

namespace {

constexpr int kBitsPerWord = 64;

template <class Rep, bool kCollect>
struct Enumerator {
  Rep rep;
  InfoSetState& state;
  int q = 2;
  int matrix = 1;
  int pivotRows = 0;  // r_j: rows 1..r_j are the pivot rows
  int totalRows = 0;  // rows r_j + 1..totalRows span the cosets
  int depth = 0;
  int cosetBase = 0;
  int start = 0;  // running word the pivot combinations start from
  // Check mode.
  int threshold = 0;
  int minWeight = 0;
  bool found = false;
  // Collect mode.
  int targetWeight = 0;
  bool exactWeight = false;
  bool storeWords = false;

  bool stopped() const { return !kCollect && found; }

  // The word is met by an earlier matrix i exactly when it has at most depth[i]
  // nonzeros on the pivot columns of i.
  bool metEarlier(int word) {
    for (int i = 1; i < matrix; ++i) {
      const int depthOfI = state.depth[i];
      if (depthOfI >= 1 && rep.countOnPivots(word, i) <= depthOfI) return true;
    }
    return false;
  }

  void visit(int word, int x) {
    if constexpr (kCollect) {
      if (x > targetWeight || (exactWeight && x != targetWeight)) return;
      if (matrix > 1 && metEarlier(word)) return;
      const std::uint64_t position = ++state.wordCount;
      ++state.weightSpectrum[x];
      if (storeWords) rep.store(word, x, position);
    } else {
      if (x < minWeight) minWeight = x;
      if (x <= threshold) found = true;
    }
  }

  // Combinations of rows first..r_j at depth t; the first row of every
  // combination has coefficient 1, so each word is met once up to scalars.
  void combine(int t, int first) {
    const int from = t == 1 ? start : t - 1;
    const int lastCoefficient = t == 1 ? 1 : q - 1;
    for (int i = first; i <= pivotRows; ++i) {
      for (int e = 1; e <= lastCoefficient; ++e) {
        visit(t, rep.add(t, from, i, e));
        if (t < depth && i < pivotRows) combine(t + 1, i + 1);
        if (stopped()) return;
      }
    }
  }

  // Every nonzero combination B of the coset rows, each with all its
  // multiples; B itself is weighed once per scalar class (leading coefficient
  // 1), and the pivot combinations are run from every B.
  void cosets(int u, int first, bool leadingOne) {
    const int word = cosetBase + u;
    for (int i = first; i <= totalRows; ++i) {
      for (int e = 1; e <= q - 1; ++e) {
        const int x = rep.add(word, word - 1, i, e);
        const bool normalised = u == 1 ? e == 1 : leadingOne;
        if (normalised) visit(word, x);
        if (stopped()) return;
        start = word;
        combine(1, 1);
        if (stopped()) return;
        if (i < totalRows) cosets(u + 1, i + 1, normalised);
        if (stopped()) return;
      }
    }
  }

  // Every nonzero combination of the rows in Gray-code order, each word from
  // the one before by a single row: a binary code of full rank whose words
  // are all collected (the order of the store is not part of its meaning).
  // Every word is kept, so the tests of visit are left out.
  void grayCode() {
    rep.setZero(1);
    const std::uint64_t combinations = std::uint64_t{1} << pivotRows;
    for (std::uint64_t i = 1; i < combinations; ++i) {
      const int x = rep.add(1, 1, __builtin_ctzll(i) + 1, 1);
      ++state.weightSpectrum[x];
      rep.store(1, x, ++state.wordCount);
    }
  }

  void run(bool lowerRank) {
    rep.setZero(0);
    start = 0;
    combine(1, 1);
    if (lowerRank && !stopped() && totalRows > pivotRows) {
      rep.setZero(cosetBase);
      cosets(1, pivotRows + 1, true);
    }
  }
};

// All words of matrix 1 of full rank, every weight, kept in the store.
bool collectsEveryWord(const InfoSetState& s, int j, int totalRows) {
  return s.storeWords && !s.exactWeight && s.targetWeight >= s.length && j == 1 &&
         totalRows == s.rank[1] && s.depth[1] >= s.rank[1] && s.rank[1] < kBitsPerWord;
}

template <class Rep>
void runEnumerator(const Rep& rep, DistanceEngine& engine, int j, int q) {
  InfoSetState& state = engine.infoSets;
  const int pivotRows = state.rank[j];
  const int totalRows = engine.matrices[j].rows;
  const bool lowerRank = pivotRows != state.rank[1];
  if (state.mode == EnumerationMode::collect) {
    Enumerator<Rep, true> e{rep, state};
    e.q = q;
    e.matrix = j;
    e.pivotRows = pivotRows;
    e.totalRows = totalRows;
    e.depth = state.depth[j];
    e.cosetBase = totalRows + 1;
    e.targetWeight = state.targetWeight;
    e.exactWeight = state.exactWeight;
    e.storeWords = state.storeWords;
    if constexpr (Rep::walksGrayCode) {
      if (collectsEveryWord(state, j, totalRows)) return e.grayCode();
    }
    e.run(lowerRank);
  } else {
    Enumerator<Rep, false> e{rep, state};
    e.q = q;
    e.matrix = j;
    e.pivotRows = pivotRows;
    e.totalRows = totalRows;
    e.depth = state.depth[j];
    e.cosetBase = totalRows + 1;
    e.threshold = state.threshold;
    e.minWeight = state.minWeightFound;
    e.run(lowerRank);
    state.minWeightFound = e.minWeight;
    if (e.found) state.found = true;
  }
}

template <class Kernel>
void enumeratePacked(DistanceEngine& engine, int j, int totalRows) {
  const PackedMatrix& P = engine.packedMatrices[j];
  const int W = P.n;
  PackedMatrix& running = engine.runningWords;
  running = ensurePackedMatrix(running, 2 * totalRows + 2, W, Kernel::q);
  detail::PackedRep<Kernel> rep{W, running.a, running.b, P.a, P.b, &engine};
  runEnumerator(rep, engine, j, Kernel::q);
}

// e * (row i) of M into row (i - 1)(q - 1) + e of scaledRows.
void fillScaledRows(const Field& field, const ByteMatrix& M, ByteMatrix& scaledRows) {
  const int q = M.q;
  scaledRows = ensureByteMatrix(scaledRows, std::max(M.rows * (q - 1), 1), M.n, q);
  for (int i = 1; i <= M.rows; ++i)
    for (int e = 1; e < q; ++e) {
      Byte* target = scaledRows.a[(i - 1) * (q - 1) + e];
      const Byte* row = M.a[i];
      const std::int32_t* times = field.mul()[e];
      for (int c = 1; c <= M.n; ++c) target[c] = static_cast<Byte>(times[row[c]]);
    }
}

// The same rows as nibble words.
void fillScaledNibbles(const Field& field, const ByteMatrix& M,
                       std::vector<std::uint64_t>& scaled) {
  const int q = M.q;
  const auto size = static_cast<std::size_t>(std::max(M.rows * (q - 1), 1)) + 1;
  if (scaled.size() < size) scaled.resize(size);
  for (int i = 1; i <= M.rows; ++i)
    for (int e = 1; e < q; ++e)
      scaled[static_cast<std::size_t>((i - 1) * (q - 1) + e)] =
          scaledNibbleRow(M.a[i], M.n, field.mul()[e]);
}

// Short codes over the odd prime fields: a word in a register instead of
// a byte per coordinate, the same words in the same order.
void enumerateNibbles(DistanceEngine& engine, int j, int totalRows) {
  const ByteMatrix& M = engine.matrices[j];
  fillScaledNibbles(engine.field, M, engine.scaledNibbles);
  const auto running = static_cast<std::size_t>(2 * totalRows + 2) + 1;
  if (engine.runningNibbles.size() < running) engine.runningNibbles.resize(running);
  detail::NibbleRep rep{M.n, M.q, engine.runningNibbles.data(), engine.scaledNibbles.data(),
                        &engine};
  runEnumerator(rep, engine, j, M.q);
}

template <bool kCharacteristicTwo>
void enumerateBytes(DistanceEngine& engine, int j, int totalRows) {
  const ByteMatrix& M = engine.matrices[j];
  if constexpr (!kCharacteristicTwo) {
    if (fitsNibbles(M.q, M.n)) return enumerateNibbles(engine, j, totalRows);
  }
  fillScaledRows(engine.field, M, engine.scaledRows);
  ByteMatrix& running = engine.runningBytes;
  running = ensureByteMatrix(running, 2 * totalRows + 2, M.n, M.q);
  detail::ByteRep<kCharacteristicTwo> rep{M.n, M.q, running.a, engine.scaledRows.a, &engine};
  runEnumerator(rep, engine, j, M.q);
}

}  // namespace

void enumerateMatrix(DistanceEngine& engine, int j) {
  const InfoSetState& s = engine.infoSets;
  if (s.depth[j] <= 0) return;
  if (s.mode == EnumerationMode::check && s.found) return;
  const ByteMatrix& M = engine.matrices[j];
  const int totalRows = M.rows;
  if (usesPackedWords(engine)) {
    withPlaneKernel(engine.field,
                    [&](auto kernel) { enumeratePacked<decltype(kernel)>(engine, j, totalRows); });
    return;
  }
  if (engine.field.hasCharacteristicTwo())
    enumerateBytes<true>(engine, j, totalRows);
  else
    enumerateBytes<false>(engine, j, totalRows);
}

void detail::enumerateEveryWord(DistanceEngine& engine) {
  engine.infoSets.depth[1] = engine.infoSets.rank[1];
  enumerateMatrix(engine, 1);
}

}  // namespace tessera
