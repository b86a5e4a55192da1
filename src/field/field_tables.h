// Arithmetic of GF(q) by table look-up, and the bit tables.
//
// Elements are the integers 0..q-1. For q = 4, 2 is a root w of x^2 + x + 1
// and 3 = w^2 = w + 1, so addition is the exclusive or of the 2-bit codes.
// A run makes one `Field` for its q and hands it by reference to everything
// that computes in GF(q); the tables never change after it is made.
#pragma once

#include <array>
#include <cstdint>

namespace tessera {

inline constexpr int kFieldTableSize = 20;

// How the distance engine and the codeword sets hold vectors: bit planes, one
// bit per coordinate and plane (field/packed.h), or one byte per coordinate.
// Bit planes exist for q = 2, 3, 4 only.
enum class WordLayout { bitPlanes, bytes };

// How the elements of a field are written on bit planes (field/packed.h);
// `none` for the fields whose elements do not fit two bits.
// field/plane_kernels.h turns it into the run's kernel.
enum class PlaneEncoding { none, binary, ternary, quaternary };

// The field of one run: its arithmetic tables, the layout of its vectors,
// the field automorphism of GF(4) and a primitive element. Hot loops read a
// table through a local reference (`const auto& mul = field.mul();`), which
// the compiler keeps in a register.
class Field {
 public:
  using Table = std::int32_t[kFieldTableSize][kFieldTableSize];
  using Column = std::int32_t[kFieldTableSize];

  // q must be a supported size (isSupportedField); bit planes are used for
  // q <= 4 unless `layout` asks for bytes.
  explicit Field(int q, WordLayout layout = WordLayout::bitPlanes);

  int q() const { return q_; }
  // True when vectors are held as bit planes (q <= 4 and not asked for bytes).
  bool bitPlanes() const { return bitPlanes_; }
  // The encoding of the elements on bit planes, whether or not the run's
  // words use them (code that packs values of its own asks this too).
  PlaneEncoding planeEncoding() const { return planes_; }
  // True when 1 + 1 = 0, so that addition is the exclusive or of the
  // element codes (GF(2), GF(4)).
  bool hasCharacteristicTwo() const { return characteristicTwo_; }
  // True when the field has an automorphism other than the identity, the
  // Frobenius map x -> x^2 of GF(4); the prime fields have none.
  bool hasFrobenius() const { return frobenius_; }

  const Table& add() const { return add_; }
  const Table& mul() const { return mul_; }
  const Column& inv() const { return inv_; }
  const Column& neg() const { return neg_; }
  // multipleIndex()[r][j]: exponent index (1-based) of r * alpha^j, alpha the
  // primitive element (rows r = 0..q-1, j = 0..q-2).
  const Table& multipleIndex() const { return multipleIndex_; }
  // imageBits()[t]: 0/1 pattern of 2(q-1) positions for exponent index t
  // (the incidence block of one coordinate, invariants/incidence.h).
  const Table& imageBits() const { return imageBits_; }

  // The field automorphism x -> x^2 of GF(4) (exchanging w and w^2); the
  // identity for the prime fields, which have no other.
  int conjugate(int x) const { return frobenius_ && x >= 2 ? 5 - x : x; }
  // The element alpha whose powers give every nonzero element.
  int primitiveElement() const { return primitive_; }

 private:
  void fillArithmetic();
  void fillImages();

  int q_;
  PlaneEncoding planes_;
  bool bitPlanes_;
  bool characteristicTwo_;
  bool frobenius_;
  int primitive_ = 1;
  Table add_ = {};
  Table mul_ = {};
  Column inv_ = {};
  Column neg_ = {};
  Table multipleIndex_ = {};
  Table imageBits_ = {};
};

// popCount16[w]: the 1-bits of w, made by the compiler (a processor with the
// population-count instruction never reads it, so its pages stay on disk).
extern const std::array<std::int32_t, 65536> popCount16;
// True when the processor has the population-count instruction; read once.
extern const bool hasPopcnt;
// bitMask[t] = bit t - 1 (t = 1..64), bitMask[0] = 0.
inline constexpr std::array<std::uint64_t, 65> bitMask = [] {
  std::array<std::uint64_t, 65> masks{};
  for (int t = 1; t <= 64; ++t) masks[t] = std::uint64_t{1} << (t - 1);
  return masks;
}();
inline constexpr std::uint64_t allOnes = ~std::uint64_t{0};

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

inline int popCountTable(std::uint64_t w) {
  return popCount16[(w >> 32) & 0xffff] + popCount16[(w >> 16) & 0xffff] +
         popCount16[(w >> 48) & 0xffff] + popCount16[w & 0xffff];
}

// Population count of a 64-bit word: the instruction when the processor has
// it, else four look-ups in popCount16. Both give the same number.
inline int popCount64(std::uint64_t w) {
  return hasPopcnt ? __builtin_popcountll(w) : popCountTable(w);
}

}  // namespace tessera
