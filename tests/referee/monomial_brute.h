// Monomial maps tried one by one, as a reference for small codes: every
// permutation of the coordinates with every choice of nonzero scalars.
#pragma once

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "referee/code_algebra.h"
#include "referee/finite_field.h"

namespace tessera {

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

namespace monomial_brute {

// A random code of the given shape with full rank, as reduced echelon rows.
template <class Random>
Matrix randomCode(const FiniteField& field, int n, int k, Random& random) {
  std::uniform_int_distribution<int> entry(0, field.order() - 1);
  while (true) {
    Matrix rows(static_cast<std::size_t>(k), Row(static_cast<std::size_t>(n)));
    for (Row& row : rows)
      for (Element& x : row) x = static_cast<Element>(entry(random));
    if (referee::rankOf(field, rows) == k) return referee::reducedEchelon(field, rows);
  }
}

// The rows under a random permutation with random nonzero scalars, then
// mixed by random row operations, so that neither the columns nor the
// basis give the map away.
template <class Random>
Matrix randomEquivalentBasis(const FiniteField& field, const Matrix& rows, Random& random) {
  const int n = static_cast<int>(rows[0].size());
  std::vector<int> perm(static_cast<std::size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), random);
  std::uniform_int_distribution<int> exponent(0, field.order() - 2);
  std::vector<Element> scalar(static_cast<std::size_t>(n));
  for (Element& s : scalar) s = field.power(exponent(random));
  Matrix out;
  for (const Row& row : rows) out.push_back(image(field, row, perm, scalar));
  std::uniform_int_distribution<std::size_t> pick(0, out.size() - 1);
  std::uniform_int_distribution<int> factor(0, field.order() - 1);
  for (std::size_t step = 0; step < 3 * out.size() && out.size() > 1; ++step) {
    const std::size_t to = pick(random);
    const std::size_t from = pick(random);
    if (to == from) continue;
    const Element f = static_cast<Element>(factor(random));
    for (std::size_t c = 0; c < out[to].size(); ++c)
      out[to][c] = field.add(out[to][c], field.mul(f, out[from][c]));
  }
  return out;
}

}  // namespace monomial_brute

}  // namespace tessera
