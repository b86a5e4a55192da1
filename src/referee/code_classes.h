// Grouping codes into equivalence classes: each code gets the canonical
// key of its class from Traces (monomial maps; for q = 4 under semilinear
// equivalence the smaller key of the code and of its image under x -> x^2),
// and the keys are hashed, so that n codes cost n canonical forms and no
// pairwise tests. Codes of different length, dimension or field never
// share a key. Each class is described by its first code.
#pragma once

#include <gmpxx.h>

#include <optional>
#include <string>
#include <vector>

#include "referee/code_records.h"
#include "referee/monomial_automorphisms.h"

namespace tessera::referee {

struct CodeClass {
  std::size_t representative = 0;    // index of its first code
  std::vector<std::size_t> members;  // indices of its codes, in input order
  int minimumDistance = 0;
  mpz_class monomialGroupOrder;                   // |MAut|
  std::optional<mpz_class> semilinearGroupOrder;  // q = 4 under semilinear equivalence
};

struct CodeFailure {
  std::size_t code = 0;
  std::string reason;
};

struct CodeClasses {
  // classOf[i]: the class of code i (an index into classes); meaningless
  // for a code that failed.
  std::vector<std::size_t> classOf;
  std::vector<CodeClass> classes;  // in the order of their first codes
  std::vector<CodeFailure> failures;
};

// The codes must have full rank (their dimension is their number of rows).
CodeClasses groupIntoClasses(const std::vector<const CodeRecord*>& codes, Equivalence equivalence);

}  // namespace tessera::referee
