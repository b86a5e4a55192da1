// Arithmetic in GF(q), q = 2, 3, 4, 5, 7, as a small value object for the
// checks of finished result files. It is built here from first principles
// rather than taken from the generation's global tables, so that a checker
// never shares a table with the program it checks.
//
// Elements are 0..q-1: residues mod q for prime q; for q = 4, 0 and 1, then
// 2 = w and 3 = w^2 = w + 1 where w^2 + w + 1 = 0 (addition is exclusive or).
#pragma once

#include <array>
#include <cstdint>

namespace tessera::referee {

using Element = std::uint8_t;

inline constexpr int kLargestField = 7;

class FiniteField {
 public:
  // q must be supported (see isSupported).
  explicit FiniteField(int q);

  static bool isSupported(int q) { return q == 2 || q == 3 || q == 4 || q == 5 || q == 7; }

  int order() const { return q_; }
  Element add(Element a, Element b) const { return add_[a][b]; }
  Element sub(Element a, Element b) const { return add_[a][neg_[b]]; }
  Element mul(Element a, Element b) const { return mul_[a][b]; }
  Element neg(Element a) const { return neg_[a]; }
  Element inv(Element a) const { return inv_[a]; }  // inv(0) = 0
  // The field automorphism x -> x^2 for q = 4; the identity otherwise.
  Element conjugate(Element a) const { return q_ == 4 && a >= 2 ? static_cast<Element>(5 - a) : a; }
  // The nonzero elements as powers of a fixed primitive element:
  // power(e) = alpha^e and exponent(power(e)) = e, for e = 0..q-2.
  Element power(int e) const { return power_[e]; }
  int exponent(Element a) const { return exponent_[a]; }

 private:
  int q_;
  std::array<std::array<Element, kLargestField>, kLargestField> add_{};
  std::array<std::array<Element, kLargestField>, kLargestField> mul_{};
  std::array<Element, kLargestField> neg_{};
  std::array<Element, kLargestField> inv_{};
  std::array<Element, kLargestField> power_{};
  std::array<int, kLargestField> exponent_{};
};

}  // namespace tessera::referee
