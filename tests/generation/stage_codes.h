// Codes for the tests of the candidate test's stages: a run's Search made
// for one field and one set of restrictions, the code [A | I] written into
// its generator rows as the extension search leaves a child there, and
// arithmetic on columns by the checker's own field, which shares no table
// with the search.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "generation/run_parameters.h"
#include "generation/search.h"
#include "referee/finite_field.h"
#include "support/run_directory.h"

namespace tessera::stage_codes {

// Rows of a matrix over GF(q), entries 0..q-1.
using Matrix = std::vector<std::vector<int>>;

// A run [n, k, d; q] with every weight from 1 on allowed and no limit on
// proportional columns; the caller changes the restrictions before the
// Search is made.
inline RunParameters openParameters(int n, int k, int d, int q) {
  RunParameters p;
  p.n = n;
  p.k = k;
  p.d = d;
  p.q = q;
  for (int w = 1; w <= n; ++w) p.allowedWeight[w] = 1;
  for (int& limit : p.maxProportional) limit = kNoProportionalLimit;
  return p;
}

// The Search of a run, made in the working directory (its data directory
// goes there), with an empty code store and record lists.
inline std::unique_ptr<Search> makeSearch(const RunParameters& p, int doublyEven = 0) {
  auto search = std::make_unique<Search>(p, doublyEven, "");
  EXPECT_TRUE(search->store().reset());
  return search;
}

// Writes the code [A | I] of redundancy part `a` (m rows) into generator rows
// 1..m and makes it the code under test: the last position is the new
// coordinate of a child whose parent is rows 1..m-1.
inline void writeCode(Search& search, const Matrix& a) {
  const int m = static_cast<int>(a.size());
  const int r = static_cast<int>(a[0].size());
  for (int row = 1; row <= m; ++row) {
    for (int c = 1; c <= r; ++c) search.rows()[row][c] = a[row - 1][c - 1];
    for (int c = 1; c <= m; ++c) search.rows()[row][r + c] = c == row ? 1 : 0;
  }
  search.setCodeUnderTest(m, r + m);
}

// [A | I] as one matrix of m rows.
inline Matrix withIdentity(const Matrix& a) {
  Matrix g = a;
  const int m = static_cast<int>(a.size());
  for (int row = 0; row < m; ++row)
    for (int c = 0; c < m; ++c) g[row].push_back(c == row ? 1 : 0);
  return g;
}

inline Matrix randomMatrix(int rows, int columns, int q, std::mt19937& random) {
  Matrix a(static_cast<std::size_t>(rows), std::vector<int>(static_cast<std::size_t>(columns)));
  for (auto& row : a)
    for (int& x : row) x = static_cast<int>(random() % static_cast<unsigned>(q));
  return a;
}

// A (m rows, r columns) whose columns are nonzero multiples of columns
// drawn from a pool of `points` nonzero columns (entries below `entries`,
// q by default): repeated and proportional columns give the code symmetry.
inline Matrix randomRepeatedColumns(int m, int r, int q, int points, std::mt19937& random,
                                    int entries = 0) {
  const referee::FiniteField f(q);
  const auto draw = [&random](int below) {
    return static_cast<int>(random() % static_cast<unsigned>(below));
  };
  std::vector<std::vector<int>> pool;
  while (static_cast<int>(pool.size()) < points) {
    std::vector<int> x(static_cast<std::size_t>(m));
    for (int& v : x) v = draw(entries > 0 ? entries : q);
    if (std::any_of(x.begin(), x.end(), [](int v) { return v != 0; })) pool.push_back(x);
  }
  Matrix a(static_cast<std::size_t>(m));
  for (int c = 0; c < r; ++c) {
    const std::vector<int>& x = pool[static_cast<std::size_t>(draw(points))];
    const int s = entries > 0 ? 1 : 1 + draw(q - 1);
    for (int row = 0; row < m; ++row)
      a[row].push_back(
          f.mul(static_cast<referee::Element>(s), static_cast<referee::Element>(x[row])));
  }
  return a;
}

// Sum of x_p * conj(y_p): the Hermitian product over GF(4), the Euclidean
// one over the other fields.
inline int innerProduct(const referee::FiniteField& f, const std::vector<int>& x,
                        const std::vector<int>& y) {
  referee::Element sum = 0;
  for (std::size_t p = 0; p < x.size(); ++p)
    sum = f.add(sum, f.mul(static_cast<referee::Element>(x[p]),
                           f.conjugate(static_cast<referee::Element>(y[p]))));
  return sum;
}

inline int weightOf(const std::vector<int>& x) {
  int w = 0;
  for (int v : x) w += v != 0;
  return w;
}

// Rank of the rows over GF(q), by elimination in the checker's field.
inline int rankOf(const referee::FiniteField& f, Matrix rows) {
  int rank = 0;
  const int columns = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  for (int c = 0; c < columns && rank < static_cast<int>(rows.size()); ++c) {
    int pivot = rank;
    while (pivot < static_cast<int>(rows.size()) && rows[pivot][c] == 0) ++pivot;
    if (pivot == static_cast<int>(rows.size())) continue;
    std::swap(rows[pivot], rows[rank]);
    const auto scale = f.inv(static_cast<referee::Element>(rows[rank][c]));
    for (int& x : rows[rank]) x = f.mul(scale, static_cast<referee::Element>(x));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      if (i == rank || rows[i][c] == 0) continue;
      const auto factor = static_cast<referee::Element>(rows[i][c]);
      for (int j = 0; j < columns; ++j)
        rows[i][j] = f.sub(static_cast<referee::Element>(rows[i][j]),
                           f.mul(factor, static_cast<referee::Element>(rows[rank][j])));
    }
    ++rank;
  }
  return rank;
}

}  // namespace tessera::stage_codes
