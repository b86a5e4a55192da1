// The brute-force classifier itself is checked against classical uniqueness
// and counting results before it is trusted as a reference.
#include "support/brute_classifier.h"

#include <gtest/gtest.h>

namespace tessera {

namespace {

BruteRestrictions plain(int n, int k, int d, int q) {
  BruteRestrictions r;
  r.n = n;
  r.k = k;
  r.d = d;
  r.q = q;
  r.allowed.assign(n + 1, 0);
  return r;
}

struct KnownCount {
  const char* name;
  BruteRestrictions restrictions;
  long codesOfFullDimension;
};

BruteRestrictions selfDualBinary(int n, bool doublyEven) {
  BruteRestrictions r = plain(n, n / 2, doublyEven ? 4 : 2, 2);
  r.selfOrthogonal = true;
  r.doublyEven = doublyEven;
  return r;
}

TEST(BruteClassifier, AgreesWithClassicalResults) {
  const KnownCount known[] = {
      {"binary Hamming [7,4,3]", plain(7, 4, 3, 2), 1},
      {"binary [3,2,2]", plain(3, 2, 2, 2), 1},
      {"ternary tetracode [4,2,3]", plain(4, 2, 3, 3), 1},
      {"quaternary hexacode [6,3,4]", plain(6, 3, 4, 4), 1},
      {"GF(5) [3,2,2]", plain(3, 2, 2, 5), 1},
      {"GF(7) [8,2,7] (all points of the line)", plain(8, 2, 7, 7), 1},
      {"self-dual binary of length 6", selfDualBinary(6, false), 1},
      {"self-dual binary of length 8", selfDualBinary(8, false), 2},
      {"doubly-even self-dual binary of length 8", selfDualBinary(8, true), 1},
  };
  for (const KnownCount& k : known) {
    const auto counts = bruteCountsPerDimension(k.restrictions);
    EXPECT_EQ(counts[k.restrictions.k], k.codesOfFullDimension) << k.name;
  }
}

// Binary codes of dimension 2 and length L up to equivalence are the
// multisets of nonzero columns over the three points of PG(1,2) up to
// permutation of the points: partitions of the nonzero column count into at
// most three parts using at least two of the points.
TEST(BruteClassifier, CountsTwoDimensionalBinaryCodesAsPartitions) {
  for (int length = 2; length <= 7; ++length) {
    long expected = 0;
    for (int nonzero = 2; nonzero <= length; ++nonzero) {
      for (int a = 1; a <= nonzero; ++a)  // a >= b >= c >= 0, b >= 1
        for (int b = 1; b <= a; ++b) {
          const int c = nonzero - a - b;
          if (c >= 0 && c <= b) ++expected;
        }
    }
    const auto counts = bruteCountsPerDimension(plain(length, 2, 1, 2));
    EXPECT_EQ(counts[2], expected) << "length " << length;
  }
}

}  // namespace

}  // namespace tessera
