// The rank of the stored words, grown word by word. The pivot columns of
// information-set matrix 1 form an information set, so the words restricted
// to them have the rank of the words themselves: the basis works on those
// columns only.
#include "distance/row_ops.h"
#include "distance/weight_distribution.h"
#include "field/packed.h"

namespace tessera {

namespace {

// Both basis builders take this rank of information-set matrix 1 as the full rank of the stored
// words; once the basis reaches it, their loops stop.
int basisRank(const DistanceEngine& engine) { return engine.infoSets.rank[1]; }

// ---- packed --------------------------------------------------------------

void startPackedBasis(DistanceEngine& engine, int n, int q) {
  // Row 0 of the basis is a mask, not a basis row. It starts as all ones, and the bits of matrix
  // 1's pivot columns are cleared, so its set bits mark the columns outside the information set;
  // b[0] gets the same bits. Basis rows start at 1, and B.dim counts them.
  const int W = packedWords(n);
  PackedMatrix& B = engine.packedSpanBasis;
  B = ensurePackedMatrix(B, basisRank(engine) + 1, W, q);
  B.q = q;
  for (int w = 1; w <= W; ++w) B.a[0][w] = B.b[0][w] = allOnes;
  for (int s = 1; s <= basisRank(engine); ++s) {
    const int c = engine.infoSets.pivots[1][s];
    B.a[0][wordOfColumn(c)] &= ~bitOfColumn(c);
  }
  for (int w = 1; w <= W; ++w) B.b[0][w] = B.a[0][w];
  B.dim = 0;
}

// Copies stored word i into `a`, `b`, keeping only the pivot columns.
template <class Kernel>
void restrictPacked(const DistanceEngine& engine, std::uint64_t i, Word* a, Word* b, int W) {
  // clearOutside is given the complement of the mask, that is the pivot columns, so every other
  // coordinate of the copy is cleared on both planes.
  const Word* mask = engine.packedSpanBasis.a[0];
  const Word* wa = engine.packedWordStore.a[i];
  const Word* wb = engine.packedWordStore.b[i];
  for (int w = 1; w <= W; ++w) {
    a[w] = wa[w];
    b[w] = Kernel::twoPlanes ? wb[w] : 0;
    Kernel::clearOutside(~mask[w], a[w], b[w]);
  }
}

// Returns the 1-based column of the first nonzero coordinate, or 0 for the zero word. Word w
// starts at column (w - 1) * 64 + 1, so a lowest set bit 3 in word 2 gives column 68.
template <class Kernel>
int firstNonzeroPacked(const Word* a, const Word* b, int W) {
  for (int w = 1; w <= W; ++w) {
    const Word bits = Kernel::nonzero(a[w], b[w]);
    if (bits != 0) return (w - 1) * 64 + __builtin_ctzll(bits) + 1;
  }
  return 0;
}

// Reduces the candidate row (row rank + 1) by the basis; true if it raised the rank.
template <class Kernel>
bool raisesRankPacked(const Field& field, PackedMatrix& B, int W) {
  // Rows 1..dim stay in reduced echelon form: each has a monic pivot, kept in its word 0, that is
  // zero in every other basis row. One pass therefore reduces the candidate. If it survives, its
  // first nonzero becomes a new pivot and is cleared from the rows above; otherwise slot dim + 1
  // is overwritten by the next candidate.
  const int rank = B.dim;
  Word* a = B.a[rank + 1];
  Word* b = B.b[rank + 1];
  for (int i = 1; i <= rank; ++i) {
    const int v = packedElement<Kernel>(a, b, static_cast<int>(B.a[i][0]));
    if (v != 0) addScaledPacked<Kernel>(a, b, B.a[i], B.b[i], field.neg()[v], W);
  }
  const int p = firstNonzeroPacked<Kernel>(a, b, W);
  if (p == 0) return false;
  scalePacked<Kernel>(a, b, field.inv()[packedElement<Kernel>(a, b, p)], W);
  for (int i = 1; i <= rank; ++i) {
    const int u = packedElement<Kernel>(B.a[i], B.b[i], p);
    if (u != 0) addScaledPacked<Kernel>(B.a[i], B.b[i], a, b, field.neg()[u], W);
  }
  a[0] = static_cast<Word>(p);
  B.dim = rank + 1;
  return true;
}

// The basis is rebuilt when first is at most 1 or it has no storage. A word that raises the rank
// records the new rank for its class in store.b[i][0], when that class indexes classRank. The
// second loop copies the class into b[-1] for words of ranked classes and writes 0 for the rest.
template <class Kernel>
int addToSpanPacked(DistanceEngine& engine, std::uint64_t first, int n) {
  const int W = packedWords(n);
  if (first <= 1 || engine.packedSpanBasis.mem == kNoStorage)
    startPackedBasis(engine, n, Kernel::q);
  PackedMatrix& B = engine.packedSpanBasis;
  PackedMatrix& store = engine.packedWordStore;
  const std::uint64_t words = engine.infoSets.wordCount;
  for (std::uint64_t i = first; i <= words && B.dim < basisRank(engine); ++i) {
    restrictPacked<Kernel>(engine, i, B.a[B.dim + 1], B.b[B.dim + 1], W);
    if (!raisesRankPacked<Kernel>(engine.field, B, W)) continue;
    const Word cls = store.b[i][0];
    if (cls < kClassRankSize) engine.classRank[cls] = B.dim;
  }
  for (std::uint64_t i = first; i <= words; ++i) {
    Word* b = store.b[i];
    const Word cls = b[0];
    const bool raised = cls < kClassRankSize && engine.classRank[cls] >= 1;
    b[-1] = raised ? cls : 0;
  }
  return B.dim;
}

// ---- bytes -----------------------------------------------------------------

int basisPivot(const Byte* row) { return row[0] | (row[-1] << 8); }

void startByteBasis(DistanceEngine& engine, int n, int q) {
  ByteMatrix& B = engine.byteSpanBasis;
  B = ensureByteMatrix(B, basisRank(engine) + 1, n, q);
  for (int c = 1; c <= n; ++c) B.a[0][c] = 1;
  for (int s = 1; s <= basisRank(engine); ++s) B.a[0][engine.infoSets.pivots[1][s]] = 0;
  B.dim = 0;
}

// The byte form of raisesRankPacked. The pivot column goes into the weight's slots, so column 300
// is kept as 44 in row[0] and 1 in row[-1].
bool raisesRankBytes(const Field& field, ByteMatrix& B, int n) {
  const int rank = B.dim;
  Byte* row = B.a[rank + 1];
  for (int i = 1; i <= rank; ++i) {
    const int v = row[basisPivot(B.a[i])];
    if (v != 0) addScaledRow(field, row, B.a[i], field.neg()[v], n);
  }
  int p = 0;
  for (int c = 1; c <= n && p == 0; ++c)
    if (row[c] != 0) p = c;
  if (p == 0) return false;
  scaleRow(field, row, field.inv()[row[p]], n);
  for (int i = 1; i <= rank; ++i) {
    const int u = B.a[i][p];
    if (u != 0) addScaledRow(field, B.a[i], row, field.neg()[u], n);
  }
  setStoredWeightBytes(row, p);  // the pivot column, in the weight's two slots
  B.dim = rank + 1;
  return true;
}

// Unlike the packed path, it records no class ranks and ignores whether a word raised the rank.
// Coordinates where mask entry 1 marks a column outside the pivots are copied as 0.
int addToSpanBytes(DistanceEngine& engine, std::uint64_t first, int n, int q) {
  if (first <= 1 || engine.byteSpanBasis.mem == kNoStorage) startByteBasis(engine, n, q);
  ByteMatrix& B = engine.byteSpanBasis;
  const std::uint64_t words = engine.infoSets.wordCount;
  for (std::uint64_t i = first; i <= words && B.dim < basisRank(engine); ++i) {
    Byte* row = B.a[B.dim + 1];
    const Byte* word = engine.byteWordStore.a[i];
    for (int c = 1; c <= n; ++c) row[c] = B.a[0][c] ? 0 : word[c];
    raisesRankBytes(engine.field, B, n);
  }
  return B.dim;
}

}  // namespace

int addToSpan(DistanceEngine& engine, std::uint64_t first) {
  // Reset on every call, so the byte path leaves every entry at -1, and the packed path marks only
  // ranks reached in this call.
  for (int& r : engine.classRank) r = -1;
  const int n = engine.infoSets.length;
  const int q = engine.matrices[1].q;
  if (usesPackedWords(engine))
    return withPlaneKernel(engine.field, [&](auto kernel) {
      return addToSpanPacked<decltype(kernel)>(engine, first, n);
    });
  return addToSpanBytes(engine, first, n, q);
}

}  // namespace tessera
