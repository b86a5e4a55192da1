// The mass formula for self-dual codes: the codes monomially equivalent to
// C number n! (q-1)^n / |MAut(C)|, and the self-dual ones among them, added
// over a complete list of classes, give the number of all self-dual codes
// of length n, which is known in closed form. Equality proves a
// classification complete and free of duplicates whatever program made it.
//
// Over GF(2), GF(3) and (Hermitian) GF(4) every code equivalent to a
// self-dual code is self-dual. Over GF(5) and GF(7) scaling a coordinate by
// a multiplies the inner product there by a^2, so only a share of the class
// is self-dual: the codes C diag(a) with C self-dual under the form
// diag(a_1^2, ..., a_n^2). Each of the ((q-1)/2)^n forms of nonzero squares
// comes from 2^n scalings, so that share is the share of those forms under
// which C is self-dual.
#pragma once

#include <gmpxx.h>

#include <string>

#include "referee/code_records.h"
#include "referee/finite_field.h"

namespace tessera::referee {

enum class SelfDualFamily {
  Binary,      // all binary self-dual codes, n even
  DoublyEven,  // binary, every weight divisible by 4, n divisible by 8
  Ternary,     // ternary self-dual codes, n divisible by 4
  Quinary,     // self-dual codes over GF(5) (Euclidean), n even
  Septenary,   // self-dual codes over GF(7) (Euclidean), n divisible by 4
};

std::string familyName(SelfDualFamily family);

// Empty when self-dual codes of the family exist at length n, else why not.
std::string lengthRefusal(SelfDualFamily family, int n);

// The weights the family's codes can have: the multiples of 2, 4 or 3 for
// the binary, doubly-even and ternary ones; over GF(5) every weight but 1
// and 3, over GF(7) every weight from 3 on (a word orthogonal to itself
// needs that many nonzero squares to add up to 0).
bool familyHasWeight(SelfDualFamily family, int w);

// Binary: prod_{i=1}^{n/2-1} (2^i + 1); doubly even: prod_{i=0}^{n/2-2} (2^i + 1);
// odd q (with (-1)^(n/2) a square in GF(q), as the lengths above ensure):
// 2 prod_{i=1}^{n/2-1} (q^i + 1).
mpz_class selfDualCodeCount(SelfDualFamily family, int n);

// n! (q-1)^n / |MAut(C)|: the number of codes monomially equivalent to C.
mpq_class equivalentCodeCount(int n, int q, const mpz_class& automorphismOrder);

// The forms diag(s_1, ..., s_n), every s_p a nonzero square, under which
// the code of `rows` (length n) is orthogonal to itself.
mpz_class squareFormCount(const FiniteField& field, const Matrix& rows, int n);

// Of the codes monomially equivalent to the self-dual code of `rows`, the
// number that are self-dual: equivalentCodeCount times the share of the
// square forms under which it is self-dual (all of them for q <= 4).
mpq_class selfDualCodesInClass(const FiniteField& field, const Matrix& rows, int n,
                               const mpz_class& automorphismOrder);

}  // namespace tessera::referee
