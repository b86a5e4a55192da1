/*
 * Packs each row of a byte matrix into bit planes in the encoding of M.q. packMatrix picks the
 * packer by q, and only the q = 2 path sizes P first.
 */
#include "field/packed.h"

namespace tessera {

void packRowBinary(PackedMatrix& P, const ByteMatrix& M, int i) {
  Word* row = P.a[i];
  const Byte* entries = M.a[i];
  int w = 1;
  int bits = 0;
  // Each word is cleared only when the loop reaches it, so column 65 lands in word 2 at bit 0.
  row[w] = 0;
  for (int c = 1; c <= M.n; ++c) {
    if (entries[c] == 1) row[w] |= Word{1} << bits;
    ++bits;
    if (bits == 64 && w < P.n) {
      ++w;
      row[w] = 0;
      bits = 0;
    }
  }
}

void packMatrixBinary(PackedMatrix& P, const ByteMatrix& M) {
  P = ensurePackedMatrix(P, M.rows, packedWords(M.n), M.q);
  for (int i = 1; i <= M.rows; ++i) packRowBinary(P, M, i);
}

namespace {
void clearPlanes(PackedMatrix& P, int i) {
  for (int w = 1; w <= P.n; ++w) P.a[i][w] = P.b[i][w] = 0;
}
}  // namespace

void packRowStandard(PackedMatrix& P, const ByteMatrix& M, int i) {
  // setBit only ORs bits in, so both planes are cleared first, or an earlier row's bits would
  // remain.
  clearPlanes(P, i);
  for (int c = 1; c <= M.n; ++c) {
    const Byte x = M.a[i][c];
    if (x & 1) setBit(c, P.a[i]);
    if (x & 2) setBit(c, P.b[i]);
  }
}

void packRowComplement(PackedMatrix& P, const ByteMatrix& M, int i) {
  clearPlanes(P, i);
  for (int c = 1; c <= M.n; ++c) {
    switch (M.a[i][c]) {
      case 0:
        setBit(c, P.a[i]);
        setBit(c, P.b[i]);
        break;
      case 1:
        setBit(c, P.a[i]);
        break;
      case 2:
        setBit(c, P.b[i]);
        break;
      default:
        break;
    }
  }
}

void packMatrixComplement(PackedMatrix& P, const ByteMatrix& M) {
  for (int i = 1; i <= M.rows; ++i) packRowComplement(P, M, i);
}

void packMatrix(PackedMatrix& P, const ByteMatrix& M) {
  switch (M.q) {
    case 2:
      packMatrixBinary(P, M);
      break;
    case 4:
      // The q = 4 and q = 3 paths leave P's size as it is, so P must already hold M.rows rows of
      // packedWords(M.n) words in both planes.
      for (int i = 1; i <= M.rows; ++i) packRowStandard(P, M, i);
      break;
    case 3:
      packMatrixComplement(P, M);
      break;
    default:
      break;
  }
}

}  // namespace tessera
