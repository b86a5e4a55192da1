// The referee of a finished run: checks every code of a result file
// against the restrictions the run was asked for, by plain enumeration of
// its codewords, and that no two codes are equivalent, through Traces;
// optionally the mass formula for a classification of self-dual codes.
// Nothing is printed: the report lists the problems, one line each.
#pragma once

#include <gmpxx.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/classification.h"
#include "referee/code_records.h"
#include "referee/mass_formula.h"
#include "referee/monomial_automorphisms.h"

namespace tessera::referee {

// The restrictions a run actually applies.
struct RunRestrictions {
  int n = 0;
  int k = 0;
  int d = 0;
  int q = 0;
  // allowedWeight[w], w = 0..n: a nonzero codeword may have weight w.
  std::vector<bool> allowedWeight;
  bool selfOrthogonal = false;
  int dualDistance = 1;
  // A brute generation ran over length n + k, so its h file holds codes of
  // length up to n + m at dimension m.
  bool brute = false;
};

// What a run for `request` applies: the request after the launch rules
// that couple self-orthogonality and the allowed weights.
RunRestrictions restrictionsOf(const ClassificationRequest& request);

// Empty when the request describes a run whose files can be checked, else why not.
std::string verificationRefusal(const ClassificationRequest& request);

struct VerifyOptions {
  Equivalence equivalence = Equivalence::Semilinear;  // only q = 4 tells the two apart
  bool massFormula = false;
};

// The default of the program: semilinear classes for q = 4, monomial ones otherwise.
Equivalence defaultEquivalence(int q);

// The family of self-dual codes that a run classifies completely, or a
// reason why the mass formula does not apply to it.
struct MassFamily {
  std::optional<SelfDualFamily> family;
  std::string refusal;
};
MassFamily massFamily(const RunRestrictions& restrictions);

struct MassReport {
  SelfDualFamily family = SelfDualFamily::Binary;
  mpq_class classesAccountFor;  // the self-dual codes of every class, added up
  mpz_class selfDualCodes;      // how many there are
  bool holds() const { return classesAccountFor == selfDualCodes; }
};

struct VerifyReport {
  int records = 0;                    // record headers in the file
  int classes = 0;                    // equivalence classes among the well-formed records
  std::vector<FileProblem> problems;  // ordered by line
  std::vector<std::string> notes;     // what was deliberately not checked
  std::optional<MassReport> mass;
};

// The main file: every record has dimension k and length n.
VerifyReport verifyMainFile(const ResultFile& file, const RunRestrictions& restrictions,
                            const VerifyOptions& options);
// The h file: records of dimension m = 2..k (1 when k = 1) and effective
// length at most n - k + m, each checked as the run checks that dimension.
VerifyReport verifyHFile(const ResultFile& file, const RunRestrictions& restrictions,
                         const VerifyOptions& options);

}  // namespace tessera::referee
