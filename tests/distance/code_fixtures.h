// Codes for the distance tests and benchmarks, and a brute-force reference
// that enumerates every combination of the rows.
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "distance/dual_code.h"
#include "distance/information_sets.h"
#include "distance/minimum_distance.h"
#include "distance/weight_distribution.h"
#include "field/field_tables.h"
#include "records/matrix_records.h"

namespace tessera::fixtures {

// The field of the code under test, and the engine the distance tests ask,
// kept from call to call as a run keeps its own.
inline Field testField{2};
inline DistanceEngine engine{testField};

using Row = std::vector<int>;
using Rows = std::vector<Row>;

// The field of the next codes: GF(q), with its words in bit planes (q <= 4)
// when `packed`, else in bytes.
inline void useField(int q, bool packed) {
  testField = Field(q, packed ? WordLayout::bitPlanes : WordLayout::bytes);
}

// A code record with rows 1..k and columns 1..n; dim = k, d = 0.
inline ByteMatrix makeCode(const Rows& rows, int q) {
  const int k = static_cast<int>(rows.size());
  const int n = k == 0 ? 0 : static_cast<int>(rows[0].size());
  ByteMatrix code = createByteMatrix(ByteMatrix{}, k, n, q);
  for (int i = 1; i <= k; ++i)
    for (int c = 1; c <= n; ++c) code.a[i][c] = static_cast<Byte>(rows[i - 1][c - 1]);
  code.dim = k;
  return code;
}

// Owns a code record for the length of a test.
struct CodeRecord {
  ByteMatrix code;
  CodeRecord(const Rows& rows, int q) : code(makeCode(rows, q)) {}
  ~CodeRecord() { releaseByteMatrix(code); }
  CodeRecord(const CodeRecord&) = delete;
  CodeRecord& operator=(const CodeRecord&) = delete;
};

inline int weightOf(const Row& w) {
  int x = 0;
  for (int v : w) x += v != 0;
  return x;
}

// Every distinct nonzero codeword, found by running through all q^k
// coefficient vectors.
inline std::set<Row> allWordsByBruteForce(const Rows& rows, int q) {
  const int k = static_cast<int>(rows.size());
  const int n = k == 0 ? 0 : static_cast<int>(rows[0].size());
  std::set<Row> words;
  std::vector<int> coefficient(k, 0);
  for (;;) {
    Row w(n, 0);
    for (int i = 0; i < k; ++i)
      for (int c = 0; c < n; ++c)
        w[c] = testField.add()[w[c]][testField.mul()[coefficient[i]][rows[i][c]]];
    if (weightOf(w) > 0) words.insert(w);
    int i = 0;
    while (i < k && ++coefficient[i] == q) coefficient[i++] = 0;
    if (i == k) break;
  }
  return words;
}

struct Reference {
  int n = 0;
  int rank = 0;
  int minimumDistance = 0;                     // 0 for the zero code
  std::vector<std::uint64_t> classesOfWeight;  // per weight, words / (q - 1)
  std::set<Row> words;
};

inline Reference referenceFor(const Rows& rows, int q) {
  Reference ref;
  ref.n = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  ref.words = allWordsByBruteForce(rows, q);
  ref.classesOfWeight.assign(ref.n + 1, 0);
  for (const Row& w : ref.words) {
    const int x = weightOf(w);
    ++ref.classesOfWeight[x];
    if (ref.minimumDistance == 0 || x < ref.minimumDistance) ref.minimumDistance = x;
  }
  for (auto& count : ref.classesOfWeight) count /= static_cast<std::uint64_t>(q - 1);
  std::uint64_t total = ref.words.size() + 1;
  while (total > 1) {
    total /= static_cast<std::uint64_t>(q);
    ++ref.rank;
  }
  return ref;
}

// ---- random codes with the awkward features --------------------------------

struct RandomCodeShape {
  int q;
  int k;
  int n;
  bool zeroColumns;
  bool repeatedColumns;
  bool dependentRow;
};

inline Rows randomCode(const RandomCodeShape& shape, std::mt19937& rng) {
  std::uniform_int_distribution<int> element(0, shape.q - 1);
  std::uniform_int_distribution<int> column(0, shape.n - 1);
  Rows rows(shape.k, Row(shape.n, 0));
  for (auto& row : rows)
    for (int& x : row) x = element(rng);
  if (shape.zeroColumns)
    for (int t = 0; t < 2; ++t) {
      const int c = column(rng);
      for (auto& row : rows) row[c] = 0;
    }
  if (shape.repeatedColumns)
    for (int t = 0; t < 2; ++t) {
      const int from = column(rng);
      const int to = column(rng);
      const int factor = 1 + element(rng) % (shape.q - 1);
      for (auto& row : rows) row[to] = testField.mul()[factor][row[from]];
    }
  if (shape.dependentRow && shape.k >= 2) {
    Row& last = rows.back();
    for (int c = 0; c < shape.n; ++c) last[c] = 0;
    for (int i = 0; i + 1 < shape.k; ++i) {
      const int factor = element(rng);
      for (int c = 0; c < shape.n; ++c)
        last[c] = testField.add()[last[c]][testField.mul()[factor][rows[i][c]]];
    }
  }
  return rows;
}

// ---- polynomial (cyclic) codes ---------------------------------------------

// The rows x^i g(x), i = 0..p - 1 - deg g, of the cyclic code of length p.
inline Rows cyclicRows(const Row& g, int p) {
  const int degree = static_cast<int>(g.size()) - 1;
  Rows rows;
  for (int i = 0; i + degree < p; ++i) {
    Row row(p, 0);
    for (int j = 0; j <= degree; ++j) row[i + j] = g[j];
    rows.push_back(row);
  }
  return rows;
}

// Appends the coordinate that makes every row sum to zero.
inline Rows extendByParity(Rows rows) {
  for (Row& row : rows) {
    int sum = 0;
    for (int x : row) sum = testField.add()[sum][x];
    row.push_back(testField.neg()[sum]);
  }
  return rows;
}

// Remainder of `a` modulo the monic `g` (coefficients from x^0).
inline bool divides(const Row& g, Row a) {
  const int dg = static_cast<int>(g.size()) - 1;
  for (int i = static_cast<int>(a.size()) - 1; i >= dg; --i) {
    const int lead = a[i];
    if (lead == 0) continue;
    for (int j = 0; j <= dg; ++j)
      a[i - dg + j] = testField.add()[a[i - dg + j]][testField.neg()[testField.mul()[lead][g[j]]]];
  }
  for (int i = 0; i < dg; ++i)
    if (a[i] != 0) return false;
  return true;
}

// The quadratic-residue code of prime length p over GF(q) (q a residue mod p),
// from the first monic divisor of degree (p - 1)/2 of (x^p - 1)/(x - 1)
// other than powers of (x - 1); both such divisors give equivalent codes.
// Found by search, so only for small (p - 1)/2 (q^((p-1)/2) candidates).
inline Rows quadraticResidueBySearch(int p, int q) {
  const int degree = (p - 1) / 2;
  Row xp(p + 1, 0);
  xp[0] = testField.neg()[1];
  xp[p] = 1;
  Row g(degree + 1, 0);
  g[degree] = 1;
  for (;;) {
    int i = 0;
    while (i < degree && ++g[i] == q) g[i++] = 0;
    if (i == degree) return {};
    if (g[0] != 0 && divides(g, xp)) {
      // Skip divisors containing x - 1: the QR factor has g(1) != 0.
      int atOne = 0;
      for (int x : g) atOne = testField.add()[atOne][x];
      if (atOne != 0) return cyclicRows(g, p);
    }
  }
}

// The binary quadratic-residue code of prime length p = -1 mod 8, spanned by
// the cyclic shifts of an idempotent: of the four candidates built from the
// residues and non-residues, the one whose shifts have rank (p + 1)/2.
inline Rows binaryQuadraticResidue(int p) {
  std::vector<bool> residue(p, false);
  for (int x = 1; x < p; ++x) residue[(x * x) % p] = true;
  for (int variant = 0; variant < 4; ++variant) {
    Row e(p, 0);
    for (int x = 1; x < p; ++x) e[x] = residue[x] == (variant % 2 == 0) ? 1 : 0;
    e[0] = variant / 2;
    Rows shifts;
    for (int s = 0; s < p; ++s) {
      Row row(p, 0);
      for (int c = 0; c < p; ++c) row[(c + s) % p] = e[c];
      shifts.push_back(row);
    }
    // Row-reduce to a basis; each basis row is cleared at the pivots of the
    // rows before it, so one pass in insertion order reduces a new row.
    Rows basis;
    std::vector<int> pivots;
    for (Row row : shifts) {
      for (std::size_t i = 0; i < basis.size(); ++i)
        if (row[pivots[i]] != 0)
          for (int c = 0; c < p; ++c) row[c] ^= basis[i][c];
      for (int c = 0; c < p; ++c)
        if (row[c] != 0) {
          basis.push_back(row);
          pivots.push_back(c);
          break;
        }
    }
    if (static_cast<int>(basis.size()) == (p + 1) / 2) return basis;
  }
  return {};
}

inline Rows hamming743() {
  return {
      {1, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 1, 0, 1}, {0, 0, 1, 0, 0, 1, 1}, {0, 0, 0, 1, 1, 1, 1}};
}

// The hexacode over GF(4) (2 = w, 3 = w^2).
inline Rows hexacode() { return {{1, 0, 0, 1, 2, 2}, {0, 1, 0, 2, 1, 2}, {0, 0, 1, 2, 2, 1}}; }

inline Rows randomRows(int k, int n, int q, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> element(0, q - 1);
  Rows rows(k, Row(n, 0));
  for (auto& row : rows)
    for (int& x : row) x = element(rng);
  return rows;
}

}  // namespace tessera::fixtures
