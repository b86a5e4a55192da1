/*
 * Reduces rows over GF(q) by Gauss-Jordan elimination, and builds on that form the rank, a dual
 * basis from the pivot columns, and the codeword walk. The walk turns its basis into per-row step
 * vectors once, then visits every codeword with an incrementally kept weight. enumerateWeights
 * tallies those weights, and macWilliamsTransform turns a code's distribution into its dual's with
 * exact big-integer arithmetic. dualBasis expects the output of reducedEchelon.
 */
#include "referee/code_algebra.h"

#include <utility>

namespace tessera::referee {

Matrix reducedEchelon(const FiniteField& field, Matrix rows) {
  // Every row is taken to have the first row's length; no rows give rank 0.
  const std::size_t length = rows.empty() ? 0 : rows[0].size();
  std::size_t rank = 0;
  for (std::size_t column = 0; column < length && rank < rows.size(); ++column) {
    std::size_t pivot = rank;
    while (pivot < rows.size() && rows[pivot][column] == 0) ++pivot;
    if (pivot == rows.size()) continue;
    std::swap(rows[rank], rows[pivot]);
    // Scaling the pivot to 1 keeps the later elimination factors equal to the entries themselves,
    // which dualBasis relies on.
    const Element scale = field.inv(rows[rank][column]);
    for (Element& x : rows[rank]) x = field.mul(x, scale);
    // Clearing the column in rows above as well as below the pivot makes the form reduced, not
    // just echelon.
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const Element factor = rows[r][column];
      if (r == rank || factor == 0) continue;
      for (std::size_t c = 0; c < length; ++c)
        rows[r][c] = field.sub(rows[r][c], field.mul(factor, rows[rank][c]));
    }
    ++rank;
  }
  // Rows from rank on are all zero after elimination.
  rows.resize(rank);
  return rows;
}

int rankOf(const FiniteField& field, const Matrix& rows) {
  return static_cast<int>(reducedEchelon(field, rows).size());
}

Matrix dualBasis(const FiniteField& field, const Matrix& echelon, int length) {
  std::vector<int> pivotOfRow;
  std::vector<bool> isPivot(static_cast<std::size_t>(length), false);
  for (const Row& row : echelon) {
    // Each echelon row is nonzero and reduced, so this stops at its pivot, whose column is zero in
    // every other row.
    int c = 0;
    while (row[c] == 0) ++c;
    pivotOfRow.push_back(c);
    isPivot[c] = true;
  }
  // For a free column f: 1 at f and -R[i][f] at the pivot of row i; its
  // product with row i is R[i][f] - R[i][f] = 0.
  Matrix dual;
  for (int f = 0; f < length; ++f) {
    if (isPivot[f]) continue;
    Row h(static_cast<std::size_t>(length), 0);
    h[f] = 1;
    for (std::size_t i = 0; i < echelon.size(); ++i) h[pivotOfRow[i]] = field.neg(echelon[i][f]);
    dual.push_back(std::move(h));
  }
  return dual;
}

Matrix conjugateRows(const FiniteField& field, const Matrix& rows) {
  Matrix image = rows;
  for (Row& row : image)
    for (Element& x : row) x = field.conjugate(x);
  return image;
}

std::uint64_t codewordCount(int q, int dimension) {
  constexpr std::uint64_t kCeiling = std::uint64_t{1} << 62;
  std::uint64_t count = 1;
  for (int i = 0; i < dimension; ++i) {
    // Checked before multiplying so the product cannot pass 2^62: q = 2, dimension 63 reaches 2^62
    // and then returns 0.
    if (count > kCeiling / static_cast<std::uint64_t>(q)) return 0;
    count *= static_cast<std::uint64_t>(q);
  }
  return count;
}

CodewordWalk::CodewordWalk(const FiniteField& field, const Matrix& basis, int length)
    : field_(field), word_(static_cast<std::size_t>(length), 0) {
  const int q = field.order();
  for (const Row& row : basis) {
    std::vector<int> support;
    for (int c = 0; c < length; ++c)
      if (row[c] != 0) support.push_back(c);
    std::vector<Row> steps(static_cast<std::size_t>(q));
    for (int coefficient = 0; coefficient < q; ++coefficient) {
      // Coefficient q-1 steps back to 0, so after the q steps of walk the row's contribution is
      // gone again and the parent level sees its word unchanged.
      const Element next = static_cast<Element>((coefficient + 1) % q);
      const Element change = field.sub(next, static_cast<Element>(coefficient));
      for (int c : support) steps[coefficient].push_back(field.mul(change, row[c]));
    }
    support_.push_back(std::move(support));
    steps_.push_back(std::move(steps));
  }
}

void CodewordWalk::step(std::size_t row, int coefficient) {
  const std::vector<int>& support = support_[row];
  const Row& change = steps_[row][coefficient];
  for (std::size_t j = 0; j < support.size(); ++j) {
    const int c = support[j];
    const Element before = word_[c];
    const Element after = field_.add(before, change[j]);
    // Only the row's support changes, so the weight moves by the nonzero entries gained minus
    // those lost.
    weight_ += (after != 0) - (before != 0);
    word_[c] = after;
  }
}

WeightDistribution enumerateWeights(const FiniteField& field, const Matrix& basis, int length) {
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(length) + 1, 0);
  // Weights range 0..length, so counts has a slot for each.
  CodewordWalk(field, basis, length).run([&counts](const Row&, int weight) { ++counts[weight]; });
  WeightDistribution distribution(counts.size());
  for (std::size_t w = 0; w < counts.size(); ++w)
    distribution[w] = mpz_class(static_cast<unsigned long>(counts[w]));
  return distribution;
}

// B_j = q^-k * sum_i A_i K_j(i), with the Krawtchouk values K_j(i) from
// K_0 = 1, K_1 = (q-1)n - q i and
// (j+1) K_{j+1} = ((q-1)(n-j) + j - q i) K_j - (q-1)(n-j+1) K_{j-1},
// a division that is always exact.
WeightDistribution macWilliamsTransform(const WeightDistribution& code, int q, int dimension) {
  const int n = static_cast<int>(code.size()) - 1;
  WeightDistribution dual(code.size(), 0);
  for (int i = 0; i <= n; ++i) {
    if (code[i] == 0) continue;
    mpz_class previous = 1;
    mpz_class current = (q - 1) * n - q * i;
    dual[0] += code[i];
    // With n = 0 only B_0 exists and the recurrence never runs.
    if (n >= 1) dual[1] += code[i] * current;
    for (int j = 1; j < n; ++j) {
      mpz_class next = ((q - 1) * (n - j) + j - q * i) * current - (q - 1) * (n - j + 1) * previous;
      mpz_divexact_ui(next.get_mpz_t(), next.get_mpz_t(), static_cast<unsigned long>(j + 1));
      dual[j + 1] += code[i] * next;
      previous = std::move(current);
      current = std::move(next);
    }
  }
  mpz_class size;
  mpz_ui_pow_ui(size.get_mpz_t(), static_cast<unsigned long>(q),
                static_cast<unsigned long>(dimension));
  // Every sum is q^k times a codeword count, so dividing by q^dimension is exact.
  for (mpz_class& b : dual) mpz_divexact(b.get_mpz_t(), b.get_mpz_t(), size.get_mpz_t());
  return dual;
}

int minimumWeight(const WeightDistribution& distribution) {
  for (std::size_t w = 1; w < distribution.size(); ++w)
    if (distribution[w] != 0) return static_cast<int>(w);
  // Reached only when every nonzero weight has count zero, such as a code of dimension 0.
  return 0;
}

}  // namespace tessera::referee
