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

#include "engine/code_records.h"
#include "engine/mass_formula.h"
#include "engine/monomial_automorphisms.h"

namespace referee {

// What the run was asked for.
struct RunRestrictions {
  int n = 0;
  int k = 0;
  int d = 0;
  int q = 0;
  // allowedWeight[w], w = 0..n: a nonzero codeword may have weight w.
  std::vector<bool> allowedWeight;
  bool selfOrthogonal = false;
  int dualDistance = 1;
};

// The allowed weights of a run with divisor dw: the multiples of dw that
// are at least d; or exactly `weights` when that is not empty.
RunRestrictions makeRestrictions(int n, int k, int d, int q, int dw, bool selfOrthogonal, int dualDistance,
                                 const std::vector<int>& weights = {});

// Empty when the arguments describe a run the referee can check, else why not.
std::string restrictionRefusal(const RunRestrictions& restrictions);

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
  mpq_class classesAccountFor;  // the sum of n! (q-1)^n / |MAut(C)| over the classes
  mpz_class selfDualCodes;      // how many there are
  bool holds() const { return classesAccountFor == selfDualCodes; }
};

struct VerifyReport {
  int records = 0;  // record headers in the file
  int classes = 0;  // equivalence classes among the well-formed records
  std::vector<FileProblem> problems;  // ordered by line
  std::vector<std::string> notes;     // what was deliberately not checked
  std::optional<MassReport> mass;
};

// The main file: every record has dimension k and length n.
VerifyReport verifyMainFile(const ResultFile& file, const RunRestrictions& restrictions, const VerifyOptions& options);
// The h file: records of dimension m = 2..k and effective length at most
// n - k + m, each checked as the run checks that dimension.
VerifyReport verifyHFile(const ResultFile& file, const RunRestrictions& restrictions, const VerifyOptions& options);

}  // namespace referee
