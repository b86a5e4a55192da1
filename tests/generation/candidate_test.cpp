// The decisions of the candidate test on single children handed to it
// directly, without the enumeration around them.
#include "generation/candidate.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "generation/run_parameters.h"
#include "generation/search.h"
#include "support/run_directory.h"

namespace tessera {

namespace {

// Asks the search to stop at its first look.
class StoppingObserver : public QuietObserver {
 public:
  bool stopRequested() const override { return true; }
};

class CandidateDecisions : public RunDirectoryTest {
 protected:
  void TearDown() override {
    search_.reset();
    RunDirectoryTest::TearDown();
  }

  // A binary run [n, 2, 1; 2] with every weight allowed; `bruteStart` > 0
  // makes it a brute generation from that dimension.
  void startRun(int n, int bruteStart = 0) {
    RunParameters p;
    p.n = n;
    p.k = 2;
    p.d = 1;
    p.q = 2;
    p.bruteMode = bruteStart > 0 ? 1 : 0;
    p.startDimension = bruteStart;
    for (int w = 1; w <= n; ++w) p.allowedWeight[w] = 1;
    for (int& limit : p.maxProportional) limit = kNoProportionalLimit;
    search_ = std::make_unique<Search>(p, 0, "");
    search_->failure().tell(&observer_);
    ASSERT_TRUE(search_->store().reset());
    search_->records().restart(2, 2);
  }

  // The child [A | I] of two rows, its redundancy part given row by row.
  ChildDecision evaluateForced(const std::vector<std::vector<int>>& redundancy) {
    const int r = static_cast<int>(redundancy[0].size());
    for (int row = 1; row <= 2; ++row) {
      for (int c = 1; c <= r; ++c) search_->rows()[row][c] = redundancy[row - 1][c - 1];
      for (int c = 1; c <= 2; ++c) search_->rows()[row][r + c] = c == row ? 1 : 0;
    }
    search_->setCodeUnderTest(2, r + 2);
    return search_->candidates().evaluate(*search_, {2, ChildKind::forced, r, true}, observer_);
  }

  QuietObserver observer_;
  std::unique_ptr<Search> search_;
};

// The new coordinate (0, 1) can be exchanged with the coordinate (1, 0): the
// child is its canonical parent's child, accepted once; the same form again
// is a duplicate.
TEST_F(CandidateDecisions, AcceptsACanonicalChildOnceAndRejectsItsFormAgain) {
  startRun(4);
  EXPECT_EQ(evaluateForced({{1, 1}, {1, 1}}), ChildDecision::accepted);
  EXPECT_EQ(observer_.accepted, 1);
  EXPECT_EQ(observer_.fullDimension, 1);
  EXPECT_EQ(evaluateForced({{1, 1}, {1, 1}}), ChildDecision::rejected);
  EXPECT_EQ(search_->candidates().counts().duplicates, 1u);
  EXPECT_EQ(observer_.accepted, 1);
  // Both children leave their split records, the first one flagged.
  ASSERT_EQ(search_->records()[2].size(), 2u);
  EXPECT_EQ(search_->records()[2][0].flag, 1);
  EXPECT_EQ(search_->records()[2][1].flag, 0);
}

// Columns (1,0) twice, (1,1) once, (0,1) twice with the new coordinate: the
// class of (1,1) has the smaller multiplicity, so the new coordinate has not
// the least first key.
TEST_F(CandidateDecisions, RejectsANewCoordinateWithoutTheLeastKey) {
  startRun(5);
  EXPECT_EQ(evaluateForced({{1, 1, 0}, {0, 1, 1}}), ChildDecision::rejected);
  EXPECT_EQ(search_->candidates().counts().rejectedByKey, 1u);
  EXPECT_EQ(observer_.accepted, 0);
}

TEST_F(CandidateDecisions, AnEnumeratedChildIsTestedOnlyOnceItsRowIsWhole) {
  startRun(4);
  const ChildInHand notLast{2, ChildKind::enumerated, 2, false};
  const ChildInHand short_{2, ChildKind::enumerated, 1, true};
  EXPECT_EQ(search_->candidates().evaluate(*search_, notLast, observer_), ChildDecision::partial);
  EXPECT_EQ(search_->candidates().evaluate(*search_, short_, observer_), ChildDecision::partial);
  EXPECT_EQ(search_->candidates().counts().tested, 0u);
}

// Brute generation keeps enough columns of the first class at value 0: a
// partial child with none is pruned before any test.
TEST_F(CandidateDecisions, BruteGenerationPrunesAPartialChildWithTooFewZeros) {
  startRun(6, 3);
  const ChildInHand partial{2, ChildKind::enumerated, 1, false};
  EXPECT_EQ(search_->candidates().evaluate(*search_, partial, observer_), ChildDecision::pruned);
}

TEST_F(CandidateDecisions, AStopRequestStopsTheRunBeforeTheTest) {
  startRun(4);
  StoppingObserver stopping;
  const ChildInHand child{2, ChildKind::forced, 2, true};
  EXPECT_EQ(search_->candidates().evaluate(*search_, child, stopping), ChildDecision::stopped);
  EXPECT_TRUE(search_->failure().failed());
  EXPECT_EQ(search_->candidates().counts().tested, 0u);
}

}  // namespace

}  // namespace tessera
