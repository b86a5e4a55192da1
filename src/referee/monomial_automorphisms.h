// Monomial equivalence and monomial automorphism groups of linear codes,
// decided by nauty's Traces on a coloured graph of the code and not by the
// generation's own canonical form, so that a fault there cannot hide
// itself. The graph and why its symmetries are exactly the monomial maps
// are described in the source.
#pragma once

#include <gmpxx.h>

#include <string>

#include "referee/code_records.h"
#include "referee/finite_field.h"

namespace tessera::referee {

// A code too large for the graph is refused with a reason instead of
// exhausting the machine.
inline constexpr std::uint64_t kMaxWalkedWords = std::uint64_t{1} << 26;
inline constexpr std::uint64_t kMaxGraphWords = std::uint64_t{1} << 21;

struct MonomialWanted {
  bool canonicalKey = true;
  bool groupOrder = true;
};

struct MonomialResult {
  std::string failure;  // empty when the code could be handled
  // Equal for two codes of the same length and dimension over the same
  // field exactly when they are monomially equivalent.
  std::string canonicalKey;
  mpz_class groupOrder;  // |MAut(C)|
};

// `echelon` is a reduced echelon basis (full rank) of a code of the given length.
MonomialResult analyseMonomially(const FiniteField& field, const Matrix& echelon, int length,
                                 MonomialWanted wanted = {});

enum class Equivalence {
  Linear,      // monomial maps
  Semilinear,  // monomial maps, for q = 4 together with x -> x^2
};

struct EquivalenceKey {
  std::string failure;
  std::string key;  // equal exactly for equivalent codes of one shape
  // q = 4: the code is monomially equivalent to its conjugate.
  bool selfConjugate = false;
};

EquivalenceKey equivalenceKey(const FiniteField& field, const Matrix& echelon, int length,
                              Equivalence equivalence);

// Traces keeps its workspace and the free lists of its group structures
// per thread: a thread that labelled codes calls this before it ends, or
// what it kept is lost with it.
void releaseThreadWorkspace();

}  // namespace tessera::referee
