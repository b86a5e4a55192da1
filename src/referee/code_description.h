// What `info` tells about one code of a result file: its parameters, its
// weight distribution and the exact order of its monomial automorphism
// group (for q = 4 also with the field automorphism x -> x^2).
#pragma once

#include <gmpxx.h>

#include <optional>
#include <string>

#include "referee/code_algebra.h"
#include "referee/code_records.h"

namespace tessera::referee {

struct CodeDescription {
  std::string failure;  // why the code could not be described; empty otherwise
  int rank = 0;
  int minimumDistance = 0;
  WeightDistribution weights;
  mpz_class monomialGroupOrder;
  std::optional<mpz_class> semilinearGroupOrder;  // q = 4 only
};

CodeDescription describeCode(const CodeRecord& record);

}  // namespace tessera::referee
