// Monomial maps tried one by one, as a reference for small codes: every
// permutation of the coordinates with every choice of nonzero scalars.
#pragma once

#include <algorithm>
#include <numeric>
#include <vector>

#include "referee/code_algebra.h"
#include "referee/finite_field.h"

namespace monomial_brute {

using referee::Element;
using referee::FiniteField;
using referee::Matrix;
using referee::Row;

// Entry i of the image is scalar[i] * word[perm[i]].
inline Row image(const FiniteField& field, const Row& word, const std::vector<int>& perm,
                 const std::vector<Element>& scalar) {
  Row out(word.size());
  for (std::size_t i = 0; i < word.size(); ++i) out[i] = field.mul(scalar[i], word[perm[i]]);
  return out;
}

inline bool inRowSpace(const FiniteField& field, const Matrix& echelon, const Row& word) {
  Matrix extended = echelon;
  extended.push_back(word);
  return referee::rankOf(field, extended) == static_cast<int>(echelon.size());
}

// Calls visit(perm, scalar) for every monomial map of length n.
template <class Visit>
void forEachMonomialMap(const FiniteField& field, int n, Visit visit) {
  std::vector<int> perm(static_cast<std::size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  do {
    std::vector<int> digits(static_cast<std::size_t>(n), 0);
    while (true) {
      std::vector<Element> scalar(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) scalar[i] = field.power(digits[i]);
      visit(perm, scalar);
      int i = 0;
      while (i < n && ++digits[i] == field.order() - 1) digits[i++] = 0;
      if (i == n) break;
    }
  } while (std::next_permutation(perm.begin(), perm.end()));
}

inline bool mapsInto(const FiniteField& field, const Matrix& from, const Matrix& toEchelon,
                     const std::vector<int>& perm, const std::vector<Element>& scalar) {
  for (const Row& row : from)
    if (!inRowSpace(field, toEchelon, image(field, row, perm, scalar))) return false;
  return true;
}

inline long automorphismCount(const FiniteField& field, const Matrix& echelon) {
  long count = 0;
  forEachMonomialMap(field, static_cast<int>(echelon[0].size()),
                     [&](const std::vector<int>& perm, const std::vector<Element>& scalar) {
                       count += mapsInto(field, echelon, echelon, perm, scalar);
                     });
  return count;
}

inline bool equivalent(const FiniteField& field, const Matrix& a, const Matrix& bEchelon) {
  if (a.size() != bEchelon.size()) return false;
  bool found = false;
  forEachMonomialMap(field, static_cast<int>(a[0].size()),
                     [&](const std::vector<int>& perm, const std::vector<Element>& scalar) {
                       found = found || mapsInto(field, a, bEchelon, perm, scalar);
                     });
  return found;
}

}  // namespace monomial_brute
