#include "referee/mass_formula.h"

namespace referee {

namespace {

mpz_class power(unsigned long base, unsigned long exponent) {
  mpz_class result;
  mpz_ui_pow_ui(result.get_mpz_t(), base, exponent);
  return result;
}

mpz_class productOfPowersPlusOne(unsigned long base, int from, int to) {
  mpz_class product = 1;
  for (int i = from; i <= to; ++i) product *= power(base, static_cast<unsigned long>(i)) + 1;
  return product;
}

}  // namespace

std::string familyName(SelfDualFamily family) {
  switch (family) {
    case SelfDualFamily::Binary:
      return "binary self-dual";
    case SelfDualFamily::DoublyEven:
      return "doubly-even self-dual";
    case SelfDualFamily::Ternary:
      return "ternary self-dual";
  }
  return "";
}

std::string lengthRefusal(SelfDualFamily family, int n) {
  const int divisor = family == SelfDualFamily::Binary       ? 2
                      : family == SelfDualFamily::DoublyEven ? 8
                                                             : 4;
  if (n > 0 && n % divisor == 0) return "";
  return familyName(family) + " codes have lengths divisible by " + std::to_string(divisor) +
         ", not " + std::to_string(n);
}

mpz_class selfDualCodeCount(SelfDualFamily family, int n) {
  const int half = n / 2;
  switch (family) {
    case SelfDualFamily::Binary:
      return productOfPowersPlusOne(2, 1, half - 1);
    case SelfDualFamily::DoublyEven:
      return productOfPowersPlusOne(2, 0, half - 2);
    case SelfDualFamily::Ternary:
      return 2 * productOfPowersPlusOne(3, 1, half - 1);
  }
  return 0;
}

mpq_class equivalentCodeCount(int n, int q, const mpz_class& automorphismOrder) {
  mpz_class monomialGroup;
  mpz_fac_ui(monomialGroup.get_mpz_t(), static_cast<unsigned long>(n));
  monomialGroup *= power(static_cast<unsigned long>(q - 1), static_cast<unsigned long>(n));
  mpq_class count(monomialGroup, automorphismOrder);
  count.canonicalize();
  return count;
}

}  // namespace referee
