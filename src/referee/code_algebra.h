// Plain linear algebra over GF(q) for checking finished codes: rank, a
// reduced basis, the dual code, every codeword in turn, and the weight
// distribution with its MacWilliams transform. Deliberately simple and
// independent of the generation's distance engine: a checker that reused
// that engine could not find its faults.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <vector>

#include "referee/code_records.h"
#include "referee/finite_field.h"

namespace tessera::referee {

// Entry w: the number of codewords of weight w, w = 0..n.
using WeightDistribution = std::vector<mpz_class>;

// Reduced row echelon form of the row space, zero rows dropped.
Matrix reducedEchelon(const FiniteField& field, Matrix rows);
int rankOf(const FiniteField& field, const Matrix& rows);

// A basis of the Euclidean dual of the row space of `basis` (a reduced
// echelon basis of a code of the given length).
Matrix dualBasis(const FiniteField& field, const Matrix& echelon, int length);

// Every entry replaced by its image under x -> x^2 (q = 4; a copy otherwise).
Matrix conjugateRows(const FiniteField& field, const Matrix& rows);

// q^dimension, or 0 when it exceeds 2^62.
std::uint64_t codewordCount(int q, int dimension);

// Walks through all q^k codewords of the row space of a basis of k rows,
// each once (the zero word first), changing the coefficient of one row at
// a time so that every step costs only the support of that row.
class CodewordWalk {
 public:
  CodewordWalk(const FiniteField& field, const Matrix& basis, int length);

  // visit(const Row& word, int weight) for every codeword.
  template <class Visit>
  void run(Visit&& visit) {
    walk(0, visit);
  }

 private:
  template <class Visit>
  void walk(std::size_t row, Visit& visit) {
    if (row == support_.size()) {
      visit(static_cast<const Row&>(word_), weight_);
      return;
    }
    // The coefficient of the row runs through 0, 1, ..., q-1 and back to 0.
    for (int coefficient = 0; coefficient < field_.order(); ++coefficient) {
      walk(row + 1, visit);
      step(row, coefficient);
    }
  }
  // Adds (next coefficient - coefficient) times the row.
  void step(std::size_t row, int coefficient);

  const FiniteField& field_;
  std::vector<std::vector<int>> support_;
  // steps_[row][c][j]: (c+1 - c) times the row's entry at support_[row][j],
  // with q-1 followed by 0.
  std::vector<std::vector<Row>> steps_;
  Row word_;
  int weight_ = 0;
};

WeightDistribution enumerateWeights(const FiniteField& field, const Matrix& basis, int length);

// The weight distribution of the dual of a code of the given dimension
// with distribution `code` (length = code.size() - 1), exactly.
WeightDistribution macWilliamsTransform(const WeightDistribution& code, int q, int dimension);

// Smallest nonzero weight, 0 when the code has no nonzero word.
int minimumWeight(const WeightDistribution& distribution);

}  // namespace tessera::referee
