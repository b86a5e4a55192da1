// The four representations of the enumeration engine. Each knows how to add
// e times a matrix row to a running word (returning the new word's weight in
// the same pass), how to count a word's nonzeros on the pivot columns of an
// earlier matrix, and how to copy a word into the word store.
//   PackedRep<2>: one plane, exclusive or;
//   PackedRep<3>: two planes in the complement code of GF(3);
//   PackedRep<4>: two planes, the 2-bit code of GF(4);
//   ByteRep:      one byte per coordinate (q = 5, 7, or packing switched off).
#pragma once

#include <cstdint>

#include "distance/distance_internal.h"
#include "distance/weight_distribution.h"
#include "field/field_tables.h"
#include "field/packed.h"

template <int Q>
struct PackedRep {
  int W;
  Word* const* wa;  // running words, plane a
  Word* const* wb;  // running words, plane b
  Word* const* ra;  // matrix rows, plane a
  Word* const* rb;  // matrix rows, plane b
  DistanceEngine* engine;

  static Word nonzero(Word a, Word b) {
    if constexpr (Q == 3)
      return a ^ b;
    else if constexpr (Q == 4)
      return a | b;
    else
      return a;
  }

  void setZero(int dst) const {
    const Word zero = Q == 3 ? allOnes : 0;
    for (int w = 1; w <= W; ++w) {
      wa[dst][w] = zero;
      if constexpr (Q != 2) wb[dst][w] = zero;
    }
  }

  int add(int dst, int src, int row, int e) const {
    if constexpr (Q == 2) {
      return addBinaryRow(wa[dst], wa[src], ra[row]);
    } else if constexpr (Q == 3) {
      // Twice a row is the row with its planes swapped.
      return e == 1 ? addTernaryRow(dst, src, ra[row], rb[row])
                    : addTernaryRow(dst, src, rb[row], ra[row]);
    } else {
      switch (e) {
        case 1:
          return addQuaternaryRow<1>(dst, src, row);
        case 2:
          return addQuaternaryRow<2>(dst, src, row);
        default:
          return addQuaternaryRow<3>(dst, src, row);
      }
    }
  }

  int addBinaryRow(Word* s, const Word* x, const Word* y) const {
    int weight = 0;
    for (int w = 1; w <= W; ++w) {
      const Word v = x[w] ^ y[w];
      s[w] = v;
      weight += popCount64(v);
    }
    return weight;
  }

  int addTernaryRow(int dst, int src, const Word* ya, const Word* yb) const {
    const Word* xa = wa[src];
    const Word* xb = wb[src];
    Word* sa = wa[dst];
    Word* sb = wb[dst];
    int weight = 0;
    for (int w = 1; w <= W; ++w) {
      Word na, nb;
      addTernaryWord(xa[w], xb[w], ya[w], yb[w], na, nb);
      sa[w] = na;
      sb[w] = nb;
      weight += popCount64(na ^ nb);
    }
    return weight;
  }

  // e * (a, b): 1 keeps it, 2 (w) gives (b, a ^ b), 3 (w^2) gives (a ^ b, a).
  template <int E>
  int addQuaternaryRow(int dst, int src, int row) const {
    const Word* xa = wa[src];
    const Word* xb = wb[src];
    const Word* ya = ra[row];
    const Word* yb = rb[row];
    Word* sa = wa[dst];
    Word* sb = wb[dst];
    int weight = 0;
    for (int w = 1; w <= W; ++w) {
      Word ta = ya[w];
      Word tb = yb[w];
      if constexpr (E == 2) {
        ta = yb[w];
        tb = ya[w] ^ yb[w];
      } else if constexpr (E == 3) {
        ta = ya[w] ^ yb[w];
        tb = ya[w];
      }
      const Word na = xa[w] ^ ta;
      const Word nb = xb[w] ^ tb;
      sa[w] = na;
      sb[w] = nb;
      weight += popCount64(na | nb);
    }
    return weight;
  }

  int countOnPivots(int word, int matrix) const {
    const Word* mask = engine->packedMatrices[matrix].a[0];
    int count = 0;
    for (int w = 1; w <= W; ++w) count += popCount64(nonzero(wa[word][w], wb[word][w]) & mask[w]);
    return count;
  }

  void store(int word, int weight, std::uint64_t position) const {
    ensureStoreRowPacked(*engine, position, W, Q);
    Word* a = engine->packedWordStore.a[position];
    Word* b = engine->packedWordStore.b[position];
    a[-1] = 0;
    a[0] = static_cast<Word>(weight);
    b[-1] = 0;
    b[0] = 0;
    for (int w = 1; w <= W; ++w) {
      a[w] = wa[word][w];
      b[w] = Q == 2 ? 0 : wb[word][w];
    }
  }
};

template <bool kCharacteristicTwo>
struct ByteRep {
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
