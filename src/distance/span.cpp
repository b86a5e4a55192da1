// The rank of the stored words, grown word by word. The pivot columns of
// information-set matrix 1 form an information set, so the words restricted
// to them have the rank of the words themselves: the basis works on those
// columns only.
#include "distance/dist.h"
#include "distance/row_ops.h"
#include "field/packed.h"

PackedMatrix packedSpanBasis;
ByteMatrix byteSpanBasis;
int classRank[kClassRankSize];

namespace {

int basisRank() { return infsettv.k[1]; }

// ---- packed --------------------------------------------------------------

void startPackedBasis(int n, int q) {
  const int W = packedWords(n);
  PackedMatrix& B = packedSpanBasis;
  B = ensurePackedMatrix(B, basisRank() + 1, W, q);
  B.q = q;
  for (int w = 1; w <= W; ++w) B.a[0][w] = B.b[0][w] = allOnes;
  for (int s = 1; s <= basisRank(); ++s) {
    const int c = infsettv.a[1][s];
    B.a[0][(c - 1) / 64 + 1] &= ~(Word{1} << ((c - 1) % 64));
  }
  for (int w = 1; w <= W; ++w) B.b[0][w] = B.a[0][w];
  B.dim = 0;
}

// Copies stored word i into `a`, `b`, keeping only the pivot columns.
void restrictPacked(std::uint64_t i, Word* a, Word* b, int q, int W) {
  const Word* mask = packedSpanBasis.a[0];
  const Word* wa = packedWordStore.a[i];
  const Word* wb = packedWordStore.b[i];
  for (int w = 1; w <= W; ++w) {
    if (q == 3) {  // zero is (1, 1) in the complement code
      a[w] = wa[w] | mask[w];
      b[w] = wb[w] | mask[w];
    } else {
      a[w] = wa[w] & ~mask[w];
      b[w] = q == 4 ? wb[w] & ~mask[w] : 0;
    }
  }
}

int firstNonzeroPacked(const Word* a, const Word* b, int q, int W) {
  for (int w = 1; w <= W; ++w) {
    const Word bits = nonzeroBits(q, a[w], b[w]);
    if (bits != 0) return (w - 1) * 64 + __builtin_ctzll(bits) + 1;
  }
  return 0;
}

// Reduces the candidate row (row rank + 1) by the basis; true if it raised the rank.
bool raisesRankPacked(int q, int W) {
  PackedMatrix& B = packedSpanBasis;
  const int rank = B.dim;
  Word* a = B.a[rank + 1];
  Word* b = B.b[rank + 1];
  for (int i = 1; i <= rank; ++i) {
    const int v = packedElement(q, a, b, static_cast<int>(B.a[i][0]));
    if (v != 0) addScaledPacked(q, a, b, B.a[i], B.b[i], fieldNeg[v], W);
  }
  const int p = firstNonzeroPacked(a, b, q, W);
  if (p == 0) return false;
  scalePacked(q, a, b, fieldInv[packedElement(q, a, b, p)], W);
  for (int i = 1; i <= rank; ++i) {
    const int u = packedElement(q, B.a[i], B.b[i], p);
    if (u != 0) addScaledPacked(q, B.a[i], B.b[i], a, b, fieldNeg[u], W);
  }
  a[0] = static_cast<Word>(p);
  B.dim = rank + 1;
  return true;
}

int addToSpanPacked(std::uint64_t first, int n, int q) {
  const int W = packedWords(n);
  if (first <= 1 || packedSpanBasis.mem == kNoStorage) startPackedBasis(n, q);
  PackedMatrix& B = packedSpanBasis;
  for (std::uint64_t i = first; i <= infsettv.wordCount && B.dim < basisRank(); ++i) {
    restrictPacked(i, B.a[B.dim + 1], B.b[B.dim + 1], q, W);
    if (!raisesRankPacked(q, W) || !packedInvariants) continue;
    const Word cls = packedWordStore.b[i][0];
    if (cls < kClassRankSize) classRank[cls] = B.dim;
  }
  if (packedInvariants) {
    for (std::uint64_t i = first; i <= infsettv.wordCount; ++i) {
      Word* b = packedWordStore.b[i];
      const Word cls = b[0];
      const bool raised = cls < kClassRankSize && classRank[cls] >= 1;
      b[-1] = raised ? cls : 0;
    }
  }
  return B.dim;
}

// ---- bytes -----------------------------------------------------------------

int basisPivot(const Byte* row) { return row[0] | (row[-1] << 8); }

void startByteBasis(int n, int q) {
  ByteMatrix& B = byteSpanBasis;
  B = ensureByteMatrix(B, basisRank() + 1, n, q);
  for (int c = 1; c <= n; ++c) B.a[0][c] = 1;
  for (int s = 1; s <= basisRank(); ++s) B.a[0][infsettv.a[1][s]] = 0;
  B.dim = 0;
}

bool raisesRankBytes(int n) {
  ByteMatrix& B = byteSpanBasis;
  const int rank = B.dim;
  Byte* row = B.a[rank + 1];
  for (int i = 1; i <= rank; ++i) {
    const int v = row[basisPivot(B.a[i])];
    if (v != 0) addScaledRow(row, B.a[i], fieldNeg[v], n);
  }
  int p = 0;
  for (int c = 1; c <= n && p == 0; ++c)
    if (row[c] != 0) p = c;
  if (p == 0) return false;
  scaleRow(row, fieldInv[row[p]], n);
  for (int i = 1; i <= rank; ++i) {
    const int u = B.a[i][p];
    if (u != 0) addScaledRow(B.a[i], row, fieldNeg[u], n);
  }
  setStoredWeightBytes(row, p);  // the pivot column, in the weight's two slots
  B.dim = rank + 1;
  return true;
}

int addToSpanBytes(std::uint64_t first, int n, int q) {
  if (first <= 1 || byteSpanBasis.mem == kNoStorage) startByteBasis(n, q);
  ByteMatrix& B = byteSpanBasis;
  for (std::uint64_t i = first; i <= infsettv.wordCount && B.dim < basisRank(); ++i) {
    Byte* row = B.a[B.dim + 1];
    const Byte* word = byteWordStore.a[i];
    for (int c = 1; c <= n; ++c) row[c] = B.a[0][c] ? 0 : word[c];
    raisesRankBytes(n);
  }
  return B.dim;
}

}  // namespace

int addToSpan(std::uint64_t first) {
  for (int& r : classRank) r = -1;
  const int n = infsettv.length;
  const int q = mata[1].q;
  if (usesPackedWords(q)) return addToSpanPacked(first, n, q);
  return addToSpanBytes(first, n, q);
}
