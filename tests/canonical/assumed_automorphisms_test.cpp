// Automorphisms handed to the labeller before its search: however many,
// whichever path prefix they fix, the relabelled matrix, the certificate and
// the orbits are those of the search that finds everything by itself, and
// the search is shorter.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "canon_support.h"

namespace tessera::canontest {

namespace {

struct AssumedCase {
  std::string name;
  std::function<Matrix01()> build;
  std::vector<int> colours;  // empty: uncoloured
  CanonicalLabeller::TargetCell rule = CanonicalLabeller::TargetCell::firstLargest;
};

std::vector<AssumedCase> assumedCases() {
  using Rule = CanonicalLabeller::TargetCell;
  // The Fano plane's 7 points in two colours: the line {0, 1, 3} against the rest.
  const std::vector<int> fanoLine = {1, 1, 2, 1, 2, 2, 2};
  return {
      {"Fano", [] { return projectivePlane(2); }, {}, Rule::firstLargest},
      {"FanoColoured", [] { return projectivePlane(2); }, fanoLine, Rule::firstLargest},
      {"PG2_3", [] { return projectivePlane(3); }, {}, Rule::firstLargest},
      {"ThreeFanos", [] { return disjointCopies(projectivePlane(2), 3); }, {}, Rule::firstLargest},
      {"ThreeFanosSmallest",
       [] { return disjointCopies(projectivePlane(2), 3); },
       {},
       Rule::firstSmallest},
      {"HammingWords", [] { return wordIncidence(hammingCode(), 7); }, {}, Rule::firstLargest},
      {"GolayOctads", [] { return wordIncidence(golayCode(), 24, {8}); }, {}, Rule::firstLargest},
      {"Sylvester16", [] { return sylvesterHadamard(16); }, {}, Rule::firstLargest},
      {"TwoCycles", [] { return disjointCopies(cycleIncidence(6), 2); }, {}, Rule::firstSmallest},
  };
}

using Map = std::vector<int>;  // [c] for c in 1..columns, [0] = 0

Map compose(const Map& outer, const Map& inner) {
  Map image(inner.size(), 0);
  for (std::size_t c = 1; c < inner.size(); ++c) image[c] = outer[inner[c]];
  return image;
}

// Random elements of the group the labeller's generators generate: products
// of one to four generators, so that some fix long prefixes of a path and
// some fix nothing.
std::vector<Map> randomElements(const CanonicalLabeller& l, int columns, int count,
                                std::mt19937& rng) {
  std::vector<Map> elements;
  if (l.automorphismCount() == 0) return elements;
  for (int e = 0; e < count; ++e) {
    Map product(static_cast<std::size_t>(columns) + 1);
    std::iota(product.begin(), product.end(), 0);
    const int factors = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < factors; ++f) {
      const int* g = l.automorphism(static_cast<int>(rng() % l.automorphismCount()));
      product = compose(Map(g, g + columns + 1), product);
    }
    elements.push_back(product);
  }
  return elements;
}

// The column map takes the set of rows onto itself.
bool keepsRows(const Matrix01& m, const Map& image) {
  std::vector<int> columns(image.begin() + 1, image.end());
  if (!isPermutation(columns, m.cols)) return false;
  std::multiset<std::vector<int>> rows;
  std::multiset<std::vector<int>> moved;
  for (int r = 0; r < m.rows; ++r) {
    std::vector<int> row(static_cast<std::size_t>(m.cols));
    std::vector<int> to(static_cast<std::size_t>(m.cols));
    for (int c = 0; c < m.cols; ++c) {
      row[c] = m.at(r, c);
      to[image[c + 1] - 1] = m.at(r, c);
    }
    rows.insert(row);
    moved.insert(to);
  }
  return rows == moved;
}

class AssumedAutomorphisms : public ::testing::TestWithParam<AssumedCase> {
 protected:
  void TearDown() override {
    labeller().chooseTargetCells(CanonicalLabeller::TargetCell::firstLargest);
  }
};

// The matrix is relabelled at random each trial, so that the automorphisms
// meet the search at different depths; the labelling that assumes them must
// give what the plain one gives on the same input.
TEST_P(AssumedAutomorphisms, ChangeNothingButTheLengthOfTheSearch) {
  const AssumedCase& c = GetParam();
  const Matrix01 m = c.build();
  CanonicalLabeller& plain = labeller();
  CanonicalLabeller assuming;
  plain.chooseTargetCells(c.rule);
  assuming.chooseTargetCells(c.rule);
  std::mt19937 rng(31);
  std::uint64_t plainNodes = 0;
  std::uint64_t assumingNodes = 0;
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const std::vector<int> colFrom = randomPermutation(m.cols, rng);
    const Matrix01 n = permuted(m, randomPermutation(m.rows, rng), colFrom);
    std::vector<int> colours;
    for (int col : colFrom)
      if (!c.colours.empty()) colours.push_back(c.colours[col]);

    plain.clearCounts();
    const CanonResult expected = canonicalOf(n, colours, plain);
    plainNodes += plain.counts().nodes;
    const std::vector<Map> known = randomElements(plain, n.cols, 1 + trial % 6, rng);

    assuming.clearCounts();
    load(n, colours);
    assuming.refineRoot(testMatrix(), loadedColours());
    for (const Map& image : known) assuming.assumeAutomorphism(image.data());
    assuming.finishLabel();
    assumingNodes += assuming.counts().nodes;
    const CanonResult got = collect(n, assuming);

    EXPECT_EQ(got.relabelled, expected.relabelled);
    EXPECT_EQ(got.cert, expected.cert);
    EXPECT_EQ(got.orbit, expected.orbit);
    EXPECT_EQ(got.bestDepth, expected.bestDepth);
    // Another leaf of the greatest value differs by an automorphism: the
    // same colour at every position.
    for (int p = 0; p < n.cols && !colours.empty(); ++p)
      EXPECT_EQ(colours[got.colOrder[p] - 1], colours[expected.colOrder[p] - 1]);
    for (int g = 0; g < assuming.automorphismCount(); ++g) {
      const int* image = assuming.automorphism(g);
      EXPECT_TRUE(keepsRows(n, Map(image, image + n.cols + 1)));
    }
  }
  EXPECT_LT(assumingNodes, plainNodes);
}

INSTANTIATE_TEST_SUITE_P(CanonicalForm, AssumedAutomorphisms, ::testing::ValuesIn(assumedCases()),
                         [](const auto& testCase) { return testCase.param.name; });

// Small codes with symmetry, one random element of their group assumed:
// an element that moves the first path's columns must not prune below them,
// where only the automorphisms fixing them may. The search then has to find
// the rest of the group by itself.
TEST(CanonicalForm, OneAssumedElementOfRandomCodesChangesNothing) {
  std::mt19937 rng(77);
  CanonicalLabeller& plain = labeller();
  CanonicalLabeller assuming;
  for (int t = 0; t < 300; ++t) {
    SCOPED_TRACE("case " + std::to_string(t));
    const int length = 6 + static_cast<int>(rng() % 7);
    std::vector<std::uint32_t> generators;
    for (int g = 0; g < 2 + static_cast<int>(rng() % 3); ++g) {
      // Few distinct columns: repeated coordinates give the code symmetry.
      std::uint32_t word = 0;
      for (int c = 0; c < length; ++c)
        if (((rng() >> (c % 3)) & 1U) != 0 && rng() % 4 != 0) word |= 1U << c;
      generators.push_back(word);
    }
    const Matrix01 m = wordIncidence(spanOf(generators), length);
    if (m.rows == 0) continue;
    const CanonResult expected = canonicalOf(m, {}, plain);
    const std::vector<Map> known = randomElements(plain, m.cols, 1, rng);
    load(m);
    assuming.refineRoot(testMatrix(), nullptr);
    for (const Map& image : known) assuming.assumeAutomorphism(image.data());
    assuming.finishLabel();
    const CanonResult got = collect(m, assuming);
    ASSERT_EQ(got.relabelled, expected.relabelled);
    ASSERT_EQ(got.cert, expected.cert);
    ASSERT_EQ(got.orbit, expected.orbit);
  }
}

// Assumed maps are forgotten by the next labelling, and by one abandoned at
// the root: a later labelling of another matrix must not use them.
TEST(CanonicalForm, AssumedAutomorphismsLastOneLabelling) {
  const Matrix01 fano = projectivePlane(2);
  CanonicalLabeller l;
  load(fano);
  l.refineRoot(testMatrix(), nullptr);
  Map swap(8);
  std::iota(swap.begin(), swap.end(), 0);
  std::swap(swap[1], swap[2]);  // no automorphism of the next matrix
  l.assumeAutomorphism(swap.data());
  l.abandonLabel();
  // Columns 1 and 2 differ in weight: no automorphism may join them.
  const Matrix01 path = fromRows({{1, 1, 0, 0, 0, 0, 0},
                                  {0, 1, 1, 0, 0, 0, 0},
                                  {0, 0, 1, 1, 0, 0, 0},
                                  {0, 0, 0, 1, 1, 0, 0},
                                  {0, 0, 0, 0, 1, 1, 0},
                                  {0, 0, 0, 0, 0, 1, 1}});
  const CanonResult r = canonicalOf(path, {}, l);
  EXPECT_NE(r.orbit[0], r.orbit[1]);
  EXPECT_EQ(r, canonicalOf(path, {}, labeller()));
}

}  // namespace

}  // namespace tessera::canontest
