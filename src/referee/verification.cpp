/*
 * Checks each code record of a result file against the restrictions a run applied: its field and
 * shape, the rank of its rows, its weights and dual distance, self-orthogonality, and that it is
 * not equivalent to an earlier record. FileVerifier takes the records in file order. checkRecord
 * stops at a bad shape or a dependent set of rows; otherwise it derives both weight distributions
 * from the echelon form and files the record under a canonical key in classes_, so the first
 * record of each class is the one later duplicates are reported against. When massFamily finds a
 * self-dual family, classification also keeps each class's automorphism group order, and
 * reportMass uses these orders to add up the self-dual codes the classes account for.
 */
#include "referee/verification.h"

#include <algorithm>
#include <map>

#include "engine/launch_rules.h"
#include "referee/code_algebra.h"

namespace tessera::referee {

namespace {

std::string text(long value) { return std::to_string(value); }

// The least weight the family's codes can have.
int leastFamilyWeight(SelfDualFamily family) {
  // Counts up from weight 1, so the first weight the family can have is returned; massFamily
  // compares it with the requested dual distance.
  int w = 1;
  while (!familyHasWeight(family, w)) ++w;
  return w;
}

// No allowed weight at all gives false, so an empty set never makes a run doubly even; for
// example, allowed {4, 8} gives true, while {4, 6} fails at 6.
bool allAllowedWeightsDivisibleBy(const RunRestrictions& r, int divisor) {
  bool any = false;
  for (int w = 1; w <= r.n; ++w) {
    if (!r.allowedWeight[w]) continue;
    any = true;
    if (w % divisor != 0) return false;
  }
  return any;
}

// Sum of a * conj(b) (q = 4, Hermitian) or of a * b (Euclidean).
Element innerProduct(const FiniteField& field, const Row& a, const Row& b) {
  Element sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum = field.add(sum, field.mul(a[i], field.conjugate(b[i])));
  return sum;
}

// Both vectors are indexed by weight: code[w] and dual[w] count the words of weight w.
struct Distributions {
  WeightDistribution code;
  WeightDistribution dual;
};

// Enumerates the smaller of the code and its dual; the other side follows
// by the MacWilliams identity.
std::optional<Distributions> distributions(const FiniteField& field, const Matrix& echelon,
                                           int length) {
  const int k = static_cast<int>(echelon.size());
  // For length 24 and k = 20 the dual has dimension 4, so 2^4 dual words are walked instead of
  // 2^20; for k = 12 both sides tie, so the code itself is walked.
  const bool walkDual = length - k < k;
  const int walked = walkDual ? length - k : k;
  const std::uint64_t words = codewordCount(field.order(), walked);
  // A zero count is refused just like one above kMaxWalkedWords, and checkRecord then reports the
  // weights as unchecked.
  if (words == 0 || words > kMaxWalkedWords) return std::nullopt;
  Distributions result;
  if (walkDual) {
    result.dual = enumerateWeights(field, dualBasis(field, echelon, length), length);
    // The last argument is the dimension of the side that was enumerated: n - k here and k below.
    result.code = macWilliamsTransform(result.dual, field.order(), length - k);
  } else {
    result.code = enumerateWeights(field, echelon, length);
    result.dual = macWilliamsTransform(result.code, field.order(), k);
  }
  return result;
}

// Keeps references to the file, restrictions and options, so it must not outlive them; run() moves
// report_ out, so each instance serves one call.
class FileVerifier {
 public:
  FileVerifier(const ResultFile& file, const RunRestrictions& restrictions,
               const VerifyOptions& options, bool hFile)
      : file_(file), r_(restrictions), options_(options), hFile_(hFile), field_(restrictions.q) {}

  VerifyReport run() {
    report_.records = file_.recordHeaders;
    report_.problems = file_.problems;
    // Without the option the default MassFamily has no family, so records are classified without
    // group orders and no mass report is made.
    const MassFamily mass = options_.massFormula ? massFamily(r_) : MassFamily{};
    if (options_.massFormula && !mass.family)
      report_.problems.push_back({0, "mass formula: " + mass.refusal});
    for (const CodeRecord& record : file_.records) checkRecord(record, mass.family.has_value());
    report_.classes = static_cast<int>(classes_.size());
    if (mass.family) reportMass(*mass.family);
    std::stable_sort(report_.problems.begin(), report_.problems.end(),
                     [](const FileProblem& a, const FileProblem& b) { return a.line < b.line; });
    return std::move(report_);
  }

 private:
  void problem(const CodeRecord& record, const std::string& what) {
    report_.problems.push_back(
        {record.line, "record " + text(record.total) + " " + recordShape(record) + ": " + what});
  }

  // The dual distance asked of dimension m drops by k - m; with k = 6, dualDistance 4 and m = 3 it
  // is 1, which is no requirement.
  int requiredDualDistance(int m) const { return m - r_.k + r_.dualDistance; }

  bool checkShape(const CodeRecord& record) {
    if (record.q != r_.q) {
      problem(record, "over GF(" + text(record.q) + "), the run is over GF(" + text(r_.q) + ")");
      return false;
    }
    if (!hFile_) {
      if (record.dimension == r_.k && record.length == r_.n) return true;
      problem(record, "not of the run's shape [" + text(r_.n) + "," + text(r_.k) + "]");
      return false;
    }
    const int m = record.dimension;
    // With n = 10, k = 4 and m = 2 this is 8, or 12 for a brute run, whose h file covers length n
    // + k.
    const int fullLength = (r_.brute ? r_.n + r_.k : r_.n) - r_.k + m;
    // Dimension 1 reaches the h file only when it is the full dimension.
    const int lowest = r_.k == 1 ? 1 : 2;
    if (m < lowest || m > r_.k || record.length > fullLength) {
      problem(record, "dimension " + text(m) + " and length " + text(record.length) +
                          " do not occur in a run for [" + text(r_.n) + "," + text(r_.k) + "]");
      return false;
    }
    // Leading zero coordinates are dropped from h records; a code with a
    // zero coordinate has dual distance 1.
    if (record.length < fullLength && requiredDualDistance(m) >= 2)
      problem(record, "effective length " + text(record.length) + " < " + text(fullLength) +
                          ": a zero coordinate, so dual distance 1, below " +
                          text(requiredDualDistance(m)));
    return true;
  }

  void checkDistances(const CodeRecord& record, const Distributions& weights) {
    const int distance = minimumWeight(weights.code);
    if (distance < r_.d)
      problem(record, "minimum distance " + text(distance) + ", below d = " + text(r_.d));
    std::string excluded;
    // The scan starts at max(1, d) because weights below d are already reported as the
    // minimum-distance problem, and weight 0 is the zero word.
    for (int w = std::max(1, r_.d); w < static_cast<int>(weights.code.size()); ++w) {
      if (weights.code[w] == 0 || r_.allowedWeight[w]) continue;
      excluded +=
          (excluded.empty() ? "" : ", ") + text(w) + " (" + weights.code[w].get_str() + " words)";
    }
    if (!excluded.empty()) problem(record, "weights not allowed: " + excluded);
    const int required = requiredDualDistance(record.dimension);
    const int dualDistance = minimumWeight(weights.dual);
    // A required value below 2 is no requirement at all, and a reported dual distance of 0 is not
    // compared.
    if (required >= 2 && dualDistance != 0 && dualDistance < required)
      problem(record, "dual distance " + text(dualDistance) + ", below " + text(required));
  }

  void checkSelfOrthogonality(const CodeRecord& record, const Distributions& weights) {
    if (!r_.selfOrthogonal) return;
    const char* kind = r_.q == 4 ? "Hermitian " : "";
    for (std::size_t i = 0; i < record.rows.size(); ++i) {
      // j starts at i, so each row is also checked against itself; the first nonzero product ends
      // the check, giving at most one such problem per record.
      for (std::size_t j = i; j < record.rows.size(); ++j) {
        const Element product = innerProduct(field_, record.rows[i], record.rows[j]);
        if (product == 0) continue;
        problem(record, std::string("not ") + kind + "self-orthogonal: rows " +
                            text(static_cast<long>(i) + 1) + " and " +
                            text(static_cast<long>(j) + 1) + " have inner product " +
                            text(product));
        return;
      }
    }
    // The doubly-even test applies only to binary runs whose allowed weights are all multiples of
    // 4; weight 0 passes it because 0 % 4 is 0.
    if (r_.q != 2 || !allAllowedWeightsDivisibleBy(r_, 4)) return;
    for (std::size_t w = 0; w < weights.code.size(); ++w) {
      if (w % 4 == 0 || weights.code[w] == 0) continue;
      problem(record, "not doubly even: it has words of weight " + text(static_cast<long>(w)));
      return;
    }
  }

  // With groups, the monomial analysis provides both the key and the group order; otherwise the
  // key follows options_.equivalence, and groupOrder stays the mpz default of zero.
  void classify(const CodeRecord& record, const Matrix& echelon, bool withGroup) {
    std::string key;
    mpz_class groupOrder;
    if (withGroup) {
      MonomialResult result = analyseMonomially(field_, echelon, record.length);
      if (!result.failure.empty())
        return problem(record, "equivalence not checked: " + result.failure);
      key = std::move(result.canonicalKey);
      groupOrder = result.groupOrder;
    } else {
      EquivalenceKey result = equivalenceKey(field_, echelon, record.length, options_.equivalence);
      if (!result.failure.empty())
        return problem(record, "equivalence not checked: " + result.failure);
      key = std::move(result.key);
    }
    // try_emplace keeps the entry that is already there, and the stored pointer points into
    // file_.records, which must stay unchanged while classes_ is used.
    const auto [at, isNew] = classes_.try_emplace(std::move(key), ClassEntry{&record, groupOrder});
    if (!isNew)
      problem(record, "equivalent to record " + text(at->second.first->total) + " (line " +
                          text(at->second.first->line) + ")");
  }

  void checkRecord(const CodeRecord& record, bool withGroup) {
    if (!checkShape(record)) return;
    const Matrix echelon = reducedEchelon(field_, record.rows);
    // The echelon form holds only as many rows as the rank, so fewer rows than the stated
    // dimension means the given rows are dependent.
    if (static_cast<int>(echelon.size()) < record.dimension) {
      problem(record, "rank " + text(static_cast<long>(echelon.size())) + ", not " +
                          text(record.dimension) + ": the rows are linearly dependent");
      return;
    }
    const std::optional<Distributions> weights = distributions(field_, echelon, record.length);
    if (!weights) {
      problem(record, "too many codewords to enumerate on either side: weights not checked");
    } else {
      checkDistances(record, *weights);
      checkSelfOrthogonality(record, *weights);
    }
    // Classification runs even when the weights could not be enumerated, so duplicate records are
    // still named.
    classify(record, echelon, withGroup);
  }

  void reportMass(SelfDualFamily family) {
    MassReport mass;
    mass.family = family;
    mass.selfDualCodes = selfDualCodeCount(family, r_.n);
    for (const auto& [key, entry] : classes_)
      mass.classesAccountFor += selfDualCodesInClass(field_, entry.first->rows, r_.n, entry.second);
    const std::string codes = familyName(family) + " codes of length " + text(r_.n);
    if (mass.holds()) {
      report_.notes.push_back(
          "mass formula holds: the " + text(static_cast<long>(classes_.size())) +
          " classes account for all " + mass.selfDualCodes.get_str() + " " + codes);
    } else {
      report_.problems.push_back({0, "mass formula fails: the classes account for " +
                                         mass.classesAccountFor.get_str() + " of the " +
                                         mass.selfDualCodes.get_str() + " " + codes});
    }
    report_.mass = std::move(mass);
  }

  using ClassEntry = std::pair<const CodeRecord*, mpz_class>;

  const ResultFile& file_;
  const RunRestrictions& r_;
  const VerifyOptions& options_;
  const bool hFile_;
  const FiniteField field_;
  std::map<std::string, ClassEntry> classes_;
  VerifyReport report_;
};

}  // namespace

RunRestrictions restrictionsOf(const ClassificationRequest& request) {
  RunParameters p = parametersOf(request);
  // applyLaunchRules may change p's self-orthogonality and allowed weights; the doubly-even flag
  // it sets is not used here.
  std::int32_t doublyEvenFlag = 0;
  applyLaunchRules(p, doublyEvenFlag);
  RunRestrictions r;
  r.n = p.n;
  r.k = p.k;
  r.d = p.d;
  r.q = p.q;
  r.selfOrthogonal = p.selfOrthogonal == 1;
  r.dualDistance = p.dualDistance;
  // The vector has clamp(n) + 1 entries and entry 0 stays false, because only nonzero codewords
  // are restricted.
  r.allowedWeight.assign(static_cast<std::size_t>(std::clamp(p.n, 0, kMaxLength)) + 1, false);
  for (std::size_t w = 1; w < r.allowedWeight.size(); ++w)
    r.allowedWeight[w] = p.allowedWeight[w] == 1;
  return r;
}

std::string verificationRefusal(const ClassificationRequest& request) {
  // The field is checked before requestRefusal, so an unsupported q gets its own message.
  if (!FiniteField::isSupported(request.q))
    return "q = " + text(request.q) + " is not one of 2, 3, 4, 5, 7";
  const std::string refusal = requestRefusal(request);
  if (!refusal.empty()) return refusal;
  if (request.k > request.n) return "k = " + text(request.k) + " exceeds n = " + text(request.n);
  return "";
}

Equivalence defaultEquivalence(int q) {
  return q == 4 ? Equivalence::Semilinear : Equivalence::Linear;
}

MassFamily massFamily(const RunRestrictions& r) {
  MassFamily result;
  if (r.q == 4) {
    result.refusal = "it counts self-dual codes over GF(2), GF(3), GF(5) and GF(7) only, not q = 4";
    return result;
  }
  // For example, n = 24 with k = 12 passes this test, while k = 11 is refused.
  if (2 * r.k != r.n) {
    result.refusal =
        "self-dual codes have k = n/2, the run has n = " + text(r.n) + ", k = " + text(r.k);
    return result;
  }
  if (!r.selfOrthogonal) {
    result.refusal = "the run is not restricted to self-orthogonal codes";
    return result;
  }
  // For q = 2 the family depends on the allowed weights: if all are multiples of 4 it is
  // DoublyEven, otherwise Binary.
  const SelfDualFamily family = r.q == 3                             ? SelfDualFamily::Ternary
                                : r.q == 5                           ? SelfDualFamily::Quinary
                                : r.q == 7                           ? SelfDualFamily::Septenary
                                : allAllowedWeightsDivisibleBy(r, 4) ? SelfDualFamily::DoublyEven
                                                                     : SelfDualFamily::Binary;
  result.refusal = lengthRefusal(family, r.n);
  if (!result.refusal.empty()) return result;
  // Every weight the family can have must be allowed; otherwise the run's classes miss some
  // self-dual codes and the count could not hold.
  for (int w = 1; w <= r.n; ++w) {
    if (!familyHasWeight(family, w) || r.allowedWeight[w]) continue;
    result.refusal = "the run excludes weight " + text(w) + ", which " + familyName(family) +
                     " codes can have, so its classes cannot account for all of them";
    return result;
  }
  const int least = leastFamilyWeight(family);
  // A self-dual code is its own dual, so its dual distance is its minimum distance; asking 5 when
  // the least family weight is 4 excludes every code of distance 4.
  if (r.dualDistance > least) {
    result.refusal = "the run asks for dual distance " + text(r.dualDistance) +
                     ", which excludes " + familyName(family) + " codes of distance " + text(least);
    return result;
  }
  result.family = family;
  return result;
}

VerifyReport verifyMainFile(const ResultFile& file, const RunRestrictions& restrictions,
                            const VerifyOptions& options) {
  return FileVerifier(file, restrictions, options, false).run();
}

VerifyReport verifyHFile(const ResultFile& file, const RunRestrictions& restrictions,
                         const VerifyOptions& options) {
  // h records include dimensions below k, which are not self-dual, so the mass formula is always
  // turned off here.
  VerifyOptions withoutMass = options;
  withoutMass.massFormula = false;
  return FileVerifier(file, restrictions, withoutMass, true).run();
}

}  // namespace tessera::referee
