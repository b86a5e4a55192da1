// Classical codes whose parameters and weight enumerators are known.
#include <gtest/gtest.h>

#include <map>

#include "code_fixtures.h"
#include "distance/dual_code.h"
#include "distance/information_sets.h"
#include "distance/minimum_distance.h"
#include "distance/weight_distribution.h"

namespace tessera {

using namespace fixtures;

namespace {

// One known code: its rows, the field layout to test it in, and its known length, dimension,
// minimum distance and weight counts.
struct KnownCode {
  const char* name;
  int q;
  bool packed;
  Rows (*rows)();
  int length;
  int dimension;
  int distance;
  std::map<int, std::uint64_t> wordsOfWeight;  // all codewords, not classes
};

// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo(const KnownCode& c, std::ostream* os) { *os << c.name; }

// The binary quadratic-residue code of length 23, extended by a parity coordinate to length 24, is
// the extended Golay code.
Rows golay24() { return extendByParity(binaryQuadraticResidue(23)); }
// The ternary quadratic-residue code of length 11, found by divisor search and extended by parity,
// gives the [12,6,6] ternary Golay code.
Rows ternaryGolay12() { return extendByParity(quadraticResidueBySearch(11, 3)); }

class KnownCodes : public ::testing::TestWithParam<KnownCode> {};

TEST_P(KnownCodes, ParametersAndWeightEnumerator) {
  const KnownCode& known = GetParam();
  useField(known.q, known.packed);
  const Rows rows = known.rows();
  // The fixtures return an empty Rows when no divisor or idempotent is found, so a wrong row count
  // stops the test here.
  ASSERT_EQ(static_cast<int>(rows.size()), known.dimension);
  CodeRecord record(rows, known.q);
  ByteMatrix& code = record.code;
  ASSERT_EQ(code.n, known.length);

  computeMinimumDistance(engine, code);
  EXPECT_EQ(engine.infoSets.minWeightFound, known.distance);

  code.dim = known.dimension;
  // Each checker must return 1 at the true distance and 0 one above it, which fixes the distance
  // from both sides.
  for (const bool large : {false, true}) {
    code.d = known.distance;
    EXPECT_EQ(large ? checkDistanceLarge(engine, code) : checkDistanceSmall(engine, code), 1);
    code.d = known.distance + 1;
    EXPECT_EQ(large ? checkDistanceLarge(engine, code) : checkDistanceSmall(engine, code), 0);
  }

  weightDistribution(engine, code);
  // The engine counts each word once per set of nonzero multiples, so the known totals are divided
  // by q - 1.
  const auto multiples = static_cast<std::uint64_t>(known.q - 1);
  for (int w = 0; w <= code.n; ++w) {
    const auto it = known.wordsOfWeight.find(w);
    // Weights missing from the map, weight 0 included, expect 0; for example, ternary Golay weight
    // 6 expects 264 / 2 = 132 and Hexacode weight 4 expects 45 / 3 = 15.
    const std::uint64_t expected = it == known.wordsOfWeight.end() ? 0 : it->second / multiples;
    EXPECT_EQ(engine.infoSets.weightSpectrum[w], expected) << "weight " << w;
  }
}

// Every code runs once with bit-plane words and once with byte words, and the lambda names each
// instance after its name field.
INSTANTIATE_TEST_SUITE_P(
    Classical, KnownCodes,
    ::testing::Values(
        KnownCode{"Hamming743", 2, true, hamming743, 7, 4, 3, {{3, 7}, {4, 7}, {7, 1}}},
        KnownCode{"Hamming743Bytes", 2, false, hamming743, 7, 4, 3, {{3, 7}, {4, 7}, {7, 1}}},
        KnownCode{
            "Golay24", 2, true, golay24, 24, 12, 8, {{8, 759}, {12, 2576}, {16, 759}, {24, 1}}},
        KnownCode{"Golay24Bytes",
                  2,
                  false,
                  golay24,
                  24,
                  12,
                  8,
                  {{8, 759}, {12, 2576}, {16, 759}, {24, 1}}},
        KnownCode{
            "TernaryGolay12", 3, true, ternaryGolay12, 12, 6, 6, {{6, 264}, {9, 440}, {12, 24}}},
        KnownCode{"TernaryGolay12Bytes",
                  3,
                  false,
                  ternaryGolay12,
                  12,
                  6,
                  6,
                  {{6, 264}, {9, 440}, {12, 24}}},
        KnownCode{"Hexacode", 4, true, hexacode, 6, 3, 4, {{4, 45}, {6, 18}}},
        KnownCode{"HexacodeBytes", 4, false, hexacode, 6, 3, 4, {{4, 45}, {6, 18}}}),
    [](const ::testing::TestParamInfo<KnownCode>& testInfo) {
      return std::string(testInfo.param.name);
    });

// The dual of the Golay code is the Golay code: the dual-distance check at 8
// passes and at 9 fails.
TEST(KnownCodesDual, Golay24IsSelfDualInDistance) {
  useField(2, true);
  CodeRecord record(golay24(), 2);
  ByteMatrix dual{};
  // dualCode fills `dual` itself, so the test must release it at the end; its dimension is 24 - 12
  // = 12.
  dualCode(engine, dual, record.code);
  EXPECT_EQ(dual.dim, 12);
  dual.d = 8;
  EXPECT_EQ(checkDistanceLarge(engine, dual), 1);
  dual.d = 9;
  EXPECT_EQ(checkDistanceLarge(engine, dual), 0);
  releaseByteMatrix(dual);
}

}  // namespace

}  // namespace tessera
