// An independent brute-force classification of small linear codes, for
// cross-checking the generator.
//
// A code of length N and dimension m without its zero columns is a multiset
// of points of PG(m-1, q) that spans; monomially equivalent codes are the
// multisets in one orbit of GL(m, q). Every multiset that meets the
// restrictions is listed and the orbits are found by joining each multiset
// with its images under a generating set of GL(m, q).
#pragma once

#include <vector>

struct BruteRestrictions {
  int n = 0;  // length of the full codes (dimension k)
  int k = 0;
  int d = 1;
  int q = 2;
  // allowed[w] for w = 1..n; consulted only when checkWeights is set.
  std::vector<int> allowed;
  bool checkWeights = false;
  bool selfOrthogonal = false;  // Euclidean (q = 2, 3) or Hermitian (q = 4)
  bool doublyEven = false;      // q = 2: every weight divisible by 4
  int dualDistance = 1;         // required of the codes of dimension k
};

// Number of inequivalent codes of dimension m and length n - k + m (zero
// columns allowed) that meet the restrictions, for m = 1..k (index 0 unused).
// At dimension m the dual code must have minimum distance at least
// m - k + dualDistance.
std::vector<long> bruteCountsPerDimension(const BruteRestrictions& r);
