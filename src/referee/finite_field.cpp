#include "referee/finite_field.h"

namespace tessera::referee {

namespace {

// Product of two elements of GF(4) written as polynomials b1*w + b0 over
// GF(2), reduced by w^2 = w + 1.
int multiplyQuaternary(int a, int b) {
  int product = 0;
  for (int bit = 0; bit < 2; ++bit)
    if (b & (1 << bit)) product ^= a << bit;
  if (product & 4) product ^= 0b111;  // w^2 -> w + 1
  return product;
}

}  // namespace

FiniteField::FiniteField(int q) : q_(q) {
  for (int a = 0; a < q; ++a) {
    for (int b = 0; b < q; ++b) {
      add_[a][b] = static_cast<Element>(q == 4 ? (a ^ b) : (a + b) % q);
      mul_[a][b] = static_cast<Element>(q == 4 ? multiplyQuaternary(a, b) : (a * b) % q);
    }
  }
  for (int a = 0; a < q; ++a) {
    for (int b = 0; b < q; ++b) {
      if (add_[a][b] == 0) neg_[a] = static_cast<Element>(b);
      if (mul_[a][b] == 1) inv_[a] = static_cast<Element>(b);
    }
  }
  // The smallest element whose powers run through every nonzero element.
  for (int candidate = q == 2 ? 1 : 2;; ++candidate) {
    int x = 1;
    int period = 0;
    do {
      power_[period] = static_cast<Element>(x);
      exponent_[x] = period;
      x = mul_[x][candidate];
      ++period;
    } while (x != 1);
    if (period == q - 1) break;
  }
}

}  // namespace tessera::referee
