#include "invariants/word_classes.h"

#include <vector>

#include "field/field_tables.h"
#include "field/packed.h"
#include "field/plane_kernels.h"

namespace tessera {

namespace {

// Batches at least this large are not classed: the pairwise sums would cost
// too much, and every word keeps invariant 0.
constexpr int kPairwiseBatchLimit = 300;
constexpr int kWordBits = 64;

// wt(x + E*y) for packed words x, y.
template <class Kernel, int E>
int weightOfScaledSum(const Word* xa, const Word* xb, const Word* ya, const Word* yb, int W) {
  int weight = 0;
  for (int w = 1; w <= W; ++w) {
    Word sa;
    Word sb;
    addScaledWordAt<Kernel, E>(xa, xb, ya, yb, w, sa, sb);
    weight += popCount64(Kernel::nonzero(sa, sb));
  }
  return weight;
}

// Sum over the nonzero scalars l of wt(x + l*y), on packed words.
template <class Kernel>
int pairWeightSum(const PackedMatrix& store, int i, int j) {
  const int W = store.n;
  const Word *xa = store.a[i], *xb = store.b[i], *ya = store.a[j], *yb = store.b[j];
  int sum = weightOfScaledSum<Kernel, 1>(xa, xb, ya, yb, W);
  if constexpr (Kernel::nonzeroScalars >= 2) sum += weightOfScaledSum<Kernel, 2>(xa, xb, ya, yb, W);
  if constexpr (Kernel::nonzeroScalars >= 3) sum += weightOfScaledSum<Kernel, 3>(xa, xb, ya, yb, W);
  return sum;
}

// Each word's invariant is the sum of its pair sums modulo kInvariantModulus,
// reduced once at the end (the sums stay far below 2^63).
template <class Kernel>
void computePairwiseInvariants(PackedMatrix& store, WordClassScratch& scratch, int first,
                               int last) {
  std::vector<Word>& pairSums = scratch.pairSums;
  pairSums.assign(static_cast<std::size_t>(last - first + 1), 0);
  for (int i = first; i <= last; ++i) {
    Word sum = 0;
    for (int j = i + 1; j <= last; ++j) {
      const auto s = static_cast<Word>(pairWeightSum<Kernel>(store, i, j));
      sum += s;
      pairSums[static_cast<std::size_t>(j - first)] += s;
    }
    pairSums[static_cast<std::size_t>(i - first)] += sum;
  }
  for (int i = first; i <= last; ++i)
    store.a[i][-1] =
        (store.a[i][-1] + pairSums[static_cast<std::size_t>(i - first)]) % kInvariantModulus;
}

// Over GF(2) the same sums without the pairs: wt(x + y) = wt(x) + wt(y) -
// 2 |x & y|, and the sum of |x & y| over the batch's words y is the sum,
// over the ones of x, of how many words have a one there. Summed over the
// others, word i gets (N - 1) wt(x) + (T - wt(x)) - 2 (S(x) - wt(x)), with T
// the batch's total weight and S(x) that sum: exactly the pairwise value,
// in time linear in the batch.
void computeBinaryInvariants(PackedMatrix& store, WordClassScratch& scratch, int first, int last) {
  const int words = store.n;
  std::vector<Word>& counts = scratch.columnCounts;
  counts.assign(static_cast<std::size_t>(words) * kWordBits, 0);
  Word total = 0;
  for (int i = first; i <= last; ++i)
    for (int w = 1; w <= words; ++w) {
      Word* column = counts.data() + static_cast<std::size_t>(w - 1) * kWordBits;
      for (Word bits = store.a[i][w]; bits != 0; bits &= bits - 1) ++column[__builtin_ctzll(bits)];
      total += static_cast<Word>(popCount64(store.a[i][w]));
    }
  const auto others = static_cast<Word>(last - first);
  for (int i = first; i <= last; ++i) {
    Word weight = 0;
    Word shared = 0;
    for (int w = 1; w <= words; ++w) {
      const Word* column = counts.data() + static_cast<std::size_t>(w - 1) * kWordBits;
      weight += static_cast<Word>(popCount64(store.a[i][w]));
      for (Word bits = store.a[i][w]; bits != 0; bits &= bits - 1)
        shared += column[__builtin_ctzll(bits)];
    }
    const Word sum = others * weight + (total - weight) - 2 * (shared - weight);
    store.a[i][-1] = (store.a[i][-1] + sum) % kInvariantModulus;
  }
}

}  // namespace

void classifyWords(const Field& field, PackedMatrix& store, WordClassScratch& scratch, int first,
                   int last) {
  if (last < first) return;
  for (int i = first; i <= last; ++i) store.a[i][-1] = 0;
  const int count = last - first + 1;
  if (count < kPairwiseBatchLimit && field.planeEncoding() == PlaneEncoding::binary)
    computeBinaryInvariants(store, scratch, first, last);
  else if (count < kPairwiseBatchLimit)
    withPlaneKernel(field, [&](auto kernel) {
      computePairwiseInvariants<decltype(kernel)>(store, scratch, first, last);
    });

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
  reorderScratch = ensurePackedRowList(reorderScratch, count, store.n, field.q());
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

}  // namespace tessera
