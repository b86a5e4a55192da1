// Boundary cases of the distance engine: tiny ranks, thresholds at the
// bottom, bounds that pass without enumeration, the largest sizes, and the
// allocation checks of the plan.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "code_fixtures.h"
#include "distance/dual_code.h"
#include "distance/information_sets.h"
#include "distance/minimum_distance.h"
#include "distance/weight_distribution.h"
#include "records/checks.h"

namespace tessera {

using namespace fixtures;

namespace {

constexpr int kFields[] = {2, 3, 4, 5, 7};

TEST(DistanceEdges, DistanceOneAcceptsEveryFullRankCode) {
  for (const int q : kFields) {
    SCOPED_TRACE("q = " + std::to_string(q));
    useField(q, true);
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
      const Rows rows = randomRows(4, 9, q, seed);
      if (referenceFor(rows, q).rank < 4) continue;
      CodeRecord record(rows, q);
      record.code.d = 1;
      EXPECT_EQ(checkDistanceSmall(engine, record.code), 1);
      EXPECT_EQ(checkDistanceLarge(engine, record.code), 1);
    }
  }
}

// Two proportional rows of full weight: no light word at all, yet the rows
// do not have the rank the caller asks for.
TEST(DistanceEdges, SmallCheckRejectsRankBelowDimension) {
  for (const int q : kFields) {
    SCOPED_TRACE("q = " + std::to_string(q));
    useField(q, true);
    Row r(8, 1);
    Row twice(8, testField.mul()[q - 1][1]);
    CodeRecord record({r, twice}, q);
    record.code.dim = 2;
    record.code.d = 8;
    EXPECT_EQ(checkDistanceSmall(engine, record.code), 0);
    EXPECT_EQ(checkDistanceLarge(engine, record.code), 1);
    record.code.dim = 1;
    EXPECT_EQ(checkDistanceSmall(engine, record.code), 1);
  }
}

// The rank comes from every row, not from the first dim of them: here the
// first two rows are proportional and the third makes the rank 2.
TEST(DistanceEdges, SmallCheckReadsEveryRow) {
  for (const int q : kFields) {
    SCOPED_TRACE("q = " + std::to_string(q));
    useField(q, true);
    const Row r{1, 1, 1, 1, 0, 0, 0, 0};
    const Row s{0, 0, 0, 0, 1, 1, 1, 1};
    CodeRecord record({r, r, s}, q);
    record.code.dim = 2;
    record.code.d = 4;
    EXPECT_EQ(checkDistanceSmall(engine, record.code), 1);
    record.code.d = 5;
    EXPECT_EQ(checkDistanceSmall(engine, record.code), 0);
  }
}

// A caller that switches collect mode on only after building the matrices
// still gets its words stored, the store being sized at the first word.
TEST(DistanceEdges, StoreIsPreparedAtTheFirstWordWhenNeeded) {
  for (const int q : kFields) {
    SCOPED_TRACE("q = " + std::to_string(q));
    useField(q, true);
    engine.packedWordStore = releasePackedMatrix(engine.packedWordStore);
    engine.byteWordStore = releaseByteMatrix(engine.byteWordStore);
    const Rows rows = randomRows(3, 8, q, 11);
    const Reference ref = referenceFor(rows, q);
    CodeRecord record(rows, q);
    engine.infoSets.mode = EnumerationMode::check;
    engine.infoSets.storeWords = true;
    buildInformationSets(engine, record.code);
    engine.infoSets.mode = EnumerationMode::collect;
    engine.infoSets.exactWeight = false;
    engine.infoSets.found = false;
    engine.infoSets.threshold = 0;
    engine.infoSets.targetWeight = 8;
    engine.infoSets.wordCount = 0;
    for (int w = 0; w <= 8; ++w) engine.infoSets.weightSpectrum[w] = 0;
    planAndEnumerate(engine);
    EXPECT_EQ(engine.infoSets.wordCount, ref.words.size() / static_cast<std::size_t>(q - 1));
    for (int i = 1; i <= static_cast<int>(engine.infoSets.wordCount); ++i) {
      const int x = usesPackedWords(engine) ? storedWeightPacked(engine.packedWordStore, i)
                                            : storedWeightBytes(engine.byteWordStore, i);
      EXPECT_GE(x, ref.minimumDistance);
    }
  }
}

// [12,2] code with six disjoint information sets: F - 1 = 5 already passes
// d - 1 = 3, and matrix 1 is still enumerated at depth 1.
TEST(DistanceEdges, BoundPassingWithoutEnumerationStillVisitsMatrixOne) {
  useField(2, true);
  Row a(12, 0);
  Row b(12, 0);
  for (int c = 0; c < 12; c += 2) {
    a[c] = 1;
    b[c + 1] = 1;
  }
  CodeRecord record({a, b}, 2);
  record.code.d = 4;
  EXPECT_EQ(checkDistanceLarge(engine, record.code), 1);
  EXPECT_EQ(engine.infoSets.fullRankCount, 6);
  EXPECT_EQ(engine.infoSets.depth[1], 1);
  for (int j = 2; j <= engine.infoSets.matrixCount; ++j) EXPECT_EQ(engine.infoSets.depth[j], 0);
  EXPECT_EQ(engine.infoSets.minWeightFound, 6);  // the rows themselves were weighed
  record.code.d = 7;
  EXPECT_EQ(checkDistanceLarge(engine, record.code), 0);
}

TEST(DistanceEdges, RankZeroAndOneCodesNeedNoInformationSets) {
  for (const int q : kFields) {
    for (const bool packed : {true, false}) {
      SCOPED_TRACE("q = " + std::to_string(q) + (packed ? " packed" : " bytes"));
      useField(q, packed);
      CodeRecord zero({Row(6, 0)}, q);
      computeMinimumDistance(engine, zero.code);
      EXPECT_EQ(engine.infoSets.minWeightFound, 6);
      zero.code.d = 3;
      EXPECT_EQ(checkDistanceLarge(engine, zero.code), 1);
      EXPECT_EQ(checkDistanceSmall(engine, zero.code), 0);
      weightDistribution(engine, zero.code);
      EXPECT_EQ(engine.infoSets.wordCount, 0u);

      Row single{0, 1, 0, 1, 1, 0, 1};
      CodeRecord one({single, single}, q);
      computeMinimumDistance(engine, one.code);
      EXPECT_EQ(engine.infoSets.minWeightFound, 4);
      one.code.d = 4;
      EXPECT_EQ(checkDistanceLarge(engine, one.code), 1);
      one.code.d = 5;
      EXPECT_EQ(checkDistanceLarge(engine, one.code), 0);
      weightDistribution(engine, one.code);
      EXPECT_EQ(engine.infoSets.wordCount, 1u);
      EXPECT_EQ(engine.infoSets.weightSpectrum[4], 1u);
    }
  }
}

// A code with a zero column has a dual word of weight 1.
TEST(DistanceEdges, ZeroColumnGivesDualDistanceOne) {
  for (const int q : kFields) {
    SCOPED_TRACE("q = " + std::to_string(q));
    useField(q, true);
    Rows rows = randomRows(3, 9, q, 5);
    for (Row& row : rows) row[4] = 0;
    CodeRecord record(rows, q);
    ByteMatrix dual{};
    dualCode(engine, dual, record.code);
    dual.d = 2;
    EXPECT_EQ(dual.dim < 10 ? checkDistanceSmall(engine, dual) : checkDistanceLarge(engine, dual),
              0);
    releaseByteMatrix(dual);
  }
}

// Length 800 and 20 rows, and the dual with 780 rows, in every representation.
TEST(DistanceEdges, LargestSizesStayInBounds) {
  for (const int q : {2, 3, 4, 7}) {
    SCOPED_TRACE("q = " + std::to_string(q));
    useField(q, true);
    Rows rows = randomRows(20, 800, q, 99);
    for (Row& row : rows) row[799] = 0;
    CodeRecord record(rows, q);
    record.code.d = 30;
    EXPECT_EQ(checkDistanceLarge(engine, record.code), 1);
    ByteMatrix dual{};
    dualCode(engine, dual, record.code);
    EXPECT_EQ(dual.dim, 780);
    dual.d = 2;
    EXPECT_EQ(checkDistanceLarge(engine, dual), 0);
    // Without the zero column the dual has no word of weight 1.
    dual.n = 799;
    for (int i = 1; i <= dual.rows; ++i) dual.a[i][800] = 0;
    dual.rows = 779;  // the row of the zero column was the last non-pivot column
    dual.d = 2;
    EXPECT_EQ(checkDistanceLarge(engine, dual), 1);
    releaseByteMatrix(dual);
  }
}

class PlanAssertions : public ::testing::Test {
 protected:
  void SetUp() override {
    useField(2, true);
    directory_ =
        std::filesystem::temp_directory_path() / ("tessera_dist_" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::string errorLine() {
    std::ifstream in(directory_ / "ERRORm.txt");
    std::string line;
    std::getline(in, line);
    return line;
  }
  std::filesystem::path directory_;
};

TEST_F(PlanAssertions, UnallocatedStateHalts) {
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        std::filesystem::current_path(directory_);
        DistanceEngine unsized{testField};
        planAndEnumerate(unsized);
      },
      ::testing::ExitedWithCode(kHaltExitStatus), "");
  EXPECT_EQ(errorLine(), "mivo file dist: line 1965: assertion failed: (0==infsettv.mem)");
}

TEST_F(PlanAssertions, UnallocatedMatricesHalt) {
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        std::filesystem::current_path(directory_);
        DistanceEngine withoutMatrices{testField};
        withoutMatrices.infoSets =
            ensureInfoSetState(withoutMatrices.infoSets, 2, 8, MatrixPlan::several);
        planAndEnumerate(withoutMatrices);
      },
      ::testing::ExitedWithCode(kHaltExitStatus), "");
  EXPECT_EQ(errorLine(), "mivo file dist: line 1966: assertion failed: (0==dinvar.matamem)");
}

}  // namespace

}  // namespace tessera
