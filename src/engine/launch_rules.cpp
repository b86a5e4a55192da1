#include "engine/launch_rules.h"

#include <algorithm>
#include <cstdio>

#include "field/field_tables.h"

namespace tessera {

namespace {

template <typename... Numbers>
std::string formatted(const char* format, Numbers... numbers) {
  char text[200];
  std::snprintf(text, sizeof text, format, numbers...);
  return text;
}

// Disallows every allowed weight w in 1..n for which `drop` holds.
template <typename Predicate>
void disallowWeights(RunParameters& p, Predicate drop) {
  for (int w = 1; w <= p.n; ++w) {
    if (p.allowedWeight[w] == 1 && drop(w)) p.allowedWeight[w] = 0;
  }
}

template <typename Predicate>
bool someAllowedWeight(const RunParameters& p, Predicate holds) {
  for (int w = 1; w <= p.n; ++w) {
    if (p.allowedWeight[w] == 1 && holds(w)) return true;
  }
  return false;
}

// Binary codes: all weights divisible by 4 make the code self-orthogonal, and
// the candidate test can then check row-sum weights modulo 4.
void applyBinaryRules(RunParameters& p, std::int32_t& doublyEvenFlag) {
  doublyEvenFlag = 1;
  if (p.selfOrthogonal == 1 && p.n >= 1) disallowWeights(p, [](int w) { return w % 2 != 0; });
  if (p.n <= 0) {
    doublyEvenFlag = 0;
    p.selfOrthogonal = 0;
    return;
  }
  if (someAllowedWeight(p, [](int w) { return w % 4 != 0; })) {
    doublyEvenFlag = 0;
  } else if (!someAllowedWeight(p, [](int w) { return w % 8 == 4; })) {
    doublyEvenFlag = 0;
    p.selfOrthogonal = 0;
  } else {
    p.selfOrthogonal = 1;
  }
}

// Ternary (divisor 3) and quaternary (divisor 2) codes are self-orthogonal
// exactly when every weight is a multiple of the divisor; the test is switched
// on only when some weight is a multiple of the divisor but not of its square.
void applyDivisorRules(RunParameters& p, int divisor) {
  const int square = divisor * divisor;
  if (p.selfOrthogonal == 1) {
    disallowWeights(p, [divisor](int w) { return w % divisor != 0; });
    return;
  }
  p.selfOrthogonal = 1;
  if (p.n <= 0 || someAllowedWeight(p, [divisor](int w) { return w % divisor != 0; }) ||
      !someAllowedWeight(
          p, [divisor, square](int w) { return w % divisor == 0 && w % square != 0; })) {
    p.selfOrthogonal = 0;
  }
}

// Over GF(5) and GF(7) the weights of self-orthogonal codes have no common
// divisor, but a word of weight w is orthogonal to itself (after rescaling
// its coordinates) only when some w nonzero squares add up to 0: never for
// w = 1 or 3 over GF(5) (squares 1 and 4), nor for w = 1 or 2 over GF(7)
// (squares 1, 2 and 4; -1 is none of them).
bool selfOrthogonalWeight(int q, int w) {
  if (q == 5) return w != 1 && w != 3;
  return w > 2;
}

// Compositions of `total` into `parts` ordered nonnegative parts, saturating
// above `ceiling`.
std::int64_t compositions(int total, int parts, std::int64_t ceiling) {
  // C(total + parts - 1, parts - 1), built up one factor at a time; every
  // intermediate value is itself a binomial coefficient.
  std::int64_t value = 1;
  for (int i = 1; i < parts; ++i) {
    value = value * (total + i) / i;
    if (value > ceiling) return ceiling + 1;
  }
  return value;
}

}  // namespace

std::string launchRefusal(const RunParameters& p, bool brute) {
  if (!isSupportedField(p.q))
    return formatted("no field of order q = %d; the generation supports q = 2, 3, 4, 5 and 7", p.q);
  if (p.k > p.n) return formatted("the dimension k = %d exceeds the length n = %d", p.k, p.n);
  const int length = brute ? p.n + p.k : p.n;
  if (brute && length > kMaxLength)
    return formatted("brute generation works over n + k = %d, more than %d", length, kMaxLength);
  if (2 * (p.q - 1) * length >= kInvariantColumns) {
    return formatted("length %d is too long for q = %d; it must be below %d", length, p.q,
                     (kInvariantColumns + 2 * (p.q - 1) - 1) / (2 * (p.q - 1)));
  }
  if (p.k >= 2 && seedRecordCount(p) > kMaxSeedRecords) {
    return "dimension 1 alone would need more than " + std::to_string(kMaxSeedRecords) +
           " seed records; lower n - k or d";
  }
  return "";
}

std::int64_t seedRecordCount(const RunParameters& p) {
  if (p.k < 2) return 0;
  std::int64_t total = 0;
  for (int w = std::max(p.d, 1); w <= p.n - p.k + 1 && w < kWeightTableSize; ++w) {
    if (p.allowedWeight[w] != 1) continue;
    total += compositions(w - 1, p.q - 1, kMaxSeedRecords);
    if (total > kMaxSeedRecords) return kMaxSeedRecords + 1;
  }
  return total;
}

void applyLaunchRules(RunParameters& p, std::int32_t& doublyEvenFlag) {
  switch (p.q) {
    case 2:
      applyBinaryRules(p, doublyEvenFlag);
      break;
    case 3:
      applyDivisorRules(p, 3);
      break;
    case 4:
      applyDivisorRules(p, 2);
      break;
    case 5:
    case 7:
      if (p.selfOrthogonal == 1)
        disallowWeights(p, [&p](int w) { return !selfOrthogonalWeight(p.q, w); });
      break;
    default:
      break;
  }
}

}  // namespace tessera
