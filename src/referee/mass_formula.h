// The mass formula for self-dual codes: the codes monomially equivalent to
// C number n! (q-1)^n / |MAut(C)|, and these numbers, added over a complete
// list of classes, give the number of all self-dual codes of length n,
// which is known in closed form. Equality proves a classification complete
// and free of duplicates whatever program made it.
#pragma once

#include <gmpxx.h>

#include <string>

namespace referee {

enum class SelfDualFamily {
  Binary,      // all binary self-dual codes, n even
  DoublyEven,  // binary, every weight divisible by 4, n divisible by 8
  Ternary,     // ternary self-dual codes, n divisible by 4
};

std::string familyName(SelfDualFamily family);

// Empty when self-dual codes of the family exist at length n, else why not.
std::string lengthRefusal(SelfDualFamily family, int n);

// Binary: prod_{i=1}^{n/2-1} (2^i + 1); doubly even: prod_{i=0}^{n/2-2} (2^i + 1);
// ternary: 2 prod_{i=1}^{n/2-1} (3^i + 1).
mpz_class selfDualCodeCount(SelfDualFamily family, int n);

// n! (q-1)^n / |MAut(C)|: the number of codes monomially equivalent to C.
mpq_class equivalentCodeCount(int n, int q, const mpz_class& automorphismOrder);

}  // namespace referee
