#include "invariants/word_classes.h"

#include <vector>

#include "field/field_tables.h"
#include "field/packed.h"

namespace {

// Batches at least this large are not classed: the pairwise sums would cost
// too much, and every word keeps invariant 0.
constexpr int kPairwiseBatchLimit = 300;

// Sum over the nonzero scalars l of wt(x + l*y), on packed words.
int pairWeightSum(const PackedMatrix& store, PackedMatrix& pairScratch, int q, int i, int j) {
  const int W = store.n;
  const Word *xa = store.a[i], *xb = store.b[i], *ya = store.a[j], *yb = store.b[j];
  Word* sa = pairScratch.a[0];
  Word* sb = pairScratch.b[0];
  switch (q) {
    case 2: {
      int weight = 0;
      for (int w = 1; w <= W; ++w) weight += popCount64(xa[w] ^ ya[w]);
      return weight;
    }
    case 3: {
      addTernary(sa, sb, xa, xb, ya, yb, W);
      const int once = weightTernary(sa, sb, W);
      addTernary(sa, sb, sa, sb, ya, yb, W);
      return once + weightTernary(sa, sb, W);
    }
    default: {
      addQuaternary(sa, sb, xa, xb, ya, yb, W);
      const int once = weightQuaternary(sa, sb, W);
      Word* ta = pairScratch.a[1];
      Word* tb = pairScratch.b[1];
      addOmegaQuaternary(ta, tb, xa, xb, ya, yb, W);
      const int omega = weightQuaternary(ta, tb, W);
      addOmegaQuaternary(sa, sb, sa, sb, ya, yb, W);  // x + y + w*y = x + w^2*y
      return once + omega + weightQuaternary(sa, sb, W);
    }
  }
}

// Each word's invariant is the sum of its pair sums modulo kInvariantModulus,
// reduced once at the end (the sums stay far below 2^63).
void computePairwiseInvariants(PackedMatrix& store, WordClassScratch& scratch, int q, int first,
                               int last) {
  PackedMatrix& pairScratch = scratch.pairRows;
  std::vector<Word>& pairSums = scratch.pairSums;
  pairScratch = ensurePackedMatrix(pairScratch, 1, store.n, q);
  pairSums.assign(static_cast<std::size_t>(last - first + 1), 0);
  for (int i = first; i <= last; ++i) {
    Word sum = 0;
    for (int j = i + 1; j <= last; ++j) {
      const auto s = static_cast<Word>(pairWeightSum(store, pairScratch, q, i, j));
      sum += s;
      pairSums[static_cast<std::size_t>(j - first)] += s;
    }
    pairSums[static_cast<std::size_t>(i - first)] += sum;
  }
  for (int i = first; i <= last; ++i)
    store.a[i][-1] =
        (store.a[i][-1] + pairSums[static_cast<std::size_t>(i - first)]) % kInvariantModulus;
}

}  // namespace

void classifyWords(PackedMatrix& store, WordClassScratch& scratch, int q, int first, int last) {
  if (last < first) return;
  for (int i = first; i <= last; ++i) store.a[i][-1] = 0;
  const int count = last - first + 1;
  if (count < kPairwiseBatchLimit) computePairwiseInvariants(store, scratch, q, first, last);

  int histogram[kInvariantModulus + 1] = {};
  for (int i = first; i <= last; ++i) ++histogram[store.a[i][-1]];
  int start[kInvariantModulus + 1] = {};
  int classNumber[kInvariantModulus + 1] = {};
  int seen = 0;
  int classes = 0;
  for (int v = 0; v <= kInvariantModulus; ++v) {
    start[v] = seen;
    seen += histogram[v];
    if (histogram[v] > 0) classNumber[v] = ++classes;
  }

  PackedRowList& reorderScratch = scratch.reorderedRows;
  reorderScratch = ensurePackedRowList(reorderScratch, count, store.n, q);
  for (int i = first; i <= last; ++i) {
    const int v = static_cast<int>(store.a[i][-1]);
    const int to = start[v]++;
    reorderScratch.a[to] = store.a[i];
    reorderScratch.b[to] = store.b[i];
  }
  for (int t = 0; t < count; ++t) {
    store.a[first + t] = reorderScratch.a[t];
    store.b[first + t] = reorderScratch.b[t];
    store.b[first + t][0] = static_cast<Word>(classNumber[store.a[first + t][-1]]);
  }
}
