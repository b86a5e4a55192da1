// Generator matrices in the session syntax of GAP, Magma and Sage, as
// `tessera export` writes them and as those systems print matrices:
//  - GAP: lists of lists, in GeneratorMatCode(...) or alone, with entries
//    0*Z(q), Z(q)^i (also Z(2^2) for Z(4)) or integers, an optional
//    "*Z(q)^0" after the matrix and an optional ", GF(q)" after that.
//    Without those, the field is the one the user gives, or else the
//    largest field of the Z(q) entries in the matrix's list: GAP prints a
//    GF(4) matrix whose entries all lie in GF(2) with Z(2) only;
//  - Magma: LinearCode<F, n | row, row, ...> and Matrix(F, [[...]]);
//  - Sage: matrix(F, [[...]]), in LinearCode(...) or alone;
// where F is GF(q) or a name given to GF(q) earlier in the file (Magma's
// F4<w> := GF(4), Sage's F4 = GF(4, 'w')). GF(4) entries over the
// generator w (or the name chosen for it, or Sage's default z2) are sums
// of 0, 1, w, w^2 (w**2 in Sage); integers are taken modulo the
// characteristic, as the systems themselves take them. Everything outside
// the matrices is skipped, so the names of lists and variables and the
// surrounding commands do not matter.
#pragma once

#include <string_view>

#include "referee/given_matrices.h"

namespace tessera::referee {

enum class AlgebraSystem { Gap, Magma, Sage };

// `defaultQ`: the field of a matrix whose text names none.
GivenMatrices parseSystemMatrices(std::string_view text, AlgebraSystem system, int defaultQ);

}  // namespace tessera::referee
