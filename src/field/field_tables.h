// Arithmetic of GF(q) by table look-up, and the start-up bit tables.
//
// Elements are the integers 0..q-1. For q = 4, 2 is a root w of x^2 + x + 1
// and 3 = w^2 = w + 1, so addition is the exclusive or of the 2-bit codes.
// Tables are built for q = 2 at start-up and rebuilt for the run's q at every
// run start; nothing else writes them.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kFieldTableSize = 20;

extern std::int32_t fieldAdd[kFieldTableSize][kFieldTableSize];
extern std::int32_t fieldMul[kFieldTableSize][kFieldTableSize];
extern std::int32_t fieldInv[kFieldTableSize];
extern std::int32_t fieldNeg[kFieldTableSize];
// multipleIndex[r][j]: exponent index (1-based) of r * alpha^j.
extern std::int32_t multipleIndex[kFieldTableSize][kFieldTableSize];
// imageBits[t]: 0/1 pattern of 2(q-1) positions for exponent index t.
extern std::int32_t imageBits[kFieldTableSize][kFieldTableSize];
// popCount16[w]: the 1-bits of w, made by the compiler (a processor with the
// population-count instruction never reads it, so its pages stay on disk).
extern const std::array<std::int32_t, 65536> popCount16;
extern std::uint64_t bitMask[65];
extern std::uint64_t allOnes;
extern std::int32_t hasPopcnt;
// Both 1 during a run with q <= 4: the word-parallel (packed) paths.
extern unsigned char packedMode;
extern unsigned char packedInvariants;

// q^e in unsigned 64-bit arithmetic, saturating at the largest value (the
// number of vectors of length e over GF(q)).
inline std::uint64_t power(int q, int e) {
  std::uint64_t p = 1;
  for (int i = 0; i < e; ++i)
    if (__builtin_mul_overflow(p, static_cast<std::uint64_t>(q), &p)) return UINT64_MAX;
  return p;
}

// True for the field sizes that have tables: 2, 3, 4, 5 and 7.
bool isSupportedField(int q);

// Fills the arithmetic tables for q (a q outside 2,3,4,5,7 writes nothing).
void initFieldTables(int q);
// Run start: switches the packed paths off for q > 4, then rebuilds the tables.
void selectField(int q);
// Once at start-up: bit tables, processor flag, q = 2 tables, records to none.
void initStartupTables();

inline int popCountTable(std::uint64_t w) {
  return popCount16[(w >> 32) & 0xffff] + popCount16[(w >> 16) & 0xffff] +
         popCount16[(w >> 48) & 0xffff] + popCount16[w & 0xffff];
}

// Population count of a 64-bit word: the instruction when the processor has
// it, else four look-ups in popCount16. Both give the same number.
inline int popCount64(std::uint64_t w) {
  return hasPopcnt ? __builtin_popcountll(w) : popCountTable(w);
}
