// Classical codes built from their textbook constructions, for the checks
// of the referee.
#pragma once

#include <vector>

#include "referee/code_records.h"

namespace tessera::known_codes {

using referee::Element;
using referee::Matrix;
using referee::Row;

// [I | A]: the identity followed by a redundancy part.
inline Matrix systematic(const Matrix& redundancy) {
  const std::size_t k = redundancy.size();
  Matrix rows;
  for (std::size_t i = 0; i < k; ++i) {
    Row row(k, 0);
    row[i] = 1;
    row.insert(row.end(), redundancy[i].begin(), redundancy[i].end());
    rows.push_back(row);
  }
  return rows;
}

// The binary Hamming code [7,4,3]: columns of the check matrix are the
// seven nonzero vectors of GF(2)^3.
inline Matrix hamming7() { return systematic({{1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}); }

// [I | A] with A = [[0, 1...1], [1, C]] bordered around the p x p circulant
// C whose row i has entry value(j - i mod p) at column j.
template <class Value>
Matrix borderedCirculant(int p, Value value) {
  Matrix a;
  Row first(1, 0);
  first.insert(first.end(), static_cast<std::size_t>(p), 1);
  a.push_back(first);
  for (int i = 0; i < p; ++i) {
    Row row(1, 1);
    for (int j = 0; j < p; ++j) row.push_back(value(((j - i) % p + p) % p));
    a.push_back(row);
  }
  return systematic(a);
}

inline bool isSquareModulo(int x, int p) {
  for (int y = 1; y < p; ++y)
    if (y * y % p == x) return true;
  return false;
}

// The extended binary Golay code [24,12,8]: the circulant of 0 and the
// quadratic residues mod 11, bordered.
inline Matrix golay24() {
  return borderedCirculant(
      11, [](int x) { return static_cast<Element>(x == 0 || isSquareModulo(x, 11)); });
}

// The ternary Golay code [12,6,6] (Paley): the circulant of the quadratic
// character mod 5, bordered.
inline Matrix ternaryGolay12() {
  return borderedCirculant(5, [](int x) {
    return static_cast<Element>(x == 0 ? 0 : isSquareModulo(x, 5) ? 1 : 2);
  });
}

// The hexacode [6,3,4] over GF(4): [I | w-circulant].
inline Matrix hexacode() { return systematic({{1, 2, 2}, {2, 1, 2}, {2, 2, 1}}); }

}  // namespace tessera::known_codes
