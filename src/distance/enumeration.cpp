// The combination enumeration of one information-set matrix, once per
// representation of vectors and per mode.
//
// Depth t keeps its own running word (word of depth t - 1 plus e times one
// row), so each new word costs one vector addition fused with its weight.
// The running words live in one record: depth t in row t, and for the coset
// part of a matrix of lower rank, coset depth u in row cosetBase + u.
#include <algorithm>

#include "distance/dist.h"
#include "distance/engine_internal.h"
#include "distance/representations.h"

namespace {

PackedMatrix runningWords;
ByteMatrix runningBytes;
// e * (row i) of the matrix being enumerated, in row (i - 1)(q - 1) + e.
ByteMatrix scaledRows;

template <class Rep, bool kCollect>
struct Enumerator {
  Rep rep;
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

  // The word is met by an earlier matrix i exactly when it has at most lcv[i]
  // nonzeros on the pivot columns of i.
  bool metEarlier(int word) {
    for (int i = 1; i < matrix; ++i) {
      const int depthOfI = infsettv.lcv[i];
      if (depthOfI >= 1 && rep.countOnPivots(word, i) <= depthOfI) return true;
    }
    return false;
  }

  void visit(int word, int x) {
    if constexpr (kCollect) {
      if (x > targetWeight || (exactWeight && x != targetWeight)) return;
      if (matrix > 1 && metEarlier(word)) return;
      const std::uint64_t position = ++infsettv.wordCount;
      ++infsettv.Aspec[x];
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

template <class Rep>
void runEnumerator(const Rep& rep, int j, int q) {
  const int pivotRows = infsettv.k[j];
  const int totalRows = mata[j].rows;
  const bool lowerRank = pivotRows != infsettv.k[1];
  if (infsettv.collectMode) {
    Enumerator<Rep, true> e{rep};
    e.q = q;
    e.matrix = j;
    e.pivotRows = pivotRows;
    e.totalRows = totalRows;
    e.depth = infsettv.lcv[j];
    e.cosetBase = totalRows + 1;
    e.targetWeight = infsettv.targetWeight;
    e.exactWeight = infsettv.exactWeight != 0;
    e.storeWords = infsettv.storeWords != 0;
    e.run(lowerRank);
  } else {
    Enumerator<Rep, false> e{rep};
    e.q = q;
    e.matrix = j;
    e.pivotRows = pivotRows;
    e.totalRows = totalRows;
    e.depth = infsettv.lcv[j];
    e.cosetBase = totalRows + 1;
    e.threshold = infsettv.threshold;
    e.minWeight = infsettv.minWeightFound;
    e.run(lowerRank);
    infsettv.minWeightFound = e.minWeight;
    if (e.found) infsettv.found = 1;
  }
}

template <int Q>
void enumeratePacked(int j, int totalRows) {
  const int W = mataw[j].n;
  runningWords = ensurePackedMatrix(runningWords, 2 * totalRows + 2, W, Q);
  PackedRep<Q> rep{W, runningWords.a, runningWords.b, mataw[j].a, mataw[j].b};
  runEnumerator(rep, j, Q);
}

void fillScaledRows(const ByteMatrix& M) {
  const int q = M.q;
  scaledRows = ensureByteMatrix(scaledRows, std::max(M.rows * (q - 1), 1), M.n, q);
  for (int i = 1; i <= M.rows; ++i)
    for (int e = 1; e < q; ++e) {
      Byte* target = scaledRows.a[(i - 1) * (q - 1) + e];
      const Byte* row = M.a[i];
      for (int c = 1; c <= M.n; ++c) target[c] = static_cast<Byte>(fieldMul[e][row[c]]);
    }
}

template <bool kCharacteristicTwo>
void enumerateBytes(int j, int totalRows) {
  const ByteMatrix& M = mata[j];
  fillScaledRows(M);
  runningBytes = ensureByteMatrix(runningBytes, 2 * totalRows + 2, M.n, M.q);
  ByteRep<kCharacteristicTwo> rep{M.n, M.q, runningBytes.a, scaledRows.a};
  runEnumerator(rep, j, M.q);
}

}  // namespace

void enumerateMatrix(int j) {
  if (infsettv.lcv[j] <= 0) return;
  if (!infsettv.collectMode && infsettv.found) return;
  const ByteMatrix& M = mata[j];
  const int totalRows = M.rows;
  if (usesPackedWords(M.q)) {
    switch (M.q) {
      case 2: enumeratePacked<2>(j, totalRows); break;
      case 3: enumeratePacked<3>(j, totalRows); break;
      default: enumeratePacked<4>(j, totalRows); break;
    }
    return;
  }
  if (M.q == 2 || M.q == 4)
    enumerateBytes<true>(j, totalRows);
  else
    enumerateBytes<false>(j, totalRows);
}

void enumerateEveryWord() {
  infsettv.lcv[1] = infsettv.k[1];
  enumerateMatrix(1);
}
