// The four representations of the enumeration engine. Each knows how to add
// e times a matrix row to a running word (returning the new word's weight in
// the same pass), how to count a word's nonzeros on the pivot columns of an
// earlier matrix, and how to copy a word into the word store.
//   PackedRep<Kernel>: bit planes, the arithmetic of the run's plane kernel
//                      (field/plane_kernels.h);
//   ByteRep:           one byte per coordinate (q = 5, 7, or packing switched
//                      off), addition by exclusive or in characteristic two;
//   NibbleRep:         odd q up to 7 and at most 16 coordinates, a word in one
//                      register (field/nibbles.h), stored as bytes like ByteRep.
#pragma once

#include <cstdint>

#include "distance/distance_internal.h"
#include "distance/weight_distribution.h"
#include "field/field_tables.h"
#include "field/nibbles.h"
#include "field/packed.h"
#include "field/plane_kernels.h"

namespace tessera::detail {

template <class Kernel>
struct PackedRep {
  // With 1 the only nonzero scalar, every word of a full-rank matrix can be
  // reached from the one before by adding a single row (grayCode).
  static constexpr bool walksGrayCode = Kernel::nonzeroScalars == 1;

  int W;
  Word* const* wa;  // running words, plane a
  Word* const* wb;  // running words, plane b
  Word* const* ra;  // matrix rows, plane a
  Word* const* rb;  // matrix rows, plane b
  DistanceEngine* engine;

  void setZero(int dst) const {
    for (int w = 1; w <= W; ++w) {
      wa[dst][w] = Kernel::zeroWord;
      if constexpr (Kernel::twoPlanes) wb[dst][w] = Kernel::zeroWord;
    }
  }

  int add(int dst, int src, int row, int e) const {
    if constexpr (Kernel::nonzeroScalars >= 3)
      if (e == 3) return addRow<3>(dst, src, row);
    if constexpr (Kernel::nonzeroScalars >= 2)
      if (e == 2) return addRow<2>(dst, src, row);
    return addRow<1>(dst, src, row);
  }

  // s = x + E * (matrix row), returning the weight of s.
  template <int E>
  int addRow(int dst, int src, int row) const {
    const Word* xa = wa[src];
    const Word* xb = wb[src];
    const Word* ya = ra[row];
    const Word* yb = rb[row];
    Word* sa = wa[dst];
    Word* sb = wb[dst];
    int weight = 0;
    for (int w = 1; w <= W; ++w) {
      Word na;
      Word nb;
      addScaledWordAt<Kernel, E>(xa, xb, ya, yb, w, na, nb);
      sa[w] = na;
      if constexpr (Kernel::twoPlanes) sb[w] = nb;
      weight += popCount64(Kernel::nonzero(na, nb));
    }
    return weight;
  }

  int countOnPivots(int word, int matrix) const {
    const Word* mask = engine->packedMatrices[matrix].a[0];
    int count = 0;
    for (int w = 1; w <= W; ++w)
      count += popCount64(Kernel::nonzero(wa[word][w], wb[word][w]) & mask[w]);
    return count;
  }

  void store(int word, int weight, std::uint64_t position) const {
    ensureStoreRowPacked(*engine, position, W, Kernel::q);
    Word* a = engine->packedWordStore.a[position];
    Word* b = engine->packedWordStore.b[position];
    a[-1] = 0;
    a[0] = static_cast<Word>(weight);
    b[-1] = 0;
    b[0] = 0;
    for (int w = 1; w <= W; ++w) {
      a[w] = wa[word][w];
      b[w] = Kernel::twoPlanes ? wb[word][w] : 0;
    }
  }
};

template <bool kCharacteristicTwo>
struct ByteRep {
  static constexpr bool walksGrayCode = false;

  int n;
  int q;
  Byte* const* words;   // running words
  Byte* const* scaled;  // e * row i in row (i - 1)(q - 1) + e
  DistanceEngine* engine;

  void setZero(int dst) const {
    for (int c = 1; c <= n; ++c) words[dst][c] = 0;
  }

  int add(int dst, int src, int row, int e) const {
    const Byte* x = words[src];
    const Byte* y = scaled[(row - 1) * (q - 1) + e];
    Byte* s = words[dst];
    const unsigned modulus = static_cast<unsigned>(q);
    int weight = 0;
    for (int c = 1; c <= n; ++c) {
      unsigned v;
      if constexpr (kCharacteristicTwo) {
        v = static_cast<unsigned>(x[c] ^ y[c]);
      } else {
        v = static_cast<unsigned>(x[c]) + y[c];
        v = v >= modulus ? v - modulus : v;
      }
      s[c] = static_cast<Byte>(v);
      weight += v != 0;
    }
    return weight;
  }

  int countOnPivots(int word, int matrix) const {
    const int* pivots = engine->infoSets.pivots[matrix];
    const Byte* x = words[word];
    int count = 0;
    for (int s = 1; s <= engine->infoSets.rank[matrix]; ++s) count += x[pivots[s]] != 0;
    return count;
  }

  void store(int word, int weight, std::uint64_t position) const {
    ensureStoreRowBytes(*engine, position, n, q);
    Byte* row = engine->byteWordStore.a[position];
    const Byte* x = words[word];
    for (int c = 1; c <= n; ++c) row[c] = x[c];
    setStoredWeightBytes(row, weight);
  }
};

struct NibbleRep {
  static constexpr bool walksGrayCode = false;

  int n;
  int q;
  std::uint64_t* words;         // running words
  const std::uint64_t* scaled;  // e * row i at (i - 1)(q - 1) + e
  DistanceEngine* engine;

  void setZero(int dst) const { words[dst] = 0; }

  int add(int dst, int src, int row, int e) const {
    const std::uint64_t sum = addNibblesModulo(words[src], scaled[(row - 1) * (q - 1) + e], q);
    words[dst] = sum;
    return popCount64(nonzeroNibbles(sum));
  }

  int countOnPivots(int word, int matrix) const {
    const int* pivots = engine->infoSets.pivots[matrix];
    const std::uint64_t x = words[word];
    int count = 0;
    for (int s = 1; s <= engine->infoSets.rank[matrix]; ++s) count += nibbleAt(x, pivots[s]) != 0;
    return count;
  }

  void store(int word, int weight, std::uint64_t position) const {
    ensureStoreRowBytes(*engine, position, n, q);
    Byte* row = engine->byteWordStore.a[position];
    const std::uint64_t x = words[word];
    for (int c = 1; c <= n; ++c) row[c] = static_cast<Byte>(nibbleAt(x, c));
    setStoredWeightBytes(row, weight);
  }
};

}  // namespace tessera::detail
