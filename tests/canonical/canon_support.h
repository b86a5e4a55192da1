// Helpers shared by the canonical-form tests: small 0/1 matrices, the
// structures that make canonical labelling hard, and one call that runs the
// canonical form and collects everything it leaves behind.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "canonical/labeller.h"
#include "records/matrix_records.h"

namespace tessera::canontest {

struct Matrix01 {
  int rows = 0;
  int cols = 0;
  std::vector<std::uint8_t> e;  // row-major, 0-based
  Matrix01() = default;
  Matrix01(int r, int c) : rows(r), cols(c), e(static_cast<std::size_t>(r) * c, 0) {}
  std::uint8_t& at(int r, int c) { return e[static_cast<std::size_t>(r) * cols + c]; }
  std::uint8_t at(int r, int c) const { return e[static_cast<std::size_t>(r) * cols + c]; }
  bool operator==(const Matrix01&) const = default;
};

inline Matrix01 fromRows(const std::vector<std::vector<int>>& rows) {
  Matrix01 m(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) m.at(r, c) = static_cast<std::uint8_t>(rows[r][c]);
  return m;
}

// The matrix and colours the tests label, and the labeller they share (so
// that it grows and shrinks its inputs as the program's does).
inline ByteMatrix& testMatrix() {
  static ByteMatrix m;
  return m;
}
inline std::vector<int>& testColours() {
  static std::vector<int> c;
  return c;
}
inline CanonicalLabeller& labeller() {
  static CanonicalLabeller l;
  return l;
}

// Loads the test matrix (and the colours, 1-based values, one per column).
inline void load(const Matrix01& m, const std::vector<int>& colours = {}) {
  ByteMatrix& t = testMatrix();
  t = ensureByteMatrix(t, m.rows, m.cols, 2);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) t.a[r + 1][c + 1] = m.at(r, c);
  testColours().assign(1, 0);
  testColours().insert(testColours().end(), colours.begin(), colours.end());
}

inline const int* loadedColours() {
  return testColours().size() > 1 ? testColours().data() : nullptr;
}

struct CanonResult {
  std::vector<int> colOrder;  // 1-based input columns by canonical position
  std::vector<int> rowOrder;
  Matrix01 relabelled;
  std::uint32_t cert = 0;
  std::vector<int> orbit;  // orbit number of column c at index c - 1
  int bestDepth = 0;
  bool operator==(const CanonResult&) const = default;
};

inline CanonResult collect(const Matrix01& m, const CanonicalLabeller& l = labeller()) {
  CanonResult out;
  for (int i = 1; i <= m.cols; ++i) out.colOrder.push_back(l.canonicalColumn(i));
  for (int j = 1; j <= m.rows; ++j) out.rowOrder.push_back(l.canonicalRow(j));
  out.relabelled = Matrix01(m.rows, m.cols);
  for (int j = 0; j < m.rows; ++j)
    for (int i = 0; i < m.cols; ++i)
      out.relabelled.at(j, i) = m.at(out.rowOrder[j] - 1, out.colOrder[i] - 1);
  out.cert = l.certificate();
  for (int c = 1; c <= m.cols; ++c) out.orbit.push_back(l.columnOrbit(c));
  out.bestDepth = l.canonicalDepth();
  return out;
}

inline CanonResult canonicalOf(const Matrix01& m, const std::vector<int>& colours = {},
                               CanonicalLabeller& l = labeller()) {
  load(m, colours);
  l.label(testMatrix(), loadedColours());
  return collect(m, l);
}

inline bool isPermutation(std::vector<int> v, int n) {
  std::sort(v.begin(), v.end());
  for (int i = 0; i < n; ++i)
    if (v[i] != i + 1) return false;
  return static_cast<int>(v.size()) == n;
}

inline std::vector<int> randomPermutation(int n, std::mt19937& rng) {
  std::vector<int> p(n);
  std::iota(p.begin(), p.end(), 0);
  std::shuffle(p.begin(), p.end(), rng);
  return p;
}

// N(r, c) = M(rowFrom[r], colFrom[c]).
inline Matrix01 permuted(const Matrix01& m, const std::vector<int>& rowFrom,
                         const std::vector<int>& colFrom) {
  Matrix01 n(m.rows, m.cols);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) n.at(r, c) = m.at(rowFrom[r], colFrom[c]);
  return n;
}

inline Matrix01 randomMatrix(int rows, int cols, double density, std::mt19937& rng) {
  std::bernoulli_distribution bit(density);
  Matrix01 m(rows, cols);
  for (auto& x : m.e) x = bit(rng) ? 1 : 0;
  return m;
}

// ---- structures -----------------------------------------------------------

// GF(q) for q = 2, 3, 4, 5, 7: addition and multiplication tables.
struct SmallField {
  int q;
  std::vector<int> add, mul;
  explicit SmallField(int order) : q(order), add(order * order), mul(order * order) {
    for (int a = 0; a < q; ++a)
      for (int b = 0; b < q; ++b) {
        if (q == 4) {
          add[a * q + b] = a ^ b;
          // elements 0, 1, w, w^2 = w + 1
          static const int log4[4] = {-1, 0, 1, 2};
          static const int exp4[3] = {1, 2, 3};
          mul[a * q + b] = (a == 0 || b == 0) ? 0 : exp4[(log4[a] + log4[b]) % 3];
        } else {
          add[a * q + b] = (a + b) % q;
          mul[a * q + b] = (a * b) % q;
        }
      }
  }
  int plus(int a, int b) const { return add[a * q + b]; }
  int times(int a, int b) const { return mul[a * q + b]; }
};

// Point-line incidence of the projective plane of order q (q^2 + q + 1 of each).
inline Matrix01 projectivePlane(int q) {
  SmallField f(q);
  std::vector<std::vector<int>> points;  // normalised: first nonzero coordinate 1
  for (int a = 0; a < q; ++a)
    for (int b = 0; b < q; ++b)
      for (int c = 0; c < q; ++c) {
        const int v[3] = {a, b, c};
        int lead = 0;
        while (lead < 3 && v[lead] == 0) ++lead;
        if (lead < 3 && v[lead] == 1) points.push_back({a, b, c});
      }
  const int n = static_cast<int>(points.size());
  Matrix01 m(n, n);
  for (int p = 0; p < n; ++p)
    for (int l = 0; l < n; ++l) {
      int dot = 0;
      for (int i = 0; i < 3; ++i) dot = f.plus(dot, f.times(points[p][i], points[l][i]));
      m.at(p, l) = dot == 0 ? 1 : 0;
    }
  return m;
}

// Sylvester Hadamard matrix of order 2^k as 0/1 (1 for the entries -1).
inline Matrix01 sylvesterHadamard(int order) {
  Matrix01 m(order, order);
  for (int i = 0; i < order; ++i)
    for (int j = 0; j < order; ++j)
      m.at(i, j) = __builtin_popcount(static_cast<unsigned>(i & j)) & 1;
  return m;
}

// Paley Hadamard matrix of order p + 1 (p = 3 mod 4 prime) as 0/1.
inline Matrix01 paleyHadamard(int p) {
  std::vector<int> chi(p, -1);
  chi[0] = 0;
  for (int x = 1; x < p; ++x) chi[(x * x) % p] = 1;
  const int n = p + 1;
  std::vector<std::vector<int>> h(n, std::vector<int>(n, 1));
  for (int i = 1; i < n; ++i) {
    h[i][0] = -1;
    for (int j = 1; j < n; ++j) h[i][j] = (i == j) ? 1 : chi[((j - i) % p + p) % p];
  }
  Matrix01 m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m.at(i, j) = h[i][j] < 0 ? 1 : 0;
  return m;
}

// All codewords spanned by the generator rows (bit c of a word = coordinate c).
inline std::vector<std::uint32_t> spanOf(const std::vector<std::uint32_t>& generators) {
  std::vector<std::uint32_t> words{0};
  for (std::uint32_t g : generators) {
    const std::size_t size = words.size();
    for (std::size_t i = 0; i < size; ++i) words.push_back(words[i] ^ g);
  }
  return words;
}

// Word-by-coordinate incidence of the words of the given weights (all
// nonzero words when the list is empty).
inline Matrix01 wordIncidence(const std::vector<std::uint32_t>& words, int length,
                              const std::vector<int>& weights = {}) {
  std::vector<std::uint32_t> chosen;
  for (std::uint32_t w : words) {
    const int weight = __builtin_popcount(w);
    if (weight == 0) continue;
    if (weights.empty() || std::find(weights.begin(), weights.end(), weight) != weights.end())
      chosen.push_back(w);
  }
  Matrix01 m(static_cast<int>(chosen.size()), length);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < length; ++c) m.at(r, c) = (chosen[r] >> c) & 1;
  return m;
}

inline std::vector<std::uint32_t> hammingCode() {
  // [7,4]: column c of the parity-check matrix is c + 1 in binary.
  return spanOf({0b0000111, 0b0011001, 0b0101010, 0b1001011});
}

// Extended binary Golay code: shifts of the generator polynomial
// x^11 + x^10 + x^6 + x^5 + x^4 + x^2 + 1 of the cyclic [23,12] code, plus
// an overall parity coordinate.
inline std::vector<std::uint32_t> golayCode() {
  const std::uint32_t g =
      (1u << 11) | (1u << 10) | (1u << 6) | (1u << 5) | (1u << 4) | (1u << 2) | 1u;
  std::vector<std::uint32_t> generators;
  for (int s = 0; s < 12; ++s) {
    std::uint32_t w = g << s;
    if (__builtin_popcount(w) & 1) w |= 1u << 23;
    generators.push_back(w);
  }
  return spanOf(generators);
}

inline Matrix01 disjointCopies(const Matrix01& block, int copies) {
  Matrix01 m(block.rows * copies, block.cols * copies);
  for (int k = 0; k < copies; ++k)
    for (int r = 0; r < block.rows; ++r)
      for (int c = 0; c < block.cols; ++c)
        m.at(k * block.rows + r, k * block.cols + c) = block.at(r, c);
  return m;
}

inline Matrix01 identity(int n) {
  Matrix01 m(n, n);
  for (int i = 0; i < n; ++i) m.at(i, i) = 1;
  return m;
}

// Vertex-edge incidence of the cycle of length n (2-regular bipartite).
inline Matrix01 cycleIncidence(int n) {
  Matrix01 m(n, n);
  for (int i = 0; i < n; ++i) {
    m.at(i, i) = 1;
    m.at((i + 1) % n, i) = 1;
  }
  return m;
}

// Circulant with the given first-row support: a k-regular bipartite graph.
inline Matrix01 circulant(int n, const std::vector<int>& support) {
  Matrix01 m(n, n);
  for (int i = 0; i < n; ++i)
    for (int s : support) m.at(i, (i + s) % n) = 1;
  return m;
}

// A k-regular bipartite graph on n + n vertices: the union of k disjoint
// random permutation matrices.
inline Matrix01 randomRegularBipartite(int n, int k, std::mt19937& rng) {
  for (;;) {
    Matrix01 m(n, n);
    bool clash = false;
    for (int t = 0; t < k && !clash; ++t) {
      const std::vector<int> p = randomPermutation(n, rng);
      for (int i = 0; i < n; ++i) {
        if (m.at(i, p[i]) != 0) clash = true;
        m.at(i, p[i]) = 1;
      }
    }
    if (!clash) return m;
  }
}

}  // namespace tessera::canontest
