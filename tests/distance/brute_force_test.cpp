// The distance engine against a brute-force enumeration of all q^k row
// combinations, on random codes with zero columns, proportional columns and
// dependent rows, for every field and both representations of q <= 4.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "code_fixtures.h"
#include "distance/dual_code.h"
#include "distance/information_sets.h"
#include "distance/minimum_distance.h"
#include "distance/weight_distribution.h"
#include "stored_words.h"

namespace tessera {

using namespace fixtures;

namespace {

// One field setting: q, whether useField takes the packed representation, the largest dimension
// drawn and how many random codes are made.
struct FieldCase {
  int q;
  bool packed;
  int largestK;
  int codes;
};

// GoogleTest prints the parameter with this in failure messages instead of as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << "q=" << c.q << (c.packed ? " packed" : " bytes") << ", k <= " << c.largestK;
}

// Gives names such as q3Packed; each listed case differs in q or representation, so the names stay
// unique.
std::string caseName(const ::testing::TestParamInfo<FieldCase>& info) {
  return "q" + std::to_string(info.param.q) + (info.param.packed ? "Packed" : "Bytes");
}

struct TestCode {
  Rows rows;
  Reference ref;
  std::string description;
};

// The same sequence of codes for every test of one field case.
std::vector<TestCode> codesFor(const FieldCase& field) {
  useField(field.q, field.packed);
  // Seeded from the case alone: q = 3 packed gives 7919 * 3 + 1 = 23758, so every test of a case
  // sees the same codes and the cases differ.
  std::mt19937 rng(7919u * static_cast<unsigned>(field.q) + (field.packed ? 1u : 0u));
  std::vector<TestCode> codes;
  for (int t = 0; t < field.codes; ++t) {
    RandomCodeShape shape{};
    shape.q = field.q;
    // k is drawn in 1..largestK and n in k..3k: for k = 4, rng() % 9 adds 0..8, so n lies in
    // 4..12.
    shape.k = 1 + static_cast<int>(rng() % static_cast<unsigned>(field.largestK));
    shape.n = shape.k + static_cast<int>(rng() % static_cast<unsigned>(2 * shape.k + 1));
    // Each shape flag holds for about one code in three; a dependent row for about one in four.
    shape.zeroColumns = rng() % 3 == 0;
    shape.repeatedColumns = rng() % 3 == 0;
    shape.dependentRow = rng() % 4 == 0;
    TestCode code;
    code.rows = randomCode(shape, rng);
    code.ref = referenceFor(code.rows, field.q);
    std::ostringstream text;
    text << "code " << t << ": [" << shape.n << "," << shape.k << "] rank " << code.ref.rank
         << " d " << code.ref.minimumDistance << (shape.zeroColumns ? " zero-columns" : "")
         << (shape.repeatedColumns ? " repeated-columns" : "")
         << (shape.dependentRow ? " dependent-row" : "");
    code.description = text.str();
    codes.push_back(code);
  }
  return codes;
}

class DistanceAgainstBruteForce : public ::testing::TestWithParam<FieldCase> {
 protected:
  // Runs before every test, so each test builds its codes afresh and selects the field itself.
  void SetUp() override { codes_ = codesFor(GetParam()); }
  int q() const { return GetParam().q; }
  std::vector<TestCode> codes_;
};

TEST_P(DistanceAgainstBruteForce, MinimumDistanceIsTheLightestWord) {
  for (const TestCode& t : codes_) {
    SCOPED_TRACE(t.description);
    CodeRecord record(t.rows, q());
    computeMinimumDistance(engine, record.code);
    // With rank 0 there is no nonzero codeword, and the engine is expected to report n.
    const int expected = t.ref.rank == 0 ? record.code.n : t.ref.minimumDistance;
    EXPECT_EQ(engine.infoSets.minWeightFound, expected);
  }
}

TEST_P(DistanceAgainstBruteForce, ChecksAnswerAroundTheMinimumDistance) {
  for (const TestCode& t : codes_) {
    SCOPED_TRACE(t.description);
    CodeRecord record(t.rows, q());
    ByteMatrix& code = record.code;
    const int k = static_cast<int>(t.rows.size());
    // The answer turns between d = dmin and dmin + 1, so the loop probes one step on either side.
    for (int d = t.ref.minimumDistance - 1; d <= t.ref.minimumDistance + 1; ++d) {
      SCOPED_TRACE("d = " + std::to_string(d));
      // 1 when no nonzero word is lighter than d: with dmin = 4, d = 3 and 4 give 1, d = 5 gives
      // 0; a rank-0 code always gives 1.
      const int noLightWord = t.ref.rank == 0 || t.ref.minimumDistance >= d ? 1 : 0;
      code.d = d;
      code.dim = k;
      EXPECT_EQ(checkDistanceLarge(engine, code), noLightWord);
      // With dim at k but the rows of lower rank the small check is expected to say 0 whatever d
      // is; with dim at the true rank it must agree with the large check.
      EXPECT_EQ(checkDistanceSmall(engine, code), t.ref.rank < k ? 0 : noLightWord);
      code.dim = t.ref.rank;
      EXPECT_EQ(checkDistanceSmall(engine, code), noLightWord);
    }
  }
}

TEST_P(DistanceAgainstBruteForce, WeightDistributionCountsScalarClasses) {
  for (const TestCode& t : codes_) {
    SCOPED_TRACE(t.description);
    CodeRecord record(t.rows, q());
    weightDistribution(engine, record.code);
    for (int w = 0; w <= record.code.n; ++w)
      EXPECT_EQ(engine.infoSets.weightSpectrum[w], t.ref.classesOfWeight[w]) << "weight " << w;
    // The reference words divided by q − 1, the nonzero multiples of each class: eight such words
    // over q = 3 make four classes.
    EXPECT_EQ(engine.infoSets.wordCount, t.ref.words.size() / static_cast<std::uint64_t>(q() - 1));
  }
}

// Every stored word is a codeword with its weight beside it, one per scalar
// class; sorting keeps the enumeration order within each weight.
TEST_P(DistanceAgainstBruteForce, SortedStoreHoldsEveryClassOnceInWeightOrder) {
  for (const TestCode& t : codes_) {
    SCOPED_TRACE(t.description);
    CodeRecord record(t.rows, q());
    const int n = record.code.n;
    allCodewords(engine, record.code);
    // The stored order per weight before sorting; compared at the end to show that the sort keeps
    // it within each weight.
    std::map<int, std::vector<Row>> enumerationOrder;
    for (int i = 1; i <= static_cast<int>(engine.infoSets.wordCount); ++i) {
      const Row w = storedWord(i, n, q());
      enumerationOrder[weightOf(w)].push_back(w);
    }
    sortByWeight(engine, record.code);
    const int words = static_cast<int>(engine.infoSets.wordCount);
    ASSERT_EQ(static_cast<std::size_t>(words),
              t.ref.words.size() / static_cast<std::size_t>(q() - 1));
    std::set<Row> classes;
    std::map<int, std::vector<Row>> sortedOrder;
    int previousWeight = 0;
    for (int i = 1; i <= words; ++i) {
      const Row w = storedWord(i, n, q());
      EXPECT_EQ(t.ref.words.count(w), 1u);
      EXPECT_EQ(storedWeight(i), weightOf(w));
      EXPECT_GE(weightOf(w), previousWeight);
      previousWeight = weightOf(w);
      // normalised maps a word to one representative of its class, so a set as large as the word
      // count means no class was stored twice.
      classes.insert(normalised(w));
      sortedOrder[weightOf(w)].push_back(w);
    }
    EXPECT_EQ(classes.size(), static_cast<std::size_t>(words));
    EXPECT_EQ(sortedOrder, enumerationOrder);
  }
}

TEST_P(DistanceAgainstBruteForce, DualCodeIsOrthogonalOfComplementaryRank) {
  ByteMatrix dual{};
  for (const TestCode& t : codes_) {
    SCOPED_TRACE(t.description);
    CodeRecord record(t.rows, q());
    dualCode(engine, dual, record.code);
    const int n = record.code.n;
    // The dual has dimension n minus the rank: a [7,4] code of rank 4 gives 3 rows.
    EXPECT_EQ(dual.dim, n - t.ref.rank);
    ASSERT_EQ(dual.rows, n - t.ref.rank);
    const Rows dualRows = rowsOf(dual);
    for (const Row& y : dualRows)
      for (const Row& x : t.rows) EXPECT_EQ(innerProduct(x, y), 0);
    EXPECT_EQ(rankOf(dualRows, q()), n - t.ref.rank);
  }
  releaseByteMatrix(dual);
}

// Collect mode over several information sets: every word up to the target
// weight counted and stored once, by the first matrix that meets it.
TEST_P(DistanceAgainstBruteForce, CollectOverInformationSetsCountsEachClassOnce) {
  std::mt19937 rng(17);
  for (const TestCode& t : codes_) {
    SCOPED_TRACE(t.description);
    CodeRecord record(t.rows, q());
    const int n = record.code.n;
    for (const bool exact : {false, true}) {
      // A target in 1..n; exact counts only that weight, otherwise every weight up to it.
      const int target = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
      SCOPED_TRACE("target " + std::to_string(target) + (exact ? " exactly" : ""));
      engine.infoSets.mode = EnumerationMode::collect;
      engine.infoSets.storeWords = true;
      engine.infoSets.exactWeight = exact;
      engine.infoSets.found = false;
      engine.infoSets.threshold = 0;
      engine.infoSets.targetWeight = target;
      buildInformationSets(engine, record.code);
      // Counters are cleared after the information sets are built, so the spectrum read below
      // comes from planAndEnumerate alone.
      engine.infoSets.wordCount = 0;
      for (int w = 0; w <= n; ++w) engine.infoSets.weightSpectrum[w] = 0;
      planAndEnumerate(engine);
      std::uint64_t expectedWords = 0;
      for (int w = 0; w <= n; ++w) {
        const bool wanted = exact ? w == target : w <= target;
        const std::uint64_t expected = wanted ? t.ref.classesOfWeight[w] : 0;
        EXPECT_EQ(engine.infoSets.weightSpectrum[w], expected) << "weight " << w;
        expectedWords += expected;
      }
      ASSERT_EQ(engine.infoSets.wordCount, expectedWords);
      std::set<Row> classes;
      for (int i = 1; i <= static_cast<int>(expectedWords); ++i) {
        const Row w = storedWord(i, n, q());
        EXPECT_EQ(t.ref.words.count(w), 1u);
        classes.insert(normalised(w));
      }
      EXPECT_EQ(classes.size(), expectedWords);
    }
  }
}

// Any choice of depths, the lower-rank matrices with their cosets included:
// a word is counted exactly when some matrix i with depth >= 1 has at most
// depth(i) nonzeros on its pivot columns.
TEST_P(DistanceAgainstBruteForce, EveryDepthChoiceMeetsTheWordsItPromises) {
  std::mt19937 rng(29);
  for (const TestCode& t : codes_) {
    SCOPED_TRACE(t.description);
    CodeRecord record(t.rows, q());
    const int n = record.code.n;
    engine.infoSets.mode = EnumerationMode::collect;
    engine.infoSets.storeWords = false;
    engine.infoSets.exactWeight = false;
    engine.infoSets.targetWeight = n;
    buildInformationSets(engine, record.code);
    const int m = engine.infoSets.matrixCount;
    // A code with no information sets offers nothing to enumerate.
    if (m == 0) continue;
    // Depths 0..2 per matrix; a matrix at depth 0 is expected to add no word.
    for (int j = 1; j <= m; ++j) engine.infoSets.depth[j] = static_cast<int>(rng() % 3);
    engine.infoSets.wordCount = 0;
    for (int w = 0; w <= n; ++w) engine.infoSets.weightSpectrum[w] = 0;
    for (int j = 1; j <= m; ++j) enumerateMatrix(engine, j);
    std::vector<std::uint64_t> expected(n + 1, 0);
    for (const Row& w : t.ref.words) {
      bool met = false;
      for (int j = 1; j <= m && !met; ++j) {
        int onPivots = 0;
        for (int s = 1; s <= engine.infoSets.rank[j]; ++s)
          onPivots += w[engine.infoSets.pivots[j][s] - 1] != 0;
        met = engine.infoSets.depth[j] >= 1 && onPivots <= engine.infoSets.depth[j];
      }
      if (met) ++expected[weightOf(w)];
    }
    for (int w = 0; w <= n; ++w) {
      // The reference loops over every nonzero word, so each class was counted q − 1 times: three
      // times for q = 4.
      expected[w] /= static_cast<std::uint64_t>(q() - 1);
      EXPECT_EQ(engine.infoSets.weightSpectrum[w], expected[w]) << "weight " << w;
    }
  }
}

// The span basis reaches the rank of the words added, batch by batch, and the
// selection flags mark the classes of the words that raised it.
TEST_P(DistanceAgainstBruteForce, SpanRankFollowsTheWordsAdded) {
  for (const TestCode& t : codes_) {
    SCOPED_TRACE(t.description);
    CodeRecord record(t.rows, q());
    const int n = record.code.n;
    sortByWeight(engine, record.code);
    const std::uint64_t words = engine.infoSets.wordCount;
    if (words == 0) continue;
    // With packed words, slot b[i][0] gets class 1 + i % 4 for word i: word 5 gets class 2.
    const bool flags = usesPackedWords(engine);
    if (flags)
      for (std::uint64_t i = 1; i <= words; ++i) engine.packedWordStore.b[i][0] = 1 + i % 4;
    // The first batch rounds up: 7 words give 4 in it and 3 in the second.
    const std::uint64_t half = (words + 1) / 2;
    Rows firstHalf;
    for (std::uint64_t i = 1; i <= half; ++i)
      firstHalf.push_back(storedWord(static_cast<int>(i), n, q()));
    engine.infoSets.wordCount = half;
    // addToSpan returns the rank reached; starting at index half + 1, the second call is expected
    // to reach the full rank of the code.
    EXPECT_EQ(addToSpan(engine, 1), rankOf(firstHalf, q()));
    engine.infoSets.wordCount = words;
    EXPECT_EQ(addToSpan(engine, half + 1), t.ref.rank);
    if (!flags) continue;
    // Independent replay of the second batch: which classes raised the rank.
    std::set<int> raising;
    Rows added = firstHalf;
    int rank = rankOf(added, q());
    // The replay stops once the full rank is reached, as later words cannot raise it.
    for (std::uint64_t i = half + 1; i <= words && rank < t.ref.rank; ++i) {
      added.push_back(storedWord(static_cast<int>(i), n, q()));
      const int now = rankOf(added, q());
      if (now > rank) raising.insert(static_cast<int>(1 + i % 4));
      rank = now;
    }
    for (std::uint64_t i = half + 1; i <= words; ++i) {
      const int cls = static_cast<int>(1 + i % 4);
      // A word's flag is its class when some word of that class raised the rank in the second
      // batch, otherwise 0.
      EXPECT_EQ(engine.packedWordStore.b[i][-1], raising.count(cls) ? static_cast<Word>(cls) : 0u);
    }
  }
}

// Both representations for q ≤ 4, bytes only for 5 and 7; largestK falls as q grows because the
// reference enumerates all q^k combinations: 2^14 = 16384, 7^5 = 16807.
INSTANTIATE_TEST_SUITE_P(Fields, DistanceAgainstBruteForce,
                         ::testing::Values(FieldCase{2, true, 14, 60}, FieldCase{3, true, 9, 50},
                                           FieldCase{4, true, 7, 50}, FieldCase{5, false, 6, 40},
                                           FieldCase{7, false, 5, 40}, FieldCase{2, false, 12, 30},
                                           FieldCase{3, false, 7, 30}, FieldCase{4, false, 6, 30}),
                         caseName);

}  // namespace

}  // namespace tessera
