/*
 * Describes one parsed code. Row reduction first checks that the rows have full rank. The weight
 * distribution then comes from enumerating whichever of the code and its dual has fewer words, and
 * the minimum distance and the monomial group order follow. Each failure returns at once with its
 * reason in `failure`, keeping the fields already filled.
 */
#include "referee/code_description.h"

#include "referee/monomial_automorphisms.h"

namespace tessera::referee {

CodeDescription describeCode(const CodeRecord& record) {
  CodeDescription description;
  const FiniteField field(record.q);
  const Matrix echelon = reducedEchelon(field, record.rows);
  description.rank = static_cast<int>(echelon.size());
  if (description.rank < record.dimension) {
    description.failure = "rank " + std::to_string(description.rank) + ", not " +
                          std::to_string(record.dimension) + ": the rows are linearly dependent";
    return description;
  }
  // Enumerating the smaller side bounds the walk by q^min(k, n-k). For n = 10, k = 7 over GF(2)
  // the dual has 8 words against 128 for the code, and its distribution is carried back by the
  // MacWilliams transform.
  const int smallerSide = std::min(record.dimension, record.length - record.dimension);
  const std::uint64_t words = codewordCount(record.q, smallerSide);
  if (words == 0 || words > kMaxWalkedWords) {
    description.failure = "too many codewords to enumerate on either side";
    return description;
  }
  if (record.dimension <= record.length - record.dimension) {
    description.weights = enumerateWeights(field, echelon, record.length);
  } else {
    const Matrix dual = dualBasis(field, echelon, record.length);
    description.weights = macWilliamsTransform(enumerateWeights(field, dual, record.length),
                                               record.q, record.length - record.dimension);
  }
  description.minimumDistance = minimumWeight(description.weights);
  MonomialResult group = analyseMonomially(field, echelon, record.length, {false, true});
  if (!group.failure.empty()) {
    description.failure = group.failure;
    return description;
  }
  description.monomialGroupOrder = group.groupOrder;
  if (record.q == 4) {
    // x -> x^2 joins the group exactly when it maps the code to an
    // equivalent one, and then doubles it.
    const bool selfConjugate =
        equivalenceKey(field, echelon, record.length, Equivalence::Semilinear).selfConjugate;
    description.semilinearGroupOrder = group.groupOrder * (selfConjugate ? 2 : 1);
  }
  return description;
}

}  // namespace tessera::referee
