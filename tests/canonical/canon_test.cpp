// The canonical form: worked examples, invariance under row and column
// permutations on hard symmetric inputs, colours, and a labeller reused
// across matrices of many sizes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "canon_support.h"

namespace tessera::canontest {

namespace {

// Two rows of weights 2 and 1 and two columns of weights 2 and 1: refinement alone tells every row
// and column apart, so the search has no branch and the best leaf sits at depth 0.
TEST(CanonicalForm, RootAlreadyDiscreteIsTheLeaf) {
  // Rows 11 and 10: the initial refinement separates everything.
  const Matrix01 m = fromRows({{1, 1}, {1, 0}});
  const CanonResult r = canonicalOf(m);
  EXPECT_EQ(r.bestDepth, 0);
  EXPECT_EQ(r.colOrder, (std::vector<int>{2, 1}));
  EXPECT_EQ(r.rowOrder, (std::vector<int>{2, 1}));
  // Traced through collect with rowOrder {2, 1} and colOrder {2, 1}: the first canonical row is
  // input row 2 (1 0) read in column order 2, 1, giving 0 1; the second is input row 1 (1 1),
  // giving 1 1.
  EXPECT_EQ(r.relabelled, fromRows({{0, 1}, {1, 1}}));
  // No automorphism joins the two columns, so each has an orbit number of its own.
  EXPECT_EQ(r.orbit, (std::vector<int>{1, 2}));
}

TEST(CanonicalForm, TwoEquivalentCandidatesJoinOneOrbit) {
  // The labeller is a shared static whose counts add up across labellings; clearing here makes the
  // automorphism count below belong to this matrix alone.
  labeller().clearCounts();
  // Rows 110 and 011: columns 1 and 3 are exchanged by swapping the rows.
  const Matrix01 m = fromRows({{1, 1, 0}, {0, 1, 1}});
  const CanonResult r = canonicalOf(m);
  EXPECT_EQ(r.bestDepth, 1);
  // Row 1 read in column order 1, 3, 2 gives 1 0 1; row 2 gives 0 1 1. Row 2 comes first in
  // rowOrder, so the relabelled rows are 0 1 1 then 1 0 1.
  EXPECT_EQ(r.colOrder, (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(r.rowOrder, (std::vector<int>{2, 1}));
  EXPECT_EQ(r.relabelled, fromRows({{0, 1, 1}, {1, 0, 1}}));
  // Columns 1 and 3 share orbit number 1; the middle column, in both rows, stays alone with number
  // 2.
  EXPECT_EQ(r.orbit, (std::vector<int>{1, 2, 1}));
  // Column 3's leaf gave the same matrix: one automorphism, nothing more searched.
  EXPECT_EQ(labeller().counts().automorphisms, 1u);
}

// ---- invariance -------------------------------------------------------------

struct InvarianceCase {
  std::string name;
  std::function<Matrix01()> build;
  // How many random row and column relabellings expectInvariant compares against the unpermuted
  // result; the other suites that take these cases ignore it.
  int trials;
};

// RootPartition reuses this list as well, so every case here must also keep its root cells and
// orbits consistent when labelled in two steps.
std::vector<InvarianceCase> invarianceCases() {
  return {
      {"Fano", [] { return projectivePlane(2); }, 20},
      {"PG2_3", [] { return projectivePlane(3); }, 8},
      {"PG2_4", [] { return projectivePlane(4); }, 6},
      {"PG2_5", [] { return projectivePlane(5); }, 3},
      {"Sylvester8", [] { return sylvesterHadamard(8); }, 8},
      {"Sylvester16", [] { return sylvesterHadamard(16); }, 4},
      {"Paley12", [] { return paleyHadamard(11); }, 6},
      {"Paley20", [] { return paleyHadamard(19); }, 3},
      {"HammingWords", [] { return wordIncidence(hammingCode(), 7); }, 10},
      {"HammingWeight3", [] { return wordIncidence(hammingCode(), 7, {3}); }, 10},
      {"GolayOctads", [] { return wordIncidence(golayCode(), 24, {8}); }, 6},
      {"GolayDodecads", [] { return wordIncidence(golayCode(), 24, {12}); }, 3},
      {"ThreeFanos", [] { return disjointCopies(projectivePlane(2), 3); }, 4},
      {"FourFanos", [] { return disjointCopies(projectivePlane(2), 4); }, 6},
      {"ThreePG2_3", [] { return disjointCopies(projectivePlane(3), 3); }, 4},
      {"Sylvester32", [] { return sylvesterHadamard(32); }, 4},
      {"GolayAllWords", [] { return wordIncidence(golayCode(), 24); }, 2},
      {"TwelveSquares",
       [] {
         // Twelve disjoint 2 by 2 all-ones blocks: the two columns of a block are interchangeable,
         // and so are whole blocks, which gives a large group with many equal branches.
         return disjointCopies(fromRows({{1, 1}, {1, 1}}), 12);
       },
       4},
      {"FourSquares",
       [] {
         return disjointCopies(fromRows({{1, 1}, {1, 1}}), 4);
       },
       6},
      {"Identity12", [] { return identity(12); }, 4},
      {"Cycle15", [] { return cycleIncidence(15); }, 6},
      {"TwoCycles", [] { return disjointCopies(cycleIncidence(6), 2); }, 6},
      {"Circulant3Regular",
       [] {
         // Row i has ones at columns i, i + 1 and i + 3 mod 13, so every row and every column
         // holds exactly three ones.
         return circulant(13, {0, 1, 3});
       },
       6},
      {"RandomCubicBipartite",
       [] {
         // Fixed seeds keep build() deterministic, so each call yields the same matrix and the
         // base and the permuted copies describe one structure.
         std::mt19937 rng(7);
         return randomRegularBipartite(16, 3, rng);
       },
       6},
      {"RandomSparse",
       [] {
         std::mt19937 rng(11);
         return randomMatrix(14, 18, 0.25, rng);
       },
       8},
      {"Empty", [] { return Matrix01(4, 5); }, 4},
      {"AllOnes",
       [] {
         return fromRows({{1, 1, 1}, {1, 1, 1}});
       },
       4},
  };
}

class Invariance : public ::testing::TestWithParam<InvarianceCase> {
 protected:
  void TearDown() override {
    // The labeller is shared across tests, and the smallest-cells test switches its rule;
    // restoring the default here keeps later tests on first-largest branching.
    labeller().chooseTargetCells(CanonicalLabeller::TargetCell::firstLargest);
  }
  void expectInvariant();
};

TEST_P(Invariance, RelabelledMatrixAndCertificateIgnoreRowAndColumnOrder) { expectInvariant(); }

// Branching on the smallest cells is a canonical labelling as well.
TEST_P(Invariance, AlsoWhenTheSearchBranchesOnTheSmallestCells) {
  labeller().chooseTargetCells(CanonicalLabeller::TargetCell::firstSmallest);
  expectInvariant();
}

void Invariance::expectInvariant() {
  // The unpermuted matrix is labelled first; each trial then labels a random relabelling with the
  // same shared labeller, and the results must agree.
  const Matrix01 m = GetParam().build();
  const CanonResult base = canonicalOf(m);
  ASSERT_TRUE(isPermutation(base.colOrder, m.cols));
  ASSERT_TRUE(isPermutation(base.rowOrder, m.rows));
  // A fixed seed makes the sequence of relabellings, and so any failing trial number, the same on
  // every run.
  std::mt19937 rng(12345);
  for (int t = 0; t < GetParam().trials; ++t) {
    const std::vector<int> rowFrom = randomPermutation(m.rows, rng);
    const std::vector<int> colFrom = randomPermutation(m.cols, rng);
    const Matrix01 n = permuted(m, rowFrom, colFrom);
    const CanonResult other = canonicalOf(n);
    ASSERT_TRUE(isPermutation(other.colOrder, m.cols));
    ASSERT_TRUE(isPermutation(other.rowOrder, m.rows));
    EXPECT_EQ(other.relabelled, base.relabelled) << "trial " << t;
    EXPECT_EQ(other.cert, base.cert) << "trial " << t;
    // Orbits move with the columns: column c of n is column colFrom[c] of m.
    for (int a = 0; a < m.cols; ++a)
      for (int b = 0; b < m.cols; ++b)
        ASSERT_EQ(other.orbit[a] == other.orbit[b],
                  base.orbit[colFrom[a]] == base.orbit[colFrom[b]]);
  }
}

INSTANTIATE_TEST_SUITE_P(CanonicalForm, Invariance, ::testing::ValuesIn(invarianceCases()),
                         [](const auto& testCase) { return testCase.param.name; });

TEST(CanonicalForm, RandomMatricesOfManyShapes) {
  std::mt19937 rng(2024);
  for (int t = 0; t < 150; ++t) {
    // Shapes range from 1 by 1 to 9 by 9, and the density from 0.15 to 0.15 + 0.7 * 0.99, about
    // 0.84, so the test meets empty rows, full rows and degenerate one-column cases.
    const int rows = 1 + static_cast<int>(rng() % 9);
    const int cols = 1 + static_cast<int>(rng() % 9);
    const double density = 0.15 + 0.7 * (rng() % 100) / 100.0;
    const Matrix01 m = randomMatrix(rows, cols, density, rng);
    const CanonResult base = canonicalOf(m);
    const Matrix01 n = permuted(m, randomPermutation(rows, rng), randomPermutation(cols, rng));
    const CanonResult other = canonicalOf(n);
    ASSERT_EQ(other.relabelled, base.relabelled) << "case " << t;
    ASSERT_EQ(other.cert, base.cert) << "case " << t;
  }
}

// The code store takes the relabelled matrix as the labeller keeps it,
// packed; it must be the matrix the canonical orders give, on both sides of
// a word boundary.
TEST(CanonicalForm, PackedRowsAreTheRelabelledMatrix) {
  std::mt19937 rng(77);
  // These widths take 1, 1, 1, 2 and 3 words of 64 bits: for example 65 gives (65 + 63) / 64 = 2,
  // and 130 gives 3, so the test checks the last bit of a word and the first bit of the next.
  for (const int cols : {5, 63, 64, 65, 130}) {
    const Matrix01 m = randomMatrix(12, cols, 0.3, rng);
    const CanonResult result = canonicalOf(m);
    const int words = labeller().canonicalRowWords();
    ASSERT_EQ(words, (cols + 63) / 64);
    for (int r = 1; r <= m.rows; ++r) {
      const unsigned long long* bits = labeller().canonicalRowBits(r);
      for (int p = 1; p <= words * 64; ++p) {
        // Position p is bit (p - 1) % 64 of word (p - 1) / 64; position 65 is bit 0 of the second
        // word.
        const int bit = static_cast<int>((bits[(p - 1) / 64] >> ((p - 1) % 64)) & 1);
        // Positions past the last column, up to the end of the last word, must read as zero.
        const int expected = p <= cols ? result.relabelled.at(r - 1, p - 1) : 0;
        ASSERT_EQ(bit, expected) << "columns " << cols << " row " << r << " position " << p;
      }
    }
  }
}

TEST(CanonicalForm, NonIsomorphicStructuresStayApart) {
  // Same size, same number of ones per row and column, different structure.
  const CanonResult cycle = canonicalOf(cycleIncidence(12));
  const CanonResult twoCycles = canonicalOf(disjointCopies(cycleIncidence(6), 2));
  EXPECT_NE(cycle.relabelled, twoCycles.relabelled);
}

// ---- colours ------------------------------------------------------------------

struct ColouredCase {
  std::string name;
  std::function<Matrix01()> build;
  std::vector<int> colours;
};

std::vector<ColouredCase> colouredCases() {
  return {
      {"FanoTwoColours", [] { return projectivePlane(2); }, {1, 1, 2, 1, 2, 2, 1}},
      {"FanoUnusedColour", [] { return projectivePlane(2); }, {3, 3, 1, 3, 1, 1, 3}},
      {"PG2_3ThreeColours",
       [] { return projectivePlane(3); },
       {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}},
      {"HammingOneMarked",
       [] { return wordIncidence(hammingCode(), 7, {3}); },
       {2, 2, 2, 1, 2, 2, 2}},
      {"IdentityColoured", [] { return identity(9); }, {1, 2, 1, 2, 1, 2, 1, 2, 9}},
      {"GolayOctadsMarked",
       [] { return wordIncidence(golayCode(), 24, {8}); },
       {1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
  };
}

class ColouredInvariance : public ::testing::TestWithParam<ColouredCase> {};

TEST_P(ColouredInvariance, ColumnsStayInTheirColourAndPermutationsKeepTheResult) {
  const Matrix01 m = GetParam().build();
  const std::vector<int>& colours = GetParam().colours;
  const CanonResult base = canonicalOf(m, colours);
  ASSERT_TRUE(isPermutation(base.colOrder, m.cols));
  // The canonical column order must list the colours in nondecreasing order, so a column never
  // leaves the block of its colour.
  for (std::size_t i = 1; i < base.colOrder.size(); ++i)
    EXPECT_LE(colours[base.colOrder[i - 1] - 1], colours[base.colOrder[i] - 1]);
  // Every automorphism the search finds must keep colours, so two columns that share an orbit must
  // share a colour.
  for (int a = 0; a < m.cols; ++a)
    for (int b = 0; b < m.cols; ++b)
      if (base.orbit[a] == base.orbit[b]) {
        EXPECT_EQ(colours[a], colours[b]) << a << " " << b;
      }

  std::mt19937 rng(99);
  for (int t = 0; t < 4; ++t) {
    const std::vector<int> rowFrom = randomPermutation(m.rows, rng);
    const std::vector<int> colFrom = randomPermutation(m.cols, rng);
    std::vector<int> carried(m.cols);
    // Column c of the permuted matrix is column colFrom[c] of m and keeps that column's colour, so
    // both inputs describe the same coloured structure.
    for (int c = 0; c < m.cols; ++c) carried[c] = colours[colFrom[c]];
    const CanonResult other = canonicalOf(permuted(m, rowFrom, colFrom), carried);
    EXPECT_EQ(other.relabelled, base.relabelled) << "trial " << t;
    EXPECT_EQ(other.cert, base.cert) << "trial " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(CanonicalForm, ColouredInvariance, ::testing::ValuesIn(colouredCases()),
                         [](const auto& testCase) { return testCase.param.name; });

// ---- the refined root, read before the search ---------------------------------

// What the parent test relies on when it rejects at the root: the canonical
// order keeps every root cell in its positions, columns of one orbit share a
// root cell, and labelling in two steps (after an abandoned root of another
// matrix) gives what one call gives.
class RootPartition : public ::testing::TestWithParam<InvarianceCase> {};

TEST_P(RootPartition, CanonicalOrderKeepsRootCellsAndOrbitsStayInside) {
  const Matrix01 m = GetParam().build();
  const CanonResult whole = canonicalOf(m);
  CanonicalLabeller& l = labeller();
  // Refining and then abandoning the root of a different 3 by 3 matrix first leaves state in the
  // labeller that the two-step labelling of m must not pick up.
  load(identity(3));
  l.refineRoot(testMatrix());
  l.abandonLabel();
  load(m);
  l.refineRoot(testMatrix());
  std::vector<int> cellAt(m.cols + 1), cellOf(m.cols + 1);
  for (int position = 1; position <= m.cols; ++position)
    cellAt[position] = l.rootCellOf(l.rootColumnAt(position));
  for (int c = 1; c <= m.cols; ++c) cellOf[c] = l.rootCellOf(c);
  l.finishLabel();
  const CanonResult twoSteps = collect(m);
  EXPECT_EQ(twoSteps, whole);
  // Canonical position p must hold a column from the same root cell as the column the refined root
  // placed at position p.
  for (int position = 1; position <= m.cols; ++position)
    EXPECT_EQ(cellOf[twoSteps.colOrder[position - 1]], cellAt[position]) << "position " << position;
  for (int a = 1; a <= m.cols; ++a)
    for (int b = 1; b <= m.cols; ++b)
      if (whole.orbit[a - 1] == whole.orbit[b - 1]) {
        EXPECT_EQ(cellOf[a], cellOf[b]) << a << " " << b;
      }
}

INSTANTIATE_TEST_SUITE_P(CanonicalForm, RootPartition, ::testing::ValuesIn(invarianceCases()),
                         [](const auto& testCase) { return testCase.param.name; });

// ---- a labeller reused across sizes --------------------------------------------

class ReusedLabeller : public ::testing::TestWithParam<InvarianceCase> {};

TEST_P(ReusedLabeller, EndsLikeAFreshOneAfterSmallerAndLargerMatrices) {
  // Growing to a larger matrix and going back to smaller ones must leave no
  // trace of the earlier inputs in the result.
  const Matrix01 m = GetParam().build();
  // The reference result comes from a labeller that has never seen another matrix.
  CanonicalLabeller fresh;
  const CanonResult expected = canonicalOf(m, {}, fresh);
  CanonicalLabeller reused;
  // The reused labeller first grows from 7 to 32 columns and then drops to 3 before meeting m, so
  // any stale rows or columns left over from a larger input would show up in the result.
  canonicalOf(projectivePlane(2), {}, reused);
  canonicalOf(sylvesterHadamard(32), {}, reused);
  canonicalOf(identity(3), {}, reused);
  EXPECT_EQ(canonicalOf(m, {}, reused), expected);
}

// Trials is 0 here because this suite labels each matrix only once, without random relabellings.
INSTANTIATE_TEST_SUITE_P(
    CanonicalForm, ReusedLabeller,
    ::testing::Values(
        InvarianceCase{"Identity12", [] { return identity(12); }, 0},
        InvarianceCase{"SixSquares",
                       [] {
                         return disjointCopies(fromRows({{1, 1}, {1, 1}}), 6);
                       },
                       0},
        InvarianceCase{"FourFanos", [] { return disjointCopies(projectivePlane(2), 4); }, 0},
        InvarianceCase{"ThreePG2_3", [] { return disjointCopies(projectivePlane(3), 3); }, 0},
        InvarianceCase{"Sylvester32", [] { return sylvesterHadamard(32); }, 0},
        InvarianceCase{"GolayOctads", [] { return wordIncidence(golayCode(), 24, {8}); }, 0}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(CanonicalForm, DeepSearchesNeedNoLimit) {
  // The identity of order n splits one column per level: a path of depth
  // n - 1, and n - 1 automorphisms that each join two orbits.
  for (int n : {9, 10, 40, 70}) {
    // Counts are cleared for each n so that the count checked below is this matrix's alone; for n
    // = 9 it expects 8 automorphisms and a path of depth 8.
    labeller().clearCounts();
    const CanonResult r = canonicalOf(identity(n));
    EXPECT_EQ(r.bestDepth, n - 1) << n;
    EXPECT_EQ(labeller().counts().automorphisms, static_cast<std::uint64_t>(n - 1)) << n;
    // All n columns end in one orbit, numbered 1.
    EXPECT_EQ(r.orbit, std::vector<int>(n, 1)) << n;
  }
}

}  // namespace

}  // namespace tessera::canontest
