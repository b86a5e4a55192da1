/*
 * Tests the rules a run applies before it starts: how applyLaunchRules couples the
 * self-orthogonality flag, the doubly-even flag and the allowed weights; which parameters
 * launchRefusal turns away; and how seedRecordCount predicts the seed records of dimension 1. The
 * rules are checked against a fixed table of cases and against 3000 random weight sets. The count
 * is also checked against writeSeedRecords itself, so that a refusal based on the count matches
 * what the writer would write.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "control/settings.h"
#include "engine/launch_rules.h"
#include "field/field_tables.h"
#include "generation/search.h"
#include "generation/seed_file.h"

namespace tessera {

namespace {

// Neither 0 nor 1, so a case can tell a rule that wrote doublyEven from one that left it alone.
constexpr std::int32_t kUntouched = 7;  // doublyEven before a rule that leaves it alone

// One row: field, length, requested self-orthogonality and allowed weights, then the expected
// self-orthogonality, doublyEven and weights after the rules.
struct RuleCase {
  const char* name;
  int q;
  int n;
  int selfOrthogonal;
  std::set<int> allowed;
  int expectedSelfOrthogonal;
  std::int32_t expectedDoublyEven;
  std::set<int> expectedAllowed;
};

// Starts from the defaults, then overwrites the whole weight table, so exactly the given set is
// allowed.
RunParameters withWeights(int q, int n, int selfOrthogonal, const std::set<int>& allowed) {
  RunParameters p;
  setDefaultParameters(p);
  p.q = q;
  p.n = n;
  p.selfOrthogonal = selfOrthogonal;
  for (int w = 0; w < kWeightTableSize; ++w) p.allowedWeight[w] = allowed.count(w) ? 1 : 0;
  return p;
}

// Reads back only entries equal to 1.
std::set<int> allowedSet(const RunParameters& p) {
  std::set<int> s;
  for (int w = 0; w < kWeightTableSize; ++w)
    if (p.allowedWeight[w] == 1) s.insert(w);
  return s;
}

class LaunchRules : public testing::TestWithParam<RuleCase> {};

TEST_P(LaunchRules, CoupleSelfOrthogonalityAndWeights) {
  const RuleCase& c = GetParam();
  RunParameters p = withWeights(c.q, c.n, c.selfOrthogonal, c.allowed);
  std::int32_t doubly = kUntouched;
  applyLaunchRules(p, doubly);
  EXPECT_EQ(p.selfOrthogonal, c.expectedSelfOrthogonal);
  EXPECT_EQ(doubly, c.expectedDoublyEven);
  EXPECT_EQ(allowedSet(p), c.expectedAllowed);
}

// For example, BinarySelfOrthogonalDropsOdd keeps {8, 12}, both divisible by 4, so doublyEven
// becomes 1. In BinaryNothingLeft both 7 and 9 are odd, so no weight survives and
// self-orthogonality is turned off. In these cases only q = 2 writes doublyEven.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchRules,
    testing::Values(
        RuleCase{"BinaryAllMultiplesOfEight", 2, 24, 0, {8, 16}, 0, 0, {8, 16}},
        RuleCase{"BinaryDoublyEven", 2, 24, 0, {8, 12, 16}, 1, 1, {8, 12, 16}},
        RuleCase{"BinaryOddWeight", 2, 24, 0, {7, 8}, 0, 0, {7, 8}},
        RuleCase{"BinarySelfOrthogonalDropsOdd", 2, 24, 1, {7, 8, 12}, 1, 1, {8, 12}},
        RuleCase{"BinarySelfOrthogonalSinglyEven", 2, 24, 1, {6, 7, 8}, 1, 0, {6, 8}},
        RuleCase{"BinaryNothingLeft", 2, 24, 1, {7, 9}, 0, 0, {}},
        // Weights beyond n are not the run's business and stay as they are.
        RuleCase{"BinaryBeyondLength", 2, 10, 1, {4, 9, 11}, 1, 1, {4, 11}},
        RuleCase{"TernaryTurnedOn", 3, 24, 0, {6, 9}, 1, kUntouched, {6, 9}},
        RuleCase{"TernaryOnlyMultiplesOfNine", 3, 24, 0, {9, 18}, 0, kUntouched, {9, 18}},
        RuleCase{"TernaryOtherWeight", 3, 24, 0, {5, 6}, 0, kUntouched, {5, 6}},
        RuleCase{"TernarySelfOrthogonalDrops", 3, 24, 1, {5, 6, 9, 10}, 1, kUntouched, {6, 9}},
        RuleCase{"QuaternaryTurnedOn", 4, 24, 0, {2, 4}, 1, kUntouched, {2, 4}},
        RuleCase{"QuaternaryMultiplesOfFour", 4, 24, 0, {4, 8}, 0, kUntouched, {4, 8}},
        RuleCase{"QuaternaryOddWeight", 4, 24, 0, {3, 6}, 0, kUntouched, {3, 6}},
        RuleCase{"QuaternarySelfOrthogonalDrops", 4, 24, 1, {3, 4, 6}, 1, kUntouched, {4, 6}},
        // Over GF(5) and GF(7) self-orthogonality keeps the weights some
        // self-orthogonal word has: no divisor, but never 1 or 3 (GF(5)), 1 or 2 (GF(7)).
        RuleCase{
            "FiveSelfOrthogonalDropsOneAndThree", 5, 24, 1, {1, 3, 4, 7}, 1, kUntouched, {4, 7}},
        RuleCase{"FiveUnchanged", 5, 24, 0, {3, 7}, 0, kUntouched, {3, 7}},
        RuleCase{"SevenSelfOrthogonalDropsOneAndTwo", 7, 24, 1, {2, 3, 5}, 1, kUntouched, {3, 5}},
        RuleCase{"SevenUnchanged", 7, 24, 0, {4}, 0, kUntouched, {4}}),
    [](const testing::TestParamInfo<RuleCase>& testInfo) { return testInfo.param.name; });

// Over many weight sets: a self-orthogonality test that is switched on never
// contradicts an allowed weight (binary and ternary self-orthogonal codes
// have all weights divisible by 2 and 3; Hermitian self-orthogonal
// quaternary codes have even weights), the doubly-even shortcut is used only
// when every weight is divisible by 4, and no weight is ever added.
TEST(LaunchRules, NeverContradictTheWeightsTheyLeave) {
  // The fixed seed makes the 3000 trials repeatable.
  std::mt19937 random(7);
  for (int trial = 0; trial < 3000; ++trial) {
    // q cycles through 2, 3 and 4, giving 1000 trials per field.
    int q = 2 + trial % 3;
    // n runs from 1 to 40, and each weight 1..n is allowed with probability 1/4.
    int n = 1 + static_cast<int>(random() % 40);
    int selfOrthogonal = static_cast<int>(random() % 2);
    std::set<int> allowed;
    for (int w = 1; w <= n; ++w)
      if (random() % 4 == 0) allowed.insert(w);
    RunParameters p = withWeights(q, n, selfOrthogonal, allowed);
    std::int32_t doubly = kUntouched;
    applyLaunchRules(p, doubly);
    std::set<int> after = allowedSet(p);
    // Ternary weights must be divisible by 3; binary and quaternary weights by 2.
    const int divisor = q == 3 ? 3 : 2;
    for (int w : after) {
      EXPECT_TRUE(allowed.count(w)) << w;
      if (p.selfOrthogonal == 1) {
        EXPECT_EQ(w % divisor, 0) << "q=" << q << " w=" << w;
      }
      if (doubly == 1) {
        EXPECT_EQ(w % 4, 0) << w;
      }
    }
    // A requested self-orthogonality may drop only the weights that contradict it; every weight
    // divisible by the divisor must survive.
    if (selfOrthogonal == 1) {
      for (int w : allowed) {
        if (w % divisor == 0) {
          EXPECT_TRUE(after.count(w)) << "q=" << q << " dropped " << w;
        }
      }
    }
    // Binary runs always get doublyEven 0 or 1, and 1 only together with self-orthogonality; other
    // fields leave it untouched.
    if (q == 2) {
      EXPECT_TRUE(doubly == 0 || doubly == 1);
      if (doubly == 1) {
        EXPECT_EQ(p.selfOrthogonal, 1);
      }
    } else {
      EXPECT_EQ(doubly, kUntouched);
    }
  }
}

// brute selects brute mode; refused is whether a non-empty reason is expected.
struct RefusalCase {
  const char* name;
  int q;
  int n;
  int k;
  int d;
  bool brute;
  bool refused;
};

class LaunchRefusal : public testing::TestWithParam<RefusalCase> {};

// An empty reason means the launch is accepted. A reason must fit on one line.
TEST_P(LaunchRefusal, RefusesWhatTheRunCannotCarry) {
  const RefusalCase& c = GetParam();
  RunParameters p;
  setDefaultParameters(p);
  p.q = c.q;
  p.n = c.n;
  p.k = c.k;
  p.d = c.d;
  const std::string reason = launchRefusal(p, c.brute);
  EXPECT_EQ(!reason.empty(), c.refused) << reason;
  EXPECT_EQ(reason.find('\n'), std::string::npos);
}

// The seeds of dimension 1 number C(w - 1 + q - 2, q - 2) per allowed weight
// w; a launch whose seeds alone would fill the disk is refused before it
// writes any.
struct SeedCase {
  int q, n, k, firstWeight, lastWeight;
  std::int64_t seeds;  // saturated at kMaxSeedRecords + 1
};

class SeedRecordCount : public testing::TestWithParam<SeedCase> {};

// p skips setDefaultParameters: only weights firstWeight..lastWeight are allowed. The launch must
// be refused exactly when the count exceeds kMaxSeedRecords.
TEST_P(SeedRecordCount, FollowsTheCompositionsOfEveryAllowedWeight) {
  const SeedCase& c = GetParam();
  RunParameters p;
  p.q = c.q;
  p.n = c.n;
  p.k = c.k;
  p.d = c.firstWeight;
  for (int w = c.firstWeight; w <= c.lastWeight; ++w) p.allowedWeight[w] = 1;
  EXPECT_EQ(seedRecordCount(p), c.seeds);
  EXPECT_EQ(launchRefusal(p, false).empty(), c.seeds <= kMaxSeedRecords);
}

// Weights above n - k + 1 add nothing. With n = 6, k = 2 only 2..5 count, at C(w, 1) = w each. For
// q = 5 the counts are C(w + 2, 3) for w = 3..7: 10, 20, 35, 56, 84.
INSTANTIATE_TEST_SUITE_P(
    Table, SeedRecordCount,
    testing::Values(SeedCase{2, 24, 12, 8, 24, 6},           // weights 8..13 fit n - k + 1 = 13
                    SeedCase{3, 6, 2, 2, 6, 2 + 3 + 4 + 5},  // w - 1 + 1 records each
                    SeedCase{7, 9, 2, 8, 8, 792},            // C(7 + 5, 5)
                    SeedCase{5, 9, 3, 3, 7, 10 + 20 + 35 + 56 + 84},
                    SeedCase{7, 666, 2, 600, 665, kMaxSeedRecords + 1},
                    SeedCase{7, 666, 1, 666, 666, 0}));  // k = 1 needs no seeds

// One allowed weight t + 1 per case, so the writer's return value for that weight must equal the
// predicted count. Its records go to a temporary file that is closed and discarded.
TEST(SeedRecordCount, MatchesTheRecordsTheSeedWriterWrites) {
  // Every composition once: the writer's count for one weight.
  for (int q : {2, 3, 4, 5, 7}) {
    for (int t = 0; t <= 6; ++t) {
      RunParameters p;
      p.q = q;
      p.n = t + 3;
      p.k = 2;
      p.d = t + 1;
      p.allowedWeight[t + 1] = 1;
      std::FILE* sink = std::tmpfile();
      ASSERT_NE(sink, nullptr);
      ProgressCounters counters;
      // p.n - p.k - t is 1 for every t, since n = t + 3 and k = 2.
      const int written = writeSeedRecords(counters, sink, q, p.n - p.k - t, t, 0);
      std::fclose(sink);
      EXPECT_EQ(seedRecordCount(p), written) << "q=" << q << " t=" << t;
    }
  }
}

// The brute rows sit where n + k reaches the length limits: 660 + 6 = 666 passes for q = 7 while
// 660 + 7 is refused, and 790 + 9 = 799 passes while 790 + 10 is refused. In
// DistanceAboveSingletonBound, d = 8 exceeds n - k + 1 = 6.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchRefusal,
    testing::Values(RefusalCase{"Default", 2, 24, 12, 8, false, false},
                    RefusalCase{"DefaultBrute", 2, 24, 12, 8, true, false},
                    RefusalCase{"FieldOne", 1, 24, 12, 8, false, true},
                    RefusalCase{"FieldSix", 6, 24, 12, 8, false, true},
                    RefusalCase{"FieldEight", 8, 24, 12, 8, true, true},
                    RefusalCase{"EverySupportedField", 7, 24, 12, 8, false, false},
                    RefusalCase{"DimensionEqualsLength", 2, 12, 12, 1, false, false},
                    RefusalCase{"DimensionAboveLength", 2, 12, 13, 1, false, true},
                    RefusalCase{"BruteUpToTheTable", 2, 790, 9, 8, true, false},
                    RefusalCase{"BruteBeyondTheTable", 2, 790, 10, 8, true, true},
                    RefusalCase{"LongestBinary", 2, 799, 19, 8, false, false},
                    RefusalCase{"LongestForFive", 5, 799, 19, 8, false, false},
                    RefusalCase{"SevenJustFits", 7, 666, 10, 8, false, false},
                    RefusalCase{"SevenTooLong", 7, 667, 10, 8, false, true},
                    RefusalCase{"SevenBruteJustFits", 7, 660, 6, 8, true, false},
                    RefusalCase{"SevenBruteTooLong", 7, 660, 7, 8, true, true},
                    // Nothing to seed is not an error: the run finds no code.
                    RefusalCase{"DistanceAboveSingletonBound", 2, 10, 5, 8, false, false}),
    [](const testing::TestParamInfo<RefusalCase>& testInfo) { return testInfo.param.name; });

}  // namespace

}  // namespace tessera
